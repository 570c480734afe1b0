#pragma once
// The layout the gallery's control pages share: for a light and a dark scheme from the seed, rows of
// captioned pictures of one control in its states.
#include "vessa_ui/theme/theme.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

class QWidget;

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

// Input a page sends to put a control in a state: the pointer entering or a left button event at
// `at` in `target`, and focus moved there by a key, as after Tab.
void galleryHover(QWidget* target, QPointF at);
void galleryMouse(QWidget* target, QEvent::Type type, QPointF at);
void galleryFocusByKey(QWidget* host, QWidget* target);
