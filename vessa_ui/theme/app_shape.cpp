/*
 * Builds closed outlines whose corners ease from straight edge into arc, and strokes or fills them
 * for shapes and input borders. roundedSuperellipsePath divides each edge between its two corners,
 * then appendCorner adds the corners clockwise, each continuing from where the path stands.
 * Strokes go through paintBorderSide, which shifts the outline by the stroke alignment before
 * building it. The scale and lerp functions return new values and leave their inputs alone.
 */
#include "vessa_ui/theme/app_shape.h"

#include "vessa_ui/theme/color_scheme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

namespace {
// How far the corner curve reaches along the edges beyond the radius; 0.6 reads like the
// continuous corners of the desktop the kit imitates.
constexpr double kSmoothing = 0.6;

double lerpD(double a, double b, double t) {
    return a + (b - a) * t;
}

// One corner, from the end of the incoming edge to the start of the outgoing one. `corner` is the
// rectangle's corner point, `u` the direction of travel along the incoming edge, `v` along the
// outgoing edge.
void appendCorner(QPainterPath& path, QPointF corner, QPointF u, QPointF v, double r, double budget) {
    // A square corner is just its point; returning here also keeps a zero radius out of the
    // division below.
    if (r <= 0 || budget <= 0) {
        path.lineTo(corner);
        return;
    }
    r = std::min(r, budget);
    // Easing gets only the room the budget leaves beyond the radius. Radius 10 with budget 20 gets
    // the full 0.6, with budget 13 gets 0.3, and with budget 10 gets 0, a plain quarter circle.
    const double s = std::clamp(std::min(kSmoothing, budget / r - 1.0), 0.0, kSmoothing);
    // The length the corner takes from each edge. Radius 10 at s = 0.6 takes 16 and keeps a 36
    // degree arc, with the two curves turning 27 degrees each.
    const double p = (1.0 + s) * r;
    const double deg = std::numbers::pi / 180.0;
    const double arcMeasure = 90.0 * (1.0 - s);
    const double arcSection = std::sin(arcMeasure / 2.0 * deg) * r * std::sqrt(2.0);
    const double angleAlpha = (90.0 - arcMeasure) / 2.0;
    const double p3ToP4 = r * std::tan(angleAlpha / 2.0 * deg);
    const double angleBeta = 45.0 * s;
    const double c = p3ToP4 * std::cos(angleBeta * deg);
    const double d = c * std::tan(angleBeta * deg);
    // What p has left is split 2:1 between a and b, which space the control points. For radius 10
    // at s = 0.6, (16 - 4.37 - 2.14 - 1.09) / 3 gives b = 2.80 and a = 5.60.
    const double b = (p - arcSection - c - d) / 3.0;
    const double a = 2.0 * b;

    auto at = [&](double alongU, double alongV) { return corner + u * alongU + v * alongV; };
    const QPointF start = at(-p, 0);
    path.lineTo(start);
    // This point has to lie on the circle below, because arcTo bridges a gap with a straight line.
    const QPointF arcStart = at(-(p - a - b - c), d);
    if (s > 0) path.cubicTo(at(-(p - a), 0), at(-(p - a - b), 0), arcStart);
    const QPointF centre = at(-r, r);
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const double startAngle = std::atan2(-(arcStart.y() - centre.y()), arcStart.x() - centre.x()) / deg;
    // The outline runs clockwise on screen; Qt's positive angles run counter-clockwise.
    path.arcTo(circle, startAngle, -arcMeasure);
    if (s > 0) path.cubicTo(at(0, p - a - b), at(0, p - a), at(0, p));
}
} // namespace

BorderSide BorderSide::scale(double t) const {
    BorderSide s = *this;
    s.width = std::max(0.0, width * t);
    // A width of zero alone would already paint nothing; the style makes the side equal to a none
    // side in kind.
    if (t <= 0) s.style = BorderStyle::none;
    return s;
}

BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, double t) {
    if (t == 0) return a;
    if (t == 1) return b;
    const double width = lerpD(a.width, b.width, t);
    // A t outside 0 to 1 can push the width below zero: from 1 to 0 at t = 1.5 gives -0.5.
    if (width < 0) return none();
    if (a.style == b.style && a.strokeAlign == b.strokeAlign)
        return BorderSide{lerpColor(a.color, b.color, t), width, a.style, a.strokeAlign};
    // A side of style none fades through a transparent version of the other.
    const QColor ca = a.style == BorderStyle::solid
                          ? a.color
                          : QColor::fromRgbF(b.color.redF(), b.color.greenF(), b.color.blueF(), 0);
    const QColor cb = b.style == BorderStyle::solid
                          ? b.color
                          : QColor::fromRgbF(a.color.redF(), a.color.greenF(), a.color.blueF(), 0);
    return BorderSide{lerpColor(ca, cb, t), width, BorderStyle::solid,
                      lerpD(a.strokeAlign, b.strokeAlign, t)};
}

