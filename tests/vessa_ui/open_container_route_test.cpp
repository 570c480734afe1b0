// The open container on a navigator with a manual frame clock: the closed child travels into the
// zoom route and back, the frames follow the route, swipes return or dismiss, and only the open page
// takes presses.
#include "tests/support/navigator_testing.h"
#include "vessa_ui/overlays/open_container.h"
#include "vessa_ui/theme/theme.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;
using test::NavigatorHarness;

namespace {

// The length of one pump of the harness clock, about 1/60 s. The spring test samples its expected
// curve at multiples of it, so it has to agree with the step the harness takes.
constexpr double kFrameSeconds = 0.016667;

// A home page with one open container at (20, 300, 200, 60) whose closed child scrolls and whose page
// holds a button.
struct ZoomFixture {
    // The builders and click handlers capture this, so a fixture has to stay where it was
    // constructed; copying or moving it would leave them pointing at the old object.
    explicit ZoomFixture(OpenContainerTransition transition = OpenContainerTransition::zoom,
                         std::optional<Brightness> brightness = std::nullopt) {
        // The theme is put on the window before the container exists, so that the container and
        // the route opened later both find it. Without a brightness the harness is left as it is.
        if (brightness) new Theme(ThemeData::create({.brightness = *brightness}), &h.window);
        OpenContainer::Params params;
        params.shape = AppShape::all(12);
        params.transition = transition;
        params.closedChildBuilder = [this](QWidget* parent, OpenContainer::OpenCallback open) {
            // The callback is kept so that a test can call it the way the closed child would, even
            // at moments when the container should ignore it.
            openFromChild = std::move(open);
            auto* scroll = new QScrollArea(parent);
            auto* content = new QPushButton("row");
            // At 1000 high inside a container of 60 the content overflows, which gives the scroll
            // bar a range. Without it an offset such as 37 would be clamped to 0 and could not be
            // followed through the trip.
            content->setFixedSize(180, 1000);
            QObject::connect(content, &QPushButton::clicked, [this] { ++closedClicks; });
            scroll->setWidget(content);
            return scroll;
        };
        params.openPageBuilder = [this](QWidget* parent, OpenContainer::CloseCallback close) {
            closePage = std::move(close);
            auto* page = new test::KitBox({NavigatorHarness::kWidth, NavigatorHarness::kHeight}, parent);
            page->setObjectName("open-page");
            auto* button = new QPushButton("open", page);
            // The centre is (200, 520), the point the press test clicks. It lies well below the
            // closed rect, which ends at y = 360.
            button->setGeometry(150, 500, 100, 40);
            QObject::connect(button, &QPushButton::clicked, [this] { ++openClicks; });
            return static_cast<QWidget*>(page);
        };
        container = new OpenContainer(std::move(params), h.home);
        container->setGeometry(20, 300, 200, 60);
        container->show();
        h.settle();
        // The cast is unchecked and relies on the builder above returning a QScrollArea. The
        // pointer stays good while the widget moves between container and route, because the
        // widget is reparented and not rebuilt.
        area = static_cast<QScrollArea*>(container->closedChild());
    }

