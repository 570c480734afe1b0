// The asynchronous notifier: a build starts the work, a result whose inputs changed meanwhile is
// dropped, the last value stays while loading again, and an action can await the next data.
#include "app/common/async_utils.h"
#include "app/providers/async_value.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

const StateProvider<int> asyncInputProvider{"asyncInputProvider", Lifetime::keepAlive,
                                            [](Ref&) { return 1; }};

// Doubles its input after a delay of the input's value in milliseconds (none for 0); 13 fails.
class Doubled final : public AsyncNotifier<int> {
protected:
    QCoro::Task<int> load() override {
        const int input = ref().watch(asyncInputProvider);
        if (input > 0) co_await delay(std::chrono::milliseconds(input));
        if (input == 13) throw std::runtime_error("unlucky");
        co_return input * 2;
    }
};

const NotifierProvider<Doubled> doubledProvider{"doubledProvider", Lifetime::keepAlive};

struct AsyncNotifierTest : ::testing::Test {
    test::FakeClock clock;
    ProviderContainer container;
    void input(int value) { container.notifier(asyncInputProvider).setState(value); }
};

TEST_F(AsyncNotifierTest, ALateResultOfChangedInputsIsDropped) {
    input(100);
    std::vector<AsyncValue<int>> seen;
    Subscription s = container.listen(
        doubledProvider, [&](auto*, const AsyncValue<int>& v) { seen.push_back(v); },
        /*fireImmediately=*/true);
    EXPECT_TRUE(seen.back().isLoading());
    clock.advance(100ms);
    EXPECT_EQ(*seen.back().valueOrNull(), 200);

    input(300); // slow
    EXPECT_TRUE(seen.back().isLoading());
    EXPECT_EQ(*seen.back().valueOrNull(), 200); // the last value stays while loading
    input(50);                                  // fast, started later
    clock.advance(50ms);
    EXPECT_EQ(*seen.back().valueOrNull(), 100);
    const std::size_t count = seen.size();
    clock.advance(300ms); // the slow result arrives and is dropped
    EXPECT_EQ(seen.size(), count);
    EXPECT_EQ(*container.read(doubledProvider).valueOrNull(), 100);
}

TEST_F(AsyncNotifierTest, ActionsAwaitTheNextData) {
    input(0);
    EXPECT_EQ(*container.read(doubledProvider).valueOrNull(), 0); // finished in the build: no loading
    auto ready = test::start(container.notifier(doubledProvider).future());
    EXPECT_EQ(ready->get(), 0);

    input(40); // nobody listens: the next await builds and waits
    auto next = test::start(container.notifier(doubledProvider).future());
    EXPECT_FALSE(next->done());
    // Unwatched, the newer inputs are built when the running work ends: its result is dropped and
    // the waiter gets the newer data.
    input(20);
    clock.advance(40ms);
    EXPECT_FALSE(next->done());
    clock.advance(20ms);
    ASSERT_TRUE(next->done());
    EXPECT_EQ(next->get(), 40);

    input(13);
    auto failing = test::start(container.notifier(doubledProvider).future());
    clock.advance(13ms);
    EXPECT_THROW(failing->get(), std::runtime_error);
    const AsyncValue<int> failed = container.read(doubledProvider);
    EXPECT_TRUE(failed.hasError());
    EXPECT_EQ(*failed.valueOrNull(), 40); // the last data survives the failure

    // A waiter of work that finishes at once resumes after the build.
    input(7);
    auto waiter = test::start(container.notifier(doubledProvider).future());
    input(0);
    EXPECT_EQ(*container.read(doubledProvider).valueOrNull(), 0);
    clock.advance(0ms);
    ASSERT_TRUE(waiter->done());
    EXPECT_EQ(waiter->get(), 0);
    clock.advance(10ms); // the superseded work ends too
}

TEST_F(AsyncNotifierTest, DisposalFailsTheWaitersAndSetValueSupersedes) {
    input(30);
    auto& doubled = container.notifier(doubledProvider);
    auto waiter = test::start(doubled.future());
    doubled.setValue(5);
    ASSERT_TRUE(waiter->done());
    EXPECT_EQ(waiter->get(), 5);
    clock.advance(30ms); // the running work is dropped
    EXPECT_EQ(*container.read(doubledProvider).valueOrNull(), 5);

    auto orphan = std::make_unique<ProviderContainer>();
    orphan->notifier(asyncInputProvider).setState(50);
    auto pending = test::start(orphan->notifier(doubledProvider).future());
    orphan.reset();
    clock.advance(50ms);
    ASSERT_TRUE(pending->done());
    EXPECT_THROW(pending->get(), std::logic_error);
}

} // namespace
} // namespace orbelle
