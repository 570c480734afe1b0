// The ring layers painted behind and in front of the mascot: comet, dashed and failed rings, loading
// dots, ripples, drops and sparks.
#include "app/widgets/wrenly_mascot.h"

#include "app/widgets/wrenly_mascot_fill.h"
#include "app/widgets/wrenly_mascot_layers.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orbelle {

namespace {

// ---- ring layer elements (origin at the ring centre) ----

// Circles about the horizontal axis tilted by 18°: a rotation without perspective squashes y.
void wrenlyTilt(QPainter& p) {
    p.scale(1.0, std::cos(kWrenlyPi / 10));
}

void wrenlyStrokeCircle(QPainter& p, double radius, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), radius, radius);
}

void wrenlyFillCircle(QPainter& p, QPointF centre, double radius, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

struct WrenlyCometStop {
    double at;
    QColor color;
};

// The sweep's colour `at` 0..1, interpolated with premultiplied alpha between its stops.
QColor wrenlyCometColor(const WrenlyCometStop (&stops)[6], double at) {
    for (int i = 1; i < 6; ++i) {
        if (at > stops[i].at) continue;
        const WrenlyCometStop& a = stops[i - 1];
        const WrenlyCometStop& b = stops[i];
        const double t = b.at > a.at ? (at - a.at) / (b.at - a.at) : 1.0;
        const double alpha = a.color.alphaF() + (b.color.alphaF() - a.color.alphaF()) * t;
        if (alpha <= 0) return QColor(0, 0, 0, 0);
        auto channel = [&](double x, double y) {
            return std::clamp(
                (x * a.color.alphaF() + (y * b.color.alphaF() - x * a.color.alphaF()) * t) / alpha, 0.0, 1.0);
        };
        return QColor::fromRgbF(float(channel(a.color.redF(), b.color.redF())),
                                float(channel(a.color.greenF(), b.color.greenF())),
                                float(channel(a.color.blueF(), b.color.blueF())), float(alpha));
    }
    return stops[5].color;
}

void wrenlyPaintComet(QPainter& p, const wrenly::RingsInput& in, double r) {
    p.save();
    wrenlyTilt(p);
    p.rotate(in.spin * 360.0);
    // A clockwise sweep over a full turn from 210°. Short arcs of one colour each stand in for a
    // sweep gradient, which the raster engine fills many times slower.
    const WrenlyCometStop stops[6] = {
        {0.0, wrenlyAlpha(in.accent, 0)},
        {0.16, wrenlyAlpha(in.accent, 0.28)},
        {0.56, in.accent},
        {0.8, QColor(0xFF, 0xB0, 0x7A)},
        {0.94, wrenlyAlpha(in.accent, 0)},
        {1.0, wrenlyAlpha(in.accent, 0)},
    };
    constexpr int kSegments = 90;
    constexpr double kStep = 360.0 / kSegments;
    const QRectF box(-r, -r, 2 * r, 2 * r);
    QPen pen(Qt::transparent, 2.5, Qt::SolidLine, Qt::FlatCap);
    for (int k = 0; k < kSegments; ++k) {
        const QColor color = wrenlyCometColor(stops, (k + 0.5) / kSegments);
        if (color.alpha() == 0) continue;
        pen.setColor(color);
        p.setPen(pen);
        // Clockwise angle 210° + k step is −(210° + k step) in Qt's counter-clockwise sixteenths.
        p.drawArc(box, int(std::lround(-(210.0 + k * kStep) * 16)), int(std::lround(-kStep * 16)));
    }
    wrenlyFillCircle(p, QPointF(r, 0), 9, wrenlyAlpha(in.accent, 0.22));
    wrenlyFillCircle(p, QPointF(r, 0), 4, QColor(0xFF, 0xF8, 0xF0));
    p.restore();
}

void wrenlyPaintLoadingDots(QPainter& p, const wrenly::RingsInput& in) {
    for (int i = 0; i < 3; ++i) {
        const double phase = std::fmod(in.loop + 0.33 * i, 1.0);
        const double w = 0.5 - 0.5 * std::cos(2 * kWrenlyPi * phase);
        wrenlyFillCircle(p, QPointF((i - 1) * 0.045 * in.size, 0), 0.012 * in.size * (0.78 + 0.22 * w),
                         wrenlyAlpha(in.accent, 0.3 + 0.65 * w));
    }
}

// The outlines of the dashed ring's 40 dashes of radius `r` and width `width`, as the stroker
// would make them (flat sides along the arc, square caps), in the ring's own coordinates. Filling
// 40 small polygons costs the raster engine a fraction of stroking one path of 40 arcs, whose
// bounding box it sweeps whole.
const std::vector<QPolygonF>& wrenlyDashOutlines(double r, double width) {
    struct Cache {
        double r = -1;
        double width = -1;
        std::vector<QPolygonF> dashes;
    };
    // Painting happens on the GUI thread or on the one pool thread it hands a frame to.
    thread_local Cache cache;
    if (cache.r == r && cache.width == width) return cache.dashes;
    constexpr int kArcSegments = 4; // under 0.02 px from the true arc at a 250 px radius
    const double h = width / 2;
    cache.r = r;
    cache.width = width;
    cache.dashes.clear();
    for (int i = 0; i < 40; ++i) {
        // Each dash runs clockwise from 9° i over 4.95° (y points down).
        const double from = wrenlyRadians(9.0 * i);
        const double to = wrenlyRadians(9.0 * i + 4.95);
        auto at = [](double radius, double angle) {
            return QPointF(radius * std::cos(angle), radius * std::sin(angle));
        };
        auto tangent = [](double angle) { return QPointF(-std::sin(angle), std::cos(angle)); };
        QPolygonF dash;
        dash.reserve(2 * (kArcSegments + 1) + 4);
        dash << at(r + h, from) - h * tangent(from);
        for (int k = 0; k <= kArcSegments; ++k)
            dash << at(r + h, from + (to - from) * k / kArcSegments);
        dash << at(r + h, to) + h * tangent(to) << at(r - h, to) + h * tangent(to);
        for (int k = kArcSegments; k >= 0; --k)
            dash << at(r - h, from + (to - from) * k / kArcSegments);
        dash << at(r - h, from) - h * tangent(from);
        cache.dashes.push_back(std::move(dash));
    }
    return cache.dashes;
}

// `clip`, when given, is the front pass's clip in the painter's coordinates on entry.
void wrenlyPaintDashedRing(QPainter& p, const wrenly::RingsInput& in, double r,
                           const QRectF* clip = nullptr) {
    constexpr double kWidth = 1.5;
    // The raster engine rounds a clip rectangle's edges to whole device pixels.
    QRectF deviceClip(-1e6, -1e6, 2e6, 2e6);
    if (clip) {
        const QRectF mapped = p.deviceTransform().mapRect(*clip);
        deviceClip = QRectF(QPointF(std::round(mapped.left()), std::round(mapped.top())),
                            QPointF(std::round(mapped.right()), std::round(mapped.bottom())));
    }
    QImage* const image = in.planRing ? nullptr : wrenly::directFillImage(p, deviceClip);
    const bool direct = image != nullptr;
    p.save();
    if (clip && !direct) p.setClipRect(*clip, Qt::IntersectClip);
    wrenlyTilt(p);
    const double turn = -in.slowSpin * 360.0;
    p.rotate(turn);
    const QColor color = wrenlyAlpha(in.ringAccent, 0.45);
    if (in.planRing) {
        wrenlyStrokeCircle(p, r, QPen(color, kWidth));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const double c = std::cos(wrenlyRadians(turn));
        const double s = std::sin(wrenlyRadians(turn));
        const QTransform toDevice = p.deviceTransform();
        const QRgb premultiplied = qPremultiply(color.rgba());
        for (const QPolygonF& dash : wrenlyDashOutlines(r, kWidth)) {
            // The front pass shows only the lower half: dashes wholly above it are left out.
            if (in.front &&
                std::all_of(dash.begin(), dash.end(), [&](QPointF q) { return q.x() * s + q.y() * c < 0; }))
                continue;
            if (direct)
                wrenly::fillCoveredPolygon(*image, dash, toDevice, premultiplied, deviceClip);
            else
                p.drawPolygon(dash);
        }
    }
    p.restore();
}

void wrenlyPaintFailedRing(QPainter& p, const wrenly::RingsInput& in, double r) {
    const double w = 0.5 - 0.5 * std::cos(2 * kWrenlyPi * in.loop);
    p.save();
    wrenlyTilt(p);
    wrenlyStrokeCircle(p, r, QPen(wrenlyAlpha(in.error, 0.55 + 0.35 * w), 2.0));
    p.restore();
}

void wrenlyPaintFailedDrops(QPainter& p, const wrenly::RingsInput& in, double r) {
    if (in.entry >= 1) return;
    const double t = std::clamp(in.entry, 0.0, 1.0);
    for (int i = 0; i < 3; ++i) {
        const double u = std::clamp((t - 0.08 * i) / (1 - 0.08 * i), 0.0, 1.0);
        if (u == 0) continue;
        wrenlyFillCircle(p, QPointF((i - 1) * 0.16 * r, 0.16 * r + 0.42 * r * u), (1 - 0.6 * u) * 2.4,
                         wrenlyAlpha(in.error, (1 - u) * 0.9));
    }
}

void wrenlyPaintRipples(QPainter& p, const wrenly::RingsInput& in, double r) {
    for (int i = 0; i < 2; ++i) {
        const std::optional<wrenly::Ripple> ripple = wrenly::rippleOf(i, in.entry);
        if (!ripple) continue;
        p.save();
        wrenlyTilt(p);
        wrenlyStrokeCircle(p, r * ripple->radius,
                           QPen(wrenlyAlpha(in.success, ripple->alpha), ripple->strokeWidth));
        p.restore();
    }
}

void wrenlyPaintRisingSparks(QPainter& p, const wrenly::RingsInput& in, double r) {
    const double a = in.ambient;
    if (a > 0.3) return;
    const double progress = a / 0.3;
    const double envelope = progress < 0.15 ? progress / 0.15 : 1 - (progress - 0.15) / 0.85;
    for (int i = 0; i < 3; ++i) {
        const double u = std::clamp(progress - 0.07 * i, 0.0, 1.0);
        if (u == 0) continue;
        wrenlyFillCircle(p, QPointF((i - 1) * 0.18 * r, 0.2 * r - 0.55 * r * u), 2.2,
                         wrenlyAlpha(QColor(0xFF, 0xC4, 0x8A), std::clamp(envelope, 0.0, 1.0) * 0.9));
    }
}

} // namespace

