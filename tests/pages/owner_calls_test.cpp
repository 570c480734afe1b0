/*
 * Checks helpers that tie a callback to the life of a widget, and lookups in constant tables that
 * hold a row per enumerator. The two run-time tests share one plan: register callbacks against a
 * heap-allocated widget, drive them through a provider container or a fake clock, then destroy the
 * widget and drive them once more. The callbacks write into fields of the widget itself, so
 * results are read there while it lives. The table checks are static assertions, so a mistake
 * there stops the build and not a test run.
 */
#include "app/widgets/owner_calls.h"

#include "app/widgets/enum_rows.h"
#include "tests/support/fake_clock.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using orbelle::Clock;
using orbelle::enumRow;
using orbelle::inEnumOrder;
using orbelle::Lifetime;
using orbelle::listenFor;
using orbelle::ProviderContainer;
using orbelle::Ref;
using orbelle::startTimerFor;
using orbelle::StateProvider;
using orbelle::SubscriptionBag;

class OwnerCallsHost : public QWidget {
public:
    std::vector<std::string> heard;
    std::optional<Clock::TimerId> timer;
    bool timerEmptyWhenFired = false;
};

// The bag lives outside the owner here, so that a callback arriving after the owner is gone would
// reach freed memory if the guard were missing.
TEST(OwnerCallsTest, ListenForPassesWhatTheCallbackTakesAndStopsWithTheOwner) {
    const StateProvider<int> counter{"counter", Lifetime::keepAlive, [](Ref&) { return 1; }};
    ProviderContainer container;
    SubscriptionBag bag;
    auto owner = std::make_unique<OwnerCallsHost>();
    listenFor(owner.get(), bag, container, counter, [](OwnerCallsHost& o) { o.heard.push_back("plain"); });
    listenFor(owner.get(), bag, container, counter,
              [](OwnerCallsHost& o, const int& now) { o.heard.push_back("now " + std::to_string(now)); });
    listenFor(
        owner.get(), bag, container, counter,
        [](OwnerCallsHost& o, const int* before, const int& now) {
            // The call made at registration has no earlier value, so before is null and the text
            // is "from none to 1". The later change from 1 to 2 passes a pointer to the 1.
            o.heard.push_back("from " + (before ? std::to_string(*before) : std::string("none")) + " to " +
                              std::to_string(now));
        },
        true);
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"from none to 1"}))
        << "only the one asked to fire at once";

    // One change reaches the three listeners in the order they were registered, which fixes the
    // order of the strings below.
    container.notifier(counter).setState(2);
    EXPECT_EQ(owner->heard, (std::vector<std::string>{"from none to 1", "plain", "now 2", "from 1 to 2"}));

    owner.reset();
    container.notifier(counter).setState(3); // would touch the deleted owner
    // The subscriptions stay in the bag after the owner is gone. It is the call that is dropped,
    // not the entry.
    EXPECT_EQ(bag.size(), 3u);
}

TEST(OwnerCallsTest, StartTimerForEmptiesTheSlotBeforeFiringAndNeverFiresForAGoneOwner) {
    orbelle::test::FakeClock clock;
    auto owner = std::make_unique<OwnerCallsHost>();
    // The slot is named by a member pointer, so the helper can write the timer's id into the owner
    // and empty it again before the callback runs.
    startTimerFor(owner.get(), &OwnerCallsHost::timer, std::chrono::milliseconds(100), [](OwnerCallsHost& o) {
        o.timerEmptyWhenFired = !o.timer.has_value();
        o.heard.push_back("fired");
    });
    ASSERT_TRUE(owner->timer.has_value());
    // 99 ms and then 1 ms test both sides of the 100 ms limit.
    clock.advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(owner->heard.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(owner->heard, std::vector<std::string>{"fired"});
    EXPECT_TRUE(owner->timerEmptyWhenFired) << "a callback may start the next timer in the same slot";

    startTimerFor(owner.get(), &OwnerCallsHost::timer, std::chrono::milliseconds(100),
                  [](OwnerCallsHost& o) { o.heard.push_back("late"); });
    owner.reset();
    clock.advance(std::chrono::milliseconds(100)); // would touch the deleted owner
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

enum class OwnerCallsShade { light, dark, dim };
struct OwnerCallsShadeRow {
    OwnerCallsShade shade;
    int value;
};
constexpr OwnerCallsShadeRow kOwnerCallsShades[] = {
    {OwnerCallsShade::light, 1}, {OwnerCallsShade::dark, 2}, {OwnerCallsShade::dim, 3}};
// The first two rows are swapped, so row 0 holds dark, whose value is 1, and the order check has
// to say no.
constexpr OwnerCallsShadeRow kOwnerCallsShuffled[] = {
    {OwnerCallsShade::dark, 2}, {OwnerCallsShade::light, 1}, {OwnerCallsShade::dim, 3}};
static_assert(inEnumOrder(kOwnerCallsShades, &OwnerCallsShadeRow::shade));
static_assert(!inEnumOrder(kOwnerCallsShuffled, &OwnerCallsShadeRow::shade));
static_assert(enumRow(kOwnerCallsShades, OwnerCallsShade::dim)->value == 3);
// The enumerators run from 0 to 2, so 3 is the first value past the end. The cast is well defined
// because a scoped enumeration is stored as an int by default.
static_assert(enumRow(kOwnerCallsShades, static_cast<OwnerCallsShade>(3)) == nullptr,
              "a value outside the enumeration has no row");

} // namespace
