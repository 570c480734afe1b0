#include "tests/support/navigator_testing.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/deferred_push.h"

#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::NavigatorHarness;

namespace {
QCoro::Task<> navigatorSettledInto(QPointer<QWidget> context, bool* done) {
    co_await whenRouteSettled(context);
    *done = true;
}
} // namespace

TEST(NavigatorTest, ACardPushAndPopSettleAtOneAndZeroWithNoTickerLeft) {
    NavigatorHarness h;
    QWidget* page = nullptr;
    RouteFuture result;
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("detail", &page), &result);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(h.navigator->currentRoute(), route);
    // The first frame: built, offstage, not moving yet.
    EXPECT_TRUE(route->offstage());
    EXPECT_TRUE(isRouteArriving(page));
    EXPECT_FALSE(route->view()->isVisible());
    bool settled = false;
    navigatorSettledInto(page, &settled);
    h.clock.pump();
    EXPECT_FALSE(route->offstage());
    EXPECT_TRUE(route->view()->isVisible());
    EXPECT_EQ(route->controller()->value(), 0.0);
    // The next frame already shows one frame interval of the push spring.
    h.clock.pump();
    const double interval = frameIntervalOf(h.navigator).count() / 1e6;
    const SpringSimulation spring(cardPushSpring(), 0, 1, 9.0, cardSettleTolerance(), true);
    EXPECT_NEAR(route->controller()->value(), spring.x(interval), 1e-9);
    EXPECT_TRUE(isRouteArriving(page));
    EXPECT_FALSE(settled);

    h.settle();
    EXPECT_TRUE(settled);
    EXPECT_EQ(route->controller()->value(), 1.0);
    EXPECT_TRUE(route->controller()->isCompleted());
    EXPECT_FALSE(isRouteArriving(page));
    EXPECT_FALSE(h.clock.hasTickers());
    // The covered home page is kept but not painted.
    EXPECT_FALSE(h.home->isVisible());
    // Already settled: the wait ends at once.
    bool again = false;
    navigatorSettledInto(page, &again);
    EXPECT_TRUE(again);

    h.navigator->pop(QVariant(7));
    EXPECT_TRUE(result.isDone());
    EXPECT_EQ(result.value().toInt(), 7);
    EXPECT_TRUE(h.home->isVisible());
    QPointer<CardPageRoute> gone(route);
    h.settle();
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(h.navigator->history().size(), 1u);
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigatorTest, APopMidPushContinuesFromTheCurrentVelocity) {
    NavigatorHarness h;
    CardPageRoute* route = h.pushCard(NavigatorHarness::page("detail"));
    for (int i = 0; i < 5; ++i)
        h.clock.pump();
    AnimationController* c = route->controller();
    const double value = c->value();
    const double velocity = c->velocity();
    ASSERT_GT(value, 0.0);
    ASSERT_GT(velocity, 0.0);
    h.navigator->pop();
    EXPECT_EQ(c->status(), AnimationStatus::reverse);
    EXPECT_DOUBLE_EQ(c->velocity(), velocity);
    // Still carried forward for a moment, then back to 0.
    h.clock.pump();
    EXPECT_GT(c->value(), value);
    h.settle();
    EXPECT_EQ(h.navigator->history().size(), 1u);
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigatorTest, RouteStackOperations) {
    NavigatorHarness h;
    // The first route bubbles a back request up (to the application).
    EXPECT_FALSE(h.navigator->maybePop());
    EXPECT_FALSE(h.navigator->canPop());
    CardPageRoute* a = h.pushCard(NavigatorHarness::page("a"));
    RouteFuture bResult;
    CardPageRoute* b = h.pushCard(NavigatorHarness::page("b"), &bResult);
    CardPageRoute* c = h.pushCard(NavigatorHarness::page("c"));
    h.settle();
    EXPECT_TRUE(c->isCurrent());
    EXPECT_TRUE(h.navigator->firstRoute()->isFirst());
    // Removing a route below the top: its future yields nothing, its neighbours are told.
    h.navigator->removeRoute(b);
    EXPECT_TRUE(bResult.isDone());
    EXPECT_FALSE(bResult.value().isValid());
    EXPECT_EQ(h.navigator->history().size(), 3u);
    // c now covers a directly: a follows c's motion as its secondary animation.
    EXPECT_EQ(a->secondaryAnimation()->value(), 1.0);
    h.navigator->popUntil([&](Route* r) { return r->isFirst(); });
    h.settle();
    EXPECT_EQ(h.navigator->history().size(), 1u);
    EXPECT_FALSE(h.clock.hasTickers());

    // The root navigator answers the application's back.
    EXPECT_FALSE(rootMaybePop());
    Navigator root(nullptr, &rootNavigatorKey());
    EXPECT_EQ(rootNavigatorKey().currentState(), &root);
    root.add(std::make_unique<BuilderPageRoute>([](QWidget* p) { return new QWidget(p); }));
    root.push(std::make_unique<BuilderPageRoute>([](QWidget* p) { return new QWidget(p); }));
    h.settle();
    EXPECT_TRUE(rootMaybePop());
    EXPECT_EQ(root.history().size(), 1u);
    h.settle();
}

