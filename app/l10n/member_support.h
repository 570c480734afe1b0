// What the generated members of AppLocalizations are built from.
#pragma once

#include "app/l10n/message_lookup.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orbelle::l10n::member_support {

using l10n::MessageArg;

// A fixed text: the current catalogue's entry, else the English text.
std::string text(std::string_view key, std::string_view english);

// A text with arguments: the current catalogue's message applied to them, else the English text
// applied to them. English plural forms are chosen by the English rule: another locale's rule would
// put "1 second" on 0 or 21 seconds.
std::string message(std::string_view key, std::string_view english, std::initializer_list<MessageArg> args);

// Argument access for the member table; throw std::bad_variant_access on a wrong kind.
inline std::string str(const MessageArg& a) {
    return std::get<std::string>(a);
}
inline std::int64_t int64(const MessageArg& a) {
    return std::get<std::int64_t>(a);
}

} // namespace orbelle::l10n::member_support
