/*
 * Checks the outline of the play and pause glyph at progress 0, 1/2 and 1 and a little beyond both
 * ends. Each test takes the polylines out of the glyph and compares them vertex by vertex, in
 * order, with expected points. Where the turn is not a round quarter, the expected points are
 * written unturned and rotated about (12, 12) by the test itself.
 */
#include "app/widgets/app_glyphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using orbelle::AppGlyphs::playPause;
using vessa::GlyphPolyline;
using vessa::GlyphVertex;

namespace {

// The reference belongs to the glyph and is valid only as long as the glyph is. A temporary glyph
// passed within one call expression lives until that call returns. A wrong index or another kind
// of shape throws, which fails the test.
const GlyphPolyline& playPausePolyline(const vessa::GlyphPtr& glyph, std::size_t i) {
    const auto* line = dynamic_cast<const GlyphPolyline*>(glyph->shapes.at(i).get());
    if (!line) throw std::logic_error("not a polyline");
    return *line;
}

// (x, y) turned by `a` about the grid centre.
GlyphVertex playPauseTurned(double x, double y, double a) {
    // With y pointing down, a positive angle turns clockwise. A quarter turn takes (5.9, 6.9) to x
    // = 12 + 5.1 = 17.1 and y = 12 - 6.1 = 5.9, the first vertex of the pause bar below.
    return {12 + (x - 12) * std::cos(a) - (y - 12) * std::sin(a),
            12 + (x - 12) * std::sin(a) + (y - 12) * std::cos(a), 1.2};
}

void expectPlayPauseVertices(const GlyphPolyline& line, const std::vector<GlyphVertex>& expected) {
    // The loop indexes both lists, so differing sizes must stop the helper first. The ASSERT
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(line.vertices().size(), expected.size());
    EXPECT_TRUE(line.closed());
    EXPECT_EQ(line.role(), vessa::GlyphRole::body);
    EXPECT_FALSE(line.solid());
    for (std::size_t j = 0; j < expected.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(line.vertices()[j].x, expected[j].x, 1e-9);
        EXPECT_NEAR(line.vertices()[j].y, expected[j].y, 1e-9);
        EXPECT_DOUBLE_EQ(line.vertices()[j].radius, 1.2);
    }
}

} // namespace

TEST(PlayPauseGlyphTest, ZeroIsOneTriangleAndOneIsTwoUprightBars) {
    const vessa::GlyphPtr play = playPause(0);
    ASSERT_EQ(play->shapes.size(), 1u);
    EXPECT_FALSE(play->matchTextDirection);
    expectPlayPauseVertices(playPausePolyline(play, 0), {{8.3, 5.6, 1.2}, {18.8, 12, 1.2}, {8.3, 18.4, 1.2}});

    const vessa::GlyphPtr pause = playPause(1);
    ASSERT_EQ(pause->shapes.size(), 2u);
    // A quarter turn clockwise stands the bars up: x 14.9..17.1 and 6.9..9.1, y 5.9..18.1.
    expectPlayPauseVertices(playPausePolyline(pause, 0),
                            {{17.1, 5.9, 1.2}, {17.1, 18.1, 1.2}, {14.9, 18.1, 1.2}, {14.9, 5.9, 1.2}});
    expectPlayPauseVertices(playPausePolyline(pause, 1),
                            {{9.1, 5.9, 1.2}, {9.1, 18.1, 1.2}, {6.9, 18.1, 1.2}, {6.9, 5.9, 1.2}});
}

TEST(PlayPauseGlyphTest, HalfWayTurnsByFortyFiveDegreesWithVerticesHalfWay) {
    // Half of the quarter turn. The unturned points are plain means of the two end shapes: x 7.1 =
    // (8.3 + 5.9) / 2 and y 6.25 = (5.6 + 6.9) / 2.
    const double a = std::numbers::pi / 4;
    const vessa::GlyphPtr half = playPause(0.5);
    ASSERT_EQ(half->shapes.size(), 2u);
    // Upper half (8.3, 5.6) (18.8, 12) (18.8, 12) (8.3, 12) meets the bar (5.9, 6.9) .. (5.9, 9.1).
    expectPlayPauseVertices(playPausePolyline(half, 0),
                            {playPauseTurned(7.1, 6.25, a), playPauseTurned(18.45, 9.45, a),
                             playPauseTurned(18.45, 10.55, a), playPauseTurned(7.1, 10.55, a)});
    // The lower half meets the bar from y 14.9 to 17.1, so its last corner lies at y (18.4 + 17.1)
    // / 2 = 17.75.
    expectPlayPauseVertices(playPausePolyline(half, 1),
                            {playPauseTurned(7.1, 13.45, a), playPauseTurned(18.45, 13.45, a),
                             playPauseTurned(18.45, 14.55, a), playPauseTurned(7.1, 17.75, a)});
}

TEST(PlayPauseGlyphTest, TheTurnFollowsTheUnclampedProgress) {
    // An overshoot past 1 keeps the bars but turns them further.
    const double a = 1.1 * std::numbers::pi / 2;
    // The corners are exactly those of the bar, turned by 99 degrees. Had the shape followed the
    // progress too, x 5.9 would have moved on to 5.66.
    expectPlayPauseVertices(playPausePolyline(playPause(1.1), 0),
                            {playPauseTurned(5.9, 6.9, a), playPauseTurned(18.1, 6.9, a),
                             playPauseTurned(18.1, 9.1, a), playPauseTurned(5.9, 9.1, a)});
    // Below 0 the shape is the triangle, turned back.
    const vessa::GlyphPtr under = playPause(-0.1);
    ASSERT_EQ(under->shapes.size(), 1u);
    // Minus 9 degrees, a turn anticlockwise.
    const double b = -0.1 * std::numbers::pi / 2;
    expectPlayPauseVertices(
        playPausePolyline(under, 0),
        {playPauseTurned(8.3, 5.6, b), playPauseTurned(18.8, 12, b), playPauseTurned(8.3, 18.4, b)});
}
