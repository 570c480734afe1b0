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

// Every field of a text style but `inherit`, in order; `merge` is made from this list.
// clang-format off
#define VESSA_TEXT_STYLE_FIELDS(X)                                                                             \
    X(QColor, color)                                                                                       \
    X(QColor, decorationColor)                                                                             \
    X(QString, fontFamily)                                                                                 \
    X(QStringList, fontFamilyFallback)                                                                     \
    X(double, fontSize)                                                                                    \
    /* Font weight on the 100..900 scale. */                                                               \
    X(int, fontWeight)                                                                                     \
    /* Line height as a multiple of the font size. */                                                      \
    X(double, height)                                                                                      \
    X(double, letterSpacing)                                                                               \
    X(TextBaseline, textBaseline)                                                                          \
    X(TextLeadingDistribution, leadingDistribution)                                                        \
    X(TextDecoration, decoration)                                                                          \
    X(TextDecorationStyle, decorationStyle)
// clang-format on

struct TextStyle {
    bool inherit = true;
#define VESSA_TEXT_STYLE_FIELD(T, name) std::optional<T> name = std::nullopt;
    VESSA_TEXT_STYLE_FIELDS(VESSA_TEXT_STYLE_FIELD)
#undef VESSA_TEXT_STYLE_FIELD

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
