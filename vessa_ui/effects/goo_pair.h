#pragma once
// The joined outline of a rounded rectangle and a pill with goo between them, for a popup growing
// out of its anchor or melting back into it.
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

#include <vector>

namespace vessa {

// At least 0 exactly when every corner of `inner` lies k or more inside `outer` (corner radius
// `outerRadius`).
double gooPairDepth(const QRectF& outer, const QRectF& inner, double outerRadius, double k);

// The goo between a (corner radius aRadius) and pill b with merge distance k, traced by rays from
// b's centre: one closed polygon per run of directions that reach near a. Coarse: 64 directions at
// tolerance 0.15, else 128 at 0.05.
std::vector<QPolygonF> gooPairBridge(const QRectF& a, double aRadius, const QRectF& b, double k, bool coarse);

// a and b as one outline: a alone or b alone when one lies deep inside the other, else their union
// with the bridge.
QPainterPath gooPairOutline(const QRectF& a, const QRectF& b, bool coarse, double aRadius, double k);

// Douglas-Peucker: the points that keep the polyline within `tolerance`, in input order.
QPolygonF gooSimplify(const QPolygonF& points, double tolerance);

} // namespace vessa
