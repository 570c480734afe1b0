/*
 * Turns a style with optional fields into Qt values: a line height, recoloured copies and a QFont.
 * Fields left unset keep the QFont default, and the style itself is not modified.
 */
#include "vessa_ui/text_style.h"

#include <QFont>

#include <cmath>

namespace vessa {

std::optional<double> TextStyle::lineHeight() const {
    // The height is a multiple of the font size: 16 and 1.5 give 24.
    if (!fontSize || !height) return std::nullopt;
    return *fontSize * *height;
}

TextStyle TextStyle::withColor(const QColor& c) const {
    TextStyle s = *this;
    s.color = c;
    return s;
}

TextStyle TextStyle::toLight() const {
    TextStyle s = *this;
    // Replaces the alpha, so a colour at 0.4 rises to 0.8.
    if (s.color) s.color->setAlphaF(0.8f);
    return s;
}

QFont TextStyle::toFont() const {
    QFont font;
    QStringList families;
    if (fontFamily) families << *fontFamily;
    if (fontFamilyFallback) families << *fontFamilyFallback;
    if (!families.isEmpty()) font.setFamilies(families);
    if (fontSize) {
        // Logical pixels; fractional sizes go through points at the 96-dpi logical scale.
        const double size = *fontSize;
        // setPixelSize takes whole pixels only; 13.5 becomes 10.125 points instead.
        if (size == std::floor(size))
            font.setPixelSize(int(size));
        else
            font.setPointSizeF(size * 72.0 / 96.0);
    }
    if (fontWeight) font.setWeight(QFont::Weight(*fontWeight));
    if (letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    if (decoration) {
        font.setUnderline(*decoration == TextDecoration::underline);
        font.setStrikeOut(*decoration == TextDecoration::lineThrough);
    }
    font.setKerning(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace vessa
