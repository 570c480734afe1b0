#pragma once
// A complete colour scheme from one seed colour.
#include "vessa_ui/color_scheme.h"

namespace vessa {

enum class ColorStyle { vivid, tinted, soft, monochrome };

ColorScheme seededColorScheme(Brightness brightness, const QColor& seed,
                              ColorStyle style = ColorStyle::vivid);

// How many times the palettes of a scheme variant were built; the light/dark pair shares one build.
int seededSchemePaletteBuilds();

} // namespace vessa
