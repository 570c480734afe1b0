/*
 * Describes small pictures as lists of shapes: circles, arcs, boxes, polylines and path strings. A
 * glyph drawn here is built on the first call and kept in a static inside its function, so later
 * calls return the same one; the link glyph is borrowed from the invite widgets instead.
 */
#include "app/pages/simple_advanced_glyphs.h"

#include "app/features/platform_invite_widgets.h"
#include "app/widgets/glyph_shapes.h"

#include <numbers>
#include <utility>
#include <vector>

namespace orbelle::AdvancedGlyphs {

namespace {

using vessa::GlyphRole;

vessa::GlyphShapePtr advancedArc(double cx, double cy, double radius, double start, double sweep) {
    return std::make_shared<vessa::GlyphArc>(GlyphRole::line, cx, cy, radius, start, sweep);
}

constexpr double kPi = std::numbers::pi;

} // namespace

// The arcs come in facing pairs. The right inner one runs from -0.25 to 0.25 pi, centred on angle
// 0, and the left one from 0.75 to 1.25 pi, centred on pi; the outer pair is centred the same way.
vessa::GlyphPtr privateNetwork() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(GlyphRole::line, 12, 12, 2.1, true),
         advancedArc(12, 12, 6.2, 0.75 * kPi, 0.5 * kPi), advancedArc(12, 12, 6.2, -0.25 * kPi, 0.5 * kPi),
         advancedArc(12, 12, 9.8, 0.78 * kPi, 0.44 * kPi),
         advancedArc(12, 12, 9.8, -0.22 * kPi, 0.44 * kPi)});
    return glyph;
}

// The three arcs share a centre and run from -0.75 to -0.25 pi, so they point straight up. Their
// radii grow by 4, which puts their tops at y 14.4, 10.4 and 6.4.
vessa::GlyphPtr wifi() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(GlyphRole::line, 12, 18.6, 1.5, true),
         advancedArc(12, 19, 4.6, -0.75 * kPi, 0.5 * kPi), advancedArc(12, 19, 8.6, -0.75 * kPi, 0.5 * kPi),
         advancedArc(12, 19, 12.6, -0.75 * kPi, 0.5 * kPi)});
    return glyph;
}

vessa::GlyphPtr chainLink() {
    return InviteGlyphs::link();
}

// The rear sheet is an open path that stops one unit short of the front box: at y 7.5 above its
// top edge of 8.5, and at x 16.5 beside its right edge of 15.5.
vessa::GlyphPtr copy() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({glyphLinePath("M8.5 7.5 V6.5 A2 2 0 0 1 10.5 4.5 H17.5 A2 2 0 0 1 19.5 6.5 V13.5 "
                                      "A2 2 0 0 1 17.5 15.5 H16.5"),
                        std::make_shared<vessa::GlyphBox>(GlyphRole::body, 4.5, 8.5, 15.5, 19.5, 2)});
    return glyph;
}

// The shackle starts and ends at y 10.8, the top edge of the body, so the two must move together.
// Its legs are 6.8 apart, twice the arc's radius of 3.4, which makes the top a half circle.
vessa::GlyphPtr lock() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({std::make_shared<vessa::GlyphBox>(GlyphRole::body, 5.5, 10.8, 18.5, 20.5, 2.6),
                        glyphLinePath("M8.6 10.8 V8 A3.4 3.4 0 0 1 15.4 8 V10.8"),
                        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 12, 15.6, 1.4, true)});
    return glyph;
}

vessa::GlyphPtr info() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({std::make_shared<vessa::GlyphCircle>(GlyphRole::body, 12, 12, 8.75),
                        std::make_shared<vessa::GlyphPolyline>(
                            GlyphRole::detail, std::vector<vessa::GlyphVertex>{{12, 11}, {12, 16.4}}, false),
                        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 12, 7.9, 1.15, true)});
    return glyph;
}

} // namespace orbelle::AdvancedGlyphs
