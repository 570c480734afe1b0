#include "vessa_ui/foundation/focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace vessa;

namespace {
void press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
    QApplication::sendEvent(target, &event);
}

void click(QWidget* target) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(1, 1), target->mapToGlobal(QPointF(1, 1)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QPushButton* button(QWidget* parent, QRect geometry) {
    auto* b = new QPushButton(parent);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setGeometry(geometry);
    return b;
}
} // namespace

TEST(FocusMovedByKeyTest, KeysSetItPointersClearItAdaptersKeepItListening) {
    FocusMovedByKey& tracker = FocusMovedByKey::instance();
    QWidget window;
    window.resize(200, 200);
    auto* field = new QLineEdit(&window);
    auto* plain = button(&window, {0, 100, 50, 30});
    window.show();
    int notes = 0;
    // Tied to the window: the counter must not be reached after the test.
    QObject::connect(&tracker, &FocusMovedByKey::movedChanged, &window, [&] { ++notes; });

    auto first = std::make_unique<QWidget>();
    auto* adapter = new RemoteFocusAdapter(first.get());
    auto second = std::make_unique<QWidget>();
    new RemoteFocusAdapter(second.get());
    EXPECT_EQ(tracker.attachCount(), 2);
    EXPECT_FALSE(RemoteFocusAdapter::isEnabledOf(first.get()));
    Q_UNUSED(adapter);

    press(plain, Qt::Key_Tab);
    press(plain, Qt::Key_Tab);
    EXPECT_TRUE(tracker.moved());
    EXPECT_EQ(notes, 1);
    click(plain);
    EXPECT_FALSE(tracker.moved());
    EXPECT_EQ(notes, 2);

    // Arrows move the caret in a text field; elsewhere they count.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(field, Qt::Key_Left);
    EXPECT_FALSE(tracker.moved());
    plain->setFocus();
    press(plain, Qt::Key_Down);
    EXPECT_TRUE(tracker.moved());

    // One adapter gone: still listening. Both gone: not listening and silently off.
    first.reset();
    EXPECT_TRUE(tracker.isListening());
    second.reset();
    EXPECT_FALSE(tracker.isListening());
    EXPECT_FALSE(tracker.moved());
    const int before = notes;
    press(plain, Qt::Key_Tab);
    EXPECT_FALSE(tracker.moved());
    EXPECT_EQ(notes, before);
}

TEST(TraversalGeometryTest, NearestInDirection) {
    const QRectF node(100, 100, 50, 20);
    // Down: only the one in band counts; the off-band one is closer but ignored.
    EXPECT_EQ(nearestInDirection(node, {{300, 130, 50, 20}, {110, 200, 50, 20}}, TraversalDirection::down),
              1u);
    EXPECT_EQ(nearestInDirection(node, {{300, 130, 50, 20}}, TraversalDirection::down), std::nullopt);
    EXPECT_EQ(nearestInDirection(node, {{300, 0, 50, 20}}, TraversalDirection::up), std::nullopt);
    // In band: smallest gap, ties by the centre offset.
    EXPECT_EQ(nearestInDirection(node, {{120, 160, 50, 20}, {100, 160, 50, 20}, {100, 170, 50, 20}},
                                 TraversalDirection::down),
              1u);
    // Left without a band falls back to the closest centre vertically.
    EXPECT_EQ(nearestInDirection(node, {{0, 300, 40, 20}, {0, 160, 40, 20}, {200, 100, 40, 20}},
                                 TraversalDirection::left),
              1u);
    // Ahead means the centre is past the leading edge.
    EXPECT_EQ(nearestInDirection(node, {{110, 100, 50, 20}}, TraversalDirection::right), std::nullopt);

    const std::vector<std::size_t> order = readingOrder({{100, 0, 10, 10}, {0, 2, 10, 10}, {0, 30, 10, 10}});
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(readingOrder({{100, 0, 10, 10}, {0, 2, 10, 10}}, true), (std::vector<std::size_t>{0, 1}));
}

