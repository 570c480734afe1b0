/*
 * Builds closed outlines of cubic curves from polygon vertices and turns them into painter paths.
 * Each vertex becomes a corner whose rounding is cut down until it fits beside its neighbours on
 * the shared sides, and corners alternate with straight edges in a list of features. The
 * constructor flattens the features into one gapless ring of cubics. Transforming maps the
 * features and builds a new polygon from them, so features and ring stay in step. The ready-made
 * shapes are built once, on first use.
 */
#include "vessa_ui/foundation/rounded_polygon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vessa::shapes {

double Point::getDistance() const {
    return std::sqrt(x * x + y * y);
}

// Gives `a` at t = 0 and `b` at t = 1; t isn't clamped, so values outside that range extrapolate.
Point interpolate(const Point& a, const Point& b, double t) {
    return {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
}

// The vector must not have zero length, since its length is the divisor.
Point directionVector(double x, double y) {
    const double d = std::sqrt(x * x + y * y);
    return {x / d, y / d};
}

Point directionVectorFromAngle(double angle) {
    return {std::cos(angle), std::sin(angle)};
}

// ---- Cubic

Cubic Cubic::fromPoints(const Point& anchor0, const Point& control0, const Point& control1,
                        const Point& anchor1) {
    return {anchor0.x, anchor0.y, control0.x, control0.y, control1.x, control1.y, anchor1.x, anchor1.y};
}

// The control points sit at one and two thirds of the way, so equal steps of t cover equal
// distances: from 0 to 3 they are 1 and 2.
Cubic Cubic::straightLine(double x0, double y0, double x1, double y1) {
    return {x0, y0, x0 + (x1 - x0) / 3, y0 + (y1 - y0) / 3, x0 + (x1 - x0) * 2 / 3, y0 + (y1 - y0) * 2 / 3,
            x1, y1};
}

// The radius is taken from the start point, so both ends must lie equally far from the centre, and
// neither may coincide with it.
Cubic Cubic::circularArc(double cx, double cy, double x0, double y0, double x1, double y1) {
    const Point p0d = directionVector(x0 - cx, y0 - cy);
    const Point p1d = directionVector(x1 - cx, y1 - cy);
    const Point rotatedP0 = p0d.rotate90(), rotatedP1 = p1d.rotate90();
    // The start direction turned by a quarter points along the circle; the sign of its product
    // with the end tells which way round the shorter arc runs.
    const bool clockwise = rotatedP0.dotProduct({x1 - cx, y1 - cy}) >= 0;
    const double cosa = p0d.dotProduct(p1d);
    // Nearly the same direction: an arc this short is a line.
    if (cosa > 0.999) return straightLine(x0, y0, x1, y1);
    const double r = Point{x0 - cx, y0 - cy}.getDistance();
    // The length of the control handles along the tangents that makes the cubic follow the circle.
    // For a quarter circle of radius 1, `cosa` is 0 and k is 4/3 x (1.4142 - 1), about 0.5523.
    const double k = r * 4.0 / 3.0 * (std::sqrt(2 * (1 - cosa)) - std::sqrt(1 - cosa * cosa)) / (1 - cosa) *
                     (clockwise ? 1.0 : -1.0);
    return {x0, y0, x0 + rotatedP0.x * k, y0 + rotatedP0.y * k, x1 - rotatedP1.x * k, y1 - rotatedP1.y * k,
            x1, y1};
}

Point Cubic::pointOnCurve(double t) const {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    return {anchor0X() * a + control0X() * b + control1X() * c + anchor1X() * d,
            anchor0Y() * a + control0Y() * b + control1Y() * c + anchor1Y() * d};
}

std::pair<Cubic, Cubic> Cubic::split(double t) const {
    const double u = 1 - t;
    const Point p = pointOnCurve(t);
    const Point a0{anchor0X(), anchor0Y()}, c0{control0X(), control0Y()}, c1{control1X(), control1Y()},
        a1{anchor1X(), anchor1Y()};
    // Repeated interpolation between neighbouring points yields the control points of both halves.
    // A line with points 0, 1, 2, 3 split at 0.5 gives 0, 0.5, 1, 1.5 and 1.5, 2, 2.5, 3; the
    // halves share `p`, so they join exactly.
    const Point ab = a0 * u + c0 * t, bc = c0 * u + c1 * t, cd = c1 * u + a1 * t;
    const Point abc = ab * u + bc * t, bcd = bc * u + cd * t;
    return {fromPoints(a0, ab, abc, p), fromPoints(p, bcd, cd, a1)};
}

Cubic Cubic::reverse() const {
    return {anchor1X(),  anchor1Y(),  control1X(), control1Y(),
            control0X(), control0Y(), anchor0X(),  anchor0Y()};
}

bool Cubic::zeroLength() const {
    // Only the ends are compared: a curve that returns to its start counts as zero length whatever
    // its control points do.
    return std::abs(anchor0X() - anchor1X()) < distanceEpsilon &&
           std::abs(anchor0Y() - anchor1Y()) < distanceEpsilon;
}

std::array<double, 4> Cubic::calculateBounds() const {
    if (zeroLength()) return {anchor0X(), anchor0Y(), anchor0X(), anchor0Y()};
    // This is the box of the control points. It always contains the curve but can be larger: with
    // anchors at y = 0 and controls at y = 1 it reaches 1 while the curve stops at 0.75.
    const auto xs = {anchor0X(), control0X(), control1X(), anchor1X()};
    const auto ys = {anchor0Y(), control0Y(), control1Y(), anchor1Y()};
    return {std::min(xs), std::min(ys), std::max(xs), std::max(ys)};
}

// Moves the four points and keeps the curve a cubic. That is exact for shifts, scalings and
// rotations, and an approximation for transformers that bend lines.
Cubic Cubic::transformed(const PointTransformer& f) const {
    std::array<double, 8> out{};
    for (std::size_t i = 0; i < 8; i += 2) {
        const Point p = f(points_[i], points_[i + 1]);
        out[i] = p.x;
        out[i + 1] = p.y;
    }
    return Cubic(out);
}

Feature Feature::transformed(const PointTransformer& f) const {
    // `convex` is carried over as it is and not worked out again from the moved points.
    Feature out{kind, {}, convex};
    out.cubics.reserve(cubics.size());
    for (const Cubic& c : cubics)
        out.cubics.push_back(c.transformed(f));
    return out;
}

// ---- Corners

namespace {

// Finds s so that p0 + s x d0 lies on the line through p1 along d1, by projecting onto the normal
// of d1. From (0, 0) along x against the vertical through (2, 1), s is 2 and the result (2, 0).
// Parallel lines give no point, and the caller needs a fallback.
std::optional<Point> polygonLineIntersection(const Point& p0, const Point& d0, const Point& p1,
                                             const Point& d1) {
    const Point rotatedD1 = d1.rotate90();
    const double den = d0.dotProduct(rotatedD1);
    if (std::abs(den) < distanceEpsilon) return std::nullopt;
    const double num = (p1 - p0).dotProduct(rotatedD1);
    // Also parallel for our purposes: the intersection would lie far out.
    if (std::abs(den) < distanceEpsilon * std::abs(num)) return std::nullopt;
    return p0 + d0 * (num / den);
}

// One vertex with its neighbours, and the cuts its rounding would like to make along each side.
class PolygonCorner {
public:
    PolygonCorner(const Point& p0, const Point& p1, const Point& p2, const CornerRounding& rounding)
        : p0_(p0), p1_(p1), p2_(p2), radius_(rounding.radius), smoothing_(rounding.smoothing) {
        const Point v01 = p0 - p1, v21 = p2 - p1;
        const double d01 = v01.getDistance(), d21 = v21.getDistance();
        if (d01 > 0 && d21 > 0) {
            d1_ = v01 / d01;
            d2_ = v21 / d21;
            const double cosAngle = d1_.dotProduct(d2_);
            const double sinAngle = std::sqrt(std::max(0.0, 1 - cosAngle * cosAngle));
            // The distance from the vertex at which a circle of this radius touches both sides,
            // which is radius / tan(angle / 2): the radius itself at a right angle, about 1.73
            // times as much at 60 degrees. Nearly straight or folded corners would divide by
            // almost zero, so they get no cut.
            expectedRoundCut_ = sinAngle > 1e-3 ? radius_ * (cosAngle + 1) / sinAngle : 0;
        } else {
            // A neighbour on the same spot leaves no side direction to round along, so the corner
            // stays sharp.
            radius_ = 0;
            smoothing_ = 0;
        }
    }

    double expectedRoundCut() const { return expectedRoundCut_; }
    double expectedCut() const { return (1 + smoothing_) * expectedRoundCut_; }

    // `allowedCut0` is the room on the side towards the previous vertex, `allowedCut1` on the side
    // towards the next. The result is either three curves or a single point-like one.
    std::vector<Cubic> cubics(double allowedCut0, double allowedCut1) const {
        const double allowedCut = std::min(allowedCut0, allowedCut1);
        // A sharp corner still returns one curve, of zero length at the vertex, because the
        // neighbouring edges take their ends from the corner's first and last curve. The polygon's
        // constructor drops it from the outline.
        if (expectedRoundCut_ < distanceEpsilon || allowedCut < distanceEpsilon || radius_ < distanceEpsilon)
            return {Cubic::straightLine(p1_.x, p1_.y, p1_.x, p1_.y)};
        // Both sides use the smaller cut, so the circle touches them equally far from the vertex.
        // Only the smoothing may differ from side to side.
        const double actualRoundCut = std::min(allowedCut, expectedRoundCut_);
        const double smoothing0 = actualSmoothing(allowedCut0), smoothing1 = actualSmoothing(allowedCut1);
        // The radius shrinks in step with the cut, which keeps the circle tangent to both sides:
        // radius 10 with a wanted cut of 10 but room for 5 becomes radius 5.
        const double actualR = radius_ * actualRoundCut / expectedRoundCut_;
        // The centre, the touching point and the vertex form a right triangle with the radius and
        // the cut as its legs. The centre lies at this distance along the bisector.
        const double centerDistance = std::sqrt(actualR * actualR + actualRoundCut * actualRoundCut);
        const Point center = p1_ + ((d1_ + d2_) / 2).getDirection() * centerDistance;
        const Point circleIntersection0 = p1_ + d1_ * actualRoundCut;
        const Point circleIntersection2 = p1_ + d2_ * actualRoundCut;
        const Cubic flanking0 = flankingCurve(actualRoundCut, smoothing0, p0_, circleIntersection0,
                                              circleIntersection2, center, actualR);
        // Built from the next side towards the circle like its twin, then reversed so that all
        // three curves run in the direction of the outline.
        const Cubic flanking2 = flankingCurve(actualRoundCut, smoothing1, p2_, circleIntersection2,
                                              circleIntersection0, center, actualR)
                                    .reverse();
        return {flanking0,
                Cubic::circularArc(center.x, center.y, flanking0.anchor1X(), flanking0.anchor1Y(),
                                   flanking2.anchor0X(), flanking2.anchor0Y()),
                flanking2};
    }

private:
    // The round cut is served first, and smoothing gets what is left. With a round cut of 10 and
    // smoothing 1 the corner wants 20; room for 15 leaves smoothing 0.5, and room for 10 or less
    // leaves none.
    double actualSmoothing(double allowedCut) const {
        if (allowedCut > expectedCut()) return smoothing_;
        if (allowedCut > expectedRoundCut_)
            return smoothing_ * (allowedCut - expectedRoundCut_) / (expectedCut() - expectedRoundCut_);
        return 0;
    }

    // The curve from the side into the circle: it leaves the side at cut x (1 + smoothing) from the
    // vertex and meets the circle tangentially.
    Cubic flankingCurve(double actualRoundCut, double smoothing, const Point& sideStart,
                        const Point& circleIntersection, const Point& otherIntersection,
                        const Point& circleCenter, double actualR) const {
        const Point sideDirection = (sideStart - p1_).getDirection();
        const Point curveStart = p1_ + sideDirection * actualRoundCut * (1 + smoothing);
        // Smoothing moves the meeting point along the arc. At 0 it is the touching point itself,
        // so this curve has no length; at 1 it is the middle of the arc, so the two flanks meet
        // and the arc between them vanishes.
        const Point p =
            interpolate(circleIntersection, (circleIntersection + otherIntersection) / 2, smoothing);
        const Point curveEnd =
            circleCenter + directionVector(p.x - circleCenter.x, p.y - circleCenter.y) * actualR;
        const Point circleTangent = (curveEnd - circleCenter).rotate90();
        // The last control point lies where the circle's tangent crosses the side, so the curve
        // leaves along the side and arrives along the circle. With smoothing 0 tangent and side
        // are parallel, there is no crossing, and the touching point stands in.
        const Point anchorEnd = polygonLineIntersection(sideStart, sideDirection, curveEnd, circleTangent)
                                    .value_or(circleIntersection);
        const Point anchorStart = (curveStart + anchorEnd * 2) / 3;
        return Cubic::fromPoints(curveStart, anchorStart, anchorEnd, curveEnd);
    }

    Point p0_, p1_, p2_;
    double radius_, smoothing_;
    Point d1_, d2_;
    double expectedRoundCut_ = 0;
};

// Returns x and y alternating in one flat list, the form `fromVertices` takes.
std::vector<double> polygonVerticesAround(int count, double radius, const Point& center, double angleOffset,
                                          double step) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        const Point p = directionVectorFromAngle(angleOffset + step * i) * radius + center;
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

} // namespace

// ---- RoundedPolygon

RoundedPolygon::RoundedPolygon(std::vector<Feature> features, const Point& center)
    : features_(std::move(features)), center_(center) {
    // The outline starts in the middle of the first corner, so that corner is split in two.
    std::vector<Cubic> splitStart, splitEnd;
    // Only a rounded corner has three curves. A sharp first corner is taken whole, and the outline
    // then starts at its vertex.
    const bool split = !features_.empty() && features_[0].cubics.size() == 3;
    if (split) {
        const auto [start, end] = features_[0].cubics[1].split(0.5);
        splitStart = {features_[0].cubics[0], start};
        splitEnd = {end, features_[0].cubics[2]};
    }
    std::optional<Cubic> first, last;
    // Holds the newest curve back in `last` and appends it only when the next real one arrives, so
    // its end can still be moved when the curve after it is dropped.
    auto take = [&](const std::vector<Cubic>& curves) {
        for (const Cubic& c : curves) {
            if (!c.zeroLength()) {
                if (last) cubics_.push_back(*last);
                last = c;
                if (!first) first = c;
            } else if (last) {
                // The dropped curve's end becomes the previous one's.
                auto points = last->points();
                points[6] = c.anchor1X();
                points[7] = c.anchor1Y();
                last = Cubic(points);
            }
        }
    };
    // The second half of the first corner opens the outline; its first half is added after all the
    // other features and closes it.
    for (std::size_t i = 0; i < features_.size(); ++i)
        take(i == 0 && split ? splitEnd : features_[i].cubics);
    if (split) take(splitStart);
    if (first && last) {
        // The last end is set to exactly the first start, so rounding errors can't leave a gap in
        // the ring.
        auto points = last->points();
        points[6] = first->anchor0X();
        points[7] = first->anchor0Y();
        cubics_.push_back(Cubic(points));
    } else {
        // Without any curve of real length the outline is a single point at the centre, so
        // `cubics_` is never empty.
        cubics_.push_back(
            Cubic(center_.x, center_.y, center_.x, center_.y, center_.x, center_.y, center_.x, center_.y));
    }
}

RoundedPolygon RoundedPolygon::fromVertices(const std::vector<double>& vertices,
                                            const CornerRounding& rounding, std::optional<Point> center) {
    if (vertices.size() < 6) throw std::invalid_argument("Polygons must have at least 3 vertices.");
    if (vertices.size() % 2 == 1) throw std::invalid_argument("The vertices array should have even size.");
    const std::size_t n = vertices.size() / 2;
    // The index wraps around. Callers write `i + n - 1` for the previous vertex because `i - 1`
    // would underflow at 0.
    auto vertex = [&](std::size_t i) { return Point{vertices[2 * (i % n)], vertices[2 * (i % n) + 1]}; };
    std::vector<PolygonCorner> corners;
    corners.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        corners.emplace_back(vertex(i + n - 1), vertex(i), vertex(i + 1), rounding);
    // How much of each side's wanted cuts fit: first the round part, then the smoothing.
    std::vector<std::pair<double, double>> sideRatios;
    sideRatios.reserve(n);
    // On a side of length 10, round cuts of 6 and 6 are scaled by 10/12 to 5 each and smoothing
    // gets nothing. Round cuts of 3 and 3 with total cuts of 6 and 6 keep their 3, and the
    // remaining 4 covers two thirds of the smoothing, so each corner ends at 5.
    for (std::size_t i = 0; i < n; ++i) {
        const double roundCuts = corners[i].expectedRoundCut() + corners[(i + 1) % n].expectedRoundCut();
        const double cuts = corners[i].expectedCut() + corners[(i + 1) % n].expectedCut();
        const double side = (vertex(i + 1) - vertex(i)).getDistance();
        if (roundCuts > side)
            sideRatios.emplace_back(side / roundCuts, 0.0);
        else if (cuts > side)
            sideRatios.emplace_back(1.0, (side - roundCuts) / (cuts - roundCuts));
        else
            sideRatios.emplace_back(1.0, 1.0);
    }
    std::vector<std::vector<Cubic>> cornerCurves;
    cornerCurves.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double allowed[2];
        for (std::size_t delta = 0; delta < 2; ++delta) {
            // Side i runs from vertex i to the next one, so a corner reads the ratios of side i -
            // 1 first and those of its own side i second.
            const auto [roundRatio, cutRatio] = sideRatios[(i + n - 1 + delta) % n];
            allowed[delta] = corners[i].expectedRoundCut() * roundRatio +
                             (corners[i].expectedCut() - corners[i].expectedRoundCut()) * cutRatio;
        }
        cornerCurves.push_back(corners[i].cubics(allowed[0], allowed[1]));
    }
    std::vector<Feature> features;
    features.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = vertex(i + n - 1), curr = vertex(i), next = vertex(i + 1);
        // The turn from the incoming to the outgoing side decides whether the corner counts as
        // convex, which lets a star's inner vertices differ from its tips.
        features.push_back(Feature::cornerFeature(cornerCurves[i], (curr - prev).clockwise(next - curr)));
        // The edge fills whatever the two cuts leave of the side. If they use it up, the edge has
        // no length and is dropped when the outline is built.
        const Cubic& end = cornerCurves[i].back();
        const Cubic& start = cornerCurves[(i + 1) % n].front();
        features.push_back(Feature::edgeFeature(
            Cubic::straightLine(end.anchor1X(), end.anchor1Y(), start.anchor0X(), start.anchor0Y())));
    }
    if (!center) {
        Point sum;
        for (std::size_t i = 0; i < n; ++i)
            sum = sum + vertex(i);
        center = sum / double(n);
    }
    return RoundedPolygon(std::move(features), *center);
}

