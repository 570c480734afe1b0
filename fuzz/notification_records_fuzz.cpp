// The service's notification feed and its items, pop-ups and actions.
#include "app/common/errors.h"
#include "app/models/platform_notification.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const Json json = fuzz::jsonOf(data, size);
    if (json.is_discarded()) return 0;
    try {
        const auto feed = PlatformNotificationFeed::fromJson(json);
        for (const auto& item : feed.items) {
            (void)item.shouldOfferPopup();
            (void)item.hasTrigger(PlatformNotificationTrigger::connect);
            (void)item.action.isUrl();
        }
        (void)toString(feed);
    } catch (const JsonReadError&) {
    } catch (const FormatException&) {
    }
    try {
        (void)PlatformNotificationItem::fromJson(json).action.isClient();
    } catch (const JsonReadError&) {
    } catch (const FormatException&) {
    }
    return 0;
}
