/*
 * Drives a BannerHost on a hand-moved clock, so that display times, springs and drags can be
 * checked without waiting. A message passed to show() merges into an equal one, becomes an entry
 * with a Banner widget, or waits in the queue. It leaves the queue when a shown banner settles and
 * can be displaced, or when one runs out of time or is dismissed. An entry that is leaving stays
 * in entries() until its exit ends, though visibleEntries() has already dropped it. Advancing the
 * clock does not delete widgets by itself, so tests also flush deferred deletes.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
class BannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Theme and host are both children of window, which deletes them. The fixture must not
        // delete them itself.
        new Theme(std::make_shared<const ThemeData>(), &window);
        window.resize(400, 600);
        host = new BannerHost(&window);
        host->setChild(new QWidget);
        // No layout manages the host, so it gets the window's 400 x 600 by hand. The widths
        // checked below follow from it.
        host->setGeometry(window.rect());
        window.show();
    }
    std::vector<QString> visibleTexts() const {
        std::vector<QString> out;
        for (const BannerEntry& e : host->visibleEntries())
            out.push_back(e.message.text);
        return out;
    }
    std::vector<QString> queuedTexts() const {
        std::vector<QString> out;
        for (const BannerMessage& m : host->queue())
            out.push_back(m.text);
        return out;
    }
    // Searches entries() only: a leaving banner is still found, a queued message is not. Where two
    // entries share a text, the first one wins. Returns -1 when none matches.
    int idOf(const QString& text) const {
        for (const BannerEntry& e : host->entries())
            if (e.message.text == text) return e.message.id;
        return -1;
    }
    Banner* bannerOf(const QString& text) const { return host->bannerOf(idOf(text)); }
    // Objects released with deleteLater() go only when their DeferredDelete event is handled. This
    // delivers those events at once, for all receivers, without running an event loop.
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // True when neither an animation nor a timer is left on the clock, which shows that a finished
    // banner has cleaned up after itself.
    bool idle() const { return !clock.hasTickers() && clock.timerCount() == 0; }

    // Declared before window, so it is destroyed after it: the host and its banners can still
    // reach the clock while they are torn down.
    ManualFrameClock clock{std::chrono::microseconds(10000)};
    QWidget window;
    BannerHost* host = nullptr;
};
} // namespace

TEST(BannerRulesTest, LevelsTimesLayoutAndDragRules) {
    EXPECT_EQ(bannerDisplayTime(BannerLevel::info), 3s);
    EXPECT_EQ(bannerDisplayTime(BannerLevel::success), 3s);
    EXPECT_EQ(bannerDisplayTime(BannerLevel::warning), 5s);
    EXPECT_EQ(bannerDisplayTime(BannerLevel::error), 6s);
    // An action keeps a banner at least 6 s.
    auto message = [](BannerLevel level, std::function<void()> onTap) {
        BannerMessage m;
        m.level = level;
        m.onTap = std::move(onTap);
        return m;
    };
    EXPECT_EQ(message(BannerLevel::info, [] {}).duration(), 6s);
    EXPECT_EQ(message(BannerLevel::warning, [] {}).duration(), 6s);
    EXPECT_EQ(message(BannerLevel::error, [] {}).duration(), 6s);
    // A null std::function is empty and counts as no action, so the plain 3 s of the level stay.
    EXPECT_EQ(message(BannerLevel::success, nullptr).duration(), 3s);

    const ColorScheme& scheme = defaultColorScheme(Brightness::light);
    // Info has no fill of its own and yields an empty optional, while its content colour below is
    // the ordinary onSurface.
    EXPECT_FALSE(bannerFillOf(BannerLevel::info, scheme));
    EXPECT_EQ(bannerFillOf(BannerLevel::error, scheme), scheme.errorContainer);
    EXPECT_EQ(bannerFillOf(BannerLevel::success, scheme), successContainer(scheme));
    EXPECT_EQ(bannerContentOf(BannerLevel::warning, scheme), onWarningContainer(scheme));
    EXPECT_EQ(bannerContentOf(BannerLevel::info, scheme), scheme.onSurface);

    // With no inset at all the layer still keeps 8 from the top. Otherwise the two arguments add
    // up: 20 + 10 = 30.
    EXPECT_EQ(banner_rules::layerTop(0, 0), 8);
    EXPECT_EQ(banner_rules::layerTop(20, 10), 30);
    // A margin of 8 on each side gives 400 - 16 = 384. Wide hosts stop at 556, and a host narrower
    // than its margins gets 0, not a negative width.
    EXPECT_EQ(banner_rules::bannerWidth(400), 384);
    EXPECT_EQ(banner_rules::bannerWidth(1000), 556);
    EXPECT_EQ(banner_rules::bannerWidth(10), 0);

    // Upwards the banner follows the finger exactly. Downwards it lags: a pull of 40 moves it
    // about 14.2, and even a huge pull stays below 40.
    EXPECT_EQ(banner_rules::dragOffset(-30), -30);
    EXPECT_NEAR(banner_rules::dragOffset(40), 40 * (1 - 1 / 1.55), 1e-9);
    EXPECT_LT(banner_rules::dragOffset(1e6), 40);
    // A fast fling up dismisses at once; a slow drag must reach half of top + height.
    EXPECT_TRUE(banner_rules::dismisses(-700, -5, 8, 52));
    EXPECT_FALSE(banner_rules::dismisses(-699, -5, 8, 52));
    EXPECT_FALSE(banner_rules::dismisses(0, -29.9, 8, 52));
    EXPECT_TRUE(banner_rules::dismisses(0, -30, 8, 52));
}

TEST_F(BannerTest, RepeatsMergeIntoTheShownOrTheWaitingBanner) {
    // An empty text is ignored and creates no entry.
    host->show("");
    EXPECT_TRUE(host->entries().empty());

    host->show("Saved", BannerLevel::warning);
    const int id = idOf("Saved");
    Banner* banner = host->bannerOf(id);
    ASSERT_NE(banner, nullptr);
    clock.advance(2000ms);
    // A banner settles roughly 3.15 s after it was shown, which is apart from its display time: a
    // warning stays up for 5 s.
    ASSERT_FALSE(host->isSettled(id));
    // The repeat keeps the banner and its place and restarts both timers.
    host->show("Saved", BannerLevel::warning);
    EXPECT_EQ(host->entries().size(), 1u);
    EXPECT_EQ(idOf("Saved"), id);
    EXPECT_EQ(host->bannerOf(id), banner);
    clock.advance(2000ms); // 4 s after the first show, 2 s after the repeat
    EXPECT_FALSE(host->isSettled(id));
    EXPECT_TRUE(host->entries().front().visible);
    clock.advance(1200ms);
    // 3.2 s after the repeat the warning has settled, but its 5 s are not over, so it is still on
    // screen for the next message to wait behind.
    EXPECT_TRUE(host->isSettled(id));

    // The same text at another level is its own banner; it waits (one at a time).
    host->show("Saved", BannerLevel::error);
    EXPECT_EQ(queuedTexts(), std::vector<QString>{"Saved"});
    // A repeat of the waiting one adds nothing.
    host->show("Saved", BannerLevel::error);
    EXPECT_EQ(host->queue().size(), 1u);
}

TEST_F(BannerTest, OneAtATimeTheNextEntersAfterTheFirstSettledAndLeft) {
    host->show("First", BannerLevel::warning);
    host->show("Second");
    EXPECT_EQ(visibleTexts(), std::vector<QString>{"First"});
    // First is a warning with 5 s of display time, so its leaving at about 3.15 s is caused by the
    // waiting message, not by its own timer.
    clock.advance(3140ms);
    EXPECT_EQ(visibleTexts(), std::vector<QString>{"First"});
    clock.advance(20ms);
    // Settled: the first leaves; the second waits until it is gone.
    EXPECT_TRUE(visibleTexts().empty());
    // The leaving entry still holds the only place until its exit animation ends, which the next
    // 200 ms cover.
    EXPECT_EQ(host->entries().size(), 1u);
    EXPECT_EQ(queuedTexts(), std::vector<QString>{"Second"});
    clock.advance(200ms);
    EXPECT_EQ(visibleTexts(), std::vector<QString>{"Second"});
    flushDeletes();
    // Second has 3 s as an info banner. The extra 500 ms cover its exit, after which nothing may
    // be left running.
    clock.advance(3000ms + 500ms);
    flushDeletes();
    EXPECT_TRUE(host->entries().empty());
    EXPECT_TRUE(idle());
}

TEST_F(BannerTest, StackedShowsThreeAndAFourthDisplacesTheOldestUnlessItHasAnAction) {
    host->setStacked(true);
    host->show("A", BannerLevel::warning);
    host->show("B", BannerLevel::warning);
    host->show("C", BannerLevel::warning);
    // Entries are ordered newest first.
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"C", "B", "A"}));
    host->show("D");
    // All three places are taken and no banner has settled yet, so D waits. About 10 ms later A,
    // the oldest, settles and gives way.
    clock.advance(3140ms);
    EXPECT_EQ(queuedTexts(), std::vector<QString>{"D"});
    clock.advance(20ms);
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"D", "C", "B"}));

    // Stacked newest at the top, one column, 8 between.
    clock.advance(500ms);
    Banner* d = bannerOf("D");
    Banner* c = bannerOf("C");
    // surfaceRect() is in the banner's own coordinates. Adding pos() puts both rectangles into the
    // host's, where they can be compared.
    const QRectF dr = d->surfaceRect().translated(d->pos());
    const QRectF cr = c->surfaceRect().translated(c->pos());
    EXPECT_EQ(dr.top(), host->layerTop());
    EXPECT_NEAR(cr.top(), dr.bottom() + 8, 1.0);
    EXPECT_EQ(dr.width(), 384);
    EXPECT_EQ(dr.left(), 8);
    clock.advance(10s);
    flushDeletes();
    ASSERT_TRUE(host->entries().empty());

    // The oldest carries an action: the fourth waits for a display timer.
    host->show("A", BannerLevel::warning, [] {});
    host->show("B", BannerLevel::warning);
    host->show("C", BannerLevel::warning);
    host->show("D");
    // All three have settled by now, yet D still waits: A is protected by its action, and the
    // newer B and C are not displaced in its stead.
    clock.advance(3200ms);
    EXPECT_EQ(visibleTexts(), (std::vector<QString>{"C", "B", "A"}));
    clock.advance(1850ms); // B's 5 s are over
    // 3200 + 1850 = 5050 ms, past the 5 s of a warning but short of the 6 s that the action gives
    // A.
    EXPECT_EQ(visibleTexts().front(), "D");
}

TEST_F(BannerTest, ErrorsGoFirstAndTheBufferKeepsEight) {
    host->show("on screen");
    for (int i = 0; i < 10; ++i)
        host->show(QString("info %1").arg(i));
    // Ten messages go into a buffer of eight, so info 0 and info 1 fall out and info 2 is the
    // oldest left.
    EXPECT_EQ(host->queue().size(), 8u);
    EXPECT_EQ(host->queue().front().text, "info 2");

    host->show("broken", BannerLevel::error);
    // Nine waiting: the oldest non-error is dropped, never the error.
    EXPECT_EQ(host->queue().size(), 8u);
    EXPECT_EQ(host->queue().front().text, "info 3");
    // The error was added last, behind the infos, but is taken first once the shown banner has
    // gone.
    clock.advance(3150ms + 200ms);
    EXPECT_EQ(visibleTexts(), std::vector<QString>{"broken"});
}

TEST_F(BannerTest, AnActionKeepsAnInfoBannerSixSecondsAndATapRunsItOnce) {
    int taps = 0;
    host->show("Update ready", BannerLevel::info, [&] { ++taps; });
    Banner* banner = bannerOf("Update ready");
    // Well past the plain 3 s of an info banner and just short of the 6 s an action guarantees.
    clock.advance(5900ms);
    EXPECT_EQ(visibleTexts().size(), 1u);

    // Accessibility: the text and a press action.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(banner);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), "Update ready");
    ASSERT_NE(node->actionInterface(), nullptr);
    EXPECT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // The tap runs the action and also starts the exit. The widget lives on until the deletes are
    // flushed, so the second click still has a valid target.
    test::kitClick(banner, banner->surfaceRect().center().toPoint());
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(visibleTexts().empty());
    test::kitClick(banner, banner->surfaceRect().center().toPoint()); // leaving: ignores input
    EXPECT_EQ(taps, 1);

    clock.advance(300ms);
    flushDeletes();
    // Without an action a tap does nothing.
    host->show("Plain");
    Banner* plain = bannerOf("Plain");
    clock.advance(500ms);
    test::kitClick(plain, plain->surfaceRect().center().toPoint());
    EXPECT_EQ(visibleTexts(), std::vector<QString>{"Plain"});
    QAccessibleInterface* plainNode = QAccessible::queryAccessibleInterface(plain);
    EXPECT_FALSE(plainNode->actionInterface() && plainNode->actionInterface()->actionNames().contains(
                                                     QAccessibleActionInterface::pressAction()));
}

TEST_F(BannerTest, DraggingPausesEveryTimerAndRestartsThemFromZero) {
    // Stacked, so that both banners are on screen and the drag of one can be seen to stop the
    // timers of the other.
    host->setStacked(true);
    host->show("Old");
    clock.advance(2900ms); // nearly over
    host->show("New", BannerLevel::warning);
    Banner* banner = bannerOf("New");
    banner->dragStart();
    EXPECT_EQ(host->draggingId(), idOf("New"));
    EXPECT_FALSE(host->hasTimers(idOf("Old")));
    // Far longer than either display time, yet both banners stay, because time does not count
    // while a drag is held.
    clock.advance(10s);
    EXPECT_EQ(visibleTexts().size(), 2u);
    // Downwards the banner follows on a rubber band under 40.
    banner->dragUpdate(300);
    EXPECT_GT(banner->dragValue(), 30);
    EXPECT_LT(banner->dragValue(), 40);
    banner->dragEnd(0);
    EXPECT_FALSE(host->draggingId());
    // 2000 + 900 = 2900 ms after the release is still within the full 3 s of Old. The 200 ms that
    // follow take it past them. New has 5 s and remains.
    clock.advance(2000ms);
    EXPECT_EQ(banner->dragValue(), 0); // sprang back
    // "Old" gets its full time again.
    clock.advance(900ms);
    EXPECT_EQ(visibleTexts().size(), 2u);
    clock.advance(200ms);
    EXPECT_EQ(visibleTexts(), std::vector<QString>{"New"});
}

TEST_F(BannerTest, SwipesDismissByFlingOrDistanceOnlyAndRealDragsWork) {
    host->show("Swipe me");
    Banner* banner = bannerOf("Swipe me");
    clock.advance(600ms);
    // A short slow drag springs back.
    banner->dragStart();
    banner->dragUpdate(-20);
    // Neither limit is met: 20 is too short a way and 100 is well below the 700 of a fling.
    banner->dragEnd(-100);
    EXPECT_EQ(visibleTexts().size(), 1u);
    // A short fast fling dismisses.
    clock.advance(600ms);
    banner->dragStart();
    banner->dragUpdate(-10);
    banner->dragEnd(-700);
    EXPECT_TRUE(visibleTexts().empty());
    EXPECT_FALSE(host->draggingId());
    clock.advance(300ms);
    flushDeletes();

    // Through the pointer: a slow drag past half of (top + height).
    host->show("Drag me");
    Banner* dragged = bannerOf("Drag me");
    clock.advance(600ms);
    const QPoint start = dragged->surfaceRect().center().toPoint();
    test::kitMouseDown(dragged, start);
    // Twelve moves of 5 px, one each 40 ms, make 125 px a second, so the 60 px covered decide and
    // not the speed.
    for (int dy = 5; dy <= 60; dy += 5) {
        clock.advance(40ms);
        test::kitMouseMove(dragged, start - QPoint(0, dy));
    }
    EXPECT_EQ(host->draggingId(), idOf("Drag me"));
    clock.advance(200ms); // held still: no fling
    test::kitMouseUp(dragged, start - QPoint(0, 60));
    EXPECT_TRUE(visibleTexts().empty());
    clock.advance(300ms);
    flushDeletes();
    EXPECT_TRUE(host->entries().empty());
    EXPECT_TRUE(idle());
}

TEST_F(BannerTest, ABannerGoneMidDragEndsTheDragAndTheHostResumes) {
    host->setStacked(true);
    host->show("Other");
    host->show("Held");
    const int held = idOf("Held");
    host->bannerOf(held)->dragStart();
    ASSERT_EQ(host->draggingId(), held);
    // Deleting the widget directly skips dragEnd(). The host has to notice the loss itself, or the
    // timers of Other would stay paused for good.
    delete host->bannerOf(held);
    EXPECT_FALSE(host->draggingId());
    EXPECT_TRUE(host->hasTimers(idOf("Other")));
    host->show("Next");
    EXPECT_EQ(visibleTexts().front(), "Next");
}

TEST_F(BannerTest, AQueuedMessageAbsorbingARepeatKeepsItsPlaceAndIdAndTakesTheNewerAction) {
    host->show("Shown");
    int first = 0, second = 0;
    host->show("Retry", BannerLevel::warning, [&] { ++first; });
    host->show("Later");
    // Shown holds the only place, so Retry and Later both wait, with Retry in front.
    const int id = host->queue().front().id;
    host->show("Retry", BannerLevel::warning, [&] { ++second; });
    ASSERT_EQ(host->queue().size(), 2u);
    EXPECT_EQ(host->queue().front().text, "Retry");
    EXPECT_EQ(host->queue().front().id, id);
    // The queued callback is called directly, without showing the banner, to see which of the two
    // closures it holds.
    host->queue().front().onTap();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A repeat without an action takes nothing away.
    host->show("Retry", BannerLevel::warning);
    ASSERT_EQ(host->queue().size(), 2u);
    ASSERT_TRUE(host->queue().front().onTap);
    host->queue().front().onTap();
    EXPECT_EQ(second, 2);
}

TEST_F(BannerTest, TheLayerStandsBelowTheSafeAreaAndEntersOnASpring) {
    MediaQueryData data;
    data.padding = QMarginsF(0, 20, 0, 0);
    new MediaQuery(data, &window);
    host->setTopInset(6);
    // The safe area and the host's own inset add up: 20 + 6 = 26.
    EXPECT_EQ(host->layerTop(), 26);
    EXPECT_EQ(BannerHost::maybeOf(host->child()), host);
    // The lookup goes from a widget up through its ancestors. window is the host's parent, so
    // nothing is found from there.
    EXPECT_EQ(BannerHost::maybeOf(&window), nullptr);

    host->show("Hello");
    Banner* banner = bannerOf("Hello");
    EXPECT_LT(banner->drop(), 0.01);
    clock.advance(60ms);
    EXPECT_GT(banner->drop(), 0.1);
    clock.advance(1000ms);
    // drop() runs from 0 to 1 as the banner enters. The spring ends on exactly 1 and removes its
    // ticker. The display timer is still pending here, so only tickers are checked.
    EXPECT_EQ(banner->drop(), 1.0);
    EXPECT_EQ(banner->surfaceRect().translated(banner->pos()).top(), 26);
    EXPECT_FALSE(clock.hasTickers());
}
