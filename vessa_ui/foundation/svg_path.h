#pragma once
// SVG 1.1 path data ("M3 4h5a2 2 0 0 1 2 2z") into a painter path of moves, lines, cubics and closes.
#include <QPainterPath>
#include <QString>

namespace vessa {

struct SvgPathResult {
    QPainterPath path;
    // False when the data broke the grammar; the path then holds everything before the fault, as
    // renderers of the format draw it.
    bool ok = true;
    // Index of the first character that could not be read (the data's length when ok).
    int errorAt = 0;
};

SvgPathResult parseSvgPathData(const QString& data);

} // namespace vessa
