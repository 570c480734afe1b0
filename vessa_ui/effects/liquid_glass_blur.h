#pragma once
// The kit's Gaussian blur for glass and shadows: three box passes each way, which come within a few
// per cent of a true Gaussian at a cost that does not grow with sigma. Edges are clamped.
#include "vessa_ui/theme/box_shadow.h"

#include <QImage>

#include <functional>
#include <span>

class QPainter;

namespace vessa {

// Blurs `area` of a 32-bit premultiplied image in place with `sigma` in pixels; pixels outside the
// area are neither read nor written.
void liquidGlassBlur(QImage& image, const QRect& area, double sigma);

// Adds each of `shadows` to `image`, blurred by its own sigma: `paintShape(painter, shadow)` fills
// the shadow's shape on a clear layer the size of the image, through a painter that antialiases and
// is scaled by `scale` (image pixels per unit); the caller places the shape.
void addBlurredShadows(QImage& image, double scale, std::span<const BoxShadow> shadows,
                       const std::function<void(QPainter& painter, const BoxShadow& shadow)>& paintShape);

// How many blurs ran since the program started (for tests that check work is skipped).
long long liquidGlassBlurCount();

} // namespace vessa