BorderRadius BorderRadius::inflated(double delta) const {
    // A negative delta shrinks the radii, and a corner smaller than the delta turns square.
    auto f = [delta](double r) { return std::max(0.0, r + delta); };
    return {f(topLeft), f(topRight), f(bottomRight), f(bottomLeft)};
}

BorderRadius BorderRadius::lerp(const BorderRadius& a, const BorderRadius& b, double t) {
    return {lerpD(a.topLeft, b.topLeft, t), lerpD(a.topRight, b.topRight, t),
            lerpD(a.bottomRight, b.bottomRight, t), lerpD(a.bottomLeft, b.bottomLeft, t)};
}

QPainterPath roundedSuperellipsePath(const QRectF& rect, const BorderRadius& radius) {
    QPainterPath path;
    // A rectangle with negative width or height is flipped first, so the corners below keep their
    // clockwise order.
    const QRectF r = rect.normalized();
    if (r.isEmpty()) return path;
    const double w = r.width(), h = r.height();
    const double tl = std::max(0.0, radius.topLeft), tr = std::max(0.0, radius.topRight);
    const double br = std::max(0.0, radius.bottomRight), bl = std::max(0.0, radius.bottomLeft);
    // Each corner may take its share of both edges it touches (half of each when both are equal).
    auto share = [](double mine, double other, double length) {
        // Radii 10 and 30 on an edge of 100 get 25 and 75. Two zero radii would divide by zero,
        // hence the even split.
        return mine + other <= 0 ? length / 2 : length * mine / (mine + other);
    };
    const double bTL = std::min(share(tl, tr, w), share(tl, bl, h));
    const double bTR = std::min(share(tr, tl, w), share(tr, br, h));
    const double bBR = std::min(share(br, bl, w), share(br, tr, h));
    const double bBL = std::min(share(bl, br, w), share(bl, tl, h));

    // Equals the p that appendCorner reaches for this corner, so the last curve ends on the
    // starting point and closing adds no visible edge.
    const double tlReach = std::min(tl * (1 + kSmoothing), bTL);
    path.moveTo(r.left() + tlReach, r.top());
    appendCorner(path, r.topRight(), {1, 0}, {0, 1}, tr, bTR);
    appendCorner(path, r.bottomRight(), {0, 1}, {-1, 0}, br, bBR);
    appendCorner(path, r.bottomLeft(), {-1, 0}, {0, -1}, bl, bBL);
    appendCorner(path, r.topLeft(), {0, -1}, {1, 0}, tl, bTL);
    path.closeSubpath();
    return path;
}

void paintBorderSide(QPainter* painter, const QRectF& rect, const BorderRadius& radius,
                     const BorderSide& side) {
    if (side.isNone()) return;
    // The stroke's centre line sits strokeAlign half-widths outside the edge.
    const double offset = side.width * side.strokeAlign / 2.0;
    // An inside stroke 2 wide has offset -1: the rectangle shrinks by 1 on each side and radius 16
    // becomes 15, which keeps the stroke within the edge.
    const QRectF centre = rect.adjusted(-offset, -offset, offset, offset);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(side.color, side.width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(roundedSuperellipsePath(centre, radius.inflated(offset)));
    painter->restore();
}

void AppShape::paint(QPainter* painter, const QRectF& rect) const {
    paintBorderSide(painter, rect, borderRadius_, side_);
}

QMarginsF AppInputBorder::dimensions() const {
    // The full stroke width on each side; strokeAlign plays no part.
    const double w = borderSide_.width;
    return {w, w, w, w};
}

void AppInputBorder::paint(QPainter* painter, const QRectF& rect) const {
    paintBorderSide(painter, rect, borderRadius_, borderSide_);
}

// Fills up to the rectangle's own outline, not the stroke's centre line, so an inside stroke must
// be painted after it to stay visible.
void AppInputBorder::paintInterior(QPainter* painter, const QRectF& rect, const QBrush& brush) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(roundedSuperellipsePath(rect, borderRadius_), brush);
    painter->restore();
}

AppInputBorder AppInputBorder::copyWith(const std::optional<BorderSide>& borderSide,
                                        const std::optional<BorderRadius>& borderRadius) const {
    // An absent argument keeps the current value; removing the side takes an explicit
    // BorderSide::none().
    return AppInputBorder(borderSide.value_or(borderSide_), borderRadius.value_or(borderRadius_));
}

AppInputBorder AppInputBorder::scale(double t) const {
    return AppInputBorder(borderSide_.scale(t), borderRadius_.scale(t));
}

AppInputBorder AppInputBorder::lerp(const AppInputBorder* a, const AppInputBorder* b, double t) {
    if (a && b)
        return AppInputBorder(BorderSide::lerp(a->borderSide_, b->borderSide_, t),
                              BorderRadius::lerp(a->borderRadius_, b->borderRadius_, t));
    // A border with no counterpart grows from nothing or shrinks to it, radii included: at t =
    // 0.25 a lone b has a quarter of its width, a lone a three quarters.
    if (b) return b->scale(t);
    if (a) return a->scale(1.0 - t);
    return AppInputBorder();
}

} // namespace vessa
