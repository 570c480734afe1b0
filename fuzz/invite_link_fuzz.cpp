// The invitation code and link the service sends, as the poster shows them and names its file: the
// file name keeps to its fixed frame and a safe alphabet, and the short link never grows.
#include "app/models/platform_invite.h"
#include "fuzz/fuzz_input.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const std::string text(fuzz::textOf(data, size));
    const std::string name = invitePosterFileName(text);
    const std::string prefix = "orbelle-invite-";
    const std::string suffix = ".png";
    fuzz::expect(name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
                     name.ends_with(suffix),
                 "the file name keeps its frame", name);
    for (const char c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))
        fuzz::expect((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_',
                     "the code part holds only letters, digits, - and _", name);
    const std::string shortLink = inviteShortLink(text);
    // The short link is the link itself or a part of the parsed link (host and path).
    fuzz::expect(QString::fromStdString(shortLink).size() <= QString::fromStdString(text).size() * 3 + 3,
                 "the short link does not grow past the encoded link", shortLink);
    return 0;
}