namespace wrenly {

void paintRings(QPainter& p, QSizeF area, const RingsInput& in) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.width() / 2, area.height() * 0.52);
    const double r = in.size * 0.52;
    const bool idleRing = in.state == WrenlyMascotState::idle || in.state == WrenlyMascotState::disconnected;
    if (in.front) {
        // Only the lower half of the ring passes in front of the character.
        const QRectF clip(QPointF(-1.3 * r, 0), QPointF(1.3 * r, 1.3 * r));
        if (idleRing) {
            wrenlyPaintDashedRing(p, in, r, &clip);
        } else {
            p.setClipRect(clip, Qt::IntersectClip);
            if (in.state == WrenlyMascotState::connecting)
                wrenlyPaintComet(p, in, r);
            else if (in.state == WrenlyMascotState::failed)
                wrenlyPaintFailedRing(p, in, r);
        }
    } else if (in.state == WrenlyMascotState::connecting) {
        wrenlyPaintComet(p, in, r);
        wrenlyPaintLoadingDots(p, in);
    } else if (in.state == WrenlyMascotState::connected) {
        wrenlyStrokeCircle(p, r, QPen(wrenlyAlpha(in.success, 0.8), 1.5));
        wrenlyPaintRipples(p, in, r);
        wrenlyPaintRisingSparks(p, in, r);
    } else if (idleRing) {
        wrenlyPaintDashedRing(p, in, r);
    } else {
        wrenlyPaintFailedRing(p, in, r);
        wrenlyPaintFailedDrops(p, in, r);
    }
    p.restore();
}

} // namespace wrenly

} // namespace orbelle
