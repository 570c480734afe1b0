#pragma once
// The numbers of the kit's elastic press: how far a pull goes, how much a press swells, and the paint
// transform they make together. A child deformed this way keeps its layout; only its painting moves.
#include "vessa_ui/simulation.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

namespace vessa {

// Press and release (mass 1, stiffness 311, damping ratio 0.593).
SpringDescription elasticPressSpring();
// Hover swell: 500 ms, bounce 0.32.
SpringDescription elasticSettleSpring();
// A pull following the pointer: 120 ms, no bounce.
SpringDescription elasticTrackSpring();

// sign(x) · d · (1 − 1 / (0.55 |x| / d + 1)): slope 0.55 near zero, approaching ±d.
double elasticRubberBand(double x, double d);
// The pull's limit: `pullLimit`, else 7/32 of the bounds' shortest side.
double elasticPullLimit(const QRectF& bounds, std::optional<double> pullLimit);
// How far the pointer pulls: from the press origin, or (`outsideOnly`) only beyond the bounds.
QPointF elasticPullDelta(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly);
// The rubber-banded pull for a pointer at `point`.
QPointF elasticPull(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly,
                    std::optional<double> pullLimit);
// 1 + lift · min(0.25, swell / the bounds' longest side).
double elasticScale(const QRectF& bounds, double lift, double swell);
// Scales about the bounds' centre (stretched along the pull), then moves by the pull.
QTransform elasticPressTransform(const QRectF& bounds, double lift, QPointF pull, double swell);

} // namespace vessa
