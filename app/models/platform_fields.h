// The named reading rules of the service's answers, over one JSON object. A member that is missing or
// JSON null is absent; a value against its rule fails the record with a JsonReadError naming the key.
//
//   const PlatformFields f(object);             // a non-object fails at once
//   device.id = f.integer("id");                // a number, truncated; absent fails
//   summary.limit = f.integerOr("limit", 1);    // the default when absent
//   f.requireNumber("expires_at");              // checked, not kept
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

class PlatformFields {
public:
    explicit PlatformFields(const Json& object);

    // int: a number, truncated toward zero.
    std::int64_t integer(std::string_view key) const;
    std::optional<std::int64_t> integerOrNone(std::string_view key) const;
    std::int64_t integerOr(std::string_view key, std::int64_t fallback) const;
    // A number when present; the value itself is not read.
    void requireNumber(std::string_view key) const;
    // number: kept as it is, integer or fraction.
    double number(std::string_view key) const;
    std::optional<double> numberOrNone(std::string_view key) const;
    // text: a text, or a number as its decimal text.
    std::string text(std::string_view key) const;
    std::optional<std::string> textOrNone(std::string_view key) const;
    // plain text: a text or nothing.
    std::optional<std::string> plainText(std::string_view key) const;
    std::string plainTextOr(std::string_view key, std::string fallback) const;
    // A text that must be there.
    std::string requiredText(std::string_view key) const;
    // object or none: anything but an object counts as none.
    const Json* objectOrNone(std::string_view key) const;
    const Json& object(std::string_view key) const;
    // true only for the JSON value true.
    bool flag(std::string_view key) const;
    // The member, or a null value when it is missing.
    const Json& at(std::string_view key) const;

private:
    const Json& object_;
};

// Throws a FormatException with this text.
[[noreturn]] void platformFormatError(const char* message);

// The objects of an array member (`key`), each read by T::fromJson: no array fails as `invalid`
// says, an entry that is no object fails naming the key.
template <class T>
std::vector<T> platformObjectList(const Json& array, std::string_view key, const char* invalid) {
    if (!array.is_array()) platformFormatError(invalid);
    std::vector<T> items;
    items.reserve(array.size());
    for (const Json& entry : array) {
        if (!entry.is_object()) rec::typeError(key, entry, "Map<String, dynamic>");
        items.push_back(T::fromJson(entry));
    }
    return items;
}

// The application clock's time in whole seconds since the epoch: what the service's times compare to.
std::int64_t platformNowSeconds();

// An http or https URI with a host and no user information (and, unless `fragmentAllowed`, no
// fragment). A URI holds no blank or control character, so a text with one is no URI here either.
bool isPlatformWebUrl(std::string_view text, bool fragmentAllowed);

} // namespace orbelle
