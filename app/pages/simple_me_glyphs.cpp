/*
 * Builds the line icons of the Me and About pages out of paths, strokes, boxes and circles. Each
 * glyph function keeps its result in a function-local static, so the shapes are made at the first
 * call, and later calls return a reference to that same object, which lives until the program
 * ends. The sun and the gear compute their rays and teeth in a loop, and channelGlyph picks one of
 * the glyphs by a text key.
 */
#include "app/pages/simple_me_glyphs.h"

#include "app/pages/simple_advanced_glyphs.h"
#include "app/pages/simple_connection_card.h"
#include "app/widgets/glyph_shapes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace orbelle::MeGlyphs {

namespace {

using vessa::GlyphPtr;
using vessa::GlyphRole;
using vessa::GlyphShapePtr;

// A four-pointed star of half-width `r` about (cx, cy), its sides drawn in towards the centre.
QString meStar(double cx, double cy, double r) {
    // How far the curves' control points lie from the centre, along both axes; a smaller factor
    // pinches the sides deeper. For meStar(10, 10.5, 7) k is 1.26: the first side runs from (10,
    // 3.5) to (17, 10.5), pulled towards (11.26, 9.24).
    const double k = r * 0.18;
    // Each arg() fills every occurrence of the lowest marker left, so the order of the calls must
    // match the numbers. %10 is read as marker ten, not as %1 followed by a zero.
    return QString("M%1 %2 Q%3 %4 %5 %6 Q%3 %7 %1 %8 Q%9 %7 %10 %6 Q%9 %4 %1 %2 Z")
        .arg(cx)
        .arg(cy - r)
        .arg(cx + k)
        .arg(cy - k)
        .arg(cx + r)
        .arg(cy)
        .arg(cy + k)
        .arg(cy + r)
        .arg(cx - k)
        .arg(cx - r);
}

} // namespace

const GlyphPtr& devices() {
    // The screen's outline is left open at its lower right: it stops at x 12 on the bottom edge
    // and y 8 on the right one, clear of the phone's box, which starts at (14.5, 9).
    static const GlyphPtr g = vessa::glyphOf(
        {glyphBodyPath("M5 4.5 H17 A2 2 0 0 1 19 6.5 V8 M12 15.5 H5 A2 2 0 0 1 3 13.5 V6.5 A2 2 0 0 1 5 4.5"),
         glyphLine({{6.5, 19.5}, {12, 19.5}}), glyphLine({{9, 15.5}, {9, 19.5}}),
         std::make_shared<vessa::GlyphBox>(GlyphRole::body, 14.5, 9, 21, 20.5, 1.8),
         glyphLine({{17, 18}, {18.5, 18}})});
    return g;
}

const GlyphPtr& sparkles() {
    static const GlyphPtr g =
        vessa::glyphOf({std::make_shared<vessa::GlyphPath>(GlyphRole::body, meStar(10, 10.5, 7)),
                        std::make_shared<vessa::GlyphPath>(GlyphRole::body, meStar(17.5, 17.5, 3.5))});
    return g;
}

const GlyphPtr& circularArrow() {
    // The arc starts at (19.5, 12) and runs clockwise about (12, 12) for some 310 degrees; the
    // arrowhead's corner at (17.2, 6.6) sits on its end, so the two must move together.
    static const GlyphPtr g = vessa::glyphOf({glyphLinePath("M19.5 12 A7.5 7.5 0 1 1 16.8 6.2"),
                                              glyphLine({{17.4, 2.8}, {17.2, 6.6, 0.4}, {13.4, 6.9}})});
    return g;
}

const GlyphPtr& power() {
    // The arc goes round by the bottom and leaves a gap 9.6 units wide at the top, where the
    // upright bar stands.
    static const GlyphPtr g = vessa::glyphOf(
        {glyphLinePath("M7.2 6.8 A7.6 7.6 0 1 0 16.8 6.8"), glyphLine({{12, 3.5}, {12, 11.5}})});
    return g;
}

const GlyphPtr& shield() {
    static const GlyphPtr g =
        vessa::glyphOf({glyphBodyPath("M12 3 L19 5.8 V11.5 Q19 17.6 12 21 Q5 17.6 5 11.5 V5.8 Z"),
                        glyphLine({{9, 12}, {11.2, 14.2, 0.3}, {15.2, 9.8}})});
    return g;
}

const GlyphPtr& bell() {
    static const GlyphPtr g =
        vessa::glyphOf({glyphBodyPath("M6.2 16.5 V11 A5.8 5.8 0 0 1 17.8 11 V16.5 L19.6 18.2 H4.4 Z"),
                        glyphLinePath("M10 20.6 Q12 22.2 14 20.6")});
    return g;
}

const GlyphPtr& language() {
    // The crossbar at y 11.5 spans 10.1 to 13.9, just inside the letter's legs, which are at about
    // 9.9 and 14.1 at that height.
    static const GlyphPtr g = vessa::glyphOf(
        {glyphBodyPath(
             "M5 4 H19 A2 2 0 0 1 21 6 V15 A2 2 0 0 1 19 17 H11.5 L7 20.5 V17 H5 A2 2 0 0 1 3 15 V6 "
             "A2 2 0 0 1 5 4 Z"),
         glyphLine({{8.8, 14}, {12, 7, 0.3}, {15.2, 14}}), glyphLine({{10.1, 11.5}, {13.9, 11.5}})});
    return g;
}