    // Null when no zoom route is open, which includes the push transition. value(), dragBy() and
    // paintedView() dereference it, so they need an open zoom.
    OpenContainerRoute* route() const { return container->openRoute(); }
    double value() const { return route()->animation()->value(); }
    // Frames until the route's value has passed `v` on its way in.
    void pumpUntilValue(double v) {
        // The limit of 200 frames lets a route that never gets there fail a later check instead of
        // hanging the test. The loop stops on the first frame at or past the target, so callers
        // read the real value back.
        for (int i = 0; i < 200 && value() < v; ++i)
            h.clock.pump();
    }
    // A drag of `by` from the page's middle, left to come to rest under the finger.
    void dragBy(QPointF by, DragAxis axis = DragAxis::horizontal) {
        QWidget* view = route()->transitionView();
        // The start point is the middle of the 400 by 600 view and is handed over in global
        // coordinates. The whole distance then comes in one update, and 40 frames, roughly two
        // thirds of a second, give the page time to catch up with it.
        route()->startDragBack(view->mapToGlobal(QPointF(200, 300)), QSizeF(view->size()), axis);
        route()->updateDragBack(by);
        for (int i = 0; i < 40; ++i)
            h.clock.pump();
    }
    // The transition view as it paints, on a transparent image.
    QImage paintedView() const {
        QWidget* view = route()->transitionView();
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawWindowBackground is left out of the flags, so places where nothing is painted stay
        // transparent and a pixel's alpha tells whether the route drew there.
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Declared first and so destroyed last: the stored callbacks are released before the window
    // and navigator go.
    NavigatorHarness h;
    OpenContainer* container = nullptr;
    QScrollArea* area = nullptr;
    OpenContainer::OpenCallback openFromChild;
    OpenContainer::CloseCallback closePage;
    int closedClicks = 0;
    int openClicks = 0;
};

// A click where a user would click: on the widget under `at` in the window.
void clickAt(QWidget* window, QPoint at) {
    // childAt() skips hidden widgets, so a page that is hidden behind its picture cannot be hit,
    // just as with a real press. It returns null over bare window, and the click then goes to the
    // window. The position has to be mapped because QTest expects it in the target's own
    // coordinates.
    QWidget* target = window->childAt(at);
    if (!target) target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, at));
}

void expectRectNear(const QRectF& a, const QRectF& b, double eps) {
    EXPECT_NEAR(a.left(), b.left(), eps);
    EXPECT_NEAR(a.top(), b.top(), eps);
    EXPECT_NEAR(a.width(), b.width(), eps);
    EXPECT_NEAR(a.height(), b.height(), eps);
}

} // namespace

TEST(OpenContainerRouteTest, TheClosedChildTravelsIntoTheRouteAndBackWithItsScrollOffset) {
    ZoomFixture f;
    f.area->verticalScrollBar()->setValue(37);
    RouteFuture result = f.container->open();
    OpenContainerRoute* route = f.route();
    ASSERT_TRUE(route);
    EXPECT_EQ(route->closedRect(), QRectF(20, 300, 200, 60));
    EXPECT_TRUE(route->closedInRoute());
    EXPECT_TRUE(route->sourceRecedes());
    // The very widget moved; an empty box of its size holds its place.
    EXPECT_FALSE(f.container->isAncestorOf(f.area));
    EXPECT_TRUE(route->transitionView()->isAncestorOf(f.area));
    EXPECT_EQ(f.container->placeholderSize(), QSize(200, 60));
    EXPECT_EQ(f.container->sizeHint(), QSize(200, 60));
    // Its open callback does nothing while it is in the route.
    f.openFromChild();
    // Home and the open page. A second open that got through would make it three.
    EXPECT_EQ(f.h.navigator->history().size(), 2u);
    f.h.settle();
    // At rest there is no frame: the real page is shown in place of the moving picture.
    EXPECT_FALSE(route->frame());
    EXPECT_FALSE(f.container->isClosedVisible());
    EXPECT_TRUE(f.h.navigator->findChild<QWidget*>("open-page")->isVisible());

    // The value passed to the close callback is what the future returned by open() delivers once
    // the page has gone.
    f.closePage(42);
    f.h.settle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(result.value().toInt(), 42);
    EXPECT_TRUE(f.container->isAncestorOf(f.area));
    EXPECT_TRUE(f.area->isVisible());
    EXPECT_EQ(f.area->verticalScrollBar()->value(), 37);
    EXPECT_FALSE(f.container->placeholderSize());
    EXPECT_TRUE(f.container->isClosedVisible());
    EXPECT_FALSE(f.container->openRoute());
    EXPECT_FALSE(f.h.clock.hasTickers());
}

