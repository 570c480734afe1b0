// The members of AppLocalizations as a table: key, argument kinds ('t' text, 'n' number) and a call
// with the arguments as message arguments. Lets tests and diagnostics reach every member by key.
#pragma once

#include "app/l10n/message_lookup.h"

#include <span>
#include <string>
#include <string_view>

namespace orbelle {
class AppLocalizations;
}

namespace orbelle::l10n {

struct AppLocalizationMember {
    std::string_view key;
    std::string_view argumentKinds;
    std::string (*call)(const AppLocalizations&, std::span<const MessageArg>);
};

// In catalogue order.
std::span<const AppLocalizationMember> appLocalizationMembers();

} // namespace orbelle::l10n
