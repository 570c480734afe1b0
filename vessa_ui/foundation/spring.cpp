/*
 * Runs one simulation at a time on a ticker: springTo builds it, ticks sample it at the time since
 * origin_, and arrival or jumpTo drops it and stops the ticker. A null simulation_ therefore means
 * the value is still.
 */
#include "vessa_ui/foundation/spring.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <cmath>

namespace vessa {

Spring::Spring(double value, double rest, QObject* parent)
    : QObject(parent), value_(value), rest_(rest),
      ticker_(std::make_unique<Ticker>([this](std::chrono::microseconds elapsed) { tick(elapsed); })) {
    ticker_->setContext(this);
}

Spring::~Spring() = default;

double Spring::velocity() const {
    return simulation_ ? simulation_->dx(elapsed_ - origin_) : 0.0;
}

double Spring::acceleration() const {
    if (!simulation_ || !description_) return 0.0;
    return (description_->stiffness * (target_ - value_) - description_->damping * velocity()) /
           description_->mass;
}

void Spring::springTo(double target, const SpringDescription& spring) {
    // Read before simulation_ is replaced, since the velocity comes from the spring still in
    // flight.
    const double v = velocity();
    const Tolerance tolerance{rest_, 0.001, rest_ * std::sqrt(spring.stiffness / spring.mass)};
    simulation_ = std::make_unique<SpringSimulation>(spring, value_, target, v, tolerance);
    target_ = target;
    description_ = spring;
    if (ticker_->isActive()) {
        // The running ticker keeps counting, so the new spring starts at the current time:
        // retargeted at 0.3 s, a tick at 0.32 s samples it at 0.02 s.
        origin_ = elapsed_;
    } else {
        elapsed_ = origin_ = 0.0;
        ticker_->start();
    }
}

void Spring::jumpTo(double value) {
    simulation_.reset();
    ticker_->stop();
    value_ = value;
    Q_EMIT changed();
}

void Spring::tick(std::chrono::microseconds elapsed) {
    elapsed_ = elapsed.count() / 1e6;
    if (!simulation_) return;
    const double t = elapsed_ - origin_;
    if (simulation_->isDone(t)) {
        // Done only means within tolerance, so the value is set to the target exactly.
        value_ = target_;
        simulation_.reset();
        ticker_->stop();
    } else {
        value_ = simulation_->x(t);
    }
    Q_EMIT changed();
}

} // namespace vessa