TEST(NavigatorTest, DesktopPushYieldsThePageResultAndReopensOnlyDroppedPages) {
    NavigatorHarness h(/*mobile=*/false);
    // The page's result arrives through a future of its own.
    RouteFuture result = BaseNavigator::push(h.home, NavigatorHarness::page("settings"));
    auto* fade = dynamic_cast<FadePageRoute*>(h.navigator->currentRoute());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->transitionDuration(), 200ms);
    EXPECT_NE(dynamic_cast<FadePageRoute*>(BaseNavigator::routeOf(h.home, NavigatorHarness::page("y")).get()),
              nullptr);
    h.settle();
    h.navigator->pop(QString("saved"));
    h.settle();
    EXPECT_EQ(result.value().toString(), "saved");
    EXPECT_EQ(h.navigator->history().size(), 1u);

    // Removed on request: done, with no result, and not opened again.
    RouteFuture removed = BaseNavigator::push(h.home, NavigatorHarness::page("removed"));
    h.settle();
    h.navigator->removeRoute(h.navigator->currentRoute());
    h.settle();
    EXPECT_TRUE(removed.isDone());
    EXPECT_FALSE(removed.value().isValid());
    EXPECT_EQ(h.navigator->history().size(), 1u);

    // Dropped without a request (the navigator was rebuilt without it): it comes back after a
    // frame, and the caller's future follows the reopened page.
    RouteFuture dropped = BaseNavigator::push(h.home, NavigatorHarness::page("dropped"));
    h.settle();
    // The dropped route is freed, and the allocator may hand its address to the new one: mark the
    // object instead of comparing addresses.
    Route* first = h.navigator->currentRoute();
    first->setProperty("droppedRoute", true);
    h.navigator->dropRoute(first);
    h.settle();
    ASSERT_EQ(h.navigator->history().size(), 2u);
    EXPECT_FALSE(h.navigator->currentRoute()->property("droppedRoute").isValid());
    EXPECT_FALSE(dropped.isDone());
    h.navigator->pop(3);
    h.settle();
    EXPECT_EQ(dropped.value().toInt(), 3);
    EXPECT_EQ(h.navigator->history().size(), 1u);
}

TEST(NavigatorTest, MobilePushOpensACardPage) {
    NavigatorHarness h;
    RouteFuture result = BaseNavigator::push(h.home, NavigatorHarness::page("card"));
    auto* card = dynamic_cast<CardPageRoute*>(h.navigator->currentRoute());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->transitionDuration(), 449ms);
    EXPECT_NE(dynamic_cast<CardPageRoute*>(BaseNavigator::routeOf(h.home, NavigatorHarness::page("x")).get()),
              nullptr);
    h.settle();
    h.navigator->pop(1);
    EXPECT_EQ(result.value().toInt(), 1);
    h.settle();
}

