// Parsed form of a catalogue text: literal pieces, argument slots {pN} and plural choices
// {pN, plural, one{...} few{...} many{...} other{...}}. Parsed once, rendered many times.
#pragma once

#include "app/l10n/message_lookup.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::l10n {

enum class PluralForm { one = 0, few = 1, many = 2, other = 3 };

struct TemplateNode {
    enum class Kind { literal, argument, plural };
    Kind kind = Kind::literal;
    std::string text; // literal
    int argument = 0; // 1-based; argument or plural count
    // Forms of a plural, indexed by PluralForm; nullopt when the message lacks the form.
    std::array<std::optional<std::vector<TemplateNode>>, 4> forms;
};

struct MessageTemplate {
    std::vector<TemplateNode> nodes;
    int argumentCount = 0;          // highest N of any {pN}
    std::vector<int> argumentsUsed; // distinct, ascending
    bool plural = false;
};

// Throws std::invalid_argument on a plural choice that is not well formed (the text is our own
// data, so a broken catalogue must fail loudly in its tests rather than show half a template).
MessageTemplate parseMessageTemplate(std::string_view text);

// Whose rules choose a plural form: the current locale's, or English ones (1 takes the one form, any
// other count the other form) for the English texts the members carry.
enum class PluralRulesOf { currentLocale, english };

// Throws std::invalid_argument when an argument is missing or a plural count is not a number.
void renderMessageTemplate(const MessageTemplate& tpl, std::span<const MessageArg> args, std::string& out,
                           PluralRulesOf rules = PluralRulesOf::currentLocale);

// The plural form a count selects among the forms a message has: 1 takes the one form when there is
// one; otherwise, under the current locale's rules, the CLDR category decides (two counts as few),
// falling back to other. Throws std::invalid_argument when the count is not a number.
PluralForm selectPluralForm(const MessageArg& count, bool hasOne, bool hasFew, bool hasMany,
                            PluralRulesOf rules = PluralRulesOf::currentLocale);

// Plain text form of an argument: strings as they are, integers in plain digits, doubles in their
// shortest round-trip form.
void appendArgument(std::string& out, const MessageArg& arg);

} // namespace orbelle::l10n
