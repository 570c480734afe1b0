/*
 * Turns structured column values into one-line JSON text and back. The `toSql` side builds a JSON
 * value and hands it to `compact`; the `fromSql` side parses the text, checks its outer kind and
 * then converts what is inside. Tolerant readers do this in a callback given to
 * `decodeOrRestoreDefault`, so an error thrown there yields the default as a whole. Strict readers
 * call the same helpers directly and let the error reach the caller.
 */
#include "app/database/converters.h"

#include "app/models/content_records.h"
#include "app/models/ip_quality.h"
#include "app/models/profile_overrides.h"
#include "app/models/subscription_info.h"
#include "app/models/tolerant_decode.h"

#include <algorithm>

namespace orbelle::db {
namespace {

// Compact text; invalid UTF-8 is replaced rather than failing the write.
std::string compact(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parseObject(const std::string& text) {
    Json json = Json::parse(text);
    if (!json.is_object()) rec::typeError(json, "Map");
    return json;
}

Json parseArray(const std::string& text) {
    Json json = Json::parse(text);
    if (!json.is_array()) rec::typeError(json, "List");
    return json;
}

// The reference points into `item`, so use it while that JSON value is alive; the callers here
// copy it at once.
const std::string& textOf(const Json& item) {
    if (!item.is_string()) rec::typeError(item, "String");
    return item.get_ref<const std::string&>();
}

// Starting from `Json::array()` makes an empty list come out as `[]`; a default Json would give
// `null`, which `parseArray` rejects on the way back.
Json textArray(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const auto& item : items)
        out.push_back(item);
    return out;
}

} // namespace

void insertInto(StringSet& set, const std::string& value) {
    if (std::find(set.begin(), set.end(), value) == set.end()) set.push_back(value);
}

std::string StringMapConverter::toSql(const StringMap& value) {
    Json out = Json::object();
    for (const auto& [key, item] : value)
        out[key] = item;
    return compact(out);
}

StringMap StringMapConverter::fromSql(const std::string& text) {
    return decodeOrRestoreDefault(
        "string map",
        [&] {
            StringMap out;
            // Named because `items()` only refers to the object: looping over a temporary would
            // read a destroyed value. One value that is not a string fails the whole map, so
            // `{"a":"x","b":1}` gives an empty map, not just `a`.
            const Json object = parseObject(text);
            for (const auto& [key, item] : object.items())
                out.emplace_back(key, textOf(item));
            return out;
        },
        [] { return StringMap{}; });
}

std::string StringListConverter::toSql(const std::vector<std::string>& value) {
    return compact(textArray(value));
}

std::vector<std::string> StringListConverter::fromSql(const std::string& text) {
    return decodeOrRestoreDefault(
        "string list",
        [&] {
            std::vector<std::string> out;
            for (const auto& item : parseArray(text))
                out.push_back(textOf(item));
            return out;
        },
        [] { return std::vector<std::string>{}; });
}

// `StringSet` is a plain vector, so a caller can hand over repeats; they are dropped here with the
// first occurrence kept: b, a, b is stored as `["b","a"]`.
std::string StringSetConverter::toSql(const StringSet& value) {
    StringSet distinct;
    for (const auto& item : value)
        insertInto(distinct, item);
    return compact(textArray(distinct));
}

StringSet StringSetConverter::fromSql(const std::string& text) {
    return decodeOrRestoreDefault(
        "string set",
        [&] {
            StringSet out;
            for (const auto& item : parseArray(text))
                insertInto(out, textOf(item));
            return out;
        },
        [] { return StringSet{}; });
}

// Nothing is checked on the way in: pass an object, since `fromSql` refuses text of any other JSON
// kind.
std::string JsonMapConverter::toSql(const Json& value) {
    return compact(value);
}

Json JsonMapConverter::fromSql(const std::string& text) {
    return parseObject(text);
}

std::string IconSetIconsConverter::toSql(const std::vector<IconSetIcon>& value) {
    Json out = Json::array();
    for (const auto& icon : value)
        out.push_back(orbelle::toJson(icon));
    return compact(out);
}

std::vector<IconSetIcon> IconSetIconsConverter::fromSql(const std::string& text) {
    std::vector<IconSetIcon> out;
    // An entry that is not an object, or that fails to decode, ends the loop with an error, so no
    // partial icon list is returned.
    for (const auto& item : parseArray(text)) {
        if (!item.is_object()) rec::typeError(item, "Map");
        out.push_back(fromJson<IconSetIcon>(item));
    }
    return out;
}

std::string IpQualityConverter::toSql(const IpQuality& value) {
    return compact(orbelle::toJson(value));
}

IpQuality IpQualityConverter::fromSql(const std::string& text) {
    return fromJson<IpQuality>(parseObject(text));
}

std::optional<std::string> ProfileOverridesConverter::toSql(const std::optional<ProfileOverrides>& value) {
    // Default overrides therefore come back as absent, not as an equal object, and callers must
    // treat the two alike.
    if (!value || *value == ProfileOverrides{}) return std::nullopt;
    return compact(value->toJson());
}

std::optional<ProfileOverrides> ProfileOverridesConverter::fromSql(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return decodeOrRestoreDefault(
        "profile overrides",
        [&]() -> std::optional<ProfileOverrides> {
            return ProfileOverrides::safeFromJson(parseObject(*text)); // salvages under "profile overrides"
        },
        []() -> std::optional<ProfileOverrides> { return std::nullopt; });
}

std::optional<std::string> SubscriptionInfoConverter::toSql(const std::optional<SubscriptionInfo>& value) {
    // Only absence maps to NULL; unlike profile overrides, a default-valued info is still written
    // as JSON.
    if (!value) return std::nullopt;
    return compact(orbelle::toJson(*value));
}

std::optional<SubscriptionInfo> SubscriptionInfoConverter::fromSql(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return decodeOrRestoreDefault(
        "subscription info",
        [&]() -> std::optional<SubscriptionInfo> { return fromJson<SubscriptionInfo>(parseObject(*text)); },
        []() -> std::optional<SubscriptionInfo> { return std::nullopt; });
}

} // namespace orbelle::db
