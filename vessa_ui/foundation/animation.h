#pragma once
// Animated values: controllers driven by the frame clock, curved views of them and constants.
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/simulation.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vessa {

class Ticker;

enum class AnimationStatus { dismissed, forward, reverse, completed };

class Animation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual double value() const = 0;
    virtual AnimationStatus status() const = 0;
    bool isAnimating() const {
        return status() == AnimationStatus::forward || status() == AnimationStatus::reverse;
    }
    bool isCompleted() const { return status() == AnimationStatus::completed; }
    bool isDismissed() const { return status() == AnimationStatus::dismissed; }

Q_SIGNALS:
    void valueChanged();
    void statusChanged(vessa::AnimationStatus status);
};

// A value that never moves.
class ConstantAnimation final : public Animation {
    Q_OBJECT
public:
    ConstantAnimation(double value, AnimationStatus status, QObject* parent = nullptr)
        : Animation(parent), value_(value), status_(status) {}
    double value() const override { return value_; }
    AnimationStatus status() const override { return status_; }

    // Shared: 1 and completed, 0 and dismissed.
    static Animation* alwaysComplete();
    static Animation* alwaysDismissed();

private:
    double value_;
    AnimationStatus status_;
};

// Runs a value between its bounds: over a duration along a curve, after a simulation, or repeating.
// A run ends with `completed` when it went forward and `dismissed` when it went in reverse.
class AnimationController final : public Animation {
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;

    struct Options {
        std::optional<Duration> duration = std::nullopt;
        std::optional<Duration> reverseDuration = std::nullopt;
        double lowerBound = 0.0;
        double upperBound = 1.0;
        std::optional<double> value = std::nullopt; // defaults to lowerBound
        // Makes the controller's ticker from its frame callback; a plain ticker when unset. A route
        // hands in one it can mute and whose time it can shift.
        std::function<std::unique_ptr<Ticker>(std::function<void(std::chrono::microseconds)>)> tickerFactory =
            nullptr;
    };

    explicit AnimationController(const Options& options, QObject* parent = nullptr);
    explicit AnimationController(Duration duration, QObject* parent = nullptr)
        : AnimationController(Options{.duration = duration}, parent) {}
    ~AnimationController() override;

    double value() const override { return value_; }
    AnimationStatus status() const override { return status_; }
    // Stops any run and jumps; the status follows the bounds.
    void setValue(double value);
    void reset() { setValue(lowerBound_); }

    double lowerBound() const { return lowerBound_; }
    double upperBound() const { return upperBound_; }
    std::optional<Duration> duration() const { return duration_; }
    void setDuration(std::optional<Duration> duration) { duration_ = duration; }
    std::optional<Duration> reverseDuration() const { return reverseDuration_; }
    void setReverseDuration(std::optional<Duration> duration) { reverseDuration_ = duration; }

    // Units per second of the running simulation; 0 when still.
    double velocity() const;
    // Whether a run is in progress (the ticker is active).
    bool isRunning() const;
    // Time into the current run at its last frame.
    std::optional<std::chrono::microseconds> lastElapsedDuration() const { return lastElapsed_; }

    // Towards the upper (lower) bound, over the remaining share of the duration.
    void forward(std::optional<double> from = std::nullopt);
    void reverse(std::optional<double> from = std::nullopt);
    // Towards `target`; without a duration, the share of the direction's duration the distance needs.
    void animateTo(double target, std::optional<Duration> duration = std::nullopt, CurvePtr curve = nullptr);
    void animateBack(double target, std::optional<Duration> duration = std::nullopt,
                     CurvePtr curve = nullptr);
    // Sweeps min..max every period (the duration by default), forever.
    void repeat(std::optional<double> min = std::nullopt, std::optional<double> max = std::nullopt,
                bool reverse = false, std::optional<Duration> period = std::nullopt);
    // Follows a simulation; the run counts as forward (animateWith) or reverse (animateBackWith).
    void animateWith(SimulationPtr simulation);
    void animateBackWith(SimulationPtr simulation);
    // Ends the run where it is; the status stays as it was.
    void stop();
    // Takes frames no closer together than `interval` (0: every frame); the value still follows
    // time at each frame it takes.
    void setFrameInterval(std::chrono::microseconds interval);

private:
    void animateToInternal(double target, std::optional<Duration> duration, CurvePtr curve);
    void startSimulation(SimulationPtr simulation);
    void setValueInternal(double value);
    void tick(std::chrono::microseconds elapsed);
    void reportStatus();
    double clampValue(double v) const;

    double lowerBound_, upperBound_;
    std::optional<Duration> duration_, reverseDuration_;
    double value_;
    AnimationStatus status_ = AnimationStatus::dismissed;
    AnimationStatus reportedStatus_ = AnimationStatus::dismissed;
    bool forwardDirection_ = true;
    SimulationPtr simulation_;
    std::optional<std::chrono::microseconds> lastElapsed_;
    std::unique_ptr<Ticker> ticker_;
};

// Shows another animation's value and status, or a fixed one while it has none; the animation it
// shows can change at any time (a route's view of the route above it).
class ProxyAnimation final : public Animation {
    Q_OBJECT
public:
    explicit ProxyAnimation(Animation* parent = nullptr, QObject* owner = nullptr);
    double value() const override;
    AnimationStatus status() const override;
    Animation* parentAnimation() const { return parent_; }
    // None holds the last value and status seen.
    void setParentAnimation(Animation* parent);

private:
    Animation* parent_ = nullptr;
    double heldValue_ = 0.0;
    AnimationStatus heldStatus_ = AnimationStatus::dismissed;
    QMetaObject::Connection valueConnection_, statusConnection_, destroyedConnection_;
};

// A curved view of another animation. The reverse curve applies to runs that started in reverse
// and keeps applying until that run ends, so a curve never switches mid-run.
class CurvedAnimation final : public Animation {
    Q_OBJECT
public:
    CurvedAnimation(Animation* parent, CurvePtr curve, CurvePtr reverseCurve = nullptr);

    double value() const override;
    AnimationStatus status() const override { return parent_->status(); }
    Animation* parentAnimation() const { return parent_; }
    void setCurve(CurvePtr curve) { curve_ = std::move(curve); }
    void setReverseCurve(CurvePtr curve) { reverseCurve_ = std::move(curve); }

private:
    void updateDirection(AnimationStatus status);

    Animation* parent_;
    CurvePtr curve_, reverseCurve_;
    std::optional<AnimationStatus> direction_;
};

} // namespace vessa
