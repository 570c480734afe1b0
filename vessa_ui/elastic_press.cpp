#include "vessa_ui/elastic_press.h"

#include <algorithm>
#include <cmath>

namespace vessa {

SpringDescription elasticPressSpring() {
    return {1, 311, 20.915337817018397};
}

SpringDescription elasticSettleSpring() {
    return SpringDescription::withDurationAndBounce(0.5, 0.32);
}

SpringDescription elasticTrackSpring() {
    return SpringDescription::withDurationAndBounce(0.12, 0.0);
}

double elasticRubberBand(double x, double d) {
    if (x == 0 || d <= 0) return 0;
    const double magnitude = d * (1 - 1 / (0.55 * std::abs(x) / d + 1));
    return x < 0 ? -magnitude : magnitude;
}

double elasticPullLimit(const QRectF& bounds, std::optional<double> pullLimit) {
    return pullLimit.value_or(0.21875 * std::min(bounds.width(), bounds.height()));
}

QPointF elasticPullDelta(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly) {
    if (!outsideOnly) return point - origin;
    const QPointF inside(std::clamp(point.x(), bounds.left(), bounds.right()),
                         std::clamp(point.y(), bounds.top(), bounds.bottom()));
    return point - inside;
}

QPointF elasticPull(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly,
                    std::optional<double> pullLimit) {
    const double limit = elasticPullLimit(bounds, pullLimit);
    const QPointF delta = elasticPullDelta(point, origin, bounds, outsideOnly);
    return {elasticRubberBand(delta.x(), limit), elasticRubberBand(delta.y(), limit)};
}

double elasticScale(const QRectF& bounds, double lift, double swell) {
    const double longest = std::max(bounds.width(), bounds.height());
    const double k = longest > 0 ? std::min(0.25, swell / longest) : 0.0;
    return 1 + lift * k;
}

QTransform elasticPressTransform(const QRectF& bounds, double lift, QPointF pull, double swell) {
    const double s = elasticScale(bounds, lift, swell);
    const double sx = bounds.width() > 0 ? s * (1 + 0.5 * std::abs(pull.x()) / bounds.width()) : s;
    const double sy = bounds.height() > 0 ? s * (1 + 0.5 * std::abs(pull.y()) / bounds.height()) : s;
    const QPointF c = bounds.center();
    // Applied to a point: scale about the centre first, then move by the pull.
    QTransform t;
    t.translate(pull.x() + c.x(), pull.y() + c.y());
    t.scale(sx, sy);
    t.translate(-c.x(), -c.y());
    return t;
}

} // namespace vessa
