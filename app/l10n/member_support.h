// What the generated members of AppLocalizations are built from.
#pragma once

#include "l10n/message_lookup.h"
#include "l10n/message_registry.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orbelle::l10n::member_support {

using l10n::lookupMessage;
using l10n::MessageArg;

// A fixed text: the current catalogue's entry, else the English text.
std::string text(std::string_view key, std::string_view english);

std::string cat(std::initializer_list<std::string_view> parts);
inline std::string num(std::int64_t n) {
    return std::to_string(n);
}

// English forms are chosen by the English rule: another locale's rule would put "1 second" on 0
// or 21 seconds.
inline bool englishPluralIsOne(std::int64_t n) {
    return n == 1;
}

// Argument access for the member table; throw std::bad_variant_access on a wrong kind.
inline std::string str(const MessageArg& a) {
    return std::get<std::string>(a);
}
inline std::int64_t int64(const MessageArg& a) {
    return std::get<std::int64_t>(a);
}

} // namespace orbelle::l10n::member_support
