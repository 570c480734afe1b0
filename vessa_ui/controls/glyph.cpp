/*
 * Turns glyph primitives into painter paths on the 24-unit grid and paints them in one colour at a
 * given fill. Painting scales the grid to the target, goes through an offscreen image when
 * transparency or cut-outs call for it, and then draws in a fixed order: body fills, details,
 * outlines and lines. The fill amount drives each pass: how far bodies are filled, whether details
 * are drawn or cut out, and how thick lines are.
 */
#include "vessa_ui/controls/glyph.h"

#include "vessa_ui/foundation/svg_path.h"
#include "vessa_ui/theme/app_shape.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

QPainterPath GlyphBox::path() const {
    return roundedSuperellipsePath(QRectF(QPointF(left_, top_), QPointF(right_, bottom_)),
                                   BorderRadius::circular(radius_));
}

QPainterPath GlyphCircle::path() const {
    QPainterPath p;
    p.addEllipse(QPointF(cx_, cy_), radius_, radius_);
    return p;
}

QPainterPath GlyphOval::path() const {
    QPainterPath p;
    p.addEllipse(QRectF(QPointF(left_, top_), QPointF(right_, bottom_)));
    return p;
}

QPainterPath GlyphArc::path() const {
    // Qt counts degrees anticlockwise on screen.
    const QRectF box(cx_ - radius_, cy_ - radius_, 2 * radius_, 2 * radius_);
    // Both angles change sign because the glyph's angles run clockwise. A start of 0 with a sweep
    // of π/2 becomes 0 and -90 degrees, an arc from the right-hand point down to the bottom one.
    const double start = -startAngle_ * 180.0 / std::numbers::pi;
    const double sweep = -sweepAngle_ * 180.0 / std::numbers::pi;
    QPainterPath p;
    // Without this move, arcTo would first draw a line from the path's origin to the start of the
    // arc.
    p.arcMoveTo(box, start);
    p.arcTo(box, start, sweep);
    return p;
}

QPainterPath GlyphLink::path() const {
    QPainterPath p;
    const QPointF d = to_ - from_;
    const double length = std::hypot(d.x(), d.y());
    // Both ends are cut by the inset, so a distance of 8.4 or less leaves nothing to draw and the
    // path stays empty. This also keeps a zero length out of the division below. From (0, 0) to
    // (12, 0) the segment runs from x = 4.2 to 7.8.
    if (length <= 2 * inset) return p;
    const QPointF unit = d / length;
    p.moveTo(from_ + unit * inset);
    p.lineTo(to_ - unit * inset);
    return p;
}

QPainterPath GlyphPath::path() const {
    if (!parsed_) parsed_ = parseSvgPathData(data_).path;
    return *parsed_;
}

namespace {
// The point `radius` along the way from p to q, but at most halfway, so that the corners at both
// ends of an edge cannot overlap: on an edge of 10, a radius of 8 is cut to 5. Coincident points
// give p itself, which avoids dividing by zero.
QPointF toward(QPointF p, QPointF q, double radius) {
    const QPointF d = q - p;
    const double length = std::hypot(d.x(), d.y());
    if (length == 0) return p;
    return p + d / length * std::min(radius, length / 2);
}
} // namespace

QPainterPath GlyphPolyline::path() const {
    QPainterPath p;
    const std::size_t n = vertices_.size();
    if (n == 0) return p;
    // Indices wrap, so vertex n is vertex 0 again. The entry side adds n before subtracting 1
    // because the index is unsigned and would underflow at 0.
    auto at = [&](std::size_t i) { return vertices_[i % n]; };
    auto entry = [&](std::size_t i) { return toward(at(i).offset(), at(i + n - 1).offset(), at(i).radius); };
    auto exit = [&](std::size_t i) { return toward(at(i).offset(), at(i + 1).offset(), at(i).radius); };

    // A closed run starts where vertex 0's corner ends and draws that corner last; starting at its
    // entry point would cut the corner with a chord to vertex 1.
    p.moveTo(closed_ ? exit(0) : vertices_[0].offset());
    // A closed run goes on to i = n, which draws the corner of vertex 0. An open run ends at its
    // last vertex with a plain line, so the radii of its two end vertices have no effect.
    const std::size_t last = closed_ ? n : n - 1;
    for (std::size_t i = 1; i <= last; ++i) {
        if (!closed_ && i == n - 1) {
            p.lineTo(vertices_[i].offset());
            break;
        }
        p.lineTo(entry(i));
        p.quadTo(at(i).offset(), exit(i));
    }
    if (closed_) p.closeSubpath();
    return p;
}

