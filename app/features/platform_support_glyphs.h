// The glyphs of the support rows, on the kit's 24-unit grid; each is one shared constant.
#pragma once

#include "vessa_ui/controls/glyph.h"

namespace orbelle::PlatformSupportGlyphs {

// A speech bubble with three dots.
const vessa::GlyphPtr& chat();
// A ticket stub with notches on its sides.
const vessa::GlyphPtr& ticket();

// An open circle with an arrowhead at its end: reload.
const vessa::GlyphPtr& reload();
// A box with an arrow leaving it through its top right corner: open in the browser.
const vessa::GlyphPtr& boxArrowOut();

} // namespace orbelle::PlatformSupportGlyphs
