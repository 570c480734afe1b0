#pragma once
// A complete colour scheme from one seed colour.
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/values/theme_mode.h"

namespace vessa {

ColorScheme seededColorScheme(Brightness brightness, const QColor& seed,
                              ColorStyle style = ColorStyle::vivid);

// How many times the palettes of a scheme variant were built; the light/dark pair shares one build.
int seededSchemePaletteBuilds();

} // namespace vessa
