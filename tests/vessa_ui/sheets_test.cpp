/*
 * Opens sheets on a navigator harness and checks which route is pushed, how it moves and what
 * closes it. A push or pop is followed by settle(), so that transitions are over before the
 * current route or its content is inspected; one test advances the clock by hand instead to catch
 * the slide midway. The harness flag picks the view, false for desktop and true for mobile. The
 * header, radius and size checks use no navigator and place widgets or call functions directly.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/overlays/sheet_cover.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/overlays/snap_sheet.h"
#include "vessa_ui/shell/sheet_header.h"
#include "vessa_ui/theme/media_query.h"

#include <gtest/gtest.h>

using namespace vessa;

namespace {
// The builder makes its box when it is called, not here, and writes it through out, so that
// QPointer must still exist then. It becomes null once the box is destroyed.
SheetBuilder sheetBox(QPointer<QWidget>* out = nullptr) {
    return [out](QWidget* parent) -> QWidget* {
        auto* box = new test::KitBox({300, 200}, parent);
        box->setObjectName("sheet-box");
        if (out) *out = box;
        return box;
    };
}
} // namespace

TEST(SheetsTest, EntryPointsPickThePresentationFromTheView) {
    {
        // The block ends the desktop harness before the mobile one is created, so the two never
        // exist together.
        test::NavigatorHarness desktop(false);
        QPointer<QWidget> box;
        showSheet(desktop.home, sheetBox(&box));
        desktop.settle();
        auto* side = dynamic_cast<ModalSideSheetRoute*>(desktop.navigator->currentRoute());
        ASSERT_NE(side, nullptr);
        EXPECT_TRUE(side->allowDragBack());
        ASSERT_TRUE(box);
        EXPECT_EQ(SheetProvider::of(box)->type(), SheetType::sideSheet);
        desktop.navigator->pop();
        desktop.settle();

        showFormSheet(desktop.home, sheetBox(&box));
        desktop.settle();
        EXPECT_NE(dynamic_cast<FormSheetRoute*>(desktop.navigator->currentRoute()), nullptr);
        EXPECT_EQ(SheetProvider::of(box)->type(), SheetType::formSheet);
        desktop.navigator->pop();
        desktop.settle();

        showExtend(desktop.home, sheetBox(&box), {.alwaysPage = false, .allowDragBack = false});
        desktop.settle();
        auto* extended = dynamic_cast<ModalSideSheetRoute*>(desktop.navigator->currentRoute());
        ASSERT_NE(extended, nullptr);
        EXPECT_FALSE(extended->allowDragBack());
        desktop.navigator->pop();
        desktop.settle();
        // alwaysPage wins over the desktop view. The failed cast alone would accept other kinds of
        // route, so the type seen from the content is checked too.
        showExtend(desktop.home, sheetBox(&box), {.alwaysPage = true});
        desktop.settle();
        EXPECT_EQ(dynamic_cast<ModalSideSheetRoute*>(desktop.navigator->currentRoute()), nullptr);
        EXPECT_EQ(SheetProvider::of(box)->type(), SheetType::page);
    }
    test::NavigatorHarness mobile(true);
    for (auto show : {&showSheet, &showFormSheet}) {
        QPointer<QWidget> box;
        show(mobile.home, sheetBox(&box));
        mobile.settle();
        auto* snap = dynamic_cast<SnapSheetRoute*>(mobile.navigator->currentRoute());
        ASSERT_NE(snap, nullptr);
        // The upper stop checked below, 337.5, is 0.5625 of the 600 viewport, the same share as
        // 450 of 800. With only 200 of content it does not rise above the lower stop.
        EXPECT_TRUE(snap->fitsContent());
        EXPECT_EQ(SheetProvider::of(box)->type(), SheetType::bottomSheet);
        // 200 of content in a 600 viewport: both stops at the nominal lower one.
        EXPECT_DOUBLE_EQ(snap->model()->stops()[1], 337.5);
        EXPECT_EQ(snap->barrierLabel(), "Close");
        mobile.navigator->pop();
        mobile.settle();
    }
    QPointer<QWidget> page;
    showExtend(mobile.home, sheetBox(&page), {.alwaysPage = false});
    mobile.settle();
    EXPECT_EQ(SheetProvider::of(page)->type(), SheetType::page);
}

TEST(SheetsTest, CoverChainLetsEachSheetDriveOnlyTheRouteBelow) {
    test::NavigatorHarness nav(false);
    Route* a = nav.navigator->currentRoute();
    showSheet(nav.home, sheetBox());
    nav.settle();
    auto* b = dynamic_cast<TransitionRoute*>(nav.navigator->currentRoute());
    QPointer<QWidget> inB;
    showSheet(nav.home, sheetBox());
    nav.settle();
    auto* c = dynamic_cast<TransitionRoute*>(nav.navigator->currentRoute());
    ASSERT_TRUE(b && c);
    EXPECT_EQ(sheetCoverOfRoute(a)->parentAnimation(), b->animation());
    EXPECT_EQ(sheetCoverOfRoute(b)->parentAnimation(), c->animation());
    EXPECT_DOUBLE_EQ(sheetCoverOfRoute(b)->value(), 1);
    nav.navigator->pop();
    nav.settle();
    // With c gone nothing covers b, so its cover falls back to the constant dismissed animation,
    // while a's link to b stays.
    EXPECT_EQ(sheetCoverOfRoute(b)->parentAnimation(), ConstantAnimation::alwaysDismissed());
    EXPECT_EQ(sheetCoverOfRoute(a)->parentAnimation(), b->animation());
    EXPECT_EQ(sheetCoverOf(nullptr), ConstantAnimation::alwaysDismissed());
}

TEST(SheetsTest, RadiiWidthsAndFormSheetPlacement) {
    const BorderRadius rounded = floatingSheetRadius(BorderRadius::circular(55), 0);
    EXPECT_EQ(rounded, BorderRadius::circular(38));
    // With no display radius the first two corners stay 28, and the last two are 0 when the second
    // argument is 0 and 28 when it is 1.
    EXPECT_EQ(floatingSheetRadius(std::nullopt, 0), (BorderRadius{28, 28, 0, 0}));
    EXPECT_EQ(floatingSheetRadius(std::nullopt, 1), BorderRadius::circular(28));
    // A radius of 20 is kept where 55 came out as 38, and at 0.5 the last two corners are 29,
    // midway between 20 and 38.
    EXPECT_EQ(floatingSheetRadius(BorderRadius::circular(20), 0.5), (BorderRadius{20, 20, 29, 29}));
    QWidget host;
    new MediaQuery(MediaQueryData{.displayCornerRadii = BorderRadius::circular(55)}, &host);
    EXPECT_EQ(bottomSheetRadiusOf(&host), BorderRadius::circular(38));

    // Naming std::pair in the first element lets the list deduce its type; the other braces
    // convert to it.
    for (auto [window, width] : {std::pair{800.0, 360.0}, {1000.0, 400.0}, {1600.0, 560.0}})
        EXPECT_DOUBLE_EQ(sideSheetWidthFor(window), width) << window;

    // 40 above a 300 keyboard; at most 440 × 720, as tall as the content.
    const QRectF tall = formSheetRect({1000, 900}, QMarginsF(), 300, 2000);
    EXPECT_DOUBLE_EQ(tall.bottom(), 900 - 300 - 40);
    EXPECT_DOUBLE_EQ(tall.width(), 440);
    const QRectF small = formSheetRect({1000, 900}, QMarginsF(), 0, 200);
    EXPECT_DOUBLE_EQ(small.height(), 200);
    EXPECT_DOUBLE_EQ(small.center().y(), 450);
    EXPECT_DOUBLE_EQ(formSheetRect({1000, 2000}, QMarginsF(), 0, 5000).height(), 720);
}

TEST(SheetsTest, SideSheetSlidesInAtItsWidthAsALabelledDialog) {
    test::NavigatorHarness nav(false);
    nav.window.resize(1000, 600);
    nav.navigator->setGeometry(0, 0, 1000, 600);
    new MediaQuery(MediaQueryData{.size = QSizeF(1000, 600)}, &nav.window);
    showSheet(nav.home, sheetBox());
    // Stops partway through the slide, so progress is strictly between 0 and 1. Calling settle()
    // here would run past the state being checked.
    nav.clock.advance(std::chrono::milliseconds(50));
    auto* route = dynamic_cast<ModalSideSheetRoute*>(nav.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    SideSheetFrame* frame = route->frame();
    EXPECT_GT(frame->progress(), 0);
    EXPECT_LT(frame->progress(), 1);
    nav.settle();
    EXPECT_DOUBLE_EQ(frame->progress(), 1);
    EXPECT_DOUBLE_EQ(frame->sheetWidth(), 400);
    EXPECT_EQ(route->clipDetails(), QMarginsF(0, 0, 400, 0));
    EXPECT_EQ(frame->accessibleInfo().role, QAccessible::Dialog);
    EXPECT_EQ(frame->routeLabel(), "Dialog");
    auto* barrier = route->view()->findChild<QWidget*>("sheet-barrier");
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->accessibleName(), "Close");
    // The sheet takes the right 400 of 1000, from x = 600, so a click at x = 100 lands on the
    // barrier beside it.
    test::kitClick(barrier, {100, 100});
    nav.settle();
    EXPECT_EQ(nav.navigator->currentRoute(), nav.navigator->firstRoute());
}

TEST(SheetHeaderTest, ScrimFadesOverTheLowerHalf) {
    const QGradientStops stops = floatingHeaderScrimStops(QColor(10, 20, 30), 0.5, 0, 100);
    // The solid part is held by stops 0 and 1, and the fade runs from there to stop 9 in eight
    // steps of 0.0625. Stop 5 is four steps on, at 0.5 + 4 * 0.0625 = 0.75, with half of the 0.9
    // alpha.
    ASSERT_EQ(stops.size(), 10);
    EXPECT_DOUBLE_EQ(stops[0].first, 0);
    EXPECT_NEAR(stops[0].second.alphaF(), 0.9, 1e-3);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.5);
    EXPECT_NEAR(stops[1].second.alphaF(), 0.9, 1e-3);
    EXPECT_DOUBLE_EQ(stops[5].first, 0.75);
    EXPECT_NEAR(stops[5].second.alphaF(), 0.45, 1e-2);
    EXPECT_DOUBLE_EQ(stops[9].first, 1);
    EXPECT_EQ(stops[9].second.alpha(), 0);
    // The transparent end keeps the colour's own red, so the fade changes opacity alone instead of
    // drifting towards black.
    EXPECT_EQ(stops[9].second.red(), 10);
    // The app bar's scrim: solid over the inset, fading over the bar and 16 below it.
    const QGradientStops bar = floatingHeaderScrimStops(Qt::white, 28.0 / 100, 16, 116);
    // The solid part is 28 of the first 100, but positions are fractions of the whole 116: 28 /
    // 116, about 0.241.
    EXPECT_NEAR(bar[1].first, 100 * (28.0 / 100) / 116, 1e-12);
}

TEST(SheetHeaderTest, ToolBarGapsAndTheLiftOutsideASheet) {
    QWidget window;
    window.resize(400, 300);
    auto* below = new test::KitBox({400, 300}, &window);
    below->setGeometry(0, 0, 400, 300);
    auto* bare = new SheetToolBar(new test::KitBox({400, 44}), false);
    auto* header = new FloatingHeader({.color = Qt::white, .child = bare}, &window);
    header->setGeometry(0, 0, 400, header->heightForWidth(400));
    window.show();
    EXPECT_EQ(header->height(), 10 + 44 + 10);
    // y = 5 falls in the gap of 10 above the bar and reaches the widget below; y = 30 falls within
    // the bar, which runs from 10 to 54.
    EXPECT_EQ(window.childAt(200, 5), below) << "the gap takes no hits";
    EXPECT_EQ(window.childAt(200, 30), bare->child());
    ASSERT_NE(header->scrim(), nullptr);
    EXPECT_TRUE(header->scrim()->testAttribute(Qt::WA_TransparentForMouseEvents));

    auto* handled = new SheetToolBar(new test::KitBox({400, 44}), true);
    auto* header2 = new FloatingHeader({.color = Qt::white, .child = handled}, &window);
    header2->setGeometry(0, 100, 400, header2->heightForWidth(400));
    // The window is already visible, and Qt leaves a child added afterwards hidden until it is
    // shown; childAt skips hidden widgets.
    header2->show();
    EXPECT_NE(window.childAt(200, 105), below) << "with the handle the whole bar is the sheet's";
    EXPECT_EQ(handled->handle()->pillRect(), QRectF(186, 6, 28, 4));

    auto* lift = new SheetOverhangLift(new test::KitBox({400, 50}), &window);
    lift->setLaidOutGeometry(QRect(0, 250, 400, 50));
    // No SheetOverhangScope stands above this widget, so it finds no overhang and keeps the
    // geometry it was given.
    EXPECT_EQ(lift->overhang(), nullptr);
    EXPECT_EQ(lift->geometry(), QRect(0, 250, 400, 50));
}

TEST(SheetHeaderTest, LiftFollowsTheSheetsOverhang) {
    QWidget window;
    DoubleNotifier overhang(30);
    new SheetOverhangScope(SheetOverhang{&overhang, false}, &window);
    auto* body = new FloatingHeaderBody(Qt::white, new test::KitBox({400, 50}), new test::KitBox({400, 800}),
                                        new test::KitBox({400, 60}), &window);
    body->setGeometry(0, 0, 400, 600);
    window.show();
    EXPECT_EQ(body->header()->geometry(), QRect(0, 0, 400, 50));
    // The bar would sit at 600 - 60 = 540; the overhang of 30 raises it to 510. The header does
    // not move.
    EXPECT_EQ(body->bottom()->geometry(), QRect(0, 540 - 30, 400, 60));
    // The geometry is read straight after the change with no events processed, so the body has to
    // respond to the notifier at once.
    overhang.setValue(0);
    EXPECT_EQ(body->bottom()->geometry(), QRect(0, 540, 400, 60));
}

TEST(SheetsTest, SideSheetSwipesBackOutLinearly) {
    test::NavigatorHarness nav(false);
    new MediaQuery(MediaQueryData{.size = QSizeF(400, 600)}, &nav.window);
    QPointer<QWidget> box;
    RouteFuture future = showSheet(nav.home, sheetBox(&box));
    nav.settle();
    auto* route = dynamic_cast<ModalSideSheetRoute*>(nav.navigator->currentRoute());
    ASSERT_TRUE(route && box);
    test::kitMouseDown(box, {20, 100});
    // Six moves of 40 carry the pointer from 20 to 260. The clock advances 16 ms before each, so
    // the drag has a speed as well as a distance: 40 in 16 ms is 2500 a second.
    for (int i = 1; i <= 6; ++i) {
        nav.clock.advance(std::chrono::milliseconds(16));
        test::kitMouseMove(box, {20 + 40 * i, 100});
    }
    EXPECT_TRUE(route->isDraggingBack());
    // While swiped the sheet follows the value linearly.
    EXPECT_DOUBLE_EQ(route->frame()->progress(), std::clamp(route->animation()->value(), 0.0, 1.0));
    nav.clock.advance(std::chrono::milliseconds(16));
    test::kitMouseUp(box, {260, 100});
    nav.settle();
    EXPECT_TRUE(future.isDone());
}

TEST(SheetsTest, PressesBesideDesktopSheetsCloseThem) {
    test::NavigatorHarness nav(false);
    new MediaQuery(MediaQueryData{.size = QSizeF(400, 600)}, &nav.window);
    for (auto show : {&showSheet, &showFormSheet}) {
        RouteFuture future = show(nav.home, sheetBox());
        nav.settle();
        auto* route = dynamic_cast<ModalRoute*>(nav.navigator->currentRoute());
        ASSERT_NE(route, nullptr);
        // The point is near the top left corner, beside both kinds of sheet. Taking whichever
        // widget lies there sends the click where a real press would go, and mapFrom turns the
        // point into that widget's own coordinates.
        QWidget* at = route->view()->childAt(10, 10);
        ASSERT_NE(at, nullptr);
        test::kitClick(at, at->mapFrom(route->view(), QPoint(10, 10)));
        nav.settle();
        EXPECT_TRUE(future.isDone());
    }
}
