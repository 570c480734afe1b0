// The service's notification feed and its items, pop-ups and actions.
#include "app/models/platform_notification.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const Json json = fuzz::jsonOf(data, size);
    if (json.is_discarded()) return 0;
    fuzz::readOrRefuse([&] {
        const auto feed = PlatformNotificationFeed::fromJson(json);
        // The item queries run only once the whole feed has been read; a feed without items goes
        // straight to toString.
        for (const auto& item : feed.items) {
            (void)item.shouldOfferPopup();
            (void)item.hasTrigger(PlatformNotificationTrigger::connect);
            (void)item.action.isUrl();
        }
        (void)toString(feed);
    });
    // The same document is read again as a single item, so a bare item reaches its reader without
    // a feed wrapped around it.
    fuzz::readOrRefuse([&] { (void)PlatformNotificationItem::fromJson(json).action.isClient(); });
    return 0;
}
