// The scan page's geometry and the scan frame's numbers, as pure functions of the page's size.
#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

namespace orbelle {

struct ScanLayout {
    QRectF scanWindow;
    QRectF hintRect;
    QRectF torchRect; // 64 × 64
    bool operator==(const ScanLayout&) const = default;
};

// The better of the torch below the window and the torch beside it (strictly wider wins; a tie
// keeps it below). `safe` is the safe-area padding, `hintHeight` two lines of the hint's style.
ScanLayout scanLayout(QSizeF size, QMarginsF safe, double hintHeight);
ScanLayout scanLayoutTorchBelow(QSizeF size, QMarginsF safe, double hintHeight);
ScanLayout scanLayoutTorchBeside(QSizeF size, QMarginsF safe, double hintHeight);

// The window's corner: the first of 28, 24, 20, 16, 8, 4 not above a third of its width, else 0.
double scanFrameRadius(double windowWidth);
// The beam's opacity at effect value t (0 to 1 per 4800 ms cycle): none at 0 and from 0.5 on.
double scanBeamOpacity(double t);
// The ease-in-out cubic (0.42, 0, 0.58, 1) at x.
double scanEaseInOut(double x);

} // namespace orbelle
