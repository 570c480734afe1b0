/*
 * Tests when a scroll view gets a scrollbar, where its thumb lies, how it shows, hides and drags,
 * and which controller it follows. The fixture builds a window whose theme sets the platform, puts
 * a long view in it and sends mouse events straight to the bar. Time moves only through the manual
 * clock, so fades and hover effects can be checked halfway and at their end. Layout changes that
 * arrive as posted events are flushed by hand before offsets or geometry are read. Controllers are
 * locals of a test and die before the fixture's window, so the tests detach them or delete the
 * views first.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/primary_scroll_controller.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/scrolling/sortable_scope.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace vessa;

namespace {
class ScrollbarTest : public ::testing::Test {
protected:
    // A 400 × 600 window with a theme for `platform` and a vertical view of 6,000 of content.
    ScrollView* makeView(TargetPlatform platform = TargetPlatform::linux, Axis axis = Axis::vertical) {
        // Replacing the window deletes the earlier one with its whole widget tree, so pointers
        // from a previous call must not be used after this.
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        // Theme and media data are put in place before the view is created, so the view can find
        // both from the start.
        new Theme(ThemeData::create({.platform = platform}), window.get());
        media = new MediaQuery(MediaQueryData{.size = QSizeF(400, 600)}, window.get());
        auto* view = new ScrollView(axis, window.get());
        // The content is 6000 long on the scrolling axis only; a vertical view 600 tall can
        // therefore scroll by 5400.
        view->setContent(new test::KitBox(axis == Axis::vertical ? QSize(400, 6000) : QSize(6000, 600)));
        view->setGeometry(0, 0, 400, 600);
        window->show();
        return view;
    }
    void run(std::chrono::milliseconds by) { clock.advance(by); }
    static void send(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // Qt reports a move with no causing button and lists the held ones in `buttons`, which is
        // what tells a hover from a drag here.
        QMouseEvent event(type, at, to->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    static QPointF thumbCentre(ScrollbarThumb* bar) {
        // The geometry is in the parent's coordinates while mouse events need the bar's own, hence
        // the mapping.
        return bar->mapFromParent(bar->geometryInHost().thumb.center());
    }

    // Declared before the window, so it is destroyed after it and outlives the widgets that
    // animate on it.
    ManualFrameClock clock{std::chrono::microseconds(10000)};
    std::unique_ptr<QWidget> window;
    // Owned by the window and replaced with it; stays null in a test that builds its window
    // without `makeView`.
    MediaQuery* media = nullptr;
};

// A controller whose views restore an offset and keep it in range.
class RestoringController : public ScrollController {
public:
    using ScrollController::ScrollController;
    ScrollPosition* createScrollPosition(std::shared_ptr<const ScrollPhysics> physics,
                                         ScrollContext* context) override {
        // The stored offset may exceed the content, for example 5000 where only 2400 can be
        // scrolled, so the position has to bring it into range once the extents are known.
        return new InitialPixelsInRange<ScrollPosition>(std::move(physics), context, initialScrollOffset());
    }
};

// A controller inside a sheet that reports whether the sheet is open.
class SheetLikeController : public ScrollController {
public:
    BoolNotifier open{false};
    // The override is const but must hand out a notifier that can be changed, hence the cast. The
    // pointer refers to a member, so it is valid only as long as the controller.
    BoolNotifier* sheetOpenNotifier() const override { return const_cast<BoolNotifier*>(&open); }
};
} // namespace

TEST(ScrollBehaviorTest, ScrollbarsOverscrollAndPlatforms) {
    QWidget host;
    auto* theme = new Theme(ThemeData::create({.platform = TargetPlatform::linux}), &host);
    ScrollController mine, other;
    const BaseScrollBehavior base;
    const ShowBarScrollBehavior show;
    const HiddenBarScrollBehavior hidden;
    const OwnBarScrollBehavior own(std::make_shared<BaseScrollBehavior>(), &mine);
    // One row per decision. The last two rows differ only in the controller: the own-bar behaviour
    // drops the bar for the controller it was given and otherwise answers as the behaviour it
    // wraps.
    struct Case {
        const ScrollBehavior* behavior;
        TargetPlatform platform;
        Axis axis;
        const ScrollController* controller;
        bool bar;
    } cases[] = {
        {&base, TargetPlatform::linux, Axis::vertical, &other, true},
        {&base, TargetPlatform::macOS, Axis::horizontal, &other, false},
        {&base, TargetPlatform::android, Axis::vertical, &other, false},
        {&show, TargetPlatform::android, Axis::vertical, &other, true},
        {&show, TargetPlatform::linux, Axis::horizontal, &other, false},
        {&hidden, TargetPlatform::linux, Axis::vertical, &other, false},
        {&own, TargetPlatform::linux, Axis::vertical, &mine, false},
        {&own, TargetPlatform::linux, Axis::vertical, &other, true},
    };
    for (const Case& c : cases) {
        // The behaviour takes the platform from the theme around `host`, so the theme has to
        // change before each question.
        theme->setData(ThemeData::create({.platform = c.platform}));
        EXPECT_EQ(c.behavior->wantsScrollbar(&host, c.axis, c.controller), c.bar)
            << int(c.platform) << " " << int(c.axis);
    }
    theme->setData(ThemeData::create({.platform = TargetPlatform::android}));
    EXPECT_EQ(base.overscrollIndicatorOf(&host, Axis::vertical), OverscrollIndicator::stretch);
    theme->setData(ThemeData::create({.platform = TargetPlatform::linux}));
    EXPECT_EQ(base.overscrollIndicatorOf(&host, Axis::vertical), OverscrollIndicator::none);
    EXPECT_TRUE(base.dragsWith(PointerDeviceKind::mouse));
    EXPECT_FALSE(isTouchPlatform(TargetPlatform::linux));
    EXPECT_TRUE(isTouchPlatform(TargetPlatform::iOS));
}

TEST_F(ScrollbarTest, VerticalDesktopViewsGetOneThatThickensOnHover) {
    ScrollView* view = makeView();
    ScrollbarThumb* bar = view->kitScrollbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->thickness(), 6);
    const ScrollbarGeometry g = bar->geometryInHost();
    EXPECT_DOUBLE_EQ(g.thumb.right(), 400 - 2);
    EXPECT_GE(g.thumb.height(), 48);

    send(bar, QEvent::MouseMove, thumbCentre(bar), Qt::NoButton);
    // 60 ms falls inside the thickening, so the value lies strictly between 6 and 10; after 130 ms
    // in all it has arrived.
    run(std::chrono::milliseconds(60));
    EXPECT_GT(bar->thickness(), 6);
    EXPECT_LT(bar->thickness(), 10);
    run(std::chrono::milliseconds(70));
    EXPECT_DOUBLE_EQ(bar->thickness(), 10);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    run(std::chrono::milliseconds(130));
    EXPECT_DOUBLE_EQ(bar->thickness(), 6);
}

TEST_F(ScrollbarTest, NoneOnHorizontalViewsOrTouchPlatforms) {
    EXPECT_EQ(makeView(TargetPlatform::linux, Axis::horizontal)->kitScrollbar(), nullptr);
    EXPECT_EQ(makeView(TargetPlatform::android)->kitScrollbar(), nullptr);
    // Below a hidden-bar behaviour a vertical view goes bare too.
    makeView();
    // Added before `bare` is created, so that view finds it; the view from `makeView` is older and
    // is not checked here.
    new ScrollConfiguration(std::make_shared<HiddenBarScrollBehavior>(), window.get());
    auto* bare = new ScrollView(Axis::vertical, window.get());
    bare->show();
    EXPECT_EQ(bare->kitScrollbar(), nullptr);
}

TEST_F(ScrollbarTest, TrackClearsAFloatingBarButTheContentKeepsItsPadding) {
    ScrollView* view = makeView();
    MediaQueryData data = media->data();
    data.padding.setTop(28);
    media->setData(data);
    EXPECT_DOUBLE_EQ(view->kitScrollbar()->geometryInHost().track.top(), 28);
    // A floating bar of 80 already covers the 28 of padding, so it adds only 80 - 28 = 52 and the
    // track starts at 80. With a bar of 20 the difference would be negative, and the clearance
    // stops at 0.
    new FloatingBarScope(80, window.get());
    EXPECT_DOUBLE_EQ(view->kitScrollbar()->geometryInHost().track.top(), 28 + 52);
    EXPECT_EQ(view->content()->y(), 0);
    EXPECT_DOUBLE_EQ(scrollbarClearance(20, 28), 0);
}

TEST_F(ScrollbarTest, ScrollingShowsItAndItFadesLeavingNoTickers) {
    ScrollView* view = makeView();
    ScrollbarThumb* bar = view->kitScrollbar();
    EXPECT_DOUBLE_EQ(bar->visibility(), 0);
    view->position()->jumpTo(500);
    // 250 ms of fade from the next frame on.
    run(std::chrono::milliseconds(270));
    EXPECT_DOUBLE_EQ(bar->visibility(), 1);
    // 1150 ms after the jump the bar is still fully shown; the next 500 ms cover the rest of the
    // wait and the fade out.
    run(std::chrono::milliseconds(880));
    EXPECT_DOUBLE_EQ(bar->visibility(), 1);
    run(std::chrono::milliseconds(500));
    EXPECT_DOUBLE_EQ(bar->visibility(), 0);
    // Neither tickers nor timers may remain, or a view at rest would keep waking the program.
    EXPECT_FALSE(clock.hasTickers());
    EXPECT_EQ(clock.timerCount(), 0u);
}

TEST_F(ScrollbarTest, TouchScrubSlowsWithSidewaysDistanceAndDoesNotFling) {
    EXPECT_EQ(scrubRateFor(TargetPlatform::linux, 500), 1.0);
    // A limit belongs to the slower rate (47.9 gives 1.0, 48.0 gives 0.5), and the sign of the
    // distance does not count, so -150 slows as 150 would.
    for (auto [distance, rate] :
         {std::pair{0.0, 1.0}, {47.9, 1.0}, {48.0, 0.5}, {100.0, 0.25}, {-150.0, 0.125}, {1000.0, 0.125}})
        EXPECT_EQ(scrubRateFor(TargetPlatform::android, distance), rate) << distance;

    // Called for its window and touch theme; its own view has no bar on this platform, so the bar
    // under test is the wrapper's.
    makeView(TargetPlatform::android);
    auto* inner = new ScrollView(Axis::vertical);
    inner->setContent(new test::KitBox({400, 6000}));
    auto* wrapper = new Scrollbar({.child = inner}, window.get());
    wrapper->setGeometry(0, 0, 400, 600);
    wrapper->show();
    ScrollbarThumb* bar = wrapper->thumb();
    inner->position()->jumpTo(1000);
    // Longer than the 250 ms fade in, so the thumb is fully shown when it is pressed.
    run(std::chrono::milliseconds(300));
    // Kept from before the drag, because the thumb's centre moves as the list scrolls.
    const QPointF start = thumbCentre(bar);
    send(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    ASSERT_TRUE(bar->isScrubbing());
    // 100 sideways: a quarter of the finger's speed.
    send(bar, QEvent::MouseMove, start + QPointF(-100, 0), Qt::LeftButton);
    // Read after the sideways move, so the difference measured below comes from the 40 pixels of
    // downward movement alone.
    const double before = inner->position()->pixels();
    send(bar, QEvent::MouseMove, start + QPointF(-100, 40), Qt::LeftButton);
    const double scrolled = inner->position()->pixels() - before;
    const ScrollbarGeometry g = bar->geometryInHost();
    // Content pixels per pixel of thumb travel. At a quarter rate, 40 pixels of finger move the
    // thumb by 10, so the list scrolls by 10 times this value.
    const double perThumbPixel = inner->position()->maxScrollExtent() / (g.track.height() - g.thumb.height());
    EXPECT_NEAR(scrolled, 40 * 0.25 * perThumbPixel, 1e-6);
    // The release follows the last move closely, with no pause that would let the speed die down,
    // so an unchanged offset 300 ms later shows that no fling began.
    run(std::chrono::milliseconds(10));
    send(bar, QEvent::MouseButtonRelease, start + QPointF(-100, 40), Qt::NoButton);
    EXPECT_FALSE(bar->isScrubbing());
    const double released = inner->position()->pixels();
    run(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(inner->position()->pixels(), released);
}

TEST_F(ScrollbarTest, OwnBarShowsOneBar) {
    makeView();
    auto build = [this](bool ownBar) {
        auto* inner = new ScrollView(Axis::vertical);
        inner->setContent(new test::KitBox({400, 6000}));
        auto* wrapper = new Scrollbar({.child = inner, .ownBar = ownBar}, window.get());
        wrapper->setGeometry(0, 0, 400, 600);
        wrapper->show();
        return wrapper;
    };
    // The first wrapper and the view from `makeView` are still in the window during the second
    // count, so the counts of 1 and 2 cover only the wrapper passed in.
    EXPECT_EQ(scrollbarThumbCount(build(true)), 1);
    EXPECT_EQ(scrollbarThumbCount(build(false)), 2);
}

TEST_F(ScrollbarTest, RestoredOffsetBeyondTheContentStartsAtTheEnd) {
    ScrollView* view = makeView();
    RestoringController controller(5000);
    view->setContent(new test::KitBox({400, 3000}));
    view->setController(&controller);
    // Until this layout pass the new content's extent is not settled; after it the end is 3000 -
    // 600 = 2400, and the offset is placed there directly, without a scroll animation.
    QCoreApplication::sendPostedEvents(view, QEvent::LayoutRequest);
    EXPECT_DOUBLE_EQ(view->position()->pixels(), 2400);
    EXPECT_FALSE(view->position()->isScrolling());
    // The controller is a local and dies before the fixture's window, so the view has to let go of
    // it first.
    view->setController(nullptr);
}

TEST_F(ScrollbarTest, HiddenWhileTheSheetIsNotOpenFadingInWhenItOpens) {
    ScrollView* view = makeView();
    SheetLikeController controller;
    view->setController(&controller);
    ScrollbarThumb* bar = view->kitScrollbar();
    EXPECT_DOUBLE_EQ(bar->presence(), 0);
    controller.open.setValue(true);
    run(std::chrono::milliseconds(120));
    EXPECT_GT(bar->presence(), 0);
    EXPECT_LT(bar->presence(), 1);
    run(std::chrono::milliseconds(140));
    EXPECT_DOUBLE_EQ(bar->presence(), 1);
    view->setController(nullptr);
}

TEST(SortableScopeTest, SortModeIsReadWithoutNotifyingAndRowsFindNoItemScope) {
    QWidget host;
    auto* row = new QWidget(&host);
    EXPECT_FALSE(SortModeScope::of(row));
    auto* scope = new SortModeScope(false, &host);
    // The scope was created with false, so a true answer can only come from this change. The row
    // asks again by itself, as nothing notifies it.
    scope->setSortMode(true);
    EXPECT_TRUE(SortModeScope::of(row));
    EXPECT_EQ(SortableItem::maybeOf(row), nullptr);
}

TEST_F(ScrollbarTest, AReversedViewStartsWithTheThumbAtTheTrackEnd) {
    ScrollView* view = makeView();
    view->setReverse(true);
    QCoreApplication::sendPostedEvents(view, QEvent::LayoutRequest);
    ScrollbarThumb* bar = view->kitScrollbar();
    ASSERT_NE(bar, nullptr);
    const ScrollbarGeometry g = bar->geometryInHost();
    EXPECT_DOUBLE_EQ(g.thumb.bottom(), g.track.bottom());
    // In a reversed view the largest offset shows the content's beginning, so the thumb goes to
    // the top of the track.
    view->position()->jumpTo(view->position()->maxScrollExtent());
    EXPECT_DOUBLE_EQ(bar->geometryInHost().thumb.top(), g.track.top());
}

TEST_F(ScrollbarTest, ViewsWithoutAControllerInheritThePrimaryOneWhereItApplies) {
    // Built without `makeView`, whose extra view is not wanted here; only the theme is needed to
    // fix the platform.
    window = std::make_unique<QWidget>();
    new Theme(ThemeData::create({.platform = TargetPlatform::linux}), window.get());
    SheetLikeController sheet;
    auto* everywhere = new QWidget(window.get());
    new PrimaryScrollController(&sheet, everywhere, Axis::vertical, true);
    auto* plain = new ScrollView(Axis::vertical, everywhere);
    EXPECT_EQ(plain->controller(), &sheet);
    // The scrollbar of the inherited controller waits for the sheet to open.
    plain->setContent(new test::KitBox({400, 6000}));
    plain->setGeometry(0, 0, 400, 600);
    window->show();
    ASSERT_NE(plain->kitScrollbar(), nullptr);
    EXPECT_EQ(plain->kitScrollbar()->controller(), &sheet);
    // Across the axis, inside another view, or with a controller of its own: not inherited.
    auto* across = new ScrollView(Axis::horizontal, everywhere);
    EXPECT_NE(across->controller(), &sheet);
    auto* nested = new ScrollView(Axis::vertical, plain->content());
    EXPECT_NE(nested->controller(), &sheet);
    ScrollController own;
    plain->setController(&own);
    EXPECT_EQ(plain->controller(), &own);
    // Holds only if `plain` left the sheet's controller when it got its own and neither `across`
    // nor `nested` ever attached to it.
    EXPECT_FALSE(sheet.hasClients());
    // Given none again, it inherits again.
    plain->setController(nullptr);
    EXPECT_EQ(plain->controller(), &sheet);
    delete plain;

    // Without `onEveryPlatform` a desktop theme keeps views on their own controllers.
    auto* touchOnly = new QWidget(window.get());
    new PrimaryScrollController(&sheet, touchOnly, Axis::vertical);
    EXPECT_NE((new ScrollView(Axis::vertical, touchOnly))->controller(), &sheet);
    delete touchOnly;
    delete everywhere;
    // `sheet` is destroyed before the fixture's window, so by now the deleted views must have
    // detached from it.
    EXPECT_FALSE(sheet.hasClients());
}