TEST(OpenContainerRouteTest, FramesZoomOutOfTheRecedingClosedRectAndAReversalDoesNotJump) {
    ZoomFixture f;
    f.container->open();
    OpenContainerRoute* route = f.route();
    f.pumpUntilValue(0.3);
    const double v = f.value();
    // Guards the checks that follow, which need a route that is still clearly under way.
    ASSERT_LT(v, 0.9);
    // The page below recedes with the route, and the closed end with it.
    const open_container::ZoomEnds ends = route->ends();
    expectRectNear(ends.closed, recededRect(QRectF(20, 300, 200, 60), QSizeF(400, 600), v), 1e-6);
    // The corner radius shrinks in step with the receding width. A closed rect that has receded
    // from 200 to 190, for example, has a radius of 12 × 190 / 200 = 11.4.
    EXPECT_NEAR(ends.closedRadius.topLeft, 12 * ends.closed.width() / 200, 1e-9);
    ASSERT_TRUE(route->frame());
    expectRectNear(route->frame()->rect, open_container::openingFrame(ends, v).rect, 1e-9);
    // The open page is a picture while it moves: nothing of it takes presses.
    EXPECT_FALSE(f.h.navigator->findChild<QWidget*>("open-page")->isVisible());

    // No frame passes between this reading and the pop, so turning the animation round must give
    // the same rect although the status is now reverse. The first frame after it may shift left
    // and top by less than 30 in total.
    const QRectF before = route->frame()->rect;
    f.h.navigator->pop();
    ASSERT_EQ(route->animation()->status(), AnimationStatus::reverse);
    expectRectNear(route->frame()->rect, before, 1e-6);
    f.h.clock.pump();
    const QRectF next = route->frame()->rect;
    EXPECT_LT(std::abs(next.left() - before.left()) + std::abs(next.top() - before.top()), 30);
    // It ends on the closed rect.
    std::optional<QRectF> last;
    // openRoute() becomes null when the zoom back is over, so the frame is stored on each pass and
    // the last one seen is compared. That one may still be a step short of the end, hence the
    // tolerance of 10.
    for (int i = 0; i < 200 && f.container->openRoute(); ++i) {
        if (auto frame = f.container->openRoute()->frame()) last = frame->rect;
        f.h.clock.pump();
    }
    ASSERT_TRUE(last);
    expectRectNear(*last, QRectF(20, 300, 200, 60), 10);
    f.h.settle();
    EXPECT_TRUE(f.container->isAncestorOf(f.area));
    EXPECT_FALSE(f.h.clock.hasTickers());
}

TEST(OpenContainerRouteTest, ASwipeUnder150ReturnsOnTheReturnSpring) {
    ZoomFixture f;
    f.container->open();
    f.h.settle();
    OpenContainerRoute* route = f.route();
    f.dragBy(QPointF(100, 0));
    // Drawn as a frame just short of the page at rest.
    EXPECT_DOUBLE_EQ(f.value(), 0.999999);
    EXPECT_NEAR(route->dragOffset().x(), 100, 0.5);
    // The same point at which dragBy() takes hold of the page, in view coordinates; the expected
    // frame depends on it.
    const QPointF grab(200, 300);
    expectRectNear(
        route->frame()->rect,
        open_container::draggedFrame(QSizeF(400, 600), route->dragOffset(), grab, false, false).rect, 1e-6);
    // The finger holds the bar items; the page below starts to uncover them past 0.4 of the way.
    const double progress = route->dragOffset().x() / 240;
    const BarItemsState items = route->barItems();
    EXPECT_TRUE(items.covered && items.moving && items.shown);
    ASSERT_TRUE(items.uncovering);
    EXPECT_NEAR(*items.uncovering, std::clamp(1 - progress / 0.6, 0.0, 1.0), 1e-9);
    EXPECT_NEAR(*route->barItemsUncovering(), std::clamp((progress - 0.4) / 0.6, 0.0, 1.0), 1e-9);

    const double from = route->dragOffset().x();
    route->endDragBack(QPointF(400, 0)); // 100 + 40 < 150
    // The expected spring starts from the offset at release with no speed of its own. The finger's
    // 400 counts towards the decision to return or dismiss, but does not carry over into the way
    // back.
    const SpringSimulation expected(open_container::returnSpring(), from, 0, 0);
    for (int k = 1; k <= 6; ++k) {
        f.h.clock.pump();
        EXPECT_NEAR(route->dragOffset().x(), expected.x(k * kFrameSeconds), 0.5) << "frame " << k;
    }
    f.h.settle();
    EXPECT_TRUE(route->isCurrent());
    EXPECT_TRUE(route->animation()->isCompleted());
    EXPECT_FALSE(route->isDraggingBack());
    EXPECT_FALSE(route->frame());
    // The offset is exactly zero and not merely close to it, so a later swipe starts clean.
    EXPECT_EQ(route->dragOffset(), QPointF());
    EXPECT_FALSE(f.h.clock.hasTickers());
}

