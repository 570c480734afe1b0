/*
 * Evaluates easing curves at a progress t. transform() settles the two ends itself, so the
 * transformInternal() versions handle only what lies between, and the composite curves call
 * transform() on their inner curve to keep the ends exact there too. The named curves are shared
 * instances, each built on its first call.
 */
#include "vessa_ui/foundation/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

double Curve::transform(double t) const {
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    return transformInternal(t);
}

namespace {
// One coordinate of the cubic Bézier (0, p1, p2, 1) at parameter s.
double bezier(double p1, double p2, double s) {
    const double u = 1.0 - s;
    return 3.0 * p1 * u * u * s + 3.0 * p2 * u * s * s + s * s * s;
}

double bezierSlope(double p1, double p2, double s) {
    const double u = 1.0 - s;
    return 3.0 * p1 * u * u + 6.0 * (p2 - p1) * u * s + 3.0 * (1.0 - p2) * s * s;
}
} // namespace

double Cubic::transformInternal(double t) const {
    // x(s) is increasing for control abscissas in [0, 1]: Newton steps, kept inside a shrinking
    // bracket so a flat slope cannot throw the estimate out.
    double lo = 0.0, hi = 1.0, s = t;
    // Finds the s with x(s) = t, then returns y(s). Each step tightens the bracket first; a Newton
    // step that leaves it, or a nearly flat slope, is replaced by halving, and 64 steps cap the
    // loop.
    for (int i = 0; i < 64; ++i) {
        const double x = bezier(a_, c_, s) - t;
        if (std::abs(x) < 1e-12) break;
        if (x < 0)
            lo = s;
        else
            hi = s;
        const double slope = bezierSlope(a_, c_, s);
        double next = slope > 1e-9 ? s - x / slope : (lo + hi) / 2;
        if (next <= lo || next >= hi) next = (lo + hi) / 2;
        s = next;
        if (hi - lo < 1e-14) break;
    }
    return bezier(b_, d_, s);
}

// Each half is stretched to the unit square, solved as a Cubic and scaled back. With a midpoint of
// (0.166666, 0.4), t = 0.5 falls in the second half at about 0.4 of it, giving 0.4 + 0.6 times the
// piece there.
double ThreePointCubic::transformInternal(double t) const {
    const bool first = t < midpoint_.x();
    const double scaleX = first ? midpoint_.x() : 1.0 - midpoint_.x();
    const double scaleY = first ? midpoint_.y() : 1.0 - midpoint_.y();
    const QPointF origin = first ? QPointF(0, 0) : midpoint_;
    const QPointF p1 = first ? a1_ : a2_;
    const QPointF p2 = first ? b1_ : b2_;
    const double local = (t - origin.x()) / scaleX;
    const Cubic piece((p1.x() - origin.x()) / scaleX, (p1.y() - origin.y()) / scaleY,
                      (p2.x() - origin.x()) / scaleX, (p2.y() - origin.y()) / scaleY);
    return piece.transform(local) * scaleY + origin.y();
}

// With begin 0.25 and end 0.75, t = 0.2 gives 0 and t = 0.5 gives the curve at 0.5.
double Interval::transformInternal(double t) const {
    const double local = std::clamp((t - begin_) / (end_ - begin_), 0.0, 1.0);
    if (local == 0.0 || local == 1.0) return local;
    return curve_ ? curve_->transform(local) : local;
}

// With period 0.4, t = 0.2 gives 0.25 * 1 + 1 = 1.25. At t = 1 the formula alone would leave about
// 1.001, which transform() replaces by exactly 1.
double ElasticOutCurve::transformInternal(double t) const {
    const double s = period_ / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (std::numbers::pi * 2.0) / period_) + 1.0;
}

namespace Curves {
#define VESSA_CUBIC_CURVE(name, a, b, c, d)                                                                  \
    const CurvePtr& name() {                                                                                 \
        static const CurvePtr curve = std::make_shared<Cubic>(a, b, c, d);                                   \
        return curve;                                                                                        \
    }
VESSA_CUBIC_CURVE(ease, 0.25, 0.1, 0.25, 1.0)
VESSA_CUBIC_CURVE(easeIn, 0.42, 0.0, 1.0, 1.0)
VESSA_CUBIC_CURVE(easeOut, 0.0, 0.0, 0.58, 1.0)
VESSA_CUBIC_CURVE(easeInOut, 0.42, 0.0, 0.58, 1.0)
VESSA_CUBIC_CURVE(fastOutSlowIn, 0.4, 0.0, 0.2, 1.0)
VESSA_CUBIC_CURVE(easeOutCubic, 0.215, 0.61, 0.355, 1.0)
VESSA_CUBIC_CURVE(easeInOutCubic, 0.645, 0.045, 0.355, 1.0)
VESSA_CUBIC_CURVE(easeOutBack, 0.175, 0.885, 0.32, 1.275)
#undef VESSA_CUBIC_CURVE

const CurvePtr& linear() {
    static const CurvePtr curve = std::make_shared<LinearCurve>();
    return curve;
}

const CurvePtr& easeInOutCubicEmphasized() {
    static const CurvePtr curve =
        std::make_shared<ThreePointCubic>(QPointF(0.05, 0), QPointF(0.133333, 0.06), QPointF(0.166666, 0.4),
                                          QPointF(0.208333, 0.82), QPointF(0.25, 1));
    return curve;
}
} // namespace Curves

} // namespace vessa
