// What a line's proxy name (and the catalogue line of that name, when there is one) shows: the
// country of a leading flag, the title without flag and protocol word, the short name and detail,
// the label, the route (relay or direct, with its relay label) and the traffic rate.
//
// Names are matched on code points: a flag is two symbols outside the basic plane, which UTF-16
// indices would cut apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

struct PlatformLine;

// Joins the parts of a title.
inline constexpr std::string_view kSimpleLineSeparator = " \u00B7 ";

// The two upper-case letters of a leading flag, or none.
std::optional<std::string> simpleLineCountry(std::string_view name);
// The name without its leading flag; when a protocol word follows the first part, the text before
// it, trimmed, with its hyphens and underscores turned into separators.
std::string simpleLineTitle(std::string_view name);

struct SimpleLineName {
    std::optional<std::string> detail; // the last part of a title of three parts or more
    std::string shortName;
    bool operator==(const SimpleLineName&) const = default;
};
SimpleLineName simpleLineName(std::string_view name);

// The catalogue's display name when it has one (even an empty one), else the short name.
std::string simpleLineLabel(std::string_view name, const PlatformLine* line);

struct SimpleLineRoute {
    std::optional<std::string> label;
    std::optional<bool> relay; // none: the name tells no route
    bool operator==(const SimpleLineRoute&) const = default;
};
SimpleLineRoute simpleLineRoute(std::string_view name, const PlatformLine* line);

// "1.5x" for a traffic multiplier above 1 (rounded to hundredths), none at 1x or below.
std::optional<std::string> simpleLineRate(const PlatformLine* line);

// The country the line's flag shows: the catalogue's code, else the name's flag.
std::optional<std::string> simpleLineCountryOf(std::string_view name, const PlatformLine* line);

} // namespace orbelle
