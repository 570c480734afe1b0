#include "app/l10n/member_support.h"

#include "app/l10n/message_registry.h"
#include "app/l10n/message_template.h"

namespace orbelle::l10n::member_support {

std::string text(std::string_view key, std::string_view english) {
    if (const MessageLookup* catalog = currentCatalog()) {
        if (const std::string* raw = catalog->rawTemplate(key)) return *raw;
    }
    return std::string(english);
}

std::string message(std::string_view key, std::string_view english, std::initializer_list<MessageArg> args) {
    const std::span<const MessageArg> values(args.begin(), args.size());
    if (auto found = lookupMessage(key, values)) return std::move(*found);
    // The English texts are checked when the members are generated and by the catalogue's tests.
    std::string out;
    renderMessageTemplate(parseMessageTemplate(english), values, out, PluralRulesOf::english);
    return out;
}

} // namespace orbelle::l10n::member_support
