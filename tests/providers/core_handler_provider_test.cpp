// The core as the state container hands it out.
#include "app/common/broadcast.h"
#include "app/providers/core_handler_provider.h"

#include <gtest/gtest.h>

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
    ServiceScope scope({coreControllerService.overrideWithInstance(std::make_shared<CoreController>(core))});
    {
        ProviderContainer container;
        CoreController* controller = container.read(coreHandlerProvider);
        EXPECT_EQ(controller, &coreController());
        EXPECT_EQ(&controller->handler(), &core);
    }
}

// Core streams and providers each end their own kind of subscription, also side by side in one
// program (they once shared a class name, and the linker kept only one of the two).
TEST(CoreHandlerProvider, StreamAndProviderSubscriptionsEndTheirOwnListeners) {
    Broadcast<int> stream;
    int streamHeard = 0;
    Subscription streamSub = stream.listen([&](const int&) { ++streamHeard; });
    const StateProvider<int> counter{"counter", Lifetime::keepAlive, [](Ref&) { return 0; }};
    ProviderContainer container;
    int providerHeard = 0;
    Subscription providerSub = container.listen(counter, [&](const int*, const int&) { ++providerHeard; });

    streamSub.cancel();
    stream.add(1);
    container.notifier(counter).setState(2);
    EXPECT_EQ(streamHeard, 0);
    EXPECT_EQ(providerHeard, 1);
}

} // namespace
} // namespace orbelle
