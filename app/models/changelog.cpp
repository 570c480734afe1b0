/*
 * Decodes release notes so that a change type this build does not know becomes unknown instead of
 * failing, and visibleGroups then leaves that group out.
 */
#include "app/models/changelog.h"

namespace orbelle {

void readChangelogType(const Json& in, ChangelogType& v) {
    if (!in.is_string()) rec::typeError(in, "String");
    // Text such as "docs" ends as unknown; only a value that is not text is a type error.
    v = enumFromWire<ChangelogType>(in.get_ref<const std::string&>()).value_or(ChangelogType::unknown);
}

std::vector<ChangelogGroup> ChangelogVersion::visibleGroups() const {
    std::vector<ChangelogGroup> out;
    for (const auto& group : groups)
        if (group.type != ChangelogType::unknown && !group.entries.empty()) out.push_back(group);
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(ChangelogEntry)
ORBELLE_RECORD_CODEC(ChangelogGroup)
ORBELLE_RECORD_CODEC(ChangelogVersion)
ORBELLE_RECORD_CODEC(Changelog)
} // namespace orbelle
