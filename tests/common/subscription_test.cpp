/*
 * Checks how listening ends and what happens to results that arrive after their receiver has gone.
 * A subscription runs its cancel function once, a bag ends what it holds when it is destroyed, and
 * a detached task delivers its value only while its guard object lives. Completing a gate resumes
 * the waiting tasks at once, so no event loop is run.
 */
#include "app/common/async_utils.h"
#include "app/common/broadcast.h"
#include "app/common/subscription.h"
#include "tests/support/capture_log.h"

#include <QObject>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orbelle {
namespace {

TEST(Subscription, EndsOnceAndReadsInactiveWhenItsSourceHasGone) {
    int cancels = 0;
    auto source = std::make_shared<int>(0);
    Subscription s([&] { ++cancels; }, source);
    EXPECT_TRUE(s.active());
    Subscription moved = std::move(s);
    EXPECT_FALSE(s.active());
    EXPECT_TRUE(moved.active());
    source.reset();
    EXPECT_FALSE(moved.active()); // the source dropped the listener itself
    // Although it already reads as inactive, the first cancel still runs the function; the second
    // does nothing.
    moved.cancel();
    moved.cancel();
    EXPECT_EQ(cancels, 1);

    Subscription assigned([&] { ++cancels; });
    assigned = Subscription([&] { cancels += 10; }); // the old listening ends first
    // The count goes from 1 to 2. Had the new subscription's function run instead, it would be 11.
    EXPECT_EQ(cancels, 2);
}

TEST(SubscriptionBag, EndsEverythingInOrderAndToleratesACancelReachingBack) {
    std::vector<std::string> ended;
    Broadcast<int> numbers;
    int heard = 0;
    {
        SubscriptionBag bag;
        bag.add(Subscription([&] { ended.push_back("a"); }));
        bag.add(numbers.listen([&](const int&) { ++heard; }));
        bag.add(Subscription([&] {
            ended.push_back("c");
            // The second clear must not run "a" or "c" again, nor disturb the loop that is ending
            // them.
            bag.clear(); // reaching back while the bag ends its subscriptions
        }));
        bag.add(Subscription()); // nothing to hold
        EXPECT_EQ(bag.size(), 3u);
        numbers.add(1);
    }
    numbers.add(2);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(ended, (std::vector<std::string>{"a", "c"}));
}

// The future is taken by value, so the suspended coroutine keeps its own copy.
QCoro::Task<int> subscriptionGated(SharedFuture<int> gate) {
    co_return co_await gate;
}
QCoro::Task<int> subscriptionFailing(SharedFuture<int> gate) {
    co_await gate;
    throw std::runtime_error("lost");
    co_return 0;
}

TEST(DetachFor, AFinishedTaskNeverCallsIntoAGoneGuard) {
    test::CaptureLog log;
    Completer<int> gate;
    std::vector<int> seen;
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    detachFor(kept.get(), subscriptionGated(gate.future()), [&](int v) { seen.push_back(v); });
    detachFor(gone.get(), subscriptionGated(gate.future()), [&](int v) { seen.push_back(-v); });
    detachFor(gone.get(), subscriptionFailing(gate.future()), [&](int) { seen.push_back(0); });
    // All three tasks are still waiting here. A call into the gone guard would add -7 to `seen`.
    gone.reset();
    gate.complete(7);
    EXPECT_EQ(seen, std::vector<int>{7});
    EXPECT_TRUE(log.containsSubstring("Unhandled task failure: lost")); // logged though its guard has gone
}

} // namespace
} // namespace orbelle
