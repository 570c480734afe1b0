/*
 * Checks that a notifier's coroutine can outlive the container that owns the notifier. The probe's
 * public methods pass a private coroutine body to held(), which keeps the notifier alive until
 * that body ends. A gate decides when the body resumes, so a test can destroy the container in
 * between. Results and exceptions must come through the wrapper unchanged.
 */
#include "app/common/async_utils.h"
#include "app/providers/provider.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {
namespace {

// Waits for a gate, then reports what it can still see of itself.
class HeldProbe final : public ActionNotifier {
public:
    QCoro::Task<std::string> report(std::string label, SharedFuture<void> gate) {
        // The body is given as a member pointer with its arguments, so held() can start it on a
        // notifier it already holds.
        return held(&HeldProbe::reportHeld, std::move(label), gate);
    }
    QCoro::Task<void> fail(SharedFuture<void> gate) { return held(&HeldProbe::failHeld, gate); }

private:
    QCoro::Task<std::string> reportHeld(std::string label, SharedFuture<void> gate) {
        co_await gate;
        co_return label + (mounted() ? " mounted" : " unmounted");
    }
    QCoro::Task<void> failHeld(SharedFuture<void> gate) {
        co_await gate;
        // The exception ends up in the task and surfaces only when the result is taken.
        throw std::runtime_error("refused");
    }
};

const NotifierProvider<HeldProbe> heldProbeProvider{"heldProbeProvider", Lifetime::keepAlive};

// Without the hold the resumed body would run on a freed notifier (the sanitizer build reports it).
TEST(HeldCoroutine, ABodyResumedAfterItsContainerIsGoneSeesItselfUnmounted) {
    Completer<void> gate;
    std::optional<ProviderContainer> container(std::in_place);
    auto outcome = test::start(container->notifier(heldProbeProvider).report("probe", gate.future()));
    // Proves the body is suspended at the gate; otherwise the reset below would test nothing.
    ASSERT_FALSE(outcome->done());
    container.reset();
    gate.complete();
    // Completing the gate resumes the body within that call, so no event loop has to turn first.
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->take(), "probe unmounted");
}

TEST(HeldCoroutine, ValuesAndErrorsPassThrough) {
    ProviderContainer container;
    EXPECT_EQ(test::runTask(container.notifier(heldProbeProvider).report("probe", completedFuture())),
              "probe mounted");
    // The gate is already complete, so the body runs to its throw without suspending.
    auto failed = test::start(container.notifier(heldProbeProvider).fail(completedFuture()));
    ASSERT_TRUE(failed->done());
    EXPECT_THROW(failed->take(), std::runtime_error);
}

} // namespace
} // namespace orbelle
