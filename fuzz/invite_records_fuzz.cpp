// The invitation programme's answers: the overview and pages of invited friends. The readers are
// lenient; only their few stated failures may come out.
#include "app/models/platform_invite.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const Json json = fuzz::jsonOf(data, size);
    if (json.is_discarded()) return 0;
    (void)platformInvitePeriod(json);
    (void)PlatformInviteStats::fromJson(json);
    try {
        (void)PlatformInviteOverview::fromJson(json).topRule();
    } catch (const JsonReadError&) {
        // Only a non-text code or link, or no object at all; never a format error.
    }
    fuzz::readOrRefuse([&] { (void)toString(PlatformInviteRecordPage::fromJson(json)); });
    return 0;
}
