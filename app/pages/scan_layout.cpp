/*
 * Computes two candidate layouts from the page size, safe area and hint height, and picks one by
 * the width of its scan window. Both size the window through one helper, then place hint and torch
 * around it. The remaining functions turn a width into a corner radius and the effect value into
 * the beam's motion and opacity.
 */
#include "app/pages/scan_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orbelle {

namespace {

constexpr double kTorch = 64;

QRectF fitScanWindow(QSizeF size, double top, double bottom, double widthLimit) {
    const double w = size.width(), h = size.height();
    const double side = std::max(0.0, std::min({400.0, 0.67 * std::min(w, h), bottom - top, widthLimit}));
    // Centred on the page if it fits, else moved up to clear the bottom limit; the top limit wins
    // last. With no room between the limits the side is 0.
    const double cy = std::max(top + side / 2, std::min(h / 2, bottom - side / 2));
    return {w / 2 - side / 2, cy - side / 2, side, side};
}

// One coordinate of a cubic Bézier from 0 to 1 with control values a and b.
double bezier(double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

} // namespace

ScanLayout scanLayoutTorchBelow(QSizeF size, QMarginsF safe, double hintHeight) {
    const double w = size.width(), h = size.height();
    const double torchTop = h - std::max(safe.bottom(), 48.0) - kTorch;
    ScanLayout out;
    out.scanWindow = fitScanWindow(size, safe.top() + 72, torchTop - 16 - 24 - hintHeight, w);
    out.hintRect = QRectF(safe.left() + 32, out.scanWindow.bottom() + 24,
                          std::max(0.0, w - safe.left() - safe.right() - 64), hintHeight);
    out.torchRect =
        QRectF(safe.left() + (w - safe.left() - safe.right() - kTorch) / 2, torchTop, kTorch, kTorch);
    return out;
}

ScanLayout scanLayoutTorchBeside(QSizeF size, QMarginsF safe, double hintHeight) {
    const double w = size.width(), h = size.height();
    // The larger side inset is reserved on both sides, so the window stays centred on the page and
    // still clears the torch.
    const double side = std::max(safe.left(), safe.right());
    const double reserve = side + 24 + kTorch + 16;
    ScanLayout out;
    out.scanWindow = fitScanWindow(size, safe.top() + 16, h - std::max(safe.bottom(), 16.0) - 24 - hintHeight,
                                   w - 2 * reserve);
    out.torchRect = QRectF(w - safe.right() - 24 - kTorch,
                           std::max(safe.top() + 72, out.scanWindow.center().y() - 32), kTorch, kTorch);
    const double hintTop = out.scanWindow.bottom() + 24;
    // A hint starting above the torch's bottom edge would run into it, so it is narrowed to the
    // window's reserve.
    const double inset = hintTop < out.torchRect.bottom() ? reserve : side + 32;
    out.hintRect = QRectF(inset, hintTop, std::max(0.0, w - 2 * inset), hintHeight);
    return out;
}

ScanLayout scanLayout(QSizeF size, QMarginsF safe, double hintHeight) {
    const ScanLayout below = scanLayoutTorchBelow(size, safe, hintHeight);
    const ScanLayout beside = scanLayoutTorchBeside(size, safe, hintHeight);
    // With no insets and a 40 high hint, an 800 × 400 page gives 268 beside against 136 below; a
    // 400 × 800 page gives 192 against 268.
    return beside.scanWindow.width() > below.scanWindow.width() ? beside : below;
}

double scanFrameRadius(double windowWidth) {
    static constexpr std::array<double, 6> kSteps = {28, 24, 20, 16, 8, 4};
    for (const double step : kSteps)
        if (step <= windowWidth / 3) return step;
    return 0;
}

double scanEaseInOut(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Solve the curve's x for its parameter by bisection (monotonic), then take its y.
    double lo = 0, hi = 1;
    // Forty halvings leave an interval of about 1e-12. An x of 0.25 gives roughly 0.13.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        (bezier(0.42, 0.58, mid) < x ? lo : hi) = mid;
    }
    return bezier(0.0, 1.0, (lo + hi) / 2);
}

double scanBeamOpacity(double t) {
    // At t = 0.025 p is 0.05 and the opacity 0.5; at t = 0.45 p is 0.9 and it is about 0.67.
    const double p = std::fmod(2 * t, 2.0);
    if (p < 0.1) return p / 0.1;
    if (p <= 0.85) return 1;
    return std::max(0.0, (1 - p) / 0.15);
}

} // namespace orbelle
