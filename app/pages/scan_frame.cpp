/*
 * Paints in layers on one painter: the dimming, then the light on the border, then the beam
 * clipped to the window. The widget holds just the window rectangle and the effect value t; a
 * change to either schedules a repaint, and paintEvent derives the rest from them and the current
 * colour scheme. The beam's position and strength come from pure functions of t, so no animation
 * state is kept here.
 */
#include "app/pages/scan_frame.h"

#include "app/pages/scan_layout.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orbelle {

namespace {

QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// Fades every beam element to nothing at the window's side edges: 13 stops of sin(i π / 12).
QLinearGradient edgeFade(const QRectF& rect, const QColor& color, double opacity) {
    QLinearGradient g(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    for (int i = 0; i <= 12; ++i)
        g.setColorAt(i / 12.0, withAlpha(color, opacity * std::sin(i * std::numbers::pi / 12)));
    return g;
}

// Both loops end only when a position passes the far edge, so a zero step has to return first. The
// 1e-9 keeps the last line when rounding puts it just past the edge.
QPainterPath gridPath(const QRectF& window, const QRectF& trail) {
    QPainterPath path;
    const double step = window.width() / 18;
    if (step <= 0) return path;
    for (int k = 0;; ++k) {
        const double x = window.left() + k * step;
        if (x > window.right() + 1e-9) break;
        path.moveTo(x, trail.top());
        path.lineTo(x, trail.bottom());
    }
    // Fixed to the window, so the beam uncovers the grid rather than dragging it along.
    for (int k = static_cast<int>(std::ceil((trail.top() - window.top()) / step));; ++k) {
        // With a step of 20 and a trail starting 50 below the window's top, k starts at ceil(2.5)
        // = 3 and the first line is at 60.
        const double y = window.top() + k * step;
        if (y > trail.bottom() + 1e-9) break;
        path.moveTo(trail.left(), y);
        path.lineTo(trail.right(), y);
    }
    return path;
}

void paintBorder(QPainter& p, const QPainterPath& outline, const QRectF& window, double t,
                 const ScanEffectColors& c) {
    // Qt's conical gradient runs counter-clockwise from its angle in degrees.
    const auto sweep = [&](const QColor& a, const QColor& b, const QColor& d, const QColor& e) {
        // The negative angle turns the light clockwise, one full turn as t goes from 0 to 1.
        QConicalGradient g(window.center(), -t * 360.0);
        g.setColorAt(0, a);
        g.setColorAt(0.55, b);
        g.setColorAt(0.9, d);
        g.setColorAt(1.0, e);
        return g;
    };
    // The glow: a wide soft stroke (a few widening strokes stand in for the blur).
    const QConicalGradient glow =
        sweep(withAlpha(c.glow, 0), withAlpha(c.glow, 0), c.glow, withAlpha(c.glow, 0));
    // Widths 18, 12 and 6 overlap, so three layers at 0.25 build up to about 0.58 (1 - 0.75³)
    // along the outline where the glow is opaque.
    for (int i = 3; i >= 1; --i) {
        p.setOpacity(0.25);
        p.strokePath(outline, QPen(QBrush(glow), 6.0 * i));
    }
    p.setOpacity(1);
    p.strokePath(outline, QPen(QBrush(sweep(c.beam, c.beam, c.core, c.beam)), 2.5));
}

void paintBeam(QPainter& p, const QRectF& window, double t, const ScanEffectColors& c) {
    const double a = scanBeamOpacity(t);
    if (a <= 0) return;
    // The run down takes t from 0 to 0.5. At t = 0.25 the phase is 0.5, so in a window 400 high
    // the beam is 200 down and its trail starts at 20.
    const double phase = std::fmod(2 * t, 2.0);
    const double y = window.top() + window.height() * scanEaseInOut(phase);
    const QRectF trail(QPointF(window.left(), std::max(window.top(), y - 0.45 * window.height())),
                       QPointF(window.right(), y));
    if (trail.height() > 0) {
        // The trail needs its own layer, because DestinationIn on the main painter would also fade
        // what is already painted there. A trail under half a pixel high would round to an empty
        // image, hence the 1 × 1 minimum.
        QImage layer(trail.size().toSize().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.translate(-trail.topLeft());
            lp.fillRect(trail, edgeFade(trail, c.glow, a * 0.24));
            lp.strokePath(gridPath(window, trail), QPen(QBrush(edgeFade(trail, c.glow, a * 0.6)), 1));
            QLinearGradient fade(trail.topLeft(), trail.bottomLeft());
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 255));
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(trail, fade);
        }
        p.drawImage(trail.topLeft(), layer);
    }
    const QRectF line(window.left(), y - 1.5, window.width(), 3);
    p.setOpacity(0.5);
    // The gradient spans the line, not the widened rectangle; past its ends Qt extends the
    // transparent end colours, so the halo shows only above and below.
    p.fillRect(line.adjusted(-4, -4, 4, 4), edgeFade(line, c.glow, a * 0.8));
    p.setOpacity(1);
    p.fillRect(line, edgeFade(line, c.beam, a));
    p.fillRect(QRectF(window.left(), y - 0.5, window.width(), 1), edgeFade(line, c.core, a));
}

} // namespace

void paintScannerOverlay(QPainter& painter, const QRectF& canvas, const QRectF& window, double radius,
                         const QColor& color) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(canvas);
    path.addPath(vessa::roundedSuperellipsePath(window, vessa::AppRadius::all(radius)));
    painter.fillPath(path, color);
}

void paintScanEffect(QPainter& painter, const QRectF& window, double radius, double t,
                     const ScanEffectColors& colors) {
    if (window.isEmpty()) return;
    const QPainterPath outline = vessa::roundedSuperellipsePath(window, vessa::AppRadius::all(radius));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintBorder(painter, outline, window, t, colors);
    // Set after the border, whose strokes straddle the outline and would lose their outer half to
    // the clip.
    painter.setClipPath(outline);
    paintBeam(painter, window, t, colors);
    painter.restore();
}

ScanFrame::ScanFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScanFrame::setScanWindow(const QRectF& window) {
    if (window == window_) return;
    window_ = window;
    update();
}

void ScanFrame::setEffectValue(double t) {
    if (t == t_) return;
    t_ = t;
    update();
}

void ScanFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    // Both painters get the same radius, so the border light follows the edge of the dimming.
    const double radius = scanFrameRadius(window_.width());
    paintScannerOverlay(painter, rect(), window_, radius, withAlpha(scheme.scrim, 0.6));
    paintScanEffect(painter, window_, radius, t_,
                    {scheme.primary, scheme.primaryFixed, scheme.inversePrimary, {}});
}

} // namespace orbelle
