#pragma once
// The kit's Gaussian blur for glass and shadows: three box passes each way, which come within a few
// per cent of a true Gaussian at a cost that does not grow with sigma. Edges are clamped.
#include <QImage>

namespace vessa {

// Blurs `area` of a 32-bit premultiplied image in place with `sigma` in pixels; pixels outside the
// area are neither read nor written.
void liquidGlassBlur(QImage& image, const QRect& area, double sigma);

// How many blurs ran since the program started (for tests that check work is skipped).
long long liquidGlassBlurCount();

} // namespace vessa
