#pragma once
// The kit's vector icons: short lists of primitives on a 24 × 24 grid, each a filled body, a detail
// (drawn over an outlined body, cut out of a filled one) or a stroked line, painted in one colour at
// any size with a fill amount that morphs the icon from outlined (0) to filled (1).
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace vessa {

enum class GlyphRole { body, detail, line };

class GlyphShape {
public:
    GlyphShape(GlyphRole role, bool solid) : role_(role), solid_(solid) {}
    virtual ~GlyphShape() = default;
    GlyphRole role() const { return role_; }
    // Drawn as a filled shape rather than stroked.
    bool solid() const { return solid_; }
    // The primitive's outline on the grid.
    virtual QPainterPath path() const = 0;

private:
    GlyphRole role_;
    bool solid_;
};

using GlyphShapePtr = std::shared_ptr<const GlyphShape>;

// A continuous-corner rectangle with a circular corner radius.
class GlyphBox final : public GlyphShape {
public:
    GlyphBox(GlyphRole role, double left, double top, double right, double bottom, double radius,
             bool solid = false)
        : GlyphShape(role, solid), left_(left), top_(top), right_(right), bottom_(bottom), radius_(radius) {}
    QPainterPath path() const override;

private:
    double left_, top_, right_, bottom_, radius_;
};

class GlyphCircle final : public GlyphShape {
public:
    GlyphCircle(GlyphRole role, double cx, double cy, double radius, bool solid = false)
        : GlyphShape(role, solid), cx_(cx), cy_(cy), radius_(radius) {}
    QPainterPath path() const override;

private:
    double cx_, cy_, radius_;
};

class GlyphOval final : public GlyphShape {
public:
    GlyphOval(GlyphRole role, double left, double top, double right, double bottom, bool solid = false)
        : GlyphShape(role, solid), left_(left), top_(top), right_(right), bottom_(bottom) {}
    QPainterPath path() const override;

private:
    double left_, top_, right_, bottom_;
};

// An arc of a circle; angles in radians from the +x axis, clockwise on screen (y grows downwards).
class GlyphArc final : public GlyphShape {
public:
    GlyphArc(GlyphRole role, double cx, double cy, double radius, double startAngle, double sweepAngle,
             bool solid = false)
        : GlyphShape(role, solid), cx_(cx), cy_(cy), radius_(radius), startAngle_(startAngle),
          sweepAngle_(sweepAngle) {}
    QPainterPath path() const override;

private:
    double cx_, cy_, radius_, startAngle_, sweepAngle_;
};

// A segment between the centres of two circles of radius 2.4, stopping 1.8 short of each circle.
class GlyphLink final : public GlyphShape {
public:
    static constexpr double inset = 4.2;
    GlyphLink(GlyphRole role, QPointF from, QPointF to, bool solid = false)
        : GlyphShape(role, solid), from_(from), to_(to) {}
    QPainterPath path() const override;

private:
    QPointF from_, to_;
};

// SVG path data, parsed on first use and kept while the primitive lives.
class GlyphPath final : public GlyphShape {
public:
    GlyphPath(GlyphRole role, QString data, bool solid = false)
        : GlyphShape(role, solid), data_(std::move(data)) {}
    QPainterPath path() const override;
    const QString& data() const { return data_; }
    bool isParsed() const { return parsed_.has_value(); }

private:
    QString data_;
    mutable std::optional<QPainterPath> parsed_;
};

struct GlyphVertex {
    double x = 0;
    double y = 0;
    // Corner radius at this vertex; 0 is sharp.
    double radius = 0;
    QPointF offset() const { return {x, y}; }
};

// Straight runs between vertices, each corner rounded by a quadratic through the vertex.
class GlyphPolyline final : public GlyphShape {
public:
    GlyphPolyline(GlyphRole role, std::vector<GlyphVertex> vertices, bool closed, bool solid = false)
        : GlyphShape(role, solid), vertices_(std::move(vertices)), closed_(closed) {}
    QPainterPath path() const override;
    const std::vector<GlyphVertex>& vertices() const { return vertices_; }
    bool closed() const { return closed_; }

private:
    std::vector<GlyphVertex> vertices_;
    bool closed_;
};

// Glyphs are shared constants and compare by identity.
struct Glyph {
    std::vector<GlyphShapePtr> shapes;
    // Mirrored horizontally in right-to-left text.
    bool matchTextDirection = false;
};

using GlyphPtr = std::shared_ptr<const Glyph>;

// A glyph of these shapes, to be kept as a shared constant.
GlyphPtr glyphOf(std::vector<GlyphShapePtr> shapes, bool matchTextDirection = false);
// A glyph of stroked paths, one line shape a path.
GlyphPtr lineGlyphOf(std::vector<QString> paths);

// Paints a glyph in one colour into the square of the shortest side of `size`, grid origin at the
// painter's origin.
class GlyphPainter {
public:
    GlyphPainter(GlyphPtr glyph, double fill, QColor color)
        : glyph_(std::move(glyph)), fill_(fill), color_(color) {}

    void paint(QPainter* painter, const QSizeF& size) const;
    // A different glyph object, fill or colour.
    bool shouldRepaint(const GlyphPainter& old) const {
        return old.glyph_ != glyph_ || old.fill_ != fill_ || old.color_ != color_;
    }
    // Whether painting composites through an offscreen layer (translucent colour or cut-outs).
    bool needsLayer() const;

private:
    void paintShapes(QPainter& painter, double pixelsPerUnit) const;

    GlyphPtr glyph_;
    double fill_;
    QColor color_;
};

namespace Glyphs {
// A panel whose divider and menu lines move right as the sidebar opens (t from 0 to 1).
GlyphPtr sidebar(double t);
} // namespace Glyphs

} // namespace vessa