RoundedPolygon RoundedPolygon::fromFeatures(std::vector<Feature> features, std::optional<Point> center) {
    if (!center) {
        // The mean of the corners' ends, as the vertices would give.
        Point sum;
        int count = 0;
        // Each curve contributes only its start, because its end is the start of the next one. An
        // empty list gives a default point, not a division by zero.
        for (const Feature& f : features) {
            for (const Cubic& c : f.cubics) {
                sum = sum + Point{c.anchor0X(), c.anchor0Y()};
                ++count;
            }
        }
        center = count ? sum / double(count) : Point();
    }
    return RoundedPolygon(std::move(features), *center);
}

RoundedPolygon RoundedPolygon::circle() {
    const int n = 10;
    // With this radius the ten sides touch a circle of radius 0.5. Rounding by 0.5 then cuts about
    // 0.1625 from each end of a side about 0.325 long, so no straight part remains.
    const double radius = 0.5 / std::cos(std::numbers::pi / n);
    return fromVertices(polygonVerticesAround(n, radius, {0.5, 0.5}, 0, 2 * std::numbers::pi / n), {0.5, 0},
                        Point{0.5, 0.5});
}

RoundedPolygon RoundedPolygon::star(int numVerticesPerRadius, double radius, double innerRadius) {
    // Written as negations so that NaN is refused too.
    if (!(radius > 0) || !(innerRadius > 0))
        throw std::invalid_argument("Star radii must both be greater than 0.");
    if (!(innerRadius < radius)) throw std::invalid_argument("innerRadius must be less than radius.");
    std::vector<double> vertices;
    // Tips and inner vertices alternate at this angle: for 9 tips it is 20 degrees, with 18
    // vertices in all. A count below 2 yields fewer than six numbers, which `fromVertices` refuses
    // with an exception.
    const double step = std::numbers::pi / numVerticesPerRadius;
    for (int i = 0; i < numVerticesPerRadius; ++i) {
        for (const auto& [r, angle] :
             {std::pair{radius, step * 2 * i}, std::pair{innerRadius, step * (2 * i + 1)}}) {
            const Point p = directionVectorFromAngle(angle) * r;
            vertices.push_back(p.x);
            vertices.push_back(p.y);
        }
    }
    return fromVertices(vertices, {0.5, 0}, Point{0, 0});
}

