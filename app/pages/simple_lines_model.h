// What the Locations list shows, worked out from the state on every build: the selectable lines of
// the current group, the catalogue lines a plan would unlock, the search and region filters, the
// ordered sections and the rows cut into chunks of one or two columns. Pure: the screen gathers
// the inputs, this decides.
#pragma once

#include "app/enum/state_enum.h"
#include "app/models/core_records.h"
#include "app/models/platform_line.h"
#include "app/widgets/simple_account_presentation.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

// A line of the list: a member of the group, or a catalogue line the group lacks (locked).
struct SimpleLineItem {
    std::string name;
    std::optional<Proxy> proxy;       // a selectable member
    std::optional<PlatformLine> line; // the catalogue line of that name (the locked line itself)
    bool locked() const { return !proxy; }
    bool operator==(const SimpleLineItem&) const = default;
};

struct SimpleLineListRow {
    enum class Kind { automatic, title, chunk };
    Kind kind = Kind::chunk;
    std::string title;                 // section title
    int count = 0;                     // lines of the section
    std::vector<SimpleLineItem> items; // a chunk: one to `columns` items
    bool operator==(const SimpleLineListRow&) const = default;
};

struct SimpleLinesInputs {
    std::optional<Group> group; // none unless the account is active on its platform profile
    GroupList groups;           // the core's groups, for the usability of members
    const PlatformLineCatalog* catalog = nullptr;
    std::string query;
    std::optional<LineRegion> region;  // the chosen chip
    std::map<std::string, int> delays; // by proxy name, what the order uses
    SimpleAccountStatus status = SimpleAccountStatus::guest;
    int columns = 1;
    std::string freeTitle;   // "Free lines"
    std::string allTitle;    // "All lines"
    std::string unlockTitle; // the locked section's title
};

struct SimpleLinesBuild {
    std::optional<Proxy> automatic; // the group's url-test member
    std::vector<Proxy> lines;       // selectable, in the group's order
    std::vector<PlatformLine> locked;
    // Catalogue lines by name, the first line of each name.
    std::map<std::string, PlatformLine> catalogByName;
    int visible = 0;
    std::vector<std::pair<LineRegion, int>> regionCounts; // in the chips' order
    std::optional<LineRegion> region;                     // the chosen region when it occurs
    bool hasLines = false;
    std::vector<SimpleLineListRow> rows;
};

SimpleLinesBuild buildSimpleLines(const SimpleLinesInputs& in);

// The country of a name: the catalogue's code, else the name's flag, else "".
std::string simpleLineCountryOfName(const std::string& name,
                                    const std::map<std::string, PlatformLine>& byName);

// Two columns from 900 logical pixels of width once the text scale is taken out.
int simpleLineColumns(double maxWidth, double textScale);

} // namespace orbelle
