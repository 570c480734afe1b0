// A subscription download's headers and body as the server sends them.
#include "app/common/errors.h"
#include "app/models/subscription_info.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const std::string userInfo = in.text(512);
    const std::string disposition = in.text(512);
    (void)SubscriptionInfo::formHString(userInfo);
    // A name from outside carries no control byte.
    if (const auto name = getFileNameForDisposition(disposition))
        for (char c : *name)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') std::abort();
    const std::string body = in.rest();
    try {
        (void)decompressUnlabeled(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    } catch (const MessageException&) {
        // Past the bound: refused with a message, as it should be.
    }
    return 0;
}
