/*
 * Drives animated values from a ticker and passes them on through curved and switchable views.
 * Starting a run on the controller ends the previous one. The run advances in tick(), which maps
 * elapsed time through the simulation to a clamped value and emits valueChanged before
 * statusChanged. status_ holds the present state and reportedStatus_ the last one signalled, so a
 * change is announced once. The curved and proxy views read their parent when asked and relay its
 * signals.
 */
#include "vessa_ui/foundation/animation.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <algorithm>
#include <cmath>

namespace vessa {

// Static storage without a QObject parent: callers share it and must not delete it.
Animation* ConstantAnimation::alwaysComplete() {
    static ConstantAnimation animation(1.0, AnimationStatus::completed);
    return &animation;
}

Animation* ConstantAnimation::alwaysDismissed() {
    static ConstantAnimation animation(0.0, AnimationStatus::dismissed);
    return &animation;
}

AnimationController::AnimationController(const Options& options, QObject* parent)
    : Animation(parent), lowerBound_(options.lowerBound), upperBound_(options.upperBound),
      duration_(options.duration), reverseDuration_(options.reverseDuration), value_(options.lowerBound),
      ticker_(options.tickerFactory
                  ? options.tickerFactory([this](std::chrono::microseconds elapsed) { tick(elapsed); })
                  : std::make_unique<Ticker>([this](std::chrono::microseconds elapsed) { tick(elapsed); })) {
    // Its frames can be seen when its owner's window can.
    ticker_->setContext(this);
    // A start value picks its status too: with bounds 0 and 1, 1 gives completed and 0.5 gives
    // forward. Copying it to reportedStatus_ keeps the starting status from being signalled later
    // as a change.
    setValueInternal(options.value.value_or(lowerBound_));
    reportedStatus_ = status_;
}

AnimationController::~AnimationController() = default;

double AnimationController::clampValue(double v) const {
    return std::clamp(v, lowerBound_, upperBound_);
}

void AnimationController::setValueInternal(double value) {
    value_ = clampValue(value);
    if (value_ == lowerBound_)
        status_ = AnimationStatus::dismissed;
    else if (value_ == upperBound_)
        status_ = AnimationStatus::completed;
    else
        status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
}

void AnimationController::setValue(double value) {
    stop();
    setValueInternal(value);
    Q_EMIT valueChanged();
    reportStatus();
}

void AnimationController::reportStatus() {
    // Compared with the last signalled status, so steps in between that cancel out stay silent.
    // reportedStatus_ is updated before the emit so that a listener calling back in does not
    // signal it twice.
    if (status_ == reportedStatus_) return;
    reportedStatus_ = status_;
    Q_EMIT statusChanged(status_);
}

bool AnimationController::isRunning() const {
    return ticker_->isActive();
}

double AnimationController::velocity() const {
    if (!isRunning() || !simulation_ || !lastElapsed_) return 0.0;
    return simulation_->dx(lastElapsed_->count() / 1e6);
}

void AnimationController::forward(std::optional<double> from) {
    forwardDirection_ = true;
    // The direction is set first because setValue() reads it: forward(0.3) reports forward for the
    // jump.
    if (from) setValue(*from);
    animateToInternal(upperBound_, std::nullopt, nullptr);
}

void AnimationController::reverse(std::optional<double> from) {
    forwardDirection_ = false;
    if (from) setValue(*from);
    animateToInternal(lowerBound_, std::nullopt, nullptr);
}

void AnimationController::animateTo(double target, std::optional<Duration> duration, CurvePtr curve) {
    forwardDirection_ = true;
    animateToInternal(target, duration, std::move(curve));
}

void AnimationController::animateBack(double target, std::optional<Duration> duration, CurvePtr curve) {
    forwardDirection_ = false;
    animateToInternal(target, duration, std::move(curve));
}

// Without a duration the time scales with the distance: at 0.75 of 0 to 1, a reverse over 200 ms
// takes 150 ms. An infinite range has no share to take and uses the whole duration. An explicit
// duration is not scaled, but drops to zero when the value is already at the target.
void AnimationController::animateToInternal(double target, std::optional<Duration> duration, CurvePtr curve) {
    double seconds;
    if (!duration) {
        const double range = upperBound_ - lowerBound_;
        const double remaining = std::isfinite(range) && range > 0 ? std::abs(target - value_) / range : 1.0;
        const std::optional<Duration> directional =
            !forwardDirection_ && reverseDuration_ ? reverseDuration_ : duration_;
        Q_ASSERT_X(directional, "AnimationController",
                   "a run without a duration needs the controller's duration");
        seconds = directional ? directional->count() / 1000.0 * remaining : 0.0;
    } else {
        seconds = target == value_ ? 0.0 : duration->count() / 1000.0;
    }
    stop();
    if (seconds <= 0.0) {
        if (value_ != target) {
            value_ = clampValue(target);
            Q_EMIT valueChanged();
        }
        // An instant run ends by direction and not by bounds: animateTo(0.5) with 0 ms leaves
        // completed at 0.5.
        status_ = forwardDirection_ ? AnimationStatus::completed : AnimationStatus::dismissed;
        reportStatus();
        return;
    }
    startSimulation(std::make_shared<InterpolationSimulation>(value_, target, seconds, std::move(curve)));
}

void AnimationController::repeat(std::optional<double> min, std::optional<double> max, bool reverse,
                                 std::optional<Duration> period) {
    const Duration cycle = period ? *period : duration_.value_or(Duration(0));
    Q_ASSERT_X(cycle.count() > 0, "AnimationController::repeat", "needs a period or a duration");
    // Returns before stop(), so a rejected call leaves the current run going.
    if (cycle.count() <= 0) return;
    stop();
    startSimulation(std::make_shared<RepeatingSimulation>(
        value_, min.value_or(lowerBound_), max.value_or(upperBound_), reverse, cycle.count() / 1000.0));
}

void AnimationController::animateWith(SimulationPtr simulation) {
    stop();
    forwardDirection_ = true;
    startSimulation(std::move(simulation));
}

void AnimationController::animateBackWith(SimulationPtr simulation) {
    stop();
    forwardDirection_ = false;
    startSimulation(std::move(simulation));
}

void AnimationController::startSimulation(SimulationPtr simulation) {
    simulation_ = std::move(simulation);
    // A zero time lets velocity() answer before the first tick. The value at time zero is taken
    // without a valueChanged; that tick signals it.
    lastElapsed_ = std::chrono::microseconds(0);
    value_ = clampValue(simulation_->x(0.0));
    ticker_->setEndless(dynamic_cast<const RepeatingSimulation*>(simulation_.get()) != nullptr);
    ticker_->start();
    status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
    reportStatus();
}

void AnimationController::setFrameInterval(std::chrono::microseconds interval) {
    ticker_->setMinimumInterval(interval);
}

void AnimationController::stop() {
    simulation_.reset();
    lastElapsed_.reset();
    ticker_->stop();
}

void AnimationController::tick(std::chrono::microseconds elapsed) {
    // Keep the simulation alive through listeners that restart or stop the controller.
    const SimulationPtr simulation = simulation_;
    if (!simulation) return;
    lastElapsed_ = elapsed;
    const double t = elapsed.count() / 1e6;
    value_ = clampValue(simulation->x(t));
    if (auto* repeating = dynamic_cast<const RepeatingSimulation*>(simulation.get())) {
        forwardDirection_ = !repeating->isReversing(t);
        status_ = forwardDirection_ ? AnimationStatus::forward : AnimationStatus::reverse;
    }
    // The run is stopped before the signals so that a listener can start the next one without it
    // being cancelled here. If a valueChanged listener calls reverse() at the end, status_ is
    // already reverse when reportStatus() runs, and completed is not signalled.
    if (simulation->isDone(t)) {
        status_ = forwardDirection_ ? AnimationStatus::completed : AnimationStatus::dismissed;
        stop();
    }
    Q_EMIT valueChanged();
    reportStatus();
}

// The parent must not be null and also owns this object. updateDirection() runs here so that a
// view made mid-run takes the run's direction.
CurvedAnimation::CurvedAnimation(Animation* parent, CurvePtr curve, CurvePtr reverseCurve)
    : Animation(parent), parent_(parent), curve_(std::move(curve)), reverseCurve_(std::move(reverseCurve)) {
    updateDirection(parent_->status());
    connect(parent_, &Animation::valueChanged, this, &Animation::valueChanged);
    connect(parent_, &Animation::statusChanged, this, [this](AnimationStatus status) {
        updateDirection(status);
        Q_EMIT statusChanged(status);
    });
}

void CurvedAnimation::updateDirection(AnimationStatus status) {
    if (status == AnimationStatus::dismissed || status == AnimationStatus::completed)
        direction_.reset();
    else if (!direction_)
        direction_ = status;
}

double CurvedAnimation::value() const {
    const bool reversing = direction_.value_or(parent_->status()) == AnimationStatus::reverse;
    const Curve* active = reverseCurve_ && reversing ? reverseCurve_.get() : curve_.get();
    const double t = parent_->value();
    if (!active || t == 0.0 || t == 1.0) return t;
    return active->transform(t);
}

ProxyAnimation::ProxyAnimation(Animation* parent, QObject* owner) : Animation(owner) {
    setParentAnimation(parent);
}

double ProxyAnimation::value() const {
    return parent_ ? parent_->value() : heldValue_;
}

AnimationStatus ProxyAnimation::status() const {
    return parent_ ? parent_->status() : heldStatus_;
}

// The old value and status are read before the switch and compared after it, so listeners hear
// only of real differences. Detaching copies them into the held pair first and is therefore
// silent.
void ProxyAnimation::setParentAnimation(Animation* parent) {
    if (parent == parent_) return;
    const double oldValue = value();
    const AnimationStatus oldStatus = status();
    if (parent_) {
        heldValue_ = parent_->value();
        heldStatus_ = parent_->status();
        disconnect(valueConnection_);
        disconnect(statusConnection_);
        disconnect(destroyedConnection_);
    }
    parent_ = parent;
    if (parent_) {
        valueConnection_ = connect(parent_, &Animation::valueChanged, this, &Animation::valueChanged);
        statusConnection_ = connect(parent_, &Animation::statusChanged, this, &Animation::statusChanged);
        // Clearing the pointer keeps value() and status() from reading a deleted animation.
        destroyedConnection_ = connect(parent_, &QObject::destroyed, this, [this] {
            parent_ = nullptr;
            disconnect(valueConnection_);
            disconnect(statusConnection_);
        });
    }
    if (value() != oldValue) Q_EMIT valueChanged();
    if (status() != oldStatus) Q_EMIT statusChanged(status());
}

} // namespace vessa
