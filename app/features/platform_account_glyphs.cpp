/*
 * Builds the account screens' line glyphs from SVG path strings. Each function keeps its glyph in
 * a local static, so it is made on the first call and later calls return a reference to the same
 * pointer.
 */
#include "app/features/platform_account_glyphs.h"

namespace orbelle::PlatformAccountGlyphs {

// Each corner is a path of its own with an arc of radius 2; the bar runs from x 7 to 17.
const vessa::GlyphPtr& scan() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M4 8.5V6a2 2 0 0 1 2-2h2.5", "M15.5 4H18a2 2 0 0 1 2 2v2.5",
                            "M20 15.5V18a2 2 0 0 1-2 2h-2.5", "M8.5 20H6a2 2 0 0 1-2-2v-2.5", "M7 12h10"});
    return glyph;
}
const vessa::GlyphPtr& laptop() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M5.5 6h13a1 1 0 0 1 1 1v8.5h-15V7a1 1 0 0 1 1-1z", "M2.5 18.5h19l-1.5-3H4z"});
    return glyph;
}
const vessa::GlyphPtr& cloud() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M7 18.5h10a4 4 0 0 0 .6-7.95A5.5 5.5 0 0 0 7 9.5a4.5 4.5 0 0 0 0 9z"});
    return glyph;
}
const vessa::GlyphPtr& person() {
    static const vessa::GlyphPtr glyph = vessa::lineGlyphOf(
        {"M12 12a3.75 3.75 0 1 0 0-7.5a3.75 3.75 0 0 0 0 7.5z", "M4.5 20a7.5 7.5 0 0 1 15 0"});
    return glyph;
}
const vessa::GlyphPtr& account() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M12 21a9 9 0 1 0 0-18a9 9 0 0 0 0 18z", "M12 12.5a3 3 0 1 0 0-6a3 3 0 0 0 0 6z",
                            "M6.5 18.2a6 6 0 0 1 11 0"});
    return glyph;
}
// The arc runs clockwise from (19.5, 12) to (17.3, 6.7), short of a full circle, which leaves room
// for the arrow head.
const vessa::GlyphPtr& refresh() {
    static const vessa::GlyphPtr glyph =
        vessa::lineGlyphOf({"M19.5 12a7.5 7.5 0 1 1-2.2-5.3", "M19.5 4.5v3.7h-3.7"});
    return glyph;
}

} // namespace orbelle::PlatformAccountGlyphs
