/*
 * Draws a spreading wave with twinkling glints for each press, and keeps several going at once.
 * start adds a sparkle with its own controller, whose changes are passed on as changed(), and
 * paint turns each controller's value into a list of numbers that the ring painter reads by index.
 * A finished or cleared sparkle moves from sparkles_ to retired_ and is freed at the next start or
 * with the object.
 */
#include "vessa_ui/effects/press_sparkles.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

namespace {
// A piece of a weighted sequence: from `from` to `to` along `curve` (none: linear).
struct SparkleSegment {
    double weight;
    double from;
    double to;
    // Borrowed, not owned: the curve must live until sparkleSequence returns.
    const Curve* curve;
};

// Weights are shares of their sum, so they need not add up to 100. For sparkleAlpha(0.7) the third
// segment spans 0.4 to 1, local is 0.5 and the result is 0.5.
double sparkleSequence(std::initializer_list<SparkleSegment> segments, double t) {
    double total = 0;
    for (const SparkleSegment& s : segments)
        total += s.weight;
    t = std::clamp(t, 0.0, 1.0);
    double start = 0;
    const SparkleSegment* last = nullptr;
    for (const SparkleSegment& s : segments) {
        const double end = start + s.weight / total;
        last = &s;
        // The last segment also takes t = 1, which no half-open range would include.
        if (t < end || &s == segments.end() - 1) {
            // A segment without width goes straight to its end value instead of dividing by zero.
            double local = end > start ? (t - start) / (end - start) : 1.0;
            local = std::clamp(local, 0.0, 1.0);
            if (s.curve) local = s.curve->transform(local);
            return s.from + (s.to - s.from) * local;
        }
        start = end;
    }
    return last ? last->to : 0.0;
}
} // namespace

double sparkleRadiusScale(double t) {
    return sparkleSequence({{75, 0, 1, Curves::fastOutSlowIn().get()}, {25, 1, 1, nullptr}}, t);
}

double sparkleAlpha(double t) {
    return sparkleSequence({{13, 0, 1, nullptr}, {27, 1, 1, nullptr}, {60, 1, 0, nullptr}}, t);
}

// The weights add up to 90, so the fade starts at 40/90 = 0.44, a little later than the wave's
// 0.40, and still ends at 1.
double sparkleTurbulenceAlpha(double t) {
    return sparkleSequence({{13, 0, 1, nullptr}, {27, 1, 1, nullptr}, {50, 1, 0, nullptr}}, t);
}

// The order of the values is a contract with paintSparkleRing, which reads them by index. Width
// and height must not be zero, since both are divided by; paint checks this first.
std::array<double, 28> sparkleUniforms(double t, double seed, QSizeF size, std::optional<QPointF> position,
                                       QPointF origin, const QColor& color) {
    const double w = size.width(), h = size.height();
    const double r = sparkleRadiusScale(t);
    const QPointF middle(w / 2, h / 2);
    QPointF centre = middle;
    if (position) {
        const QPointF from = *position + origin;
        // The centre drifts from the press point to the middle and arrives when the radius scale
        // is 0.5, so at 0.25 it is halfway. Without a position it stays in the middle.
        const double k = std::min(2.0 * r, 1.0);
        centre = from + (middle - from) * k;
    }
    const double phase = seed + r;
    const double pi = std::numbers::pi;
    const double rho1 = phase * pi / 128 + 1.7 * pi;
    const double rho2 = phase * (-pi / 128) + 2 * pi;
    const double rho3 = phase * pi / 128 + 2.75 * pi;
    return {color.redF(),
            color.greenF(),
            color.blueF(),
            color.alphaF(),
            sparkleAlpha(t),
            sparkleTurbulenceAlpha(t),
            1.0,
            r,
            centre.x(),
            centre.y(),
            std::hypot(w, h) / 2 * 2.3,
            1.0 / w,
            1.0 / h,
            2.1 / w,
            2.1 / h,
            phase / 1000,
            0.01 * phase * std::cos(0.8250000000000001) + 0.75,
            0.01 * phase * std::sin(0.8250000000000001) + 0.75,
            -0.0066 * phase * std::cos(0.675) + 0.30000000000000004,
            -0.0066 * phase * std::sin(0.675) + 0.30000000000000004,
            -0.0066 * phase * std::cos(0.5249999999999999) + 1.5,
            -0.0066 * phase * std::sin(0.5249999999999999) + 1.5,
            std::cos(rho1),
            std::sin(rho1),
            std::cos(rho2),
            std::sin(rho2),
            std::cos(rho3),
            std::sin(rho3)};
}

