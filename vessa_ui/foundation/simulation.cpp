/*
 * Computes motion as closed-form functions of elapsed seconds, without stepping, so times can be
 * sampled in any order. The spring solves its equation once in the constructor and keeps the
 * coefficients that position, velocity and the rest test evaluate later. The other two simulations
 * turn time into a fraction of a duration or a period and map that onto their range.
 */
#include "vessa_ui/foundation/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vessa {

SpringDescription SpringDescription::withDampingRatio(double mass, double stiffness, double ratio) {
    return {mass, stiffness, ratio * 2.0 * std::sqrt(mass * stiffness)};
}

// The duration is the period of the undamped spring, and bounce sets the damping ratio: 1 - bounce
// from zero up, 1 / (1 + bounce) below zero. Over 0.5 seconds, a bounce of 0.2 gives a ratio of
// 0.8, which oscillates, and -0.2 gives 1.25, which does not.
SpringDescription SpringDescription::withDurationAndBounce(double seconds, double bounce) {
    const double mass = 1.0;
    const double stiffness = std::pow(2.0 * std::numbers::pi / seconds, 2) * mass;
    const double damping = bounce >= 0 ? 4.0 * std::numbers::pi * (1.0 - bounce) * mass / seconds
                                       : 4.0 * std::numbers::pi * mass / ((1.0 + bounce) * seconds);
    return {mass, stiffness, damping};
}

double SpringDescription::dampingRatio() const {
    return damping / (2.0 * std::sqrt(mass * stiffness));
}

SpringSimulation::SpringSimulation(const SpringDescription& spring, double start, double end, double velocity,
                                   Tolerance tolerance, bool snapToEnd)
    : Simulation(tolerance), end_(end), snapToEnd_(snapToEnd) {
    const double m = spring.mass, k = spring.stiffness, c = spring.damping;
    // The equation is solved for the displacement from the end, so rest is zero and x() adds the
    // end back.
    const double x0 = start - end;
    const double discriminant = c * c - 4.0 * m * k;
    // Springs made critical by formula (damping = 2 sqrt(mk)) miss zero by rounding; treat those as
    // critical instead of dividing by a root difference of ~1e-7.
    if (std::abs(discriminant) <= 1e-12 * 4.0 * m * k) {
        type_ = SpringType::criticallyDamped;
        r1_ = -c / (2.0 * m);
        c1_ = x0;
        c2_ = velocity - r1_ * x0;
    } else if (discriminant > 0) {
        type_ = SpringType::overDamped;
        const double root = std::sqrt(discriminant);
        r1_ = (-c - root) / (2.0 * m);
        r2_ = (-c + root) / (2.0 * m);
        // Both constants follow from c1 + c2 = x0 and c1 * r1 + c2 * r2 = velocity. With mass 1,
        // stiffness 3, damping 4, x0 = -1 and velocity 0, the roots are -3 and -1, so c2 = -1.5
        // and c1 = 0.5.
        c2_ = (velocity - r1_ * x0) / (r2_ - r1_);
        c1_ = x0 - c2_;
    } else {
        type_ = SpringType::underDamped;
        r1_ = -c / (2.0 * m);
        w_ = std::sqrt(-discriminant) / (2.0 * m);
        c1_ = x0;
        c2_ = (velocity - r1_ * x0) / w_;
    }
}

double SpringSimulation::offset(double t) const {
    switch (type_) {
    case SpringType::criticallyDamped:
        return (c1_ + c2_ * t) * std::exp(r1_ * t);
    case SpringType::overDamped:
        return c1_ * std::exp(r1_ * t) + c2_ * std::exp(r2_ * t);
    case SpringType::underDamped:
        return std::exp(r1_ * t) * (c1_ * std::cos(w_ * t) + c2_ * std::sin(w_ * t));
    }
    return 0;
}

double SpringSimulation::offsetVelocity(double t) const {
    switch (type_) {
    case SpringType::criticallyDamped:
        return std::exp(r1_ * t) * (c2_ + r1_ * (c1_ + c2_ * t));
    case SpringType::overDamped:
        return c1_ * r1_ * std::exp(r1_ * t) + c2_ * r2_ * std::exp(r2_ * t);
    case SpringType::underDamped: {
        const double e = std::exp(r1_ * t), cs = std::cos(w_ * t), sn = std::sin(w_ * t);
        return e * ((c2_ * w_ + c1_ * r1_) * cs + (c2_ * r1_ - c1_ * w_) * sn);
    }
    }
    return 0;
}

// Both values must be small: an oscillating spring crosses the end while still moving, and stands
// still for an instant at each turning point away from it.
bool SpringSimulation::isDone(double time) const {
    return nearZero(offset(time), tolerance().distance) &&
           nearZero(offsetVelocity(time), tolerance().velocity);
}

double SpringSimulation::x(double time) const {
    if (snapToEnd_ && isDone(time)) return end_;
    return end_ + offset(time);
}

double SpringSimulation::dx(double time) const {
    if (snapToEnd_ && isDone(time)) return 0;
    return offsetVelocity(time);
}

// Measured over a travel from 0 to 1, so velocity and tolerance are in units of that travel.
int springSettlingMilliseconds(const SpringDescription& spring, double velocity, Tolerance tolerance) {
    const SpringSimulation simulation(spring, 0, 1, velocity, tolerance);
    // A spring without damping never rests; give up after a minute.
    for (int ms = 0; ms <= 60000; ++ms)
        if (simulation.isDone(ms / 1000.0)) return ms;
    return 60000;
}

InterpolationSimulation::InterpolationSimulation(double begin, double end, double seconds, CurvePtr curve)
    : begin_(begin), end_(end), seconds_(seconds), curve_(curve ? std::move(curve) : Curves::linear()) {}

double InterpolationSimulation::x(double time) const {
    // A duration of zero or less counts as finished, which also avoids the division.
    const double t = seconds_ > 0 ? std::clamp(time / seconds_, 0.0, 1.0) : 1.0;
    if (t == 0.0) return begin_;
    if (t == 1.0) return end_;
    return begin_ + (end_ - begin_) * curve_->transform(t);
}

double InterpolationSimulation::dx(double time) const {
    const double epsilon = tolerance().time;
    // A central difference over x(), which clamps time: once both samples lie past the end, the
    // velocity is zero.
    return (x(time + epsilon) - x(time - epsilon)) / (2.0 * epsilon);
}

// The initial value becomes a head start in time. From 0 to 100 with period 2, an initial 25
// starts 0.5 seconds in; at time 1.75 that makes 1.125 cycles, so x() gives 12.5, or 87.5 when
// reversing, since odd cycles then run backwards.
RepeatingSimulation::RepeatingSimulation(double initial, double min, double max, bool reverse, double period)
    : min_(min), max_(max), period_(period),
      initialTime_(max == min ? 0.0 : std::clamp((initial - min) / (max - min), 0.0, 1.0) * period),
      reverse_(reverse) {}

bool RepeatingSimulation::isReversing(double time) const {
    return reverse_ && std::int64_t(std::floor((time + initialTime_) / period_)) % 2 != 0;
}

double RepeatingSimulation::x(double time) const {
    const double cycles = (time + initialTime_) / period_;
    const double t = cycles - std::floor(cycles);
    return isReversing(time) ? max_ + (min_ - max_) * t : min_ + (max_ - min_) * t;
}

double RepeatingSimulation::dx(double time) const {
    const double speed = (max_ - min_) / period_;
    return isReversing(time) ? -speed : speed;
}

} // namespace vessa
