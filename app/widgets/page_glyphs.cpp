/*
 * Builds each glyph from strokes, circles or an arc on its first call and keeps it in a
 * function-local static, so later calls return the same shared object. The last argument of
 * glyphOf is true for the two back glyphs, which turn with the text direction.
 */
#include "app/widgets/page_glyphs.h"

#include "app/widgets/glyph_shapes.h"

#include <memory>
#include <vector>

namespace orbelle {

namespace {

using vessa::GlyphCircle;
using vessa::GlyphRole;

} // namespace

namespace PageGlyphs {

vessa::GlyphPtr close() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({glyphLine({{6, 6}, {18, 18}}), glyphLine({{18, 6}, {6, 18}})}, false);
    return glyph;
}

vessa::GlyphPtr backChevron() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({glyphLine({{15.25, 5.5}, {8.75, 12, 0.4}, {15.25, 18.5}})}, true);
    return glyph;
}

// The head's corner lies on the shaft's left end, (5, 12), so moving one means moving the other.
vessa::GlyphPtr backArrow() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {glyphLine({{5, 12}, {19, 12}}), glyphLine({{11.5, 5.5}, {5, 12, 0.4}, {11.5, 18.5}})}, true);
    return glyph;
}

vessa::GlyphPtr more() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({std::make_shared<GlyphCircle>(GlyphRole::line, 12, 4.2, 1.65, true),
                        std::make_shared<GlyphCircle>(GlyphRole::line, 12, 12, 1.65, true),
                        std::make_shared<GlyphCircle>(GlyphRole::line, 12, 19.8, 1.65, true)},
                       false);
    return glyph;
}

vessa::GlyphPtr check() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({glyphLine({{4.8, 12.5}, {9.6, 17.3}, {19.4, 6.7}})}, false);
    return glyph;
}

// The head's corner (19, 8.6) is 7 across and 3.4 up from the centre, about 7.78 away, which is
// the arc's radius; change them together.
vessa::GlyphPtr retry() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf({
        std::make_shared<vessa::GlyphArc>(GlyphRole::line, 12, 12, 7.78, 0.596903, 5.23389),
        glyphLine({{19, 5}, {19, 8.6, 0.4}, {15.4, 8.6}}),
    });
    return glyph;
}

} // namespace PageGlyphs

} // namespace orbelle
