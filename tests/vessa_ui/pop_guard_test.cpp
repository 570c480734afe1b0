/*
 * Drives back requests through a navigator harness and checks what a page may do before it is
 * popped. The guarded page waits on a future that the test completes, so each case can change the
 * route history between the question and the answer. Layers inside a page take the same maybePop()
 * path and must be closed before the page itself goes. The last tests check the rule for keyboard
 * insets, first as a plain function over a table, then through two stacked pages that read
 * MediaQuery.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/theme/media_query.h"

#include <gtest/gtest.h>

using namespace vessa;
using test::NavigatorHarness;

namespace {
// The guard's answer, given when the test says.
struct PopGuardAnswer {
    // The guard reads this field at the moment it is asked, so a replacement set before the next
    // back request serves that request.
    RouteCompleter answer;
    int asked = 0;
};

// Both pointers are captured as they are and used after this function has returned, so the
// caller's objects must be alive whenever the page is built or the guard is asked.
PageBuilder popGuardedPage(PopGuardAnswer* a, QPointer<QWidget>* page) {
    return [a, page](QWidget* parent) {
        // The QPointer set from this widget turns null when Qt deletes the page, which lets a test
        // prove the disposal.
        auto* w = new test::KitBox({400, 600}, parent);
        *page = w;
        new PopGuard(w, [a](QWidget*) -> QCoro::Task<bool> {
            // Counted before the await, so the counter shows that the guard was asked even while
            // its answer is still open.
            ++a->asked;
            const QVariant v = co_await a->answer.future();
            co_return v.toBool();
        });
        return static_cast<QWidget*>(w);
    };
}
} // namespace

TEST(PopGuardTest, TheGuardDecidesAndPopsOnlyItsOwnRouteWhileOnTop) {
    // Without onPop back pops as usual.
    {
        NavigatorHarness h;
        h.pushCard([](QWidget* parent) {
            auto* w = new test::KitBox({400, 600}, parent);
            new PopGuard(w);
            return static_cast<QWidget*>(w);
        });
        h.settle();
        EXPECT_TRUE(h.navigator->maybePop());
        h.settle();
        // The one route left is the harness's own first route.
        EXPECT_EQ(h.navigator->history().size(), 1u);
    }
    // Answering false keeps the page; answering true pops it.
    {
        NavigatorHarness h;
        PopGuardAnswer a;
        QPointer<QWidget> page;
        Route* guarded = h.pushCard(popGuardedPage(&a, &page));
        h.settle();
        EXPECT_TRUE(h.navigator->maybePop()); // handled: the guard was asked
        EXPECT_EQ(a.asked, 1);
        a.answer.complete(false);
        h.settle();
        EXPECT_TRUE(guarded->isCurrent());
        // The first completer has already been answered with false; the second question needs a
        // fresh one, set before back is requested.
        a.answer = RouteCompleter();
        h.navigator->maybePop();
        a.answer.complete(true);
        h.settle();
        EXPECT_EQ(h.navigator->history().size(), 1u);
    }
    // True after the page was disposed does nothing.
    {
        NavigatorHarness h;
        PopGuardAnswer a;
        QPointer<QWidget> page;
        Route* below = h.pushCard(NavigatorHarness::page("below"));
        Route* guarded = h.pushCard(popGuardedPage(&a, &page));
        h.settle();
        // From here the guard is suspended, and removing its route destroys the page before the
        // answer arrives.
        h.navigator->maybePop();
        h.navigator->removeRoute(guarded);
        h.settle();
        // An assertion that stops the test, because the late answer below proves nothing unless
        // the page is really gone.
        ASSERT_TRUE(page.isNull());
        a.answer.complete(true);
        h.settle();
        EXPECT_TRUE(below->isCurrent());
        // The first route and the page below remain; a third pop caused by the late answer would
        // leave only one.
        EXPECT_EQ(h.navigator->history().size(), 2u);
    }
    // A route pushed while the guard waits is never popped by it.
    {
        NavigatorHarness h;
        PopGuardAnswer a;
        QPointer<QWidget> page;
        Route* guarded = h.pushCard(popGuardedPage(&a, &page));
        h.settle();
        // The question is asked while the guarded route is on top. The push then covers it, so the
        // answer finds its route no longer current.
        h.navigator->maybePop();
        Route* pushed = h.pushCard(NavigatorHarness::page("pushed"));
        h.settle();
        a.answer.complete(true);
        h.settle();
        EXPECT_TRUE(pushed->isCurrent());
        // Being covered ends isCurrent() but not isActive(): the route still stands between the
        // first route and the pushed one.
        EXPECT_TRUE(guarded->isActive());
        EXPECT_EQ(h.navigator->history().size(), 3u);
    }
}

TEST(PopGuardTest, BackClosesAnOpenLayerFirstAndLeavingThePageClosesIt) {
    NavigatorHarness h;
    int exits = 0;
    PageActivityScope* activity = nullptr;
    BackLayerScope* layer = nullptr;
    // A page with a search layer in it, on a page activity scope.
    auto layeredPage = [&](QWidget* parent) {
        // Each build overwrites activity and layer, so after the second push they refer to the new
        // page and not to the one that was popped.
        auto* w = new test::KitBox({400, 600}, parent);
        activity = new PageActivityScope(true, w);
        auto* search = new test::KitBox({400, 60}, w);
        // The callback does nothing but count, so the layer's entry must go without its help.
        layer = new BackLayerScope(search, [&] { ++exits; });
        return static_cast<QWidget*>(w);
    };
    Route* route = h.pushCard(layeredPage);
    h.settle();
    ASSERT_TRUE(layer->hasEntry());
    // Back closes only the layer.
    EXPECT_TRUE(h.navigator->maybePop());
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(layer->hasEntry());
    EXPECT_TRUE(route->isCurrent());
    // The next back leaves the page.
    EXPECT_TRUE(h.navigator->maybePop());
    // Checked before settle(): the route stops being active with the pop itself, not some frames
    // later.
    EXPECT_FALSE(route->isActive());
    h.settle();

    // Switching away from a page with an open layer closes the layer after the frame.
    exits = 0;
    h.pushCard(layeredPage);
    h.settle();
    ASSERT_TRUE(layer->hasEntry());
    activity->setValue(false);
    // Turning the scope off must not run the callback inside setValue(); it is counted once
    // settle() has run frames.
    EXPECT_EQ(exits, 0);
    h.settle();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(layer->hasEntry());
}

TEST(KeyboardInsetHoldTest, TheRule) {
    // The first value is zero in all three, so the cases turn on the second alone: 0, 300 or 100.
    const BottomInsets none{0, 0}, keyboard{0, 300}, lower{0, 100};
    struct Case {
        const char* what;
        BottomInsets current;
        // An empty held value means that no hold exists before the step; an empty expected value
        // means that the real insets apply after it.
        std::optional<BottomInsets> held, last;
        bool active, focusInside;
        std::optional<BottomInsets> expected;
    };
    // In the second case the inset rises from 0 to 300 on a covered page, so the last value 0 is
    // held. In the fourth the hold of 300 follows the inset down to 0. In the sixth the page is
    // active, but 100 is still above the held 0, so the hold stays.
    const Case cases[] = {
        {"active page: the real insets", keyboard, std::nullopt, none, true, false, std::nullopt},
        {"covered page, keyboard rises above it: hold", keyboard, std::nullopt, none, false, false, none},
        {"still held while the inset stays higher", keyboard, none, none, false, false, none},
        {"follows the inset down while not active", none, keyboard, keyboard, false, false, none},
        {"active again with no higher inset: released", none, none, none, true, false, std::nullopt},
        {"active, keyboard still up above the hold: kept", lower, none, none, true, false, none},
        {"focus inside: released", keyboard, none, none, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nextInsetHold(c.current, c.held, c.last, c.active, c.focusInside), c.expected);
    }
}

TEST(KeyboardInsetHoldTest, ACoveredPageKeepsItsLayoutWhileAKeyboardOpensAboveIt) {
    NavigatorHarness h;
    // Parented to the window, above both pages, so that MediaQuery::of() can reach it from either.
    auto* media = new MediaQuery(MediaQueryData{.size = QSizeF(400, 600)}, &h.window);
    QWidget* below = nullptr;
    QWidget* above = nullptr;
    h.pushCard(NavigatorHarness::page("below", &below));
    h.settle();
    Route* top = h.pushCard(NavigatorHarness::page("above", &above));
    h.settle();
    // Changes a copy and sets it back whole, which keeps the 400 by 600 size while the bottom
    // inset moves.
    auto keyboardAt = [&](double inset) {
        MediaQueryData d = media->data();
        d.viewInsets.setBottom(inset);
        media->setData(d);
    };
    keyboardAt(300);
    // Read without settling first: the hold has to work with the change itself, or the covered
    // page would see 300 for a while.
    EXPECT_EQ(MediaQuery::of(above).viewInsets.bottom(), 300.0);
    EXPECT_EQ(MediaQuery::of(below).viewInsets.bottom(), 0.0);
    h.navigator->removeRoute(top);
    h.settle();
    // The inset must fall to 0 before the next step, because an active page keeps its hold as long
    // as the real inset is higher.
    keyboardAt(0);
    EXPECT_EQ(MediaQuery::of(below).viewInsets.bottom(), 0.0);
    // Active again: it follows the real insets.
    keyboardAt(250);
    EXPECT_EQ(MediaQuery::of(below).viewInsets.bottom(), 250.0);
}