TEST(PageTraversalPolicyTest, ArrowsLeaveThePageForTheNearestControl) {
    QWidget window;
    window.resize(400, 400);
    auto* sidebar = new QWidget(&window);
    sidebar->setGeometry(0, 0, 100, 400);
    auto* page = new QWidget(&window);
    page->setGeometry(100, 0, 300, 300);
    new PageFocusScope(page);
    auto* covered = new QWidget(&window);
    covered->setGeometry(100, 300, 300, 100);
    auto* coveredScope = new PageFocusScope(covered);
    PageTraversalPolicy policy(&window);

    auto* top = button(page, {100, 20, 100, 30});
    auto* bottom = button(page, {100, 200, 100, 30});
    auto* navFar = button(sidebar, {10, 20, 80, 30});
    auto* navNear = button(sidebar, {10, 190, 80, 30});
    auto* below = button(covered, {0, 30, 300, 30}); // under the page, its own scope
    window.show();

    // Inside the page first.
    bottom->setFocus();
    EXPECT_TRUE(policy.inDirection(bottom, TraversalDirection::up));
    EXPECT_EQ(window.focusWidget(), top);
    // Nothing above in band: up finds nothing even with controls above to the side.
    EXPECT_FALSE(policy.inDirection(top, TraversalDirection::up));
    // Left leaves the page for the sidebar control whose centre is closest vertically.
    EXPECT_TRUE(policy.inDirection(bottom, TraversalDirection::left));
    EXPECT_EQ(window.focusWidget(), navNear);
    Q_UNUSED(navFar);
    // Down from the page's bottom control reaches the control below in the other scope, unless that
    // scope is skipped.
    coveredScope->setSkipTraversal(true);
    EXPECT_FALSE(policy.inDirection(bottom, TraversalDirection::down));
    coveredScope->setSkipTraversal(false);
    EXPECT_TRUE(policy.inDirection(bottom, TraversalDirection::down));
    EXPECT_EQ(window.focusWidget(), below);

    // Arrow keys the focused control leaves alone reach the policy.
    bottom->setFocus();
    press(bottom, Qt::Key_Up);
    EXPECT_EQ(window.focusWidget(), top);

    // Tab in reading order within the page, then on into the enclosing scope.
    top->setFocus();
    EXPECT_TRUE(policy.next(top, true));
    EXPECT_EQ(window.focusWidget(), bottom);
    EXPECT_TRUE(policy.next(bottom, true));
    EXPECT_EQ(window.focusWidget(), below);
    EXPECT_TRUE(policy.next(below, false));
    EXPECT_EQ(window.focusWidget(), bottom);
}

TEST(SingleActivatorTest, CommandKeyAloneWithRepeats) {
    const SingleActivator copy = controlSingleActivator(Qt::Key_C);
    auto event = [](Qt::KeyboardModifiers mods, bool repeat = false, int key = Qt::Key_C) {
        return QKeyEvent(QEvent::KeyPress, key, mods, QString(), repeat);
    };
    EXPECT_TRUE(copy.accepts(event(Qt::ControlModifier)));
    EXPECT_TRUE(copy.accepts(event(Qt::ControlModifier, true)));
    EXPECT_TRUE(copy.accepts(event(Qt::ControlModifier | Qt::KeypadModifier)));
    EXPECT_FALSE(copy.accepts(event(Qt::MetaModifier)));
    EXPECT_FALSE(copy.accepts(event(Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_FALSE(copy.accepts(event(Qt::ControlModifier | Qt::AltModifier)));
    EXPECT_FALSE(copy.accepts(event(Qt::ControlModifier, false, Qt::Key_V)));
    EXPECT_EQ(copy.sequence(), QKeySequence(Qt::CTRL | Qt::Key_C));
}

TEST(PageTraversalPolicyTest, TabReadsTheSidebarColumnThenThePageAndComesRoundAtTheEnds) {
    QWidget window;
    window.resize(400, 400);
    auto* sidebar = new QWidget(&window);
    sidebar->setGeometry(0, 0, 100, 400);
    auto* page = new QWidget(&window);
    page->setGeometry(100, 0, 300, 400);
    new PageFocusScope(page);
    PageTraversalPolicy policy(&window);
    // The page's rows lie level with the sidebar's: a flat reading order would interleave them.
    auto* navA = button(sidebar, {10, 20, 80, 30});
    auto* navB = button(sidebar, {10, 60, 80, 30});
    auto* navC = button(sidebar, {10, 300, 80, 30});
    auto* play = button(page, {200, 20, 60, 30});
    auto* tile = button(page, {20, 20, 150, 30});
    auto* switchLine = button(page, {20, 70, 80, 20});
    window.show();

    const std::vector<QWidget*> forward = {navA, navB, navC, tile, play, switchLine, navA};
    navA->setFocus();
    for (std::size_t i = 1; i < forward.size(); ++i) {
        press(window.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), forward[i]) << i;
    }
    // Shift+Tab walks the same order backwards, round the start too.
    for (std::size_t i = forward.size() - 1; i > 0; --i) {
        press(window.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(window.focusWidget(), forward[i - 1]) << i;
    }
    // With the window itself focused (nothing was yet), Tab starts at the first control and
    // Shift+Tab at the last.
    window.setFocus();
    press(&window, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), navA);
    window.setFocus();
    press(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window.focusWidget(), switchLine);
}
