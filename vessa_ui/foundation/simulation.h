#pragma once
// Physical simulations that drive animations: position and velocity as functions of time (seconds).
#include "vessa_ui/foundation/curves.h"

#include <memory>

namespace vessa {

// How close to rest counts as at rest.
struct Tolerance {
    double distance = 1e-3;
    double time = 1e-3;
    double velocity = 1e-3;
    bool operator==(const Tolerance&) const = default;
};

// Strictly inside (-epsilon, epsilon).
inline bool nearZero(double value, double epsilon) {
    return value > -epsilon && value < epsilon;
}

class Simulation {
public:
    explicit Simulation(Tolerance tolerance = {}) : tolerance_(tolerance) {}
    virtual ~Simulation() = default;

    virtual double x(double time) const = 0;
    virtual double dx(double time) const = 0;
    virtual bool isDone(double time) const = 0;
    const Tolerance& tolerance() const { return tolerance_; }

private:
    Tolerance tolerance_;
};

using SimulationPtr = std::shared_ptr<const Simulation>;

// A damped harmonic oscillator: mass, stiffness (spring constant) and damping coefficient.
struct SpringDescription {
    double mass = 1;
    double stiffness = 100;
    double damping = 20;

    // damping = ratio * 2 * sqrt(mass * stiffness).
    static SpringDescription withDampingRatio(double mass, double stiffness, double ratio = 1.0);
    // A spring that takes about `seconds` to settle; bounce 0 is critically damped, towards 1 springier,
    // below 0 overdamped.
    static SpringDescription withDurationAndBounce(double seconds = 0.5, double bounce = 0.0);

    double dampingRatio() const;
    bool operator==(const SpringDescription&) const = default;
};

enum class SpringType { criticallyDamped, underDamped, overDamped };

// The exact solution of a spring released at `start` with `velocity`, pulled towards `end`.
class SpringSimulation : public Simulation {
public:
    SpringSimulation(const SpringDescription& spring, double start, double end, double velocity,
                     Tolerance tolerance = {}, bool snapToEnd = false);

    double x(double time) const override;
    double dx(double time) const override;
    // At rest: within the distance tolerance of `end` and slower than the velocity tolerance.
    bool isDone(double time) const override;

    SpringType type() const { return type_; }
    double end() const { return end_; }

private:
    // Displacement from `end` and its derivative.
    double offset(double t) const;
    double offsetVelocity(double t) const;

    double end_;
    bool snapToEnd_;
    SpringType type_;
    // x(t) - end = e^(r t) (c1 + c2 t) | c1 e^(r1 t) + c2 e^(r2 t) | e^(r t) (c1 cos wt + c2 sin wt).
    double r1_ = 0, r2_ = 0, w_ = 0, c1_ = 0, c2_ = 0;
};

// Time in whole milliseconds, stepping from 0, until a spring from 0 to 1 released at `velocity`
// is at rest under `tolerance`.
int springSettlingMilliseconds(const SpringDescription& spring, double velocity, Tolerance tolerance = {});

// Moves from `begin` to `end` over `seconds` along `curve`; done once the time is past the duration.
class InterpolationSimulation : public Simulation {
public:
    InterpolationSimulation(double begin, double end, double seconds, CurvePtr curve);
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override { return time > seconds_; }

private:
    double begin_, end_, seconds_;
    CurvePtr curve_;
};

// Sweeps min..max every `period` seconds (back and forth when `reverse`), starting at `initial`.
class RepeatingSimulation : public Simulation {
public:
    RepeatingSimulation(double initial, double min, double max, bool reverse, double period);
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double) const override { return false; }
    // Whether the sweep at `time` runs from max to min.
    bool isReversing(double time) const;

private:
    double min_, max_, period_, initialTime_;
    bool reverse_;
};

} // namespace vessa
