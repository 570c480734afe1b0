/*
 * Turns the gathered state into the rows of the Locations list. One pass splits the group's usable
 * members into the automatic choice and the selectable lines, and the catalogue then adds the
 * locked ones. Search narrows both kinds together, regions are counted on what search left, and
 * the chosen region narrows that again. The survivors are ordered by country and delay and cut
 * into rows. The steps build on each other, so the catalogue map has to be filled before names are
 * matched to labels, countries or regions.
 */
#include "app/pages/simple_lines_model.h"

#include "app/common/string_utils.h"
#include "app/enum/enum.h"
#include "app/l10n/region_utils.h"
#include "app/models/group_building.h"
#include "app/models/line_names.h"
#include "app/pages/simple_line_order.h"

#include <algorithm>
#include <array>
#include <set>

namespace orbelle {

namespace {

// The region counts are filled by walking this array, so a region left out of it gets no count
// even when lines occur in it.
constexpr std::array kLinesRegionOrder = {
    LineRegion::eastAsia,   LineRegion::southeastAsia, LineRegion::southAsia,    LineRegion::centralAsia,
    LineRegion::middleEast, LineRegion::europe,        LineRegion::northAmerica, LineRegion::southAmerica,
    LineRegion::oceania,    LineRegion::africa,        LineRegion::other};

// Changes A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string linesLowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

} // namespace

// A name without a catalogue entry goes on with a null line. The empty result also serves as a
// grouping key, so lines of unknown country end up in one group.
std::string simpleLineCountryOfName(const std::string& name,
                                    const std::map<std::string, PlatformLine>& byName) {
    const auto it = byName.find(name);
    const PlatformLine* line = it == byName.end() ? nullptr : &it->second;
    return simpleLineCountryOf(name, line).value_or("");
}

// At a text scale of 1.5, a width of 1350 gives 1350 / 1.5 = 900 and two columns, while 1300 gives
// about 867 and one. A scale of zero or less counts as 1.
int simpleLineColumns(double maxWidth, double textScale) {
    return maxWidth / (textScale > 0 ? textScale : 1) >= 900 ? 2 : 1;
}

SimpleLinesBuild buildSimpleLines(const SimpleLinesInputs& in) {
    SimpleLinesBuild out;
    if (in.group) {
        for (const Proxy& member : in.group->all) {
            if (!platformProxyUsable(member, in.groups)) continue;
            const std::string type = linesLowerAscii(member.type);
            if (!out.automatic && (type == "urltest" || type == "url-test")) out.automatic = member;
            if (!getGroupType(member.type)) out.lines.push_back(member);
        }
    }
    // One name, one line: the first line of a name, as everywhere else the catalogue is read.
    std::vector<const PlatformLine*> catalogOrder;
    // The map sorts by name, so the vector of pointers is what keeps the catalogue's own order for
    // the locked lines.
    if (in.catalog) {
        for (const PlatformLine& line : in.catalog->lines)
            if (out.catalogByName.try_emplace(line.name, line).second) catalogOrder.push_back(&line);
    }
    std::set<std::string> lineNames;
    for (const Proxy& p : out.lines)
        lineNames.insert(p.name);
    // A catalogue line missing from the selectable ones is listed only if it has an unlock. This
    // includes a member that was skipped above as not usable.
    for (const PlatformLine* line : catalogOrder)
        if (line->unlock && !lineNames.contains(line->name)) out.locked.push_back(*line);
    // Taken before any filter, so a search without results can be told apart from having no lines.
    out.hasLines = !out.lines.empty() || !out.locked.empty();

    const SearchQuery query(in.query);
    const auto lineOf = [&](const std::string& name) -> const PlatformLine* {
        const auto it = out.catalogByName.find(name);
        return it == out.catalogByName.end() ? nullptr : &it->second;
    };
    const auto matches = [&](const SimpleLineItem& item) {
        if (!query.isNotEmpty()) return true;
        const PlatformLine* line = lineOf(item.name);
        std::vector<std::optional<std::string>> fields = {item.name, simpleLineLabel(item.name, line)};
        if (line && line->countryName) fields.push_back(line->countryName);
        if (item.proxy)
            for (std::string& f : item.proxy->searchFields())
                fields.emplace_back(std::move(f));
        return query.matches(fields);
    };

    std::vector<SimpleLineItem> visible;
    for (const Proxy& p : out.lines) {
        SimpleLineItem item{p.name, p, std::nullopt};
        if (const PlatformLine* line = lineOf(p.name)) item.line = *line;
        if (matches(item)) visible.push_back(std::move(item));
    }
    for (const PlatformLine& l : out.locked) {
        SimpleLineItem item{l.name, std::nullopt, l};
        if (matches(item)) visible.push_back(std::move(item));
    }
    out.visible = int(visible.size());

    std::vector<LineRegion> regions;
    regions.reserve(visible.size());
    std::map<LineRegion, int> counts;
    for (const SimpleLineItem& item : visible) {
        // Kept parallel to `visible` by index. The counts precede the region filter, so choosing
        // one region leaves the numbers of the others unchanged.
        regions.push_back(lineRegionOf(simpleLineCountryOfName(item.name, out.catalogByName)));
        ++counts[regions.back()];
    }
    for (LineRegion r : kLinesRegionOrder)
        if (auto it = counts.find(r); it != counts.end()) out.regionCounts.emplace_back(r, it->second);
    // A chosen region that no longer occurs is ignored, not forgotten.
    if (in.region && counts.contains(*in.region)) out.region = in.region;

    std::vector<SimpleLineItem> freeItems, lockedItems;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        if (out.region && regions[i] != *out.region) continue;
        (visible[i].locked() ? lockedItems : freeItems).push_back(std::move(visible[i]));
    }
    const auto ordered = [&](const std::vector<SimpleLineItem>& items) {
        // With country A at 120 and 60 ms and country B at 85, the result is 60, 120, 85: A comes
        // first for its 60 and stays together.
        return orderSimpleLines<SimpleLineItem>(
            items,
            [&](const SimpleLineItem& i) { return simpleLineCountryOfName(i.name, out.catalogByName); },
            [&](const SimpleLineItem& i) -> std::optional<int> {
                if (i.locked()) return std::nullopt;
                // A missing entry means not tested, which ranks differently from a stored delay of
                // 0 or less, a failure.
                const auto it = in.delays.find(i.name);
                return it == in.delays.end() ? std::nullopt : std::optional<int>(it->second);
            },
            [](const SimpleLineItem& i) { return i.locked(); });
    };

    if (in.group && out.automatic && in.query.empty())
        out.rows.push_back({SimpleLineListRow::Kind::automatic, {}, 0, {}});
    // A column count of 0 would keep the chunk loop from advancing. With 2 columns, five items
    // become chunks of 2, 2 and 1.
    const int columns = std::max(1, in.columns);
    const auto addSection = [&](const std::string& title, std::vector<SimpleLineItem> items) {
        if (items.empty()) return;
        out.rows.push_back({SimpleLineListRow::Kind::title, title, int(items.size()), {}});
        for (std::size_t i = 0; i < items.size(); i += std::size_t(columns)) {
            SimpleLineListRow chunk;
            for (std::size_t j = i; j < std::min(items.size(), i + std::size_t(columns)); ++j)
                chunk.items.push_back(std::move(items[j]));
            out.rows.push_back(std::move(chunk));
        }
    };
    addSection(in.status == SimpleAccountStatus::free ? in.freeTitle : in.allTitle, ordered(freeItems));
    // Locked items tie with each other, so they are gathered by country and otherwise keep the
    // catalogue's order.
    addSection(in.unlockTitle, ordered(lockedItems));
    return out;
}

} // namespace orbelle
