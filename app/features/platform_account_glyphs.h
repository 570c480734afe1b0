// The glyphs of the account screens on the kit's 24-unit grid; the desktop and phone are the sign-in
// screens' (PlatformAuthGlyphs).
#pragma once

#include "vessa_ui/controls/glyph.h"

namespace orbelle::PlatformAccountGlyphs {

// Four viewfinder corners round a bar.
const vessa::GlyphPtr& scan();
// An open laptop.
const vessa::GlyphPtr& laptop();
const vessa::GlyphPtr& cloud();
// A head and shoulders.
const vessa::GlyphPtr& person();
// A head and shoulders in a circle.
const vessa::GlyphPtr& account();
// One arrow running round a circle with its head at the top right.
const vessa::GlyphPtr& refresh();

} // namespace orbelle::PlatformAccountGlyphs
