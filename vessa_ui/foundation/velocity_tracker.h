#pragma once
// Estimates a pointer's velocity from its recent positions: a least-squares quadratic fit over the
// last 100 ms of samples, read at the newest one. A pointer that stood still for more than 40 ms
// before the estimate counts as stopped.
#include "vessa_ui/foundation/frame_clock.h"

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace vessa {

struct VelocityEstimate {
    // Pixels per second.
    QPointF pixelsPerSecond;
    // 0..1: how well the fit explains the samples.
    double confidence = 1.0;
    // Time and distance between the oldest and the newest sample used.
    std::chrono::microseconds duration{0};
    QPointF offset;
};

// Fits a polynomial of a given degree to weighted samples (x, y); none when the samples cannot
// determine it.
struct PolynomialFit {
    std::vector<double> coefficients;
    double confidence = 0;
};
std::optional<PolynomialFit> leastSquaresFit(const std::vector<double>& x, const std::vector<double>& y,
                                             const std::vector<double>& w, int degree);

class VelocityTracker {
public:
    void addPosition(FrameTime time, QPointF position);
    // The estimate at `now` (the frame clock's time by default); zero velocity without samples.
    VelocityEstimate estimate(std::optional<FrameTime> now = std::nullopt) const;
    void clear();

private:
    struct Sample {
        FrameTime time;
        QPointF position;
    };
    static constexpr std::size_t historySize = 20;
    std::array<Sample, historySize> samples_{};
    std::size_t count_ = 0;
    std::size_t index_ = 0;
};

} // namespace vessa
