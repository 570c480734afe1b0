/*
 * Draws the support glyphs as line paths and polylines. Each public function builds its glyph on
 * the first call and keeps it in a local static, so later calls return a reference to the same
 * object.
 */
#include "app/features/platform_support_glyphs.h"

#include "app/widgets/glyph_shapes.h"

#include <memory>

namespace orbelle::PlatformSupportGlyphs {

namespace {

// Draws a circle of radius 1.1 as two half arcs, because an SVG arc that ends where it starts
// draws nothing. For dot(8, 11) the path starts at 6.9, 11, runs to 9.1, 11 and comes back.
vessa::GlyphShapePtr dot(double x, double y) {
    return std::make_shared<vessa::GlyphPath>(
        vessa::GlyphRole::line,
        QString("M%1 %2 A1.1 1.1 0 1 1 %3 %2 A1.1 1.1 0 1 1 %1 %2 Z").arg(x - 1.1).arg(y).arg(x + 1.1));
}

} // namespace

// The body spans 3 to 21 across and 4.5 to 17.5 down, so the middle dot at 12, 11 is its centre.
const vessa::GlyphPtr& chat() {
    static const vessa::GlyphPtr g = vessa::glyphOf(
        {glyphBodyPath(
             "M6 4.5 H18 A3 3 0 0 1 21 7.5 V14.5 A3 3 0 0 1 18 17.5 H11 L6.5 20.5 V17.5 H6 A3 3 0 0 1 3 "
             "14.5 V7.5 A3 3 0 0 1 6 4.5 Z"),
         dot(8, 11), dot(12, 11), dot(16, 11)});
    return g;
}

// The side arcs span 9.8 to 14.2, twice their radius of 2.2, so they are half circles. Their sweep
// flag is 0 where the corners have 1, which turns them inwards. The three strokes at 14.5 form a
// dashed tear line.
const vessa::GlyphPtr& ticket() {
    static const vessa::GlyphPtr g = vessa::glyphOf(
        {glyphBodyPath(
             "M5 5.5 H19 A2 2 0 0 1 21 7.5 V9.8 A2.2 2.2 0 0 0 21 14.2 V16.5 A2 2 0 0 1 19 18.5 H5 A2 2 "
             "0 0 1 3 16.5 V14.2 A2.2 2.2 0 0 0 3 9.8 V7.5 A2 2 0 0 1 5 5.5 Z"),
         std::make_shared<vessa::GlyphPolyline>(vessa::GlyphRole::line,
                                                std::vector<vessa::GlyphVertex>{{14.5, 6}, {14.5, 8}}, false),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line, std::vector<vessa::GlyphVertex>{{14.5, 11}, {14.5, 13}}, false),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line, std::vector<vessa::GlyphVertex>{{14.5, 16}, {14.5, 18}}, false)});
    return g;
}

// The large-arc flag takes the long way round and leaves the gap on the right; the arrowhead's
// corner sits by the arc's first point.
const vessa::GlyphPtr& reload() {
    static const vessa::GlyphPtr g = vessa::glyphOf(
        {std::make_shared<vessa::GlyphPath>(vessa::GlyphRole::line,
                                            QStringLiteral("M18.4 8.5 A7.2 7.2 0 1 0 19.2 12.8")),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line,
             std::vector<vessa::GlyphVertex>{{19, 3.8}, {18.8, 8.6, 0.4}, {14.2, 8.4}}, false)});
    return g;
}

// The outline stops at 19, 14 and 10, 5, leaving the top right corner open for the arrow, whose
// shaft and head meet at 19.5, 4.5.
const vessa::GlyphPtr& boxArrowOut() {
    static const vessa::GlyphPtr g = vessa::glyphOf(
        {std::make_shared<vessa::GlyphPath>(
             vessa::GlyphRole::line,
             QStringLiteral("M19 14 V17.5 A2.5 2.5 0 0 1 16.5 20 H6.5 A2.5 2.5 0 0 1 4 "
                            "17.5 V7.5 A2.5 2.5 0 0 1 6.5 5 H10")),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line, std::vector<vessa::GlyphVertex>{{12, 12}, {19.5, 4.5}}, false),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line, std::vector<vessa::GlyphVertex>{{14, 4.5}, {19.5, 4.5, 0.3}, {19.5, 10}},
             false)});
    return g;
}

} // namespace orbelle::PlatformSupportGlyphs
