#include "l10n/member_support.h"

namespace orbelle::l10n::member_support {

std::string text(std::string_view key, std::string_view english) {
    if (const MessageLookup* catalog = currentCatalog()) {
        if (const std::string* raw = catalog->rawTemplate(key)) return *raw;
    }
    return std::string(english);
}

std::string cat(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (auto p : parts)
        size += p.size();
    std::string out;
    out.reserve(size);
    for (auto p : parts)
        out += p;
    return out;
}

} // namespace orbelle::l10n::member_support
