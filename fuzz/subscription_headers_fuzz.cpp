// A subscription download's headers and body as the server sends them.
#include "app/common/errors.h"
#include "app/models/subscription_info.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const std::string userInfo = in.text(512);
    const std::string disposition = in.text(512);
    (void)SubscriptionInfo::formHString(userInfo);
    (void)getFileNameForDisposition(disposition);
    const std::string body = in.rest();
    try {
        (void)decompressUnlabeled(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    } catch (const MessageException&) {
        // Past the bound: refused with a message, as it should be.
    }
    return 0;
}
