// The structured release notes carried inside a release's text.
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

ORBELLE_ENUM_CLASS(ChangelogType, breaking, feat, fix, perf, revert, unknown)

// Any other text is a kind of change this build does not show.
void readChangelogType(const Json& in, ChangelogType& v);

struct ChangelogEntry {
    std::string id;
    std::optional<std::string> scope;
    std::string text;
    bool operator==(const ChangelogEntry&) const = default;
};
ORBELLE_RECORD(ChangelogEntry, ORBELLE_FIELD(id).required(), ORBELLE_FIELD(scope), ORBELLE_FIELD(text))

struct ChangelogGroup {
    ChangelogType type = ChangelogType::unknown;
    std::vector<ChangelogEntry> entries;
    bool operator==(const ChangelogGroup&) const = default;
};
ORBELLE_RECORD(ChangelogGroup, ORBELLE_FIELD(type).readWith(readChangelogType), ORBELLE_FIELD(entries))

struct ChangelogVersion {
    std::string version;
    std::string tag;
    std::string date;
    bool prerelease = false;
    std::vector<ChangelogGroup> groups;
    bool operator==(const ChangelogVersion&) const = default;

    // The groups of a known type that have entries, in order.
    std::vector<ChangelogGroup> visibleGroups() const;
};
ORBELLE_RECORD(ChangelogVersion, ORBELLE_FIELD(version).required(), ORBELLE_FIELD(tag).required(),
               ORBELLE_FIELD(date), ORBELLE_FIELD(prerelease), ORBELLE_FIELD(groups))

struct Changelog {
    std::int64_t schemaVersion = 0;
    std::vector<ChangelogVersion> versions;
    bool operator==(const Changelog&) const = default;
};
ORBELLE_RECORD(Changelog, ORBELLE_FIELD(schemaVersion), ORBELLE_FIELD(versions))

} // namespace orbelle
