// The core as the state container hands it out.
#include "providers/core_handler_provider.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orbelle {
namespace {

// Carries nothing: only the controller's identity matters here.
class IdleHandler final : public CoreHandlerInterface {
public:
    QCoro::Task<Json> invokeMethod(CoreMethod, Json, std::optional<std::chrono::milliseconds>) override {
        co_return Json();
    }
};

TEST(CoreHandlerProvider, HandsOutTheProcessWideControllerAroundTheInstalledHandler) {
    IdleHandler core;
    setCoreHandler(nullptr);
    EXPECT_THROW(coreController(), std::logic_error);
    setCoreHandler(&core);
    {
        ProviderContainer container;
        CoreController* controller = container.read(coreHandlerProvider);
        EXPECT_EQ(controller, &coreController());
        EXPECT_EQ(&controller->handler(), &core);
    }
    setCoreHandler(nullptr);
}

} // namespace
} // namespace orbelle
