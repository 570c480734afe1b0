// The real account on the stand-in service, without the core these tests do not run: nothing to
// stop, and a plan that is not active, so no profile is imported.
#pragma once

#include "app/models/platform_subscription.h"
#include "app/providers/platform_account.h"

namespace orbelle::test {

class CorelessAccount : public PlatformAccount {
protected:
    QCoro::Task<void> stopConnection() override { co_return; }
    QCoro::Task<PlatformSubscription> fetchSubscription(std::string, PlatformCancelToken) override {
        PlatformSubscription plan;
        plan.email = "user@orbelle.test";
        plan.planName = "Demo";
        co_return plan;
    }
};

} // namespace orbelle::test
