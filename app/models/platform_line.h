// The lines (proxy nodes) the service offers the signed-in account, with the catalogue's status and
// the rank of the account's current plan (the answer of user/app/catalog).
//
// A value of another JSON type than its field's fails the line, and so the whole catalogue.
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// The plan that unlocks a line.
struct PlatformLinePlan {
    std::int64_t planId = 0;
    std::string planName;
    std::optional<std::string> tag;
    bool operator==(const PlatformLinePlan&) const = default;

    // None when `value` is no object or its "plan_id" is no number.
    static std::optional<PlatformLinePlan> fromJson(const Json& value);
};
ORBELLE_RECORD(PlatformLinePlan, ORBELLE_FIELD(planId).key("plan_id"),
               ORBELLE_FIELD(planName).key("plan_name"), ORBELLE_FIELD(tag))

struct PlatformLine {
    std::string key;  // the line's stable identity; may be empty
    std::string name; // the proxy's name in the service's profile
    std::optional<std::string> displayName;
    std::optional<std::string> countryCode; // upper case
    std::optional<std::string> countryName;
    bool relay = false; // "kind" is exactly "relay"
    std::optional<std::string> relayLabel;
    std::string tag;
    double rate = 1.0; // the traffic multiplier
    std::optional<std::int64_t> rank;
    std::optional<PlatformLinePlan> unlock;
    bool operator==(const PlatformLine&) const = default;

    static PlatformLine fromJson(const Json& object);
};
ORBELLE_RECORD(PlatformLine, ORBELLE_FIELD(key), ORBELLE_FIELD(name),
               ORBELLE_FIELD(displayName).key("display_name"), ORBELLE_FIELD(countryCode).key("country_code"),
               ORBELLE_FIELD(countryName).key("country_name"),
               ORBELLE_FIELD(relay).key("kind").writeWith([](Json& out, const bool& v) {
                   out = v ? Json("relay") : Json(nullptr);
               }),
               ORBELLE_FIELD(relayLabel).key("relay_label"), ORBELLE_FIELD(tag), ORBELLE_FIELD(rate),
               ORBELLE_FIELD(rank), ORBELLE_FIELD(unlock))
template <> struct JsonCodec<PlatformLine> : OwnReaderCodec<PlatformLine, &PlatformLine::fromJson> {};

struct PlatformLineCatalog {
    std::string status = "active";
    std::vector<PlatformLine> lines;
    std::optional<std::int64_t> rank; // of the account's current plan
    bool operator==(const PlatformLineCatalog&) const = default;

    // FormatException("Invalid line catalog") when "lines" is no list.
    static PlatformLineCatalog fromJson(const Json& object);
    // The first line of that name, or none.
    const PlatformLine* lineNamed(std::string_view name) const;
    // The first line of that key; none for the empty key.
    const PlatformLine* lineKeyed(std::string_view key) const;
    // The account must renew or top up before its lines carry traffic.
    bool renews() const { return status == "expired" || status == "exhausted"; }
    // A line's tag shows unless the account's plan ranks above the line.
    bool showsTag(const PlatformLine& line) const;
};
// Written in the service's shape, so a catalogue reads back unchanged.
ORBELLE_RECORD(PlatformLineCatalog, ORBELLE_FIELD(status), ORBELLE_FIELD(lines),
               ORBELLE_FIELD(rank).key("current").writeWith([](Json& out,
                                                               const std::optional<std::int64_t>& v) {
                   out = v ? Json{{"rank", *v}} : Json(nullptr);
               }))
template <>
struct JsonCodec<PlatformLineCatalog> : OwnReaderCodec<PlatformLineCatalog, &PlatformLineCatalog::fromJson> {
};

} // namespace orbelle
