#include "vessa_ui/theme/text_style.h"

#include <QFont>

#include <cmath>

namespace vessa {

std::optional<double> TextStyle::lineHeight() const {
    if (!fontSize || !height) return std::nullopt;
    return *fontSize * *height;
}

TextStyle TextStyle::withColor(const QColor& c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::merge(const TextStyle& o) const {
    if (!o.inherit) return o;
    TextStyle s = *this;
    auto take = [](auto& mine, const auto& theirs) {
        if (theirs) mine = theirs;
    };
    take(s.color, o.color);
    take(s.decorationColor, o.decorationColor);
    take(s.fontFamily, o.fontFamily);
    take(s.fontFamilyFallback, o.fontFamilyFallback);
    take(s.fontSize, o.fontSize);
    take(s.fontWeight, o.fontWeight);
    take(s.height, o.height);
    take(s.letterSpacing, o.letterSpacing);
    take(s.textBaseline, o.textBaseline);
    take(s.leadingDistribution, o.leadingDistribution);
    take(s.decoration, o.decoration);
    take(s.decorationStyle, o.decorationStyle);
    return s;
}

TextStyle TextStyle::toLight() const {
    TextStyle s = *this;
    if (s.color) s.color->setAlphaF(0.8f);
    return s;
}

QFont TextStyle::toFont() const {
    QFont font;
    QStringList families;
    // Qt applies font substitutions to a lone family but not within a list, so each family brings
    // its substitutes along right after it.
    auto addFamily = [&families](const QString& family) {
        families << family;
        for (const QString& substitute : QFont::substitutes(family))
            if (!families.contains(substitute)) families << substitute;
    };
    if (fontFamily) addFamily(*fontFamily);
    if (fontFamilyFallback)
        for (const QString& family : *fontFamilyFallback)
            addFamily(family);
    if (!families.isEmpty()) font.setFamilies(families);
    if (fontSize) {
        // Logical pixels; fractional sizes go through points at the 96-dpi logical scale.
        const double size = *fontSize;
        if (size == std::floor(size))
            font.setPixelSize(int(size));
        else
            font.setPointSizeF(size * 72.0 / 96.0);
    }
    if (fontWeight) font.setWeight(QFont::Weight(*fontWeight));
    if (letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    if (decoration) {
        // A double underline is drawn by the text painter; the font draws single lines only.
        font.setUnderline(*decoration == TextDecoration::underline &&
                          decorationStyle.value_or(TextDecorationStyle::solid) == TextDecorationStyle::solid);
        font.setStrikeOut(*decoration == TextDecoration::lineThrough);
    }
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace vessa
