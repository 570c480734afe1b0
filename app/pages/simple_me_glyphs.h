// The glyphs of the Me and About pages, on the kit's 24-unit grid. Each is one shared constant; the
// chain link, the lock and the information glyph are the Advanced page's (AdvancedGlyphs).
#pragma once

#include "vessa_ui/controls/glyph.h"

#include <string>

namespace orbelle::MeGlyphs {

// A screen with a phone in front of it.
const vessa::GlyphPtr& devices();
// A large and a small four-pointed star.
const vessa::GlyphPtr& sparkles();
// One arrow running round a circle.
const vessa::GlyphPtr& circularArrow();
const vessa::GlyphPtr& power();
const vessa::GlyphPtr& shield();
const vessa::GlyphPtr& bell();
// A speech bubble holding the letter A.
const vessa::GlyphPtr& language();
const vessa::GlyphPtr& sun();
const vessa::GlyphPtr& gear();
// Two arrows chasing each other round a circle.
const vessa::GlyphPtr& update();
const vessa::GlyphPtr& xMark();
const vessa::GlyphPtr& paperPlane();
const vessa::GlyphPtr& envelope();
// A document with a prompt sign.
const vessa::GlyphPtr& docs();
// A square with an arrow leaving it at the top right.
const vessa::GlyphPtr& openOutside();

// The glyph a channel names ("globe", "x", "telegram", "mail", "docs"); a chain link for any other.
vessa::GlyphPtr channelGlyph(const std::string& icon);

} // namespace orbelle::MeGlyphs
