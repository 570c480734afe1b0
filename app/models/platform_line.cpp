/*
 * Reads the line catalogue and answers lookups on it. The catalogue reader runs the line reader on
 * each entry, which in turn reads the plan that unlocks the line, so an exception in either ends
 * the whole read. The plan rank taken from "current" is later set against a line's own rank to
 * decide whether its tag shows.
 */
#include "app/models/platform_line.h"

#include "app/common/errors.h"
#include "app/models/platform_fields.h"

#include <QString>

namespace orbelle {

std::optional<PlatformLinePlan> PlatformLinePlan::fromJson(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const PlatformFields f(value);
    // A plan number past 64 bits names no plan this client can ask for.
    const auto planId = jsonTruncatedInt(f.at("plan_id"));
    if (!planId) return std::nullopt;
    return PlatformLinePlan{*planId, f.plainTextOr("plan_name", {}), f.plainText("tag")};
}

PlatformLine PlatformLine::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformLine line;
    line.key = f.plainTextOr("key", {});
    // The one member a line cannot do without; the others may be absent.
    line.name = f.requiredText("name");
    line.displayName = f.plainText("display_name");
    if (auto code = f.plainText("country_code"))
        line.countryCode = QString::fromStdString(*code).toUpper().toStdString();
    line.countryName = f.plainText("country_name");
    // Compares the JSON value itself, so a missing or non-text "kind" is simply not a relay and
    // does not fail.
    line.relay = f.at("kind") == "relay";
    line.relayLabel = f.plainText("relay_label");
    line.tag = f.plainTextOr("tag", {});
    line.rate = f.numberOrNone("rate").value_or(1.0);
    line.rank = f.integerOrNone("rank");
    line.unlock = PlatformLinePlan::fromJson(f.at("unlock"));
    (void)f.flag("available");
    return line;
}

PlatformLineCatalog PlatformLineCatalog::fromJson(const Json& object) {
    const PlatformFields f(object);
    PlatformLineCatalog catalog;
    catalog.status = f.plainTextOr("status", "active");
    const Json& lines = f.at("lines");
    if (!lines.is_array()) throw FormatException("Invalid line catalog");
    catalog.lines.reserve(lines.size());
    for (const Json& entry : lines)
        catalog.lines.push_back(PlatformLine::fromJson(entry));
    // Read leniently, unlike a line's own rank: a "current" that is no object, or a rank that is
    // no number, leaves the plan's rank unknown.
    if (const Json* current = f.objectOrNone("current"))
        catalog.rank = jsonTruncatedInt(PlatformFields(*current).at("rank"));
    return catalog;
}

// The pointer leads into `lines`, so it is valid only while the catalogue lives and that vector is
// unchanged.
const PlatformLine* PlatformLineCatalog::lineNamed(std::string_view name) const {
    for (const auto& line : lines)
        if (line.name == name) return &line;
    return nullptr;
}

const PlatformLine* PlatformLineCatalog::lineKeyed(std::string_view key) const {
    // Lines without a key store an empty one, so an empty search would otherwise match the first
    // of them.
    if (key.empty()) return nullptr;
    for (const auto& line : lines)
        if (line.key == key) return &line;
    return nullptr;
}

bool PlatformLineCatalog::showsTag(const PlatformLine& line) const {
    if (line.tag.empty()) return false;
    // With either rank unknown there is nothing to compare, and the tag shows. Otherwise, for a
    // plan of rank 3, a line of rank 3 shows its tag and one of rank 2 does not.
    if (!line.rank || !rank) return true;
    return *line.rank >= *rank;
}

ORBELLE_RECORD_CODEC(PlatformLinePlan)
ORBELLE_RECORD_CODEC(PlatformLine)
ORBELLE_RECORD_CODEC(PlatformLineCatalog)

} // namespace orbelle
