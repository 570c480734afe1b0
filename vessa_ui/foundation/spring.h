#pragma once
// A value that springs towards a target on its own ticker. Retargeting mid-flight starts the new
// spring from the current position and velocity, so the motion continues without a jolt.
#include "vessa_ui/foundation/simulation.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vessa {

class Ticker;

class Spring : public QObject {
    Q_OBJECT
public:
    // `rest`: the distance that counts as arrived; the velocity tolerance scales with the spring.
    explicit Spring(double value = 0.0, double rest = 0.001, QObject* parent = nullptr);
    ~Spring() override;

    double value() const { return value_; }
    double target() const { return target_; }
    double rest() const { return rest_; }
    bool isMoving() const { return simulation_ != nullptr; }
    double velocity() const;
    // (stiffness × (target − value) − damping × velocity) / mass; 0 when still.
    double acceleration() const;

    void springTo(double target, const SpringDescription& spring);
    // Stops where told, at once.
    void jumpTo(double value);

Q_SIGNALS:
    // Every frame while moving, and after a jump.
    void changed();

private:
    void tick(std::chrono::microseconds elapsed);

    double value_;
    double target_ = 0.0;
    double rest_;
    std::unique_ptr<SpringSimulation> simulation_;
    std::optional<SpringDescription> description_;
    double elapsed_ = 0.0;
    double origin_ = 0.0;
    std::unique_ptr<Ticker> ticker_;
};

} // namespace vessa
