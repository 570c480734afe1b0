/*
 * Blends two fixed pairs of quads corner by corner, then rotates the result about the grid's
 * centre at (12, 12). The blend uses t clamped to 0..1, while the angle uses t as given. Each call
 * returns a new glyph and keeps no state.
 */
#include "app/widgets/app_glyphs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orbelle {

namespace {

// Cosine and sine are taken once per glyph, so all its vertices turn by the same angle.
struct PlayPauseTurn {
    double cosA;
    double sinA;
};

constexpr double kPlayPauseCornerRadius = 1.2;

vessa::GlyphVertex playPauseTurnedVertex(const PlayPauseTurn& turn, double x, double y) {
    const double dx = x - 12, dy = y - 12;
    return {12 + dx * turn.cosA - dy * turn.sinA, 12 + dx * turn.sinA + dy * turn.cosA,
            kPlayPauseCornerRadius};
}

using PlayPauseQuad = std::array<std::array<double, 2>, 4>;

// Upper and lower halves of the triangle, and the bars they become.
constexpr PlayPauseQuad kPlayPauseHalfA[2] = {
    {{{8.3, 5.6}, {18.8, 12}, {18.8, 12}, {8.3, 12}}},
    {{{8.3, 12}, {18.8, 12}, {18.8, 12}, {8.3, 18.4}}},
};
// The bars lie flat here and the quarter turn at t = 1 stands them up: (5.9, 6.9) lands on (17.1,
// 5.9). Corner j of a bar pairs with corner j of its half, so both tables must keep the same
// order.
constexpr PlayPauseQuad kPlayPauseBarB[2] = {
    {{{5.9, 6.9}, {18.1, 6.9}, {18.1, 9.1}, {5.9, 9.1}}},
    {{{5.9, 14.9}, {18.1, 14.9}, {18.1, 17.1}, {5.9, 17.1}}},
};

} // namespace

vessa::GlyphPtr AppGlyphs::playPause(double t) {
    const double p = std::clamp(t, 0.0, 1.0);
    // The turn follows t itself, so an overshooting curve overshoots the turn too.
    const double a = t * std::numbers::pi / 2;
    const PlayPauseTurn turn{std::cos(a), std::sin(a)};
    auto glyph = std::make_shared<vessa::Glyph>();
    // One outline instead of two halves, which would each have rounded corners on the line y = 12.
    if (p == 0.0) {
        glyph->shapes.push_back(std::make_shared<vessa::GlyphPolyline>(
            vessa::GlyphRole::body,
            std::vector<vessa::GlyphVertex>{playPauseTurnedVertex(turn, 8.3, 5.6),
                                            playPauseTurnedVertex(turn, 18.8, 12),
                                            playPauseTurnedVertex(turn, 8.3, 18.4)},
            true));
        return glyph;
    }
    for (int k = 0; k < 2; ++k) {
        std::vector<vessa::GlyphVertex> vertices;
        vertices.reserve(4);
        for (int j = 0; j < 4; ++j) {
            // At p = 0.5 the first corner is (7.1, 6.25), midway between (8.3, 5.6) and (5.9,
            // 6.9).
            const double x = (1 - p) * kPlayPauseHalfA[k][j][0] + p * kPlayPauseBarB[k][j][0];
            const double y = (1 - p) * kPlayPauseHalfA[k][j][1] + p * kPlayPauseBarB[k][j][1];
            vertices.push_back(playPauseTurnedVertex(turn, x, y));
        }
        glyph->shapes.push_back(
            std::make_shared<vessa::GlyphPolyline>(vessa::GlyphRole::body, std::move(vertices), true));
    }
    return glyph;
}

} // namespace orbelle
