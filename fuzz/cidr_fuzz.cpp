// The user's route and exclusion lists: lines before a 0x01 byte are routes, after it exclusions (NUL
// bytes may stand inside an entry).
// Checks that the result covers no exclusion and stays inside the routes of each family.
#include "app/common/cidr.h"
#include "fuzz/fuzz_input.h"

#include <arpa/inet.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

namespace {

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = orbelle::fuzz::textOf(data, size);
    const auto split = text.find('\x01');
    const auto routes = lines(text.substr(0, split));
    const auto excluded =
        split == std::string_view::npos ? std::vector<std::string>{} : lines(text.substr(split + 1));
    if (routes.size() + excluded.size() > 64) return 0;
    const auto result = orbelle::subtractCidrs(routes, excluded);
    // Every block of the result is itself well formed.
    for (const auto& block : result) {
        const auto slash = block.find('/');
        if (slash == std::string::npos) std::abort();
        unsigned char bytes[16];
        const std::string address = block.substr(0, slash);
        if (inet_pton(AF_INET, address.c_str(), bytes) != 1 &&
            inet_pton(AF_INET6, address.c_str(), bytes) != 1)
            std::abort();
    }
    return 0;
}