TEST(OpenContainerRouteTest, ASwipePastTheThresholdShrinksIntoTheClosedRect) {
    for (const DragAxis axis : {DragAxis::horizontal, DragAxis::vertical}) {
        SCOPED_TRACE(axis == DragAxis::vertical ? "down" : "sideways");
        ZoomFixture f;
        RouteFuture result = f.container->open();
        f.h.settle();
        const bool down = axis == DragAxis::vertical;
        f.dragBy(down ? QPointF(0, 140) : QPointF(140, 0), axis);
        // 140 + 0.1 × 100 reaches 150.
        f.route()->endDragBack(down ? QPointF(0, 100) : QPointF(100, 0));
        ASSERT_TRUE(f.route());
        // The route stops being active on release, yet the container still holds it while the
        // shrink plays. That is why the loop below waits for openRoute() to become null.
        EXPECT_FALSE(f.route()->isActive());
        ASSERT_TRUE(f.route()->dragDismiss());
        std::optional<QRectF> last;
        for (int i = 0; i < 300 && f.container->openRoute(); ++i) {
            if (auto frame = f.container->openRoute()->frame()) last = frame->rect;
            f.h.clock.pump();
        }
        EXPECT_FALSE(f.container->openRoute());
        ASSERT_TRUE(last);
        expectRectNear(*last, QRectF(20, 300, 200, 60), 1.5);
        f.h.settle();
        EXPECT_TRUE(result.isDone());
        EXPECT_TRUE(f.container->isAncestorOf(f.area));
        // The gesture has to be closed on the dismissing path too, or the navigator would go on
        // reporting a drag after the page has gone.
        EXPECT_FALSE(f.h.navigator->userGestureInProgress());
        EXPECT_FALSE(f.h.clock.hasTickers());
    }
}

TEST(OpenContainerRouteTest, TheShadowIsPaintedInLightThemesOnly) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        ZoomFixture f(OpenContainerTransition::zoom, brightness);
        f.container->open();
        f.pumpUntilValue(0.5);
        const open_container::ZoomFrame frame = *f.route()->frame();
        const QImage painted = f.paintedView();
        const QPoint inside = frame.rect.center().toPoint();
        const QPoint below(int(frame.rect.center().x()), int(frame.rect.bottom() + frame.drop + 4));
        // Keeps the pixel lookup below inside the image, since the sample lies 4 under the frame's
        // lower edge with drop added.
        ASSERT_LT(below.y(), painted.height());
        // Shows that the frame was really painted, so that a transparent pixel below it in the
        // dark theme means no shadow and not an empty picture.
        EXPECT_GT(qAlpha(painted.pixel(inside)), 200);
        if (brightness == Brightness::light)
            EXPECT_GT(qAlpha(painted.pixel(below)), 0);
        else
            EXPECT_EQ(qAlpha(painted.pixel(below)), 0);
        f.h.settle();
    }
}

TEST(OpenContainerRouteTest, OnlyTheOpenPageAtRestTakesPresses) {
    ZoomFixture f;
    f.container->open();
    // The first click is at the middle of the 180 wide closed row, 20 + 90 = 110, and the second
    // at the middle of the page's button.
    f.pumpUntilValue(0.2);
    // Over the closed child's place mid-zoom, and over the open page's button while it is a picture.
    clickAt(&f.h.window, QPoint(110, 330));
    clickAt(&f.h.window, QPoint(200, 520));
    EXPECT_EQ(f.closedClicks, 0);
    EXPECT_EQ(f.openClicks, 0);
    f.h.settle();
    // The same point now counts, which shows that the earlier zero came from the page being in
    // motion and not from a click that missed.
    clickAt(&f.h.window, QPoint(200, 520));
    EXPECT_EQ(f.openClicks, 1);
    EXPECT_EQ(f.closedClicks, 0);
}

