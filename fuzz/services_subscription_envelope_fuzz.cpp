// A downloaded subscription body, and the address it came from, as the envelope check meets them.
// Input: the address (up to a NUL), then the body.
#include "app/common/errors.h"
#include "app/services/subscription_envelope.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const std::string url = in.text(256);
    const std::string rest = in.rest();
    const QByteArray body(rest.data(), static_cast<qsizetype>(rest.size()));
    (void)isSubscriptionEnvelope(body);
    try {
        // Every body, recognised or not, so the parser behind the check is reached too.
        (void)decryptSubscriptionEnvelope(body, url);
    } catch (const FormatException&) {
        // The three documented refusals.
    }
    return 0;
}
