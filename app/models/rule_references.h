// Where rules name rule sets, and how those names follow a rename.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

struct Rule;
struct ProfileOverrides;

// Old name -> new name; a name missing from the map stays as it is.
using RenameMap = std::map<std::string, std::string, std::less<>>;

// A RULE-SET rule's provider, or every "(RULE-SET,<name>" element nested in an AND/OR/NOT/SUB-RULE.
std::vector<std::string> ruleSets(const Rule& rule);
Rule renamedRuleSets(const Rule& rule, const RenameMap& renames);

// Rule sets named by the overridden fields only: DNS policy keys and fake-IP filter entries, the
// sniffer's domain and address lists. Each name once, in first-seen order.
std::vector<std::string> ruleSets(const ProfileOverrides& overrides);
// Every place is rewritten, overridden or not.
ProfileOverrides renamedRuleSets(const ProfileOverrides& overrides, const RenameMap& renames);
ProfileOverrides renamedProxyProviders(const ProfileOverrides& overrides, const RenameMap& renames);

namespace ruleset {

// Names after a "rule-set:" prefix (any case), separated by commas, up to the next ":" or the end.
// In a policy key without a comma the names run to the end, colons included.
std::vector<std::string> namesIn(std::string_view text, bool policyKey = false);
std::string renamedIn(std::string_view text, const RenameMap& renames, bool policyKey = false);

// Names of nested "(RULE-SET,<name>" elements, and the text with each of them renamed.
std::vector<std::string> nestedNames(std::string_view text);
std::string renamedNested(std::string_view text, const RenameMap& renames);

// The text with its leading "RULE-SET,<name>" element (a fake-IP filter rule line) renamed.
std::string renamedLeading(std::string_view text, const RenameMap& renames);

} // namespace ruleset
} // namespace orbelle