TEST(OpenContainerRouteTest, ThePushTransitionOpensAPlainCardPage) {
    ZoomFixture f(OpenContainerTransition::push);
    RouteFuture result = f.container->open();
    EXPECT_TRUE(dynamic_cast<CardPageRoute*>(f.h.navigator->currentRoute()));
    // The container reports no zoom route here, and the closed child stays where it is, so there
    // is no gap for a placeholder to fill.
    EXPECT_FALSE(f.container->openRoute());
    EXPECT_FALSE(f.container->placeholderSize());
    EXPECT_TRUE(f.container->isAncestorOf(f.area));
    f.h.settle();
    f.closePage(QString("done"));
    f.h.settle();
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(result.value().toString(), "done");
}

TEST(OpenContainerRouteTest, TheClosedChildComesBackWhenTheRouteIsRemovedAndNothingBreaksWhenTheOpenerGoes) {
    ZoomFixture f;
    f.container->open();
    f.h.settle();
    // The route is removed and not popped, so the child's return must not depend on a zoom back
    // having played.
    f.h.navigator->removeRoute(f.route());
    f.h.settle();
    EXPECT_TRUE(f.container->isAncestorOf(f.area));
    EXPECT_FALSE(f.container->placeholderSize());

    RouteFuture result = f.container->open();
    f.h.settle();
    // The container goes while its closed child is away in the route. From here on f.container
    // dangles, and the test uses just the harness and the future.
    delete f.container;
    f.h.navigator->pop();
    f.h.settle();
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(f.h.navigator->history().size(), 1u);
    EXPECT_FALSE(f.h.clock.hasTickers());
}

TEST(OpenContainerRouteTest, TheClosedChildKeepsTheThemeOfItsPlaceWhileInTheRoute) {
    test::NavigatorHarness h;
    auto* section = new QWidget(h.home);
    section->setGeometry(0, 0, 400, 200);
    const ThemeDataPtr dark = ThemeData::create({.brightness = Brightness::dark});
    // The dark theme sits on the section and not on the window. The route's view lies outside the
    // section, so a plain lookup through the child's new parents would miss it.
    new Theme(dark, section);
    OpenContainer::Params params;
    params.closedChildBuilder = [](QWidget* parent, OpenContainer::OpenCallback) {
        return static_cast<QWidget*>(new test::KitBox({200, 60}, parent));
    };
    params.openPageBuilder = [](QWidget* parent, OpenContainer::CloseCallback) {
        return static_cast<QWidget*>(new test::KitBox({400, 600}, parent));
    };
    auto* container = new OpenContainer(std::move(params), section);
    container->setGeometry(20, 20, 200, 60);
    container->show();
    h.settle();
    container->open();
    h.settle();
    ASSERT_FALSE(container->isAncestorOf(container->closedChild()));
    EXPECT_EQ(Theme::dataOf(container->closedChild()), dark);
    h.navigator->pop();
    h.settle();
    EXPECT_TRUE(container->isAncestorOf(container->closedChild()));
}

TEST(OpenContainerRouteTest, ANavigatorGoingAwayWithTheZoomOpenTakesItsWidgetsAlong) {
    // 3 frames leave the zoom barely begun, while 60 give it about a second, so the window goes
    // away at two different stages of the route.
    for (const int frames : {3, 60}) {
        SCOPED_TRACE(frames);
        ZoomFixture f;
        f.container->open();
        // There is nothing to assert: the test passes if the fixture's destruction at the end of
        // each round goes through without a crash.
        for (int i = 0; i < frames; ++i)
            f.h.clock.pump();
        // The fixture's window goes with the route open: nothing is moved through the dying window.
    }
}
