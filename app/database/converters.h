// Column converters: structured column values stored as compact JSON text. The tolerant ones give a
// default (and log "Discarded damaged <label> and restored defaults: <error>") for damaged text; the
// strict ones throw, which makes the whole row unreadable.
#pragma once

#include "app/models/record.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle {
struct IconSetIcon;
struct IpQuality;
struct ProfileOverrides;
struct SubscriptionInfo;
} // namespace orbelle

namespace orbelle::db {

using StringMap = OrderedMap<std::string>;
// An insertion-ordered set of texts: no element appears twice.
using StringSet = std::vector<std::string>;

// Adds `value` unless it is already there.
void insertInto(StringSet& set, const std::string& value);

struct StringMapConverter {
    static std::string toSql(const StringMap& value);
    static StringMap fromSql(const std::string& text); // tolerant, label "string map"
};

struct StringListConverter {
    static std::string toSql(const std::vector<std::string>& value);
    static std::vector<std::string> fromSql(const std::string& text); // tolerant, label "string list"
};

struct StringSetConverter {
    static std::string toSql(const StringSet& value);
    static StringSet fromSql(const std::string& text); // tolerant, label "string set"
};

struct JsonMapConverter {
    static std::string toSql(const Json& value);
    static Json fromSql(const std::string& text); // strict: a JSON object or an error
};

struct IconSetIconsConverter {
    static std::string toSql(const std::vector<IconSetIcon>& value);
    static std::vector<IconSetIcon> fromSql(const std::string& text); // strict
};

struct IpQualityConverter {
    static std::string toSql(const IpQuality& value);
    static IpQuality fromSql(const std::string& text); // strict
};

// Absent values and the default overrides are stored as NULL.
struct ProfileOverridesConverter {
    static std::optional<std::string> toSql(const std::optional<ProfileOverrides>& value);
    // Tolerant, label "profile overrides": damaged values are salvaged one by one; text that is not
    // a JSON object gives none.
    static std::optional<ProfileOverrides> fromSql(const std::optional<std::string>& text);
};

struct SubscriptionInfoConverter {
    static std::optional<std::string> toSql(const std::optional<SubscriptionInfo>& value);
    static std::optional<SubscriptionInfo> fromSql(const std::optional<std::string>& text); // tolerant
};

} // namespace orbelle::db
