/*
 * Builds one outline from a rounded rectangle and a pill by casting rays from the pill's centre
 * through a smooth minimum of their distance fields, which are negative inside a shape.
 * gooPairOutline first tests whether either shape is buried in the other, then asks gooPairBridge
 * for the polygons that fill the neck and unites them with both shapes. The bridge samples
 * directions sparsely, refines where the edge bends or changes class, and thins each run with
 * gooSimplify.
 */
#include "vessa_ui/effects/goo_pair.h"

#include "vessa_ui/effects/goo.h"
#include "vessa_ui/theme/app_shape.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

namespace vessa {

namespace {

// Where a ray ended relative to a: more than k inside, within k of the edge, or at least k
// outside. Only the middle class needs a finely traced edge.
enum class GooReach { deep, flowing, clear };

// The cross product divided by the segment's length is the distance to its line. A segment of
// length 0 has no line, so the distance to the point is used; a run over the full circle starts
// and ends on the same point.
double gooPairLineDistance(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double length = std::hypot(ab.x(), ab.y());
    if (length == 0) return std::hypot(p.x() - a.x(), p.y() - a.y());
    return std::abs(ab.x() * (p.y() - a.y()) - ab.y() * (p.x() - a.x())) / length;
}

double gooPairShortSide(const QRectF& r) {
    return std::min(r.width(), r.height());
}

// Marks the point farthest from the chord if it strays beyond the tolerance, then treats both
// halves the same way. The end points must be marked by the caller.
void gooSplitKeep(const QPolygonF& points, int first, int last, double tolerance, std::vector<bool>& keep) {
    if (last - first < 2) return;
    int farthest = -1;
    double best = -1;
    for (int i = first + 1; i < last; ++i) {
        const double d = gooPairLineDistance(points[i], points[first], points[last]);
        if (d > best) {
            best = d;
            farthest = i;
        }
    }
    if (best > tolerance) {
        keep[std::size_t(farthest)] = true;
        gooSplitKeep(points, first, farthest, tolerance, keep);
        gooSplitKeep(points, farthest, last, tolerance, keep);
    }
}

} // namespace

QPolygonF gooSimplify(const QPolygonF& points, double tolerance) {
    if (points.size() < 3) return points;
    std::vector<bool> keep(std::size_t(points.size()), false);
    keep.front() = keep.back() = true;
    gooSplitKeep(points, 0, int(points.size()) - 1, tolerance, keep);
    QPolygonF out;
    for (qsizetype i = 0; i < points.size(); ++i)
        if (keep[std::size_t(i)]) out << points[i];
    return out;
}

double gooPairDepth(const QRectF& outer, const QRectF& inner, double outerRadius, double k) {
    double worst = -std::numeric_limits<double>::infinity();
    for (const QPointF& c : {inner.topLeft(), inner.topRight(), inner.bottomRight(), inner.bottomLeft()})
        worst = std::max(worst, goo::roundedDistance(outer, outerRadius, c));
    // The least buried corner decides. With k at 4, a worst distance of -10 gives 6, and one of -3
    // gives -1.
    return -worst - k;
}

std::vector<QPolygonF> gooPairBridge(const QRectF& a, double aRadius, const QRectF& b, double k,
                                     bool coarse) {
    std::vector<QPolygonF> runs;
    // The form !(k > 0) refuses a NaN as well as zero and negative values.
    if (!(k > 0) || !(b.left() < b.right() && b.top() < b.bottom())) return runs;
    const double tolerance = coarse ? 0.15 : 0.05;
    const int n = coarse ? 64 : 128;
    const QPointF c = b.center();
    // Caps the ray, so one that never leaves the goo still ends, at its last inside point.
    const double maxReach = std::max(b.width(), b.height()) / 2 + std::max(a.width(), a.height()) + k;
    auto field = [&](const QPointF& p) {
        return goo::smoothMin(goo::roundedDistance(a, aRadius, p), goo::pillDistance(b, p), k);
    };
    auto reach = [&](const QPointF& d) {
        double t = 0, lastInside = 0;
        while (true) {
            if (t >= maxReach) return c + d * lastInside;
            const QPointF p = c + d * t;
            const double dA = goo::roundedDistance(a, aRadius, p);
            // The ray has entered deep into a.
            if (dA < -k) return p;
            const double s = field(p);
            if (s < 0) {
                lastInside = t;
                // Steps by the smaller of the field's depth and the distance left to a's deep
                // zone. The floor of 0.5 keeps the ray moving when either nears 0; if it oversteps
                // the goo's edge, the bisection below recovers it.
                t += std::max(0.5, std::min(-s, dA + k));
                continue;
            }
            // Four halvings shrink the bracket to a sixteenth, so a gap of 0.8 ends at 0.05. The
            // inner end is returned.
            double inside = lastInside, outside = t;
            for (int step = 0; step < 4; ++step) {
                const double mid = (inside + outside) / 2;
                if (field(c + d * mid) < 0)
                    inside = mid;
                else
                    outside = mid;
            }
            return c + d * inside;
        }
    };
    std::vector<std::optional<QPointF>> points(static_cast<std::size_t>(n));
    std::vector<double> values(std::size_t(n), 0.0);
    std::vector<bool> cast(std::size_t(n), false);
    // Wraps an index around the circle: with n at 128, both 130 and -126 become 2.
    auto at = [n](int i) { return std::size_t(((i % n) + n) % n); };
    auto castDirection = [&](int i) {
        const double angle = double(i) / n * 2 * std::numbers::pi;
        const QPointF p = reach(QPointF(std::cos(angle), std::sin(angle)));
        points[at(i)] = p;
        values[at(i)] = goo::roundedDistance(a, aRadius, p);
        cast[at(i)] = true;
    };
    auto classOf = [&](int i) {
        const double v = values[at(i)];
        return v < -k ? GooReach::deep : v < k ? GooReach::flowing : GooReach::clear;
    };
    auto fill = [&](int lo, int hi) {
        // Uncast directions take the value at lo, which is enough to classify them. Their points
        // stay empty, and closeRun skips them.
        for (int i = lo + 1; i < hi; ++i)
            if (!cast[at(i)]) values[at(i)] = values[at(lo)];
    };
    // Bisects a span whose ends are already cast. Ends of different class are split down to
    // neighbours to find the border. Two flowing ends are split while the middle changes class or
    // strays from the chord. Two deep or two clear ends are filled without another ray.
    std::function<void(int, int)> refine = [&](int lo, int hi) {
        if (hi - lo < 2) return;
        const int mid = (lo + hi) / 2;
        const GooReach low = classOf(lo), high = classOf(hi);
        if (low != high) {
            castDirection(mid);
            refine(lo, mid);
            refine(mid, hi);
        } else if (low == GooReach::flowing) {
            castDirection(mid);
            const QPointF& pl = *points[at(lo)];
            const QPointF& ph = *points[at(hi)];
            if (classOf(mid) != low || gooPairLineDistance(*points[at(mid)], pl, ph) > tolerance) {
                refine(lo, mid);
                refine(mid, hi);
            } else {
                fill(lo, hi);
            }
        } else {
            fill(lo, hi);
        }
    };
    // All span ends are cast before the first refine, which reads their points. The last span ends
    // at n, which wraps to direction 0.
    for (int i = 0; i < n; i += 4)
        castDirection(i);
    for (int i = 0; i < n; i += 4)
        refine(i, i + 4);

    auto marked = [&](int i) { return k > values[at(i)]; };
    // Starting at an unmarked direction keeps a run that crosses direction 0 in one piece.
    int start = -1;
    for (int i = 0; i < n && start < 0; ++i)
        if (!marked(i)) start = i;
    bool any = false;
    for (int i = 0; i < n && !any; ++i)
        any = marked(i);
    if (!any) return runs;
    if (start < 0) start = 0;
    std::vector<int> run;
    auto closeRun = [&] {
        if (run.size() >= 2) {
            QPolygonF kept;
            for (std::size_t j = 0; j < run.size(); ++j) {
                const auto& p = points[at(run[j])];
                if (!p) continue;
                const bool inner = j != 0 && j + 1 != run.size();
                // A stretch deep in a needs only its border points, because a itself covers that
                // area in the union.
                if (inner && classOf(run[j - 1]) == GooReach::deep && classOf(run[j]) == GooReach::deep &&
                    classOf(run[j + 1]) == GooReach::deep)
                    continue;
                kept << *p;
            }
            QPolygonF polygon;
            // The centre comes first, so the run becomes a fan rooted inside b.
            polygon << c << gooSimplify(kept, tolerance);
            runs.push_back(polygon);
        }
        run.clear();
    };
    // The extra step at n comes back to start, which closes the last run. If every direction is
    // marked it repeats the first one instead, and the call after the loop closes the run.
    for (int step = 0; step <= n; ++step) {
        const int i = start + step;
        if (marked(i))
            run.push_back(i);
        else
            closeRun();
    }
    closeRun();
    return runs;
}

QPainterPath gooPairOutline(const QRectF& a, const QRectF& b, bool coarse, double aRadius, double k) {
    const QPainterPath pathA = roundedSuperellipsePath(a, BorderRadius::circular(aRadius));
    const double bRadius = gooPairShortSide(b) / 2;
    const QPainterPath pathB = roundedSuperellipsePath(b, BorderRadius::circular(bRadius));
    if (gooPairDepth(a, b, aRadius, k) >= 0) return pathA;
    if (gooPairDepth(b, a, bRadius, k) >= 0) return pathB;
    const std::vector<QPolygonF> runs = gooPairBridge(a, aRadius, b, k, coarse);
    if (runs.empty()) return pathA.united(pathB);
    QPainterPath bridge;
    bridge.setFillRule(Qt::WindingFill);
    for (const QPolygonF& polygon : runs) {
        bridge.addPolygon(polygon);
        bridge.closeSubpath();
    }
    QPainterPath both = pathA;
    both.setFillRule(Qt::WindingFill);
    // addPath only appends, so the winding rule is what keeps the overlap of a and b filled;
    // odd-even filling would leave a hole there.
    both.addPath(pathB);
    return both.united(bridge);
}

} // namespace vessa
