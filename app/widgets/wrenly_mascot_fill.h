// Small antialiased fills written straight into an image. The raster engine spends most of a tiny
// polygon's fill on setting the fill up (outline, rasterizer, span buffers, blend selection); the
// dashed ring is dozens of such polygons a frame, so it is filled here by exact area coverage.
#pragma once

#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QRgb>
#include <QTransform>

class QPainter;

namespace orbelle::wrenly {

// The image fillCoveredPolygon can paint into for `painter` as the painter itself would, or none: an
// image in premultiplied ARGB32 or RGB32 (the painter's device, or the backing store a widget's
// painter is redirected to), no clip of the painter's own, source-over at full opacity, an affine
// transform. `clip` (device pixels) is narrowed to the part of the image the painter may change.
QImage* directFillImage(const QPainter& painter, QRectF& clip);

// Fills the simple polygon `devicePolygon` (device pixels of `image`, nonzero winding) with the
// premultiplied colour `color`, each pixel at the share of its area the polygon covers, clipped to
// `clip` (device pixels) and to the image.
void fillCoveredPolygon(QImage& image, const QPolygonF& devicePolygon, QRgb color, const QRectF& clip);
// The same for `polygon` mapped through `toDevice`.
void fillCoveredPolygon(QImage& image, const QPolygonF& polygon, const QTransform& toDevice, QRgb color,
                        const QRectF& clip);

} // namespace orbelle::wrenly
