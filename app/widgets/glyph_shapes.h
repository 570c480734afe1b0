// The shapes the application's glyph tables are drawn with, on the kit's 24-unit grid.
//
//   vessa::glyphOf({glyphBodyPath("M5 5 H19 V19 H5 Z"), glyphLine({{8, 12}, {16, 12}})});
#pragma once

#include "vessa_ui/controls/glyph.h"

#include <QString>

#include <memory>
#include <vector>

namespace orbelle {

// SVG path data filled as the glyph's body.
inline vessa::GlyphShapePtr glyphBodyPath(const char* data) {
    return std::make_shared<vessa::GlyphPath>(vessa::GlyphRole::body, QString::fromLatin1(data));
}

// SVG path data stroked as a line.
inline vessa::GlyphShapePtr glyphLinePath(const char* data) {
    return std::make_shared<vessa::GlyphPath>(vessa::GlyphRole::line, QString::fromLatin1(data));
}

// An open stroke through the vertices.
inline vessa::GlyphShapePtr glyphLine(std::vector<vessa::GlyphVertex> vertices) {
    return std::make_shared<vessa::GlyphPolyline>(vessa::GlyphRole::line, std::move(vertices), false);
}

} // namespace orbelle