const GlyphPtr& sun() {
    // A lambda called on the spot lets the loop run inside the static's one-time initialisation.
    static const GlyphPtr g = [] {
        std::vector<GlyphShapePtr> shapes{std::make_shared<vessa::GlyphCircle>(GlyphRole::body, 12, 12, 4)};
        for (int i = 0; i < 8; ++i) {
            // Eight rays, 45 degrees apart, from radius 6.8 to 9, clear of the disc of radius 4.
            // For i = 1 the ray goes from about (16.8, 16.8) to (18.4, 18.4).
            const double a = i * std::numbers::pi / 4;
            shapes.push_back(glyphLine({{12 + 6.8 * std::cos(a), 12 + 6.8 * std::sin(a)},
                                        {12 + 9 * std::cos(a), 12 + 9 * std::sin(a)}}));
        }
        return vessa::glyphOf(std::move(shapes));
    }();
    return g;
}

const GlyphPtr& gear() {
    static const GlyphPtr g = [] {
        std::vector<GlyphShapePtr> shapes{std::make_shared<vessa::GlyphCircle>(GlyphRole::body, 12, 12, 6.2),
                                          std::make_shared<vessa::GlyphCircle>(GlyphRole::line, 12, 12, 2.4)};
        for (int i = 0; i < 8; ++i) {
            // Half a step of 22.5 degrees turns the teeth off the axes. They start at radius 6.2,
            // the body's own, so they touch its rim; change both radii together.
            const double a = i * std::numbers::pi / 4 + std::numbers::pi / 8;
            shapes.push_back(glyphLine({{12 + 6.2 * std::cos(a), 12 + 6.2 * std::sin(a)},
                                        {12 + 8.8 * std::cos(a), 12 + 8.8 * std::sin(a)}}));
        }
        return vessa::glyphOf(std::move(shapes));
    }();
    return g;
}

const GlyphPtr& update() {
    // The second arrow is the first turned by half a circle about (12, 12): each point (x, y)
    // becomes (24 - x, 24 - y), as (6, 8) becomes (18, 16). An edit to one arrow needs the same
    // edit to the other.
    static const GlyphPtr g = vessa::glyphOf({glyphLinePath("M19.2 11 A7.3 7.3 0 0 0 6 8"),
                                              glyphLine({{5.6, 4.4}, {6, 8, 0.3}, {9.6, 7.8}}),
                                              glyphLinePath("M4.8 13 A7.3 7.3 0 0 0 18 16"),
                                              glyphLine({{18.4, 19.6}, {18, 16, 0.3}, {14.4, 16.2}})});
    return g;
}

const GlyphPtr& xMark() {
    static const GlyphPtr g =
        vessa::glyphOf({glyphLine({{5, 4.5}, {19, 19.5}}), glyphLine({{19, 4.5}, {5, 19.5}})});
    return g;
}

const GlyphPtr& paperPlane() {
    static const GlyphPtr g = vessa::glyphOf({glyphBodyPath("M20.5 3.5 L3.5 10.6 L10.2 13.8 L13.4 20.5 Z"),
                                              glyphLine({{10.2, 13.8}, {20.5, 3.5}})});
    return g;
}

const GlyphPtr& envelope() {
    static const GlyphPtr g =
        vessa::glyphOf({std::make_shared<vessa::GlyphBox>(GlyphRole::body, 3, 5.5, 21, 18.5, 2.4),
                        glyphLine({{3.8, 7}, {12, 12.8, 0.4}, {20.2, 7}})});
    return g;
}

const GlyphPtr& docs() {
    static const GlyphPtr g = vessa::glyphOf(
        {glyphBodyPath("M7 3 H13.5 L19 8.5 V19 A2 2 0 0 1 17 21 H7 A2 2 0 0 1 5 19 V5 A2 2 "
                       "0 0 1 7 3 Z"),
         glyphLinePath("M13.5 3 V8.5 H19"), glyphLine({{8.5, 12.5}, {10.8, 14.6, 0.3}, {8.5, 16.7}}),
         glyphLine({{12.4, 16.7}, {15.5, 16.7}})});
    return g;
}

const GlyphPtr& openOutside() {
    // The frame is open between (10.5, 6) and (18, 13.5), so the arrow can leave through the
    // corner without crossing it.
    static const GlyphPtr g = vessa::glyphOf(
        {glyphLinePath("M18 13.5 V18 A2 2 0 0 1 16 20 H6 A2 2 0 0 1 4 18 V8 A2 2 0 0 1 6 6 H10.5"),
         glyphLine({{11, 13}, {20, 4}}), glyphLine({{14.5, 4}, {20, 4, 0.3}, {20, 9.5}})});
    return g;
}

// The comparison is exact and case-sensitive, so "Mail" or an empty key ends at the chain link.
GlyphPtr channelGlyph(const std::string& icon) {
    if (icon == "globe") return connectGlobeGlyph();
    if (icon == "x") return xMark();
    if (icon == "telegram") return paperPlane();
    if (icon == "mail") return envelope();
    if (icon == "docs") return docs();
    return AdvancedGlyphs::chainLink();
}

} // namespace orbelle::MeGlyphs