TEST(NavigatorTest, AnOverlayPortalShowsAboveEveryRouteWhileShown) {
    NavigatorHarness h;
    h.pushCard(NavigatorHarness::page("detail"));
    h.settle();
    OverlayPortal portal(h.home, [] {
        auto* w = new QWidget;
        w->setObjectName("portal");
        return w;
    });
    portal.show();
    ASSERT_TRUE(portal.isShowing());
    Overlay* overlay = h.navigator->overlay();
    EXPECT_EQ(overlay->entries().back()->widget(), portal.overlayChild());
    EXPECT_TRUE(portal.overlayChild()->isVisible());
    EXPECT_EQ(portal.overlayChild()->geometry(), overlay->rect());
    portal.hide();
    EXPECT_FALSE(portal.isShowing());
    EXPECT_EQ(overlay->entries().size(), 2u);
}

TEST(NavigatorTest, APushReplacementCompletesTheOldRouteFirstAndDisposesItOnceTheNewIsIn) {
    NavigatorHarness h;
    RouteFuture oldResult;
    QWidget* oldPage = nullptr;
    CardPageRoute* old = h.pushCard(NavigatorHarness::page("old", &oldPage), &oldResult);
    h.settle();
    QPointer<CardPageRoute> oldGuard(old);
    auto next = std::make_unique<CardPageRoute>(NavigatorHarness::page("new"));
    CardPageRoute* replacement = next.get();
    RouteFuture newResult = h.navigator->pushReplacement(std::move(next), QVariant(5));
    // The old route is done at once and no longer in the history, but stays under the new one.
    EXPECT_TRUE(oldResult.isDone());
    EXPECT_EQ(oldResult.value().toInt(), 5);
    EXPECT_EQ(h.navigator->history().size(), 2u);
    EXPECT_TRUE(replacement->isCurrent());
    h.clock.pump();
    h.clock.pump();
    EXPECT_FALSE(oldGuard.isNull());
    EXPECT_TRUE(oldPage->isVisible());
    EXPECT_EQ(old->controller()->value(), 1.0); // no exit motion of its own
    h.settle();
    NavigatorHarness::flushDeletes();
    EXPECT_TRUE(oldGuard.isNull());
    EXPECT_EQ(h.navigator->routes().size(), 2u);
    h.navigator->pop(QVariant(9));
    h.settle();
    EXPECT_EQ(newResult.value().toInt(), 9);
    EXPECT_FALSE(h.clock.hasTickers());

    // A replaced desktop page is done: it never opens again.
    NavigatorHarness desk(/*mobile=*/false);
    RouteFuture replaced = BaseNavigator::push(desk.home, NavigatorHarness::page("replaced"));
    desk.settle();
    desk.navigator->pushReplacement(std::make_unique<FadePageRoute>(NavigatorHarness::page("next")));
    desk.settle();
    EXPECT_TRUE(replaced.isDone());
    EXPECT_FALSE(replaced.value().isValid());
    EXPECT_EQ(desk.navigator->history().size(), 2u);
    EXPECT_NE(desk.navigator->currentRoute()->overlayEntries().front()->widget()->findChild<QWidget*>("next"),
              nullptr);
}

