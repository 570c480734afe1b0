#pragma once
// Rounded polygons: shapes made of cubic Bézier curves, with rounded and smoothed corners, the named
// shapes of the empty-state illustration, and their outlines as paths. Its own namespace keeps its
// Cubic apart from the animation curve of that name.
#include <QPainterPath>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vessa::shapes {

constexpr double distanceEpsilon = 1e-5;

struct Point {
    double x = 0, y = 0;

    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
    Point operator*(double s) const { return {x * s, y * s}; }
    Point operator/(double s) const { return {x / s, y / s}; }
    bool operator==(const Point&) const = default;
    double dotProduct(const Point& o) const { return x * o.x + y * o.y; }
    double getDistance() const;
    Point rotate90() const { return {-y, x}; }
    Point getDirection() const { return *this / getDistance(); }
    // Turns clockwise (on screen) going from this direction to `other`.
    bool clockwise(const Point& other) const { return x * other.y - y * other.x > 0; }
    Point transformed(const std::function<Point(double, double)>& f) const { return f(x, y); }
};

using PointTransformer = std::function<Point(double x, double y)>;

Point interpolate(const Point& a, const Point& b, double t);
Point directionVector(double x, double y);
Point directionVectorFromAngle(double angle);

class Cubic {
public:
    Cubic() = default;
    explicit Cubic(const std::array<double, 8>& points) : points_(points) {}
    Cubic(double anchor0X, double anchor0Y, double control0X, double control0Y, double control1X,
          double control1Y, double anchor1X, double anchor1Y)
        : points_{anchor0X, anchor0Y, control0X, control0Y, control1X, control1Y, anchor1X, anchor1Y} {}

    static Cubic fromPoints(const Point& anchor0, const Point& control0, const Point& control1,
                            const Point& anchor1);
    static Cubic straightLine(double x0, double y0, double x1, double y1);
    // The arc of the circle around (cx, cy) from (x0, y0) to (x1, y1).
    static Cubic circularArc(double cx, double cy, double x0, double y0, double x1, double y1);

    const std::array<double, 8>& points() const { return points_; }
    double anchor0X() const { return points_[0]; }
    double anchor0Y() const { return points_[1]; }
    double control0X() const { return points_[2]; }
    double control0Y() const { return points_[3]; }
    double control1X() const { return points_[4]; }
    double control1Y() const { return points_[5]; }
    double anchor1X() const { return points_[6]; }
    double anchor1Y() const { return points_[7]; }

    Point pointOnCurve(double t) const;
    std::pair<Cubic, Cubic> split(double t) const;
    Cubic reverse() const;
    bool zeroLength() const;
    // The box of the four points (the anchor alone for a zero-length curve): left, top, right, bottom.
    std::array<double, 4> calculateBounds() const;
    Cubic transformed(const PointTransformer& f) const;
    bool operator==(const Cubic&) const = default;

private:
    std::array<double, 8> points_{};
};

struct CornerRounding {
    double radius = 0;
    double smoothing = 0;
};

// One part of an outline: a straight edge between corners, or the curves of one corner.
struct Feature {
    enum class Kind { edge, corner };
    Kind kind = Kind::edge;
    std::vector<Cubic> cubics;
    bool convex = false;

    static Feature edgeFeature(const Cubic& cubic) { return {Kind::edge, {cubic}, false}; }
    static Feature cornerFeature(std::vector<Cubic> cubics, bool convex) {
        return {Kind::corner, std::move(cubics), convex};
    }
    bool isCorner() const { return kind == Kind::corner; }
    Feature transformed(const PointTransformer& f) const;
};

class RoundedPolygon {
public:
    // Vertex coordinates x0, y0, x1, y1, ...; the centre defaults to the vertices' mean.
    static RoundedPolygon fromVertices(const std::vector<double>& vertices,
                                       const CornerRounding& rounding = {},
                                       std::optional<Point> center = std::nullopt);
    static RoundedPolygon fromFeatures(std::vector<Feature> features,
                                       std::optional<Point> center = std::nullopt);
    static RoundedPolygon circle();
    static RoundedPolygon star(int numVerticesPerRadius, double radius = 1.0, double innerRadius = 0.8);
    static RoundedPolygon rectangle();

    const std::vector<Feature>& features() const { return features_; }
    const std::vector<Cubic>& cubics() const { return cubics_; }
    const Point& center() const { return center_; }
    double centerX() const { return center_.x; }
    double centerY() const { return center_.y; }

    RoundedPolygon transformed(const PointTransformer& f) const;
    // Fitted into the unit square, centred along its shorter side.
    RoundedPolygon normalized() const;
    std::array<double, 4> calculateBounds() const;
    QPainterPath toPath() const;

private:
    RoundedPolygon(std::vector<Feature> features, const Point& center);

    std::vector<Feature> features_;
    Point center_;
    std::vector<Cubic> cubics_;
};

// A closed path through the cubics' anchors and controls.
QPainterPath cubicsPath(const std::vector<Cubic>& cubics);

struct MaterialShapes {
    static const RoundedPolygon& circle();
    static const RoundedPolygon& cookie9Sided();
    static const RoundedPolygon& cookie12Sided();
};

} // namespace vessa::shapes
