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
#define VESSA_TEXT_STYLE_TAKE(T, name)                                                                       \
    if (o.name) s.name = o.name;
    VESSA_TEXT_STYLE_FIELDS(VESSA_TEXT_STYLE_TAKE)
#undef VESSA_TEXT_STYLE_TAKE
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