namespace {
constexpr double kLineWidth = 1.8;

// Whether the glyph counts as filled, and how large its details are (0 at fill 0.5).
struct DetailState {
    bool filled;
    double m;
};

DetailState detailState(double fill) {
    if (fill > 0.5) return {true, (fill - 0.5) / 0.5};
    return {false, 1.0 - fill / 0.5};
}

QPen roundPen(double width, const QColor& color) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QTransform scaledAboutCentre(const QRectF& bounds, double factor) {
    const QPointF c = bounds.center();
    // Qt applies the last call first: the centre moves to the origin, the scale acts there, and
    // the centre moves back.
    return QTransform::fromTranslate(c.x(), c.y()).scale(factor, factor).translate(-c.x(), -c.y());
}
} // namespace

// Cutting out clears destination pixels, so done straight on the target it would also erase what
// was painted behind the glyph.
bool GlyphPainter::needsLayer() const {
    const DetailState d = detailState(fill_);
    return color_.alphaF() < 1.0 || (d.filled && d.m > 0);
}

void GlyphPainter::paint(QPainter* painter, const QSizeF& size) const {
    if (!glyph_) return;
    const double scale = std::min(size.width(), size.height()) / 24.0;
    if (scale <= 0) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (needsLayer()) {
        // Composited once with the colour's alpha, so overlapping primitives do not darken and
        // cut-outs can clear pixels of the glyph alone.
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const double pixelsPerUnit = scale * dpr;
        // The side is rounded up to whole pixels, and the image is later drawn over side /
        // pixelsPerUnit units rather than 24, which keeps its pixels unstretched. At size 18.5 and
        // ratio 1 the side is 19, drawn over about 24.65 units.
        const int side = std::max(1, int(std::ceil(24.0 * pixelsPerUnit)));
        QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.scale(pixelsPerUnit, pixelsPerUnit);
            paintShapes(lp, pixelsPerUnit);
        }
        painter->scale(scale, scale);
        painter->setOpacity(painter->opacity() * color_.alphaF());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(0, 0, side / pixelsPerUnit, side / pixelsPerUnit), layer);
    } else {
        painter->scale(scale, scale);
        const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        paintShapes(*painter, scale * dpr);
    }
    painter->restore();
}