TEST(NavigatorTest, APageListKeepsMatchingRoutesRemovesTheRestAndPushesANewTop) {
    test::NavigatorHarness::flushDeletes();
    ManualFrameClock clock{std::chrono::microseconds(16667)};
    QWidget window;
    window.resize(400, 600);
    new ViewScope({QSizeF(400, 600), false, QSizeF(), QSizeF()}, &window);
    auto* navigator = new Navigator(&window);
    navigator->setGeometry(0, 0, 400, 600);
    window.show();
    auto settle = [&] {
        for (int i = 0; i < 400 && (clock.hasTickers() || clock.postFrameCallbackCount() > 0); ++i) {
            NavigatorHarness::flushDeletes();
            clock.pump();
        }
        NavigatorHarness::flushDeletes();
    };
    auto pageOf = [](const QString& name) { return RootPage{name, NavigatorHarness::page(name)}; };

    navigator->setPages({pageOf("home"), pageOf("lines")});
    settle();
    EXPECT_EQ(navigator->pageNames(), (std::vector<QString>{"home", "lines"}));
    Route* home = navigator->firstRoute();
    Route* lines = navigator->currentRoute();
    // A page opened above "lines", and one whose result is awaited on the desktop.
    RouteFuture detail = BaseNavigator::push(navigator->currentRoute()->overlayEntries().front()->widget(),
                                             NavigatorHarness::page("detail"));
    settle();
    ASSERT_EQ(navigator->history().size(), 3u);

    // The same names keep their routes (and what is above them).
    navigator->setPages({pageOf("home"), pageOf("lines")});
    settle();
    EXPECT_EQ(navigator->history().size(), 3u);
    EXPECT_EQ(navigator->firstRoute(), home);
    EXPECT_FALSE(detail.isDone());

    // "lines" leaves: its future yields nothing and the page above it is dropped, not removed on
    // request, so it opens again (its context went with "lines": it completes empty instead).
    RouteFuture linesResult = lines->popped();
    navigator->setPages({pageOf("home"), pageOf("settings")});
    settle();
    EXPECT_TRUE(linesResult.isDone());
    EXPECT_FALSE(linesResult.value().isValid());
    EXPECT_TRUE(detail.isDone());
    EXPECT_EQ(navigator->pageNames(), (std::vector<QString>{"home", "settings"}));
    EXPECT_EQ(navigator->firstRoute(), home);
    EXPECT_EQ(navigator->history().size(), 2u);
    EXPECT_TRUE(navigator->currentRoute()->isCurrent());
    // The new top page shows; the one below is covered.
    EXPECT_TRUE(navigator->currentRoute()->overlayEntries().front()->widget()->isVisible());
    EXPECT_FALSE(home->overlayEntries().front()->widget()->isVisible());

    // A new first page goes under the others without a transition.
    navigator->setPages({pageOf("welcome"), pageOf("home"), pageOf("settings")});
    settle();
    EXPECT_EQ(navigator->pageNames(), (std::vector<QString>{"welcome", "home", "settings"}));
    EXPECT_TRUE(navigator->firstRoute()->isFirst());
    EXPECT_FALSE(clock.hasTickers());
}

TEST(NavigatorTest, AnEntryShownByTheOverlayMayAddAnotherEntry) {
    // A widget that, once shown, lifts a second widget into the same overlay (as bar items do).
    class Lifting : public QWidget {
    public:
        explicit Lifting(Overlay* overlay) : overlay_(overlay) {}
        std::vector<std::unique_ptr<OverlayEntry>> lifted;

    protected:
        void showEvent(QShowEvent*) override {
            for (int i = 0; i < 8; ++i) {
                lifted.push_back(std::make_unique<OverlayEntry>(new QWidget(overlay_)));
                overlay_->insert(lifted.back().get());
            }
        }

    private:
        Overlay* overlay_;
    };
    Overlay overlay;
    auto* lifting = new Lifting(&overlay);
    lifting->hide();
    OverlayEntry bottom(new QWidget(&overlay), true);
    OverlayEntry entry(lifting);
    entry.setOffstage(true);
    overlay.insert(&bottom);
    overlay.insert(&entry);
    overlay.show();
    entry.setOffstage(false);
    EXPECT_TRUE(lifting->isVisible());
    EXPECT_EQ(overlay.entries().size(), 10u);
    for (auto& e : lifting->lifted)
        e->remove();
}
