#include "app/pages/simple_advanced_glyphs.h"

#include <numbers>
#include <utility>
#include <vector>

namespace orbelle::AdvancedGlyphs {

namespace {

using vessa::GlyphRole;

vessa::GlyphShapePtr advancedArc(double cx, double cy, double radius, double start, double sweep) {
    return std::make_shared<vessa::GlyphArc>(GlyphRole::line, cx, cy, radius, start, sweep);
}

vessa::GlyphShapePtr advancedPath(GlyphRole role, const char* data) {
    return std::make_shared<vessa::GlyphPath>(role, QString::fromLatin1(data));
}

constexpr double kPi = std::numbers::pi;

} // namespace

vessa::GlyphPtr privateNetwork() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(GlyphRole::line, 12, 12, 2.1, true),
         advancedArc(12, 12, 6.2, 0.75 * kPi, 0.5 * kPi), advancedArc(12, 12, 6.2, -0.25 * kPi, 0.5 * kPi),
         advancedArc(12, 12, 9.8, 0.78 * kPi, 0.44 * kPi),
         advancedArc(12, 12, 9.8, -0.22 * kPi, 0.44 * kPi)});
    return glyph;
}

vessa::GlyphPtr wifi() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(GlyphRole::line, 12, 18.6, 1.5, true),
         advancedArc(12, 19, 4.6, -0.75 * kPi, 0.5 * kPi), advancedArc(12, 19, 8.6, -0.75 * kPi, 0.5 * kPi),
         advancedArc(12, 19, 12.6, -0.75 * kPi, 0.5 * kPi)});
    return glyph;
}

vessa::GlyphPtr chainLink() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({advancedPath(GlyphRole::line, "M9.6 14.4 L14.4 9.6"),
                        advancedPath(GlyphRole::line, "M11 7 L12.8 5.2 A4.25 4.25 0 0 1 18.8 11.2 L17 13"),
                        advancedPath(GlyphRole::line, "M13 17 L11.2 18.8 A4.25 4.25 0 0 1 5.2 12.8 L7 11")});
    return glyph;
}

vessa::GlyphPtr copy() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {advancedPath(GlyphRole::line, "M8.5 7.5 V6.5 A2 2 0 0 1 10.5 4.5 H17.5 A2 2 0 0 1 19.5 6.5 V13.5 "
                                       "A2 2 0 0 1 17.5 15.5 H16.5"),
         std::make_shared<vessa::GlyphBox>(GlyphRole::body, 4.5, 8.5, 15.5, 19.5, 2)});
    return glyph;
}

vessa::GlyphPtr lock() {
    static const vessa::GlyphPtr glyph =
        vessa::glyphOf({std::make_shared<vessa::GlyphBox>(GlyphRole::body, 5.5, 10.8, 18.5, 20.5, 2.6),
                        advancedPath(GlyphRole::line, "M8.6 10.8 V8 A3.4 3.4 0 0 1 15.4 8 V10.8"),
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
