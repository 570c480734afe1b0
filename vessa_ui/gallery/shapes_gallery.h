#pragma once
#include <QColor>
#include <QImage>

// The named rounded shapes, morph sequences between them, and goo button rows at rest and pressed.
QImage renderShapesGallery(const QColor& seed);
