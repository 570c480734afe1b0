// The checkout address the service hands the payment page: the first byte picks the checkout type
// (-1, 0 or 1), the rest is its text. An address that is accepted holds no blank, control byte or
// backslash, no user information, one of the five schemes, and a host for http and https.
#include "app/platform/platform_checkout.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    if (size == 0) return 0;
    const std::int64_t type = static_cast<std::int64_t>(data[0] % 3) - 1;
    const std::string text(fuzz::textOf(data + 1, size - 1));
    const PlatformCheckout checkout{type, Json(text)};
    const std::optional<QUrl> url = storeCheckoutUri(checkout);
    const bool usable = storeCheckoutUsable(checkout);
    if (type == -1) fuzz::expect(!url && !usable, "a settled-type answer has no address", text);
    if (!url) return 0;
    for (unsigned char c : text)
        fuzz::expect(c > 32 && c != 127 && c != '\\', "an accepted address holds no blank or control byte",
                     text);
    fuzz::expect(text.find('@') == std::string::npos || url->userInfo().isEmpty(), "no user information",
                 text);
    const QString scheme = url->scheme().toLower();
    fuzz::expect(scheme == "http" || scheme == "https" || scheme == "alipay" || scheme == "alipays" ||
                     scheme == "weixin",
                 "one of the accepted schemes", text);
    if (scheme == "http" || scheme == "https")
        fuzz::expect(!url->host().isEmpty(), "a web address has a host", text);
    if (type == 1)
        fuzz::expect(usable == (scheme == "http" || scheme == "https"), "type 1 needs a web address", text);
    return 0;
}
