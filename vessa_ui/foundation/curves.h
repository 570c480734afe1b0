#pragma once
// Easing curves: maps of animation progress t in [0, 1]. Every curve gives exactly 0 at 0 and 1 at 1.
#include <QPointF>

#include <memory>

namespace vessa {

class Curve {
public:
    virtual ~Curve() = default;
    double transform(double t) const;

protected:
    // Only called for 0 < t < 1.
    virtual double transformInternal(double t) const = 0;
};

using CurvePtr = std::shared_ptr<const Curve>;

class LinearCurve final : public Curve {
protected:
    double transformInternal(double t) const override { return t; }
};

// The cubic Bézier from (0, 0) to (1, 1) with control points (a, b) and (c, d), solved for x = t.
class Cubic final : public Curve {
public:
    constexpr Cubic(double a, double b, double c, double d) : a_(a), b_(b), c_(c), d_(d) {}
    double a() const { return a_; }
    double b() const { return b_; }
    double c() const { return c_; }
    double d() const { return d_; }

protected:
    double transformInternal(double t) const override;

private:
    double a_, b_, c_, d_;
};

// Two cubic Béziers joined at `midpoint`: (0, 0) -> midpoint with controls a1, b1, then
// midpoint -> (1, 1) with controls a2, b2.
class ThreePointCubic final : public Curve {
public:
    ThreePointCubic(QPointF a1, QPointF b1, QPointF midpoint, QPointF a2, QPointF b2)
        : a1_(a1), b1_(b1), midpoint_(midpoint), a2_(a2), b2_(b2) {}

protected:
    double transformInternal(double t) const override;

private:
    QPointF a1_, b1_, midpoint_, a2_, b2_;
};

// Runs `curve` between `begin` and `end` of the progress: 0 before, 1 after.
class Interval final : public Curve {
public:
    Interval(double begin, double end, CurvePtr curve = nullptr)
        : begin_(begin), end_(end), curve_(std::move(curve)) {}

protected:
    double transformInternal(double t) const override;

private:
    double begin_, end_;
    CurvePtr curve_;
};

// t -> 1 - curve(1 - t): the same motion played backwards.
class FlippedCurve final : public Curve {
public:
    explicit FlippedCurve(CurvePtr curve) : curve_(std::move(curve)) {}

protected:
    double transformInternal(double t) const override { return 1.0 - curve_->transform(1.0 - t); }

private:
    CurvePtr curve_;
};

// An oscillation that overshoots and settles on 1: 2^(-10t) sin((t - p/4) 2π / p) + 1.
class ElasticOutCurve final : public Curve {
public:
    explicit ElasticOutCurve(double period = 0.4) : period_(period) {}

protected:
    double transformInternal(double t) const override;

private:
    double period_;
};

// Shared instances of the curves the kit names.
namespace Curves {
const CurvePtr& linear();
const CurvePtr& ease();           // (0.25, 0.1, 0.25, 1)
const CurvePtr& easeIn();         // (0.42, 0, 1, 1)
const CurvePtr& easeOut();        // (0, 0, 0.58, 1)
const CurvePtr& easeInOut();      // (0.42, 0, 0.58, 1)
const CurvePtr& fastOutSlowIn();  // (0.4, 0, 0.2, 1)
const CurvePtr& easeOutCubic();   // (0.215, 0.61, 0.355, 1)
const CurvePtr& easeInOutCubic(); // (0.645, 0.045, 0.355, 1)
const CurvePtr& easeOutBack();    // (0.175, 0.885, 0.32, 1.275)
const CurvePtr& easeInOutCubicEmphasized();
} // namespace Curves

inline CurvePtr cubic(double a, double b, double c, double d) {
    return std::make_shared<Cubic>(a, b, c, d);
}

} // namespace vessa
