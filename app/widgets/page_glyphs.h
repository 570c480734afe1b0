// Glyphs of the page frame and its forms, on the kit's 24-unit grid. Each is one shared constant.
#pragma once

#include "vessa_ui/controls/glyph.h"

namespace orbelle {

namespace PageGlyphs {
// Two crossed strokes.
vessa::GlyphPtr close();
// The back chevron of Apple platforms; follows the text direction.
vessa::GlyphPtr backChevron();
// The back arrow of every other platform; follows the text direction.
vessa::GlyphPtr backArrow();
// Three dots stacked, the overflow menu's button.
vessa::GlyphPtr more();
// A check mark, the save action.
vessa::GlyphPtr check();
// One arrow running round a circle, its head at the top right: try again, or the automatic choice.
vessa::GlyphPtr retry();
} // namespace PageGlyphs

} // namespace orbelle