void GlyphPainter::paintShapes(QPainter& p, double pixelsPerUnit) const {
    // The shapes are drawn opaque because paint() applies the colour's alpha once for the whole
    // layer; using it here too would count it twice.
    QColor opaque = color_;
    opaque.setAlphaF(1.0);
    const double fill = fill_;
    const double boldWidth = kLineWidth + (2.2 - kLineWidth) * std::clamp(fill, 0.0, 1.0);
    const QPen linePen = roundPen(kLineWidth, opaque);
    const QPen boldPen = roundPen(boldWidth, opaque);
    const DetailState detail = detailState(fill);

    // Bodies fill from the outline inwards.
    for (const GlyphShapePtr& shape : glyph_->shapes) {
        if (shape->role() != GlyphRole::body || fill <= 0) continue;
        const QPainterPath path = shape->path();
        if (fill >= 1) {
            p.fillPath(path, opaque);
            continue;
        }
        const QRectF bounds = path.boundingRect();
        // The stroke is centred on the outline, so of its width 2w only w lies inside the body. w
        // grows from 0.9, half the line width, to half the shorter side, where the band closes:
        // with a shorter side of 15 and fill 0.5 it is 0.9 + 0.5 × 6.6 = 4.2.
        const double w = 0.9 + fill * (std::min(bounds.width(), bounds.height()) / 2 - 0.9);
        // The band is clipped to the body with anti-aliased edges: the stroke is masked, pixel by
        // pixel, with the body's own coverage.
        const int side = std::max(1, int(std::ceil(24.0 * pixelsPerUnit)));
        QImage band(side, side, QImage::Format_ARGB32_Premultiplied);
        band.fill(Qt::transparent);
        QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.scale(pixelsPerUnit, pixelsPerUnit);
            mp.fillPath(path, opaque);
        }
        {
            QPainter bp(&band);
            bp.setRenderHint(QPainter::Antialiasing);
            bp.scale(pixelsPerUnit, pixelsPerUnit);
            bp.strokePath(path, roundPen(2 * w, opaque));
            // The mask is already in device pixels, so the grid scale must be gone before it is
            // drawn.
            bp.resetTransform();
            bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            bp.drawImage(0, 0, mask);
        }
        p.drawImage(QRectF(0, 0, side / pixelsPerUnit, side / pixelsPerUnit), band);
    }

    if (detail.m > 0) {
        const QPainter::CompositionMode mode =
            detail.filled ? QPainter::CompositionMode_DestinationOut : QPainter::CompositionMode_SourceOver;
        const QPainter::CompositionMode before = p.compositionMode();
        p.setCompositionMode(mode);
        for (const GlyphShapePtr& shape : glyph_->shapes) {
            if (shape->role() != GlyphRole::detail) continue;
            const QPainterPath path = shape->path();
            if (shape->solid()) {
                p.fillPath(scaledAboutCentre(path.boundingRect(), detail.m).map(path), opaque);
            } else {
                p.strokePath(path, roundPen(kLineWidth * detail.m, opaque));
            }
        }
        p.setCompositionMode(before);
    }

    // Outlines come after the details so that a cut-out reaching the edge of a body does not leave
    // a gap in its outline.
    for (const GlyphShapePtr& shape : glyph_->shapes) {
        if (shape->role() == GlyphRole::detail) continue;
        const QPainterPath path = shape->path();
        if (shape->role() == GlyphRole::line && shape->solid()) {
            // A solid line shape has no stroke to thicken, so it grows by the same ratio instead,
            // up to 2.2 / 1.8, about 1.22, at full fill.
            p.fillPath(scaledAboutCentre(path.boundingRect(), boldWidth / kLineWidth).map(path), opaque);
        } else if (shape->solid()) {
            p.fillPath(path, opaque);
        } else {
            p.strokePath(path, shape->role() == GlyphRole::line ? boldPen : linePen);
        }
    }
}

GlyphPtr glyphOf(std::vector<GlyphShapePtr> shapes, bool matchTextDirection) {
    auto glyph = std::make_shared<Glyph>();
    glyph->shapes = std::move(shapes);
    glyph->matchTextDirection = matchTextDirection;
    return glyph;
}

GlyphPtr lineGlyphOf(std::vector<QString> paths) {
    std::vector<GlyphShapePtr> shapes;
    for (QString& data : paths)
        shapes.push_back(std::make_shared<GlyphPath>(GlyphRole::line, std::move(data)));
    return glyphOf(std::move(shapes));
}

namespace Glyphs {
// At t = 0 the divider is at x = 8.5 and the menu lines run from 5.5 to 6; at t = 1 they are at
// 11.5 and 5.5 to 9. Each call makes a new glyph object, so comparisons by identity see a change
// even for an equal t.
GlyphPtr sidebar(double t) {
    const double x = 8.5 + (11.5 - 8.5) * t;
    auto glyph = std::make_shared<Glyph>();
    glyph->matchTextDirection = true;
    glyph->shapes.push_back(std::make_shared<GlyphBox>(GlyphRole::body, 3, 4.5, 21, 19.5, 3.5));
    glyph->shapes.push_back(std::make_shared<GlyphPolyline>(
        GlyphRole::detail, std::vector<GlyphVertex>{{x, 4.5, 0}, {x, 19.5, 0}}, false));
    for (double y : {8.5, 11.0, 13.5})
        glyph->shapes.push_back(std::make_shared<GlyphPolyline>(
            GlyphRole::detail, std::vector<GlyphVertex>{{5.5, y, 0}, {x - 2.5, y, 0}}, false));
    return glyph;
}
} // namespace Glyphs

} // namespace vessa
