// The pictures of the Advanced and proxy-chain pages, on the kit's 24-unit grid.
#pragma once

#include "vessa_ui/controls/glyph.h"

namespace orbelle::AdvancedGlyphs {

// A dot between two arcs: traffic that stays near.
vessa::GlyphPtr privateNetwork();
vessa::GlyphPtr wifi();
// The invite pages' link glyph.
vessa::GlyphPtr chainLink();
// Two overlapping sheets.
vessa::GlyphPtr copy();
vessa::GlyphPtr lock();
vessa::GlyphPtr info();

} // namespace orbelle::AdvancedGlyphs
