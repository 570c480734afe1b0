#include "app/models/platform_subscription.h"

#include "app/common/clock.h"

namespace orbelle {

std::string PlatformSubscription::status() const {
    if (!planId || !planName) return "no_subscription";
    if (transferEnable < 0 || u < 0 || d < 0) return "unavailable";
    if (expiredAt) {
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch());
        if (*expiredAt <= now.count()) return "expired";
    }
    if (transferEnable <= u + d) return "exhausted";
    return "active";
}

ORBELLE_RECORD_CODEC(PlatformSubscription)

} // namespace orbelle
