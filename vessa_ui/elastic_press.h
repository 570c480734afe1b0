#pragma once
// The kit's elastic press: how far a pull goes, how much a press swells and the paint transform they
// make together (a child deformed this way keeps its layout; only its painting moves), and the seam
// other parts read it through: a widget holding a press amount and its paint transform, listeners
// told about every move, and the bounds a box is painted at after every such transform above it.
#include "vessa_ui/simulation.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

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

// Holds one child, laid out to fill it; its content is painted through `paintTransform`.
class PressTransform : public QWidget {
    Q_OBJECT
public:
    explicit PressTransform(QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The raw press depth, 0..1. Setting an equal value does nothing; otherwise it is a move.
    double press() const { return press_; }
    void setPress(double press);
    // The deformation, in this widget's coordinates. A change is a move.
    const QTransform& paintTransform() const { return transform_; }
    void setPaintTransform(const QTransform& transform);

    using MoveListener = std::function<void()>;
    int addMoveListener(MoveListener listener);
    void removeMoveListener(int id);
    std::size_t moveListenerCount() const { return listeners_.size(); }

    // The nearest press transform above `widget` (not the widget itself), or none.
    static PressTransform* above(const QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Tells every listener and repaints.
    void moved();

    QWidget* child_ = nullptr;
    double press_ = 0;
    QTransform transform_;
    struct Listener {
        int id;
        MoveListener callback;
    };
    std::vector<Listener> listeners_;
    int nextId_ = 1;
};

// The statics of the elastic press that other parts of the kit read.
class ElasticPress {
public:
    // The box's own rectangle as painted after every press transform above it, in the box's
    // coordinates; the plain rectangle when there is none.
    static QRectF paintBoundsOf(const QWidget* box);
    // Calls `onChange` on every move of each press transform above `object`; the returned callback
    // stops that (safe to call after any of them is gone, and more than once).
    static std::function<void()> followPresses(const QWidget* object, std::function<void()> onChange);
};

} // namespace vessa
