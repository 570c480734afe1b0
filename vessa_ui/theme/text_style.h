#pragma once
// A text style value: only the fields that are set take effect when styles are merged.
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QFont;

namespace vessa {

enum class TextBaseline { alphabetic, ideographic };
enum class TextLeadingDistribution { proportional, even };
enum class TextDecoration { none, underline, lineThrough };
enum class TextDecorationStyle { solid, doubleLine };

struct TextStyle {
    bool inherit = true;
    std::optional<QColor> color = std::nullopt;
    std::optional<QColor> decorationColor = std::nullopt;
    std::optional<QString> fontFamily = std::nullopt;
    std::optional<QStringList> fontFamilyFallback = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    // Font weight on the 100..900 scale.
    std::optional<int> fontWeight = std::nullopt;
    // Line height as a multiple of the font size.
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;
    std::optional<TextBaseline> textBaseline = std::nullopt;
    std::optional<TextLeadingDistribution> leadingDistribution = std::nullopt;
    std::optional<TextDecoration> decoration = std::nullopt;
    std::optional<TextDecorationStyle> decorationStyle = std::nullopt;

    bool operator==(const TextStyle&) const = default;

    // The line height in logical pixels, when size and height are known.
    std::optional<double> lineHeight() const;
    // The style in a colour (a copy with `color` replaced).
    TextStyle withColor(const QColor& c) const;
    // The values `other` sets put over this style's; `other` as it is when it does not inherit.
    TextStyle merge(const TextStyle& other) const;
    // The colour's alpha set to 0.8; a style without colour stays without colour.
    TextStyle toLight() const;
    // The Qt font for painting: family then fallbacks, pixel size, weight and spacing.
    QFont toFont() const;
};

} // namespace vessa
