// An icon text from a profile or the service and the first bytes of its picture: a 0x01 byte
// splits the text from the bytes. Sniffing and inline decoding must neither crash nor keep more
// than their bound.
#include "app/common/icon_caches.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = orbelle::fuzz::textOf(data, size);
    const auto split = input.find('\x01');
    const std::string text(input.substr(0, split));
    const QByteArray bytes = split == std::string_view::npos
                                 ? QByteArray()
                                 : QByteArray::fromStdString(std::string(input.substr(split + 1)));
    orbelle::isSvgIcon(bytes, text);
    const auto decoded = orbelle::decodeIcon(text);
    // A second decode of the same text answers from the cache with the same buffer.
    const auto again = orbelle::decodeIcon(text);
    if (decoded.has_value() != again.has_value()) std::abort();
    if (decoded && decoded->size() <= orbelle::IconBytesCache::maxBytes &&
        decoded->constData() != again->constData())
        std::abort();
    if (orbelle::decodedIcons().totalBytes() > orbelle::IconBytesCache::maxBytes) std::abort();
    return 0;
}
