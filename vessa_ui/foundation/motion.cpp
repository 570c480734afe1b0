/*
 * Adapts springs to curves and simulations, and supplies the frame interval and entrance pose that
 * animations use.
 */
#include "vessa_ui/foundation/motion.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

namespace vessa {

SpringCurve::SpringCurve(const SpringDescription& spring, double seconds)
    : seconds_(seconds), simulation_(spring, 0.0, 1.0, 0.0) {}

// What the spring still lacks of 1 at the end, computed once. Spread over t, it makes the curve
// end on 1: 0.98 + 0.02.
double SpringCurve::residual() const {
    if (!residual_) residual_ = 1.0 - simulation_.x(seconds_);
    return *residual_;
}

double SpringCurve::transformInternal(double t) const {
    return simulation_.x(t * seconds_) + residual() * t;
}

const SpringDescription& dropletSpring() {
    static const SpringDescription spring{1.0, 165.0, 20.55237212586421};
    return spring;
}

ArrivingSimulation::ArrivingSimulation(SimulationPtr simulation, double target)
    : Simulation(simulation->tolerance()), simulation_(std::move(simulation)), target_(target),
      start_(simulation_->x(0.0)) {}

bool ArrivingSimulation::isDone(double time) const {
    if (simulation_->isDone(time)) return true;
    if (start_ == target_) return false;
    // The product turns zero or negative once the value reaches or crosses the target, so
    // overshoot ends the motion.
    return (simulation_->x(time) - target_) * (start_ - target_) <= 0.0;
}

std::chrono::microseconds frameIntervalOf(const QWidget* context) {
    if (!context) return std::chrono::microseconds(0);
    QScreen* screen = context->screen();
    if (!screen) return std::chrono::microseconds(0);
    const double rate = screen->refreshRate();
    // Zero means unknown; 60 Hz gives 16666.
    if (!(rate > 0)) return std::chrono::microseconds(0);
    return std::chrono::microseconds(static_cast<long long>(std::floor(1000000.0 / rate)));
}

FadeSlidePose fadeSlideEnterPose(double t) {
    // Slides from 12 to 0, while the fade finishes at a quarter.
    static const Cubic rise(0.05, 0.7, 0.1, 1.0);
    static const Interval fade(0.0, 0.25);
    return {12.0 * (1.0 - rise.transform(t)), fade.transform(t)};
}

} // namespace vessa
