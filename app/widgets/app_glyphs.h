// Glyphs the application builds at run time, on the kit's 24-unit grid.
#pragma once

#include "vessa_ui/controls/glyph.h"

namespace orbelle {

namespace AppGlyphs {
// The connect button's glyph: the play triangle at 0, the pause bars at 1. Between, the triangle
// splits into its halves, each flattening into a bar while the whole turns by up to a quarter turn.
vessa::GlyphPtr playPause(double t);
} // namespace AppGlyphs

} // namespace orbelle
