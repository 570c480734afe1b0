/*
 * Estimates pointer velocity from recent positions kept in a ring buffer. The estimate walks back
 * from the newest sample, stops at the first one that is too old or follows a pause, and fits a
 * quadratic to each axis by least squares. The slope of each fit at the newest sample is the
 * velocity, and the quality of both fits gives the confidence.
 */
#include "vessa_ui/foundation/velocity_tracker.h"

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
constexpr double velocityHorizonMs = 100.0;
constexpr double velocityStoppedMs = 40.0;
constexpr std::size_t velocityMinSamples = 3;

double velocityDot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}
} // namespace

// Solves for the coefficients, lowest power first. Returns nothing for a negative degree, for
// lists of unequal length or for fewer samples than coefficients.
std::optional<PolynomialFit> leastSquaresFit(const std::vector<double>& x, const std::vector<double>& y,
                                             const std::vector<double>& w, int degree) {
    const std::size_t m = x.size();
    const std::size_t n = std::size_t(degree) + 1;
    if (degree < 0 || n > m || y.size() != m || w.size() != m) return std::nullopt;
    // Weighted Vandermonde matrix, one row per power, decomposed A = QR by Gram-Schmidt.
    std::vector<std::vector<double>> a(n, std::vector<double>(m)), q(n, std::vector<double>(m));
    std::vector<std::vector<double>> r(n, std::vector<double>(n, 0.0));
    for (std::size_t h = 0; h < m; ++h) {
        // Row i ends up holding w * x^i, each row being the one before times x.
        a[0][h] = w[h];
        for (std::size_t i = 1; i < n; ++i)
            a[i][h] = a[i - 1][h] * x[h];
    }
    for (std::size_t j = 0; j < n; ++j) {
        q[j] = a[j];
        // Removes what the earlier rows already cover, so the rows of q are perpendicular to each
        // other.
        for (std::size_t i = 0; i < j; ++i) {
            const double d = velocityDot(q[j], q[i]);
            for (std::size_t h = 0; h < m; ++h)
                q[j][h] -= d * q[i][h];
        }
        const double norm = std::sqrt(velocityDot(q[j], q[j]));
        if (norm < 1e-10) return std::nullopt; // samples too alike to fix this degree
        for (double& v : q[j])
            v /= norm;
        for (std::size_t i = j; i < n; ++i)
            r[j][i] = velocityDot(q[j], a[i]);
    }
    std::vector<double> wy(m);
    for (std::size_t h = 0; h < m; ++h)
        wy[h] = y[h] * w[h];
    PolynomialFit fit;
    fit.coefficients.assign(n, 0.0);
    // Back substitution: r is upper triangular, so the highest power is solved first and each
    // lower one subtracts those already known.
    for (std::size_t i = n; i-- > 0;) {
        double c = velocityDot(q[i], wy);
        for (std::size_t j = n - 1; j > i; --j)
            c -= r[i][j] * fit.coefficients[j];
        fit.coefficients[i] = c / r[i][i];
    }
    // Coefficient of determination, weighted.
    double mean = 0;
    for (double v : y)
        mean += v;
    mean /= double(m);
    double sse = 0, sst = 0;
    for (std::size_t h = 0; h < m; ++h) {
        double fx = 0, power = 1;
        for (std::size_t i = 0; i < n; ++i) {
            fx += fit.coefficients[i] * power;
            power *= x[h];
        }
        const double err = y[h] - fx;
        const double var = y[h] - mean;
        sse += w[h] * w[h] * err * err;
        sst += w[h] * w[h] * var * var;
    }
    // Values that hardly vary leave sst near zero; they count as a full match instead of being
    // divided by it.
    fit.confidence = sst <= 1e-6 ? 1.0 : 1.0 - sse / sst;
    return fit;
}

void VelocityTracker::addPosition(FrameTime time, QPointF position) {
    // Advances before writing, so index_ stays on the newest sample; once the buffer is full, the
    // oldest is overwritten.
    index_ = (index_ + 1) % historySize;
    samples_[index_] = {time, position};
    count_ = std::min(count_ + 1, historySize);
}

void VelocityTracker::clear() {
    count_ = 0;
    index_ = 0;
}

VelocityEstimate VelocityTracker::estimate(std::optional<FrameTime> now) const {
    if (count_ == 0) return {};
    const Sample& newest = samples_[index_];
    const FrameTime at = now.value_or(FrameClock::instance().now());
    // A pointer that has rested for more than 40 ms before release gets the default estimate,
    // whatever its earlier speed.
    if ((at - newest.time).count() / 1000.0 > velocityStoppedMs) return {};
    std::vector<double> xs, ys, ws, ts;
    const Sample* previous = &newest;
    const Sample* oldest = &newest;
    std::size_t index = index_;
    for (std::size_t used = 0; used < count_; ++used) {
        const Sample& s = samples_[index];
        const double age = (newest.time - s.time).count() / 1000.0;
        const double gap = std::abs((s.time - previous->time).count()) / 1000.0;
        previous = &s;
        // A long gap between neighbours ends the walk too, so movement before a pause does not
        // count.
        if (age > velocityHorizonMs || gap > velocityStoppedMs) break;
        oldest = &s;
        xs.push_back(s.position.x());
        ys.push_back(s.position.y());
        ws.push_back(1.0);
        // Time runs backwards from 0 at the newest sample, which makes coefficient 1 the slope
        // right there. Positions 0, 5 and 10 at -20, -10 and 0 ms give 0.5 per ms, or 500 pixels
        // per second.
        ts.push_back(-age);
        index = (index + historySize - 1) % historySize;
    }
    VelocityEstimate result;
    // Set before the sample check, so duration and offset are filled in even when there are too
    // few samples for a fit.
    result.duration = newest.time - oldest->time;
    result.offset = newest.position - oldest->position;
    if (xs.size() >= velocityMinSamples) {
        const auto xFit = leastSquaresFit(ts, xs, ws, 2);
        const auto yFit = xFit ? leastSquaresFit(ts, ys, ws, 2) : std::nullopt;
        if (xFit && yFit) {
            // Coefficients are per millisecond.
            result.pixelsPerSecond = QPointF(xFit->coefficients[1] * 1000.0, yFit->coefficients[1] * 1000.0);
            result.confidence = xFit->confidence * yFit->confidence;
        }
    }
    return result;
}

} // namespace vessa
