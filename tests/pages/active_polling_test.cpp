// Polling while a page can be seen, on the fake clock: hiding the tab, the window going to the
// background, a restart during a poll and a failing poll.
#include "app/common/async_utils.h"
#include "app/widgets/active_polling.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "vessa_ui/foundation/view_scope.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

class ActivePollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        polling = new ActivePolling(page, "StoreOrderCountdown", [this]() -> QCoro::Task<void> {
            ++polls;
            Completer<void> done;
            inFlight.push_back(done);
            co_await done.future();
        });
        polling->applicationStateChanged(Qt::ApplicationActive);
        clock.advance(0ms); // the first look at the page, once it is placed
    }
    void TearDown() override {
        // Polls still under way end, so nothing waits past the test.
        while (!inFlight.empty())
            endPoll();
    }
    // Ends the oldest poll under way, failing it with `error` when given.
    void endPoll(const char* error = nullptr) {
        ASSERT_FALSE(inFlight.empty());
        Completer<void> done = inFlight.front();
        inFlight.pop_front();
        if (error) {
            done.completeError(std::make_exception_ptr(std::runtime_error(error)));
        } else {
            done.complete();
        }
    }

    test::FakeClock clock;
    QWidget tab;
    vessa::PageActivityScope* activity = new vessa::PageActivityScope(true, &tab);
    QWidget* page = new QWidget(&tab);
    ActivePolling* polling = nullptr;
    int polls = 0;
    std::deque<Completer<void>> inFlight;
};

TEST_F(ActivePollingTest, HidingTheTabDuringAPollSchedulesNothingAndShowingItPollsAtOnce) {
    ASSERT_EQ(polls, 1);
    activity->setValue(false);
    endPoll();
    clock.advance(5s);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    activity->setValue(true);
    EXPECT_EQ(polls, 2);
    endPoll();
    clock.advance(1s);
    EXPECT_EQ(polls, 3);
}

TEST_F(ActivePollingTest, AResumeAfterTheBackgroundPollsAtOnceThenOnceASecond) {
    endPoll();
    polling->applicationStateChanged(Qt::ApplicationInactive);
    clock.advance(3s);
    EXPECT_EQ(polls, 1);
    polling->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(polls, 2);
    // The next poll is a second after this one ends, however long it took.
    clock.advance(2500ms);
    EXPECT_EQ(polls, 2);
    endPoll();
    clock.advance(999ms);
    EXPECT_EQ(polls, 2);
    clock.advance(1ms);
    EXPECT_EQ(polls, 3);
    endPoll();
    clock.advance(1s);
    EXPECT_EQ(polls, 4);
}

TEST_F(ActivePollingTest, ARestartDuringAPollLeavesItsEndStaleAndPollsAtOnce) {
    const int before = polling->generation();
    polling->restartPolling();
    EXPECT_EQ(polls, 2);
    EXPECT_GT(polling->generation(), before);
    endPoll(); // the first generation's poll
    clock.advance(3s);
    EXPECT_EQ(polls, 2);
    endPoll();
    clock.advance(1s);
    EXPECT_EQ(polls, 3);
}

TEST_F(ActivePollingTest, AFailingPollIsLoggedAndThePaceStays) {
    test::CaptureLog log;
    endPoll("order not found");
    EXPECT_TRUE(log.contains("[APP] StoreOrderCountdown poll error: order not found"));
    clock.advance(999ms);
    EXPECT_EQ(polls, 1);
    clock.advance(1ms);
    EXPECT_EQ(polls, 2);
}

TEST_F(ActivePollingTest, APageThatEndsStopsItsPolling) {
    endPoll();
    delete page;
    clock.advance(5s);
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

} // namespace
} // namespace orbelle