RoundedPolygon RoundedPolygon::rectangle() {
    // The side is 0.9 and each corner wants 0.28 for its arc and as much again for smoothing. Both
    // arcs fit, but the smoothing is cut to about 0.61 of its wish, so each corner takes 0.45 and
    // the corners meet in the middle of the sides.
    return fromVertices({0.95, 0.95, 0.05, 0.95, 0.05, 0.05, 0.95, 0.05}, {0.28, 1.0}, Point{0.5, 0.5});
}

RoundedPolygon RoundedPolygon::transformed(const PointTransformer& f) const {
    std::vector<Feature> features;
    features.reserve(features_.size());
    for (const Feature& feature : features_)
        features.push_back(feature.transformed(f));
    return RoundedPolygon(std::move(features), center_.transformed(f));
}

std::array<double, 4> RoundedPolygon::calculateBounds() const {
    const double big = std::numeric_limits<double>::max();
    // Starts inside out, so the first curve replaces all four values; there is always at least one
    // curve.
    std::array<double, 4> b{big, big, -big, -big};
    for (const Cubic& c : cubics_) {
        const auto cb = c.calculateBounds();
        b[0] = std::min(b[0], cb[0]);
        b[1] = std::min(b[1], cb[1]);
        b[2] = std::max(b[2], cb[2]);
        b[3] = std::max(b[3], cb[3]);
    }
    return b;
}