namespace {
// A repeatable pseudo-random number from 0 up to but not including 1: the same input gives the
// same glint, so nothing has to be stored per dot.
double sparkleHash(double x) {
    const double v = std::sin(x) * 43758.5453;
    return v - std::floor(v);
}

// The wave (a soft-edged disc of the ink colour) and the glints along its rim, from the values.
void paintSparkleRing(QPainter* p, QSizeF size, const std::array<double, 28>& u) {
    const double colorAlpha = u[3], alpha = u[4], glintAlpha = u[5];
    // The full radius is 1.15 times the diagonal, so even the solid 85 percent of the wave reaches
    // past the corners once it is centred. A 300 by 400 area has a full radius of 575.
    const double radius = u[10] * u[7];
    if (radius <= 0 || colorAlpha <= 0 || (alpha <= 0 && glintAlpha <= 0)) return;
    const QPointF centre(u[8], u[9]);
    QColor ink = QColor::fromRgbF(float(u[0]), float(u[1]), float(u[2]), float(colorAlpha * alpha));
    QColor clear = ink;
    clear.setAlphaF(0);
    QRadialGradient wave(centre, radius);
    wave.setColorAt(0.0, ink);
    wave.setColorAt(0.85, ink);
    wave.setColorAt(1.0, clear);
    // The gradient stays at its last, transparent stop beyond the radius, so filling the whole
    // area shows only the disc.
    p->fillRect(QRectF(QPointF(0, 0), size), wave);

    // Glints twinkle with the noise phase and turn with the first rotation.
    const double band = std::max(2.0, 0.06 * u[10]);
    // One glint for every 5 units of rim, at most 400: a radius of 100 gives 125.
    const int count = std::clamp(int(2 * std::numbers::pi * radius / 5.0), 0, 400);
    const double turn = std::atan2(u[23], u[22]);
    // This is the sparkle's seed plus its radius scale, so the hashes change as the wave grows.
    // From t = 0.75 the scale stays at 1 and the glints hold still while they fade.
    const double seed = u[15] * 1000;
    p->setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double h1 = sparkleHash(i * 12.9898 + seed * 78.233);
        const double h2 = sparkleHash(i * 39.3468 + seed * 11.135);
        const double h3 = sparkleHash(i * 73.156 + seed * 52.235);
        const double angle = 2 * std::numbers::pi * (i + h1) / count + turn;
        // Places the glint inside the rim, at most one band width from it.
        const double distance = radius - band * h2;
        const double twinkle = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * (h3 + u[15] * 40));
        QColor glint = ink;
        // Replaces the wave's alpha with one up to 2.5 times the colour's own, so glints stand
        // out: a colour alpha of 0.2 peaks at 0.5.
        glint.setAlphaF(float(std::clamp(colorAlpha * 2.5 * glintAlpha * twinkle, 0.0, 1.0)));
        p->setBrush(glint);
        const double dot = 0.5 + h3;
        p->drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * distance, dot, dot);
    }
}
} // namespace

struct PressSparkles::Sparkle {
    std::optional<QPointF> position;
    double seed;
    std::unique_ptr<AnimationController> controller;
};

PressSparkles::PressSparkles(QObject* parent) : QObject(parent), random_(std::random_device{}()) {}

// Defined here because destroying the owned sparkles needs the complete Sparkle type.
PressSparkles::~PressSparkles() = default;

// Earlier sparkles keep running. The seed falls between 0 and 1000, which gives each press its own
// glint pattern.
void PressSparkles::start(std::optional<QPointF> position, std::chrono::milliseconds duration) {
    retired_.clear();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto sparkle = std::make_unique<Sparkle>(
        Sparkle{position, unit(random_) * 1000.0, std::make_unique<AnimationController>(duration)});
    // The pointer stays valid when the vector grows, as only the unique_ptr moves. retire cuts the
    // connection before the sparkle can be freed.
    Sparkle* raw = sparkle.get();
    connect(raw->controller.get(), &Animation::valueChanged, this, &PressSparkles::changed);
    connect(raw->controller.get(), &Animation::statusChanged, this, [this, raw](AnimationStatus status) {
        if (status == AnimationStatus::completed) remove(raw);
    });
    sparkles_.push_back(std::move(sparkle));
    // Runs last, so any change it reports finds the connections made and the sparkle in the list.
    raw->controller->forward();
}

void PressSparkles::retire(std::unique_ptr<Sparkle> sparkle) {
    // Its controller may still be reporting the change that ended it: freed on the next start.
    sparkle->controller->disconnect(this);
    // Stopped after the disconnect, so no status or value change from stopping comes back here.
    sparkle->controller->stop();
    retired_.push_back(std::move(sparkle));
}

void PressSparkles::remove(Sparkle* sparkle) {
    auto it = std::find_if(sparkles_.begin(), sparkles_.end(),
                           [sparkle](const auto& s) { return s.get() == sparkle; });
    if (it == sparkles_.end()) return;
    // Ownership leaves the vector before the erase, which would otherwise destroy the controller
    // while its completed signal is still being delivered.
    std::unique_ptr<Sparkle> done = std::move(*it);
    sparkles_.erase(it);
    retire(std::move(done));
    Q_EMIT changed();
}

// Emits changed() once for all sparkles together, and not at all if there were none.
void PressSparkles::clear() {
    if (sparkles_.empty()) return;
    for (auto& s : sparkles_)
        retire(std::move(s));
    sparkles_.clear();
    Q_EMIT changed();
}

void PressSparkles::paint(QPainter* painter, const QRectF& rect, QPointF origin, const QColor& color) const {
    if (sparkles_.empty() || rect.width() <= 0 || rect.height() <= 0) return;
    painter->save();
    painter->translate(rect.topLeft());
    // The painter now starts at the rectangle's corner, so the origin is shifted to match: a press
    // at (30, 20) with origin (0, 0) in a rectangle at (10, 10) is drawn from (20, 10).
    const QPointF local = origin - rect.topLeft();
    for (const auto& s : sparkles_)
        paintSparkleRing(
            painter, rect.size(),
            sparkleUniforms(s->controller->value(), s->seed, rect.size(), s->position, local, color));
    painter->restore();
}

} // namespace vessa
