/*
 * Checks two ways one widget follows another object. The scope tests build small widget trees,
 * change a value held by an ancestor scope and count the callbacks, so a count that stays the same
 * matters as much as one that rises. The transition tests hide a live widget behind a moving
 * picture of itself and step an animation with a manual clock, so each checked value belongs to a
 * known moment and nothing waits on real time.
 */
#include "vessa_ui/effects/snapshot_transition.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/theme/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// An integer scope whose lookup gives 0 when no scope is found, so a failed lookup shows up as a
// wrong number and not as a null access.
class Level : public ValueScope<Level, int> {
public:
    using ValueScope::ValueScope;
    // Passing `listen` as false reads the value without making `context` a dependent, which is how
    // `bystander` gets 1 and yet stays unregistered.
    static int of(const QWidget* context, bool listen = true) {
        const Level* scope = nearest(context, listen);
        return scope ? scope->value() : 0;
    }
};
} // namespace

TEST(ValueScopeTest, NotifiesOnlyDependentsThatRead) {
    QWidget root;
    auto* scope = new Level(1, &root);
    auto* reader = new QWidget(&root);
    auto* bystander = new QWidget(&root);
    auto* nested = new QWidget(&root);
    // This scope hides the outer one from everything under `nested`, so later changes to the outer
    // value must leave `nestedCalls` at 0.
    new Level(7, nested);
    auto* nestedReader = new QWidget(nested);
    EXPECT_EQ(Level::of(reader), 1);
    EXPECT_EQ(Level::of(nestedReader), 7);
    EXPECT_EQ(Level::of(bystander, false), 1);
    EXPECT_TRUE(scope->hasDependent(reader));
    EXPECT_FALSE(scope->hasDependent(bystander));

    int readerCalls = 0, bystanderCalls = 0, nestedCalls = 0;
    watchScope<Level>(bystander, [&] { ++bystanderCalls; });
    // A subscription created on a widget that never read the value registers it itself.
    watchScope<Level>(nestedReader, [&] { ++nestedCalls; });
    watchScope<Level>(reader, [&] { ++readerCalls; });
    scope->setValue(2);
    // Setting an equal value must not notify: the counts below stay at 1 after two calls.
    scope->setValue(2);
    EXPECT_EQ(readerCalls, 1);
    EXPECT_EQ(bystanderCalls, 1);
    EXPECT_EQ(nestedCalls, 0);

    // Moving under the nested scope: told once for the move, then only by the nested scope.
    reader->setParent(nested);
    EXPECT_EQ(readerCalls, 2);
    scope->setValue(3);
    EXPECT_EQ(readerCalls, 2);
    EXPECT_EQ(bystanderCalls, 2);
    EXPECT_FALSE(scope->hasDependent(reader));

    // A subscription ends with its widget; the scope forgets the widget too.
    delete bystander;
    scope->setValue(4);
    EXPECT_EQ(bystanderCalls, 2);
    EXPECT_EQ(Level::of(&root), 4); // the host sees its own scope
}

TEST(ValueScopeTest, SubscriptionsFollowBroadcastScopesByAspect) {
    QWidget root;
    auto* theme = new Theme(ThemeData::create(), &root);
    auto* child = new QWidget(&root);
    int calls = 0;
    ScopeSubscription* subscription = watchScope<Theme>(child, [&] { ++calls; });
    theme->setData(ThemeData::create({.brightness = Brightness::dark}));
    EXPECT_EQ(calls, 1);
    delete subscription;
    // The data differs from the dark theme again, so a live subscription would fire; the count
    // stays at 1 because the subscription was deleted.
    theme->setData(ThemeData::create());
    EXPECT_EQ(calls, 1);
}

TEST(SnapshotTransitionTest, PaintsThePictureMovedAndSwapsTheLiveWidgetBack) {
    ManualFrameClock clock(10ms);
    QWidget stage;
    stage.resize(200, 100);
    auto* layout = new QHBoxLayout(&stage);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* target = new QWidget;
    target->setAutoFillBackground(true);
    QPalette palette = target->palette();
    palette.setColor(QPalette::Window, Qt::red);
    target->setPalette(palette);
    auto* other = new QWidget;
    layout->addWidget(target);
    layout->addWidget(other);
    stage.show();
    // Taken before the target is hidden, as the reference for the picture's size and for the place
    // kept in the layout.
    const QRect place = target->geometry();

    AnimationController controller(100ms);
    auto* transition = SnapshotTransition::follow(
        target, &controller, [](double v) { return QTransform::fromTranslate(50 * (1 - v), 0); },
        [](double v) { return v; });
    EXPECT_EQ(transition->snapshot().size(), place.size());
    EXPECT_TRUE(target->isHidden());
    EXPECT_EQ(target->geometry(), place); // still holding its place in the layout
    controller.forward();
    // Gives the animation its starting frame, so the next 50 ms are exactly half of its 100 ms:
    // opacity 0.5 and a shift of 50 * (1 - 0.5) = 25.
    clock.pump();
    clock.advance(50ms);
    EXPECT_EQ(transition->pictureOpacity(), 0.5);
    EXPECT_EQ(transition->pictureTransform(), QTransform::fromTranslate(25, 0));
    const QImage frame = stage.grab().toImage();
    // The left edge of the place is uncovered; the picture starts 25 px in, half transparent.
    EXPECT_NE(frame.pixelColor(place.left() + 5, 50), QColor(Qt::red));
    const QColor moved = frame.pixelColor(place.left() + 30, 50);
    EXPECT_GT(moved.red(), moved.green() + 60);

    QPointer<SnapshotTransition> guard(transition);
    clock.advance(100ms);
    EXPECT_TRUE(transition->isFinished());
    EXPECT_FALSE(target->isHidden());
    EXPECT_FALSE(target->sizePolicy().retainSizeWhenHidden());
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // guard can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST(SnapshotTransitionTest, FadeSlideEnterFollowsThePose) {
    ManualFrameClock clock(10ms);
    QWidget stage;
    stage.resize(100, 100);
    auto* target = new QWidget(&stage);
    target->setGeometry(10, 10, 50, 50);
    stage.show();
    AnimationController controller(400ms);
    SnapshotTransition* enter = fadeSlideEnter(target, &controller);
    EXPECT_EQ(enter->pictureOpacity(), 0.0);
    EXPECT_EQ(enter->pictureTransform(), QTransform::fromTranslate(0, 12));
    controller.forward();
    clock.pump();
    clock.advance(50ms);
    // 50 of 400 ms is a progress of 0.125, where the opacity is already at one half.
    EXPECT_DOUBLE_EQ(enter->pictureOpacity(), 0.5);
    EXPECT_NEAR(enter->pictureTransform().dy(), fadeSlideEnterPose(0.125).offsetY, 1e-12);
    clock.advance(400ms);
    EXPECT_TRUE(enter->isFinished());
    EXPECT_TRUE(target->isVisible());
}
