// A deep link as a clicked page or a second start hands it over, and the texts a QR image yields.
// Input: one link up to a NUL, then QR texts separated by NULs.
#include "app/services/link_manager.h"
#include "fuzz/fuzz_input.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::quietLogs();
    fuzz::Input in(data, size);
    const std::string link = in.text(4096);
    (void)classifyAppLink(link);
    std::vector<std::optional<std::string>> texts;
    while (!in.empty() && texts.size() < 8) {
        std::string text = in.text(2048);
        if (text.empty())
            texts.emplace_back(std::nullopt);
        else
            texts.emplace_back(std::move(text));
    }
    (void)profileUrlFromQrCodes(texts);
    return 0;
}
