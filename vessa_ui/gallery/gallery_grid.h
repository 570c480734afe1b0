#pragma once
// The layout the gallery's control pages share: for a light and a dark scheme from the seed, rows of
// captioned pictures of one control in its states.
#include "vessa_ui/theme/theme.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace vessa {
class ManualFrameClock;
}

struct GalleryCell {
    QString caption;
    QImage image;
};

struct GalleryRow {
    QString title;
    std::vector<GalleryCell> cells;
};

// The rows of one scheme; the clock drives every motion of the page.
using GalleryRows =
    std::function<std::vector<GalleryRow>(vessa::ManualFrameClock& clock, const vessa::ThemeDataPtr& theme)>;

// Light on the left, dark on the right, `columns` cells of `cellSize` per row.
QImage renderGalleryGrid(const QColor& seed, QSize cellSize, int columns, const GalleryRows& rowsOf);