// Scales by the longer extent, which keeps the proportions, and centres the shorter one. An
// outline of 4 by 2 at the origin fills x from 0 to 1 and y from 0.25 to 0.75. The outline must
// have some extent, since `side` is the divisor.
RoundedPolygon RoundedPolygon::normalized() const {
    const auto [left, top, right, bottom] = calculateBounds();
    const double width = right - left, height = bottom - top;
    const double side = std::max(width, height);
    const double offsetX = (side - width) / 2 - left, offsetY = (side - height) / 2 - top;
    return transformed([=](double x, double y) { return Point{(x + offsetX) / side, (y + offsetY) / side}; });
}

QPainterPath cubicsPath(const std::vector<Cubic>& cubics) {
    QPainterPath path;
    if (cubics.empty()) return path;
    path.moveTo(cubics.front().anchor0X(), cubics.front().anchor0Y());
    // Only the very first start is used, so each curve has to begin where the one before it ended.
    for (const Cubic& c : cubics)
        path.cubicTo(c.control0X(), c.control0Y(), c.control1X(), c.control1Y(), c.anchor1X(), c.anchor1Y());
    path.closeSubpath();
    return path;
}

QPainterPath RoundedPolygon::toPath() const {
    return cubicsPath(cubics_);
}

// ---- MaterialShapes

namespace {

RoundedPolygon polygonCookie(int points) {
    // A quarter turn back sends the star's first tip from (1, 0) to (0, -1), which is the top with
    // y pointing down. It comes before the normalizing because turning changes the bounds.
    const double a = -std::numbers::pi / 2;
    const double c = std::cos(a), s = std::sin(a);
    return RoundedPolygon::star(points)
        .transformed([c, s](double x, double y) {
            return Point{x * c - y * s, x * s + y * c};
        })
        .normalized();
}

} // namespace

const RoundedPolygon& MaterialShapes::circle() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const RoundedPolygon shape = RoundedPolygon::circle();
    return shape;
}

const RoundedPolygon& MaterialShapes::cookie9Sided() {
    static const RoundedPolygon shape = polygonCookie(9);
    return shape;
}

const RoundedPolygon& MaterialShapes::cookie12Sided() {
    static const RoundedPolygon shape = polygonCookie(12);
    return shape;
}

} // namespace vessa::shapes
