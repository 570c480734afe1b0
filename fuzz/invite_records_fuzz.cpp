// The invitation programme's answers: the overview and pages of invited friends. The readers are
// lenient; only their few stated failures may come out.
#include "app/common/errors.h"
#include "app/models/platform_invite.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const Json json = fuzz::jsonOf(data, size);
    if (json.is_discarded()) return 0;
    (void)platformInvitePeriod(json);
    (void)PlatformInviteStats::fromJson(json);
    try {
        (void)PlatformInviteOverview::fromJson(json).topRule();
    } catch (const JsonReadError&) {
    }
    try {
        (void)toString(PlatformInviteRecordPage::fromJson(json));
    } catch (const JsonReadError&) {
    } catch (const FormatException&) {
    }
    return 0;
}
