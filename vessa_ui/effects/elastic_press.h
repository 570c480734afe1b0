#pragma once
// The kit's elastic press: how far a pull goes, how much a press swells and the paint transform they
// make together (a child deformed this way keeps its layout; only its painting moves); the widget
// that springs a child through it on presses, drags and hover; and what other parts read it through:
// the press amount, listeners told about every move, and the bounds a box is painted at after every
// such transform above it.
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/simulation.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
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

// Holds one child, laid out to fill it; while deformed the child (with everything inside it) is
// painted through `paintTransform`, re-rendered whenever it repaints, and at rest it paints directly.
// Layout never changes. What the parents would clip of the swollen painting is painted by a layer
// over the page (or window) the child is on, cut only by scroll views on the way; presses on that
// part reach the child.
class PressTransform : public QWidget {
    Q_OBJECT
public:
    explicit PressTransform(QWidget* parent = nullptr);
    // `effectHost`: the widget painted through the matrix instead of this one (a parent of the same
    // rectangle, which would otherwise clip the swollen painting to itself).
    PressTransform(QWidget* parent, QWidget* effectHost);
    ~PressTransform() override;
    void setEffectHost(QWidget* host);

    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // The raw press depth, 0..1. Setting an equal value does nothing; otherwise it is a move.
    double press() const { return press_; }
    void setPress(double press);
    // The deformation, in this widget's coordinates. A change is a move.
    const QTransform& paintTransform() const { return transform_; }
    void setPaintTransform(const QTransform& transform);
    // Sets the deformation from a swell amount and a pull (one move at most).
    void setDeformation(double lift, double press, QPointF pull);
    double lift() const { return lift_; }
    QPointF pull() const { return pull_; }
    double swell() const { return swell_; }
    void setSwell(double swell);
    // The rectangle, in the given widget's own coordinates, that counts as the element's bounds.
    using BoundsOf = std::function<QRectF(const QWidget* box)>;
    void setBoundsOf(BoundsOf boundsOf);
    QRectF bounds() const;
    bool isDeformed() const { return !transform_.isIdentity(); }

    // Where a press at `point` lands on the child: unchanged inside the own rectangle or at rest;
    // inside the deformed rectangle it is clamped into the own one (the swollen part stays
    // touchable); none outside it.
    static std::optional<QPointF> hitPoint(const QTransform& transform, QSizeF size, QPointF point);

    using MoveListener = std::function<void()>;
    int addMoveListener(MoveListener listener);
    void removeMoveListener(int id);
    std::size_t moveListenerCount() const { return listeners_.size(); }

    // The nearest press transform above `widget` (not the widget itself), or none.
    static PressTransform* above(const QWidget* widget);

    // Where the swollen painting goes beyond what the parents show, in global coordinates; empty at
    // rest or when the parents leave room for all of it.
    QRegion overflowRegion() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Effect;
    friend class PressPaintLayer;
    friend class PressHitRedirect;
    // Tells every listener and repaints.
    void moved();
    QWidget* effectWidget() const { return effectHost_ ? effectHost_ : const_cast<PressTransform*>(this); }
    // The picture the effect painted last, for the layer; and placing this transform on the layer.
    void pictureDrawn(const QPixmap& picture, QPoint offset);
    void updateLayer();
    void paintOverflow(QPainter& painter, QWidget* layer);
    void applyTransform(const QTransform& transform);
    void recompute();

    QWidget* child_ = nullptr;
    double press_ = 0;
    double lift_ = 0;
    QPointF pull_;
    double swell_ = 16;
    BoundsOf boundsOf_;
    QTransform transform_;
    // Created on the first deformation and kept; enabled only while deformed.
    Effect* effect_ = nullptr;
    QWidget* effectHost_ = nullptr;
    QPointer<class PressPaintLayer> layer_;
    QPixmap layerPicture_;
    QPoint layerPictureOffset_;
    QPoint layerOrigin_;
    QRect layerDirty_;
    struct Listener {
        int id;
        MoveListener callback;
    };
    std::vector<Listener> listeners_;
    int nextId_ = 1;
};

class Spring;

// Gives its child a jelly-like response to presses: the child swells while pressed, follows a drag
// with a rubber band and stretches along the pull, and springs back on release. Hovering an
// ElasticHover inside swells it partway. Paint only: the layout stays as it is.
class ElasticPress : public QWidget, public PointerParticipant {
    Q_OBJECT
public:
    explicit ElasticPress(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~ElasticPress() override;

    void setChild(QWidget* child);
    QWidget* child() const;
    PressTransform* pressTransform() const { return transform_; }

    // Presses deform the child and hover swells it.
    bool pressEnabled() const { return enabled_; }
    void setPressEnabled(bool enabled);
    // The pull counts only how far the pointer is outside the bounds.
    bool outsideOnly() const { return outsideOnly_; }
    void setOutsideOnly(bool outsideOnly) { outsideOnly_ = outsideOnly; }
    // Growth of the longest side at a full press, capped at a quarter.
    double swell() const { return swell_; }
    void setSwell(double swell);
    // The rubber band's limit; none: 7/32 of the bounds' shortest side.
    void setPullLimit(std::optional<double> limit) { pullLimit_ = limit; }
    void setBoundsOf(PressTransform::BoundsOf boundsOf);

    // Driving the press from outside; positions are global.
    void press(QPointF globalPosition);
    void drag(QPointF globalPosition);
    void release();
    // A hover region inside entering (true) or leaving (false).
    void hover(bool entering);

    double liftValue() const;
    double hoverValue() const;
    QPointF pullValue() const;
    int hoverCount() const { return hoverCount_; }
    bool isTracking() const { return pointer_.has_value(); }

    // The nearest elastic press above `context` (or it), or none.
    static ElasticPress* maybeOf(const QWidget* context);
    // The box's own rectangle as painted after every press transform above it, in the box's
    // coordinates; the plain rectangle when there is none.
    static QRectF paintBoundsOf(const QWidget* box);
    // Calls `onChange` on every move of each press transform above `object`; the returned callback
    // stops that (safe to call after any of them is gone, and more than once).
    static std::function<void()> followPresses(const QWidget* object, std::function<void()> onChange);

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void swellAt(QPointF local);
    void pullToward(QPointF local);
    void settle();
    void sync();

    PressTransform* transform_;
    bool enabled_ = true;
    bool outsideOnly_ = false;
    double swell_ = 16;
    std::optional<double> pullLimit_;
    Spring* lift_;
    Spring* hover_;
    Spring* pullX_;
    Spring* pullY_;
    std::optional<int> pointer_;
    int hoverCount_ = 0;
    QPointF origin_;
    bool releasePending_ = false;
};

// A hover region: while the mouse is over it, or over the part of the swollen child beyond it, the
// elastic press around it swells partway.
class ElasticHover : public QWidget {
    Q_OBJECT
public:
    explicit ElasticHover(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~ElasticHover() override;
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    bool isHovering() const { return bool(press_); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PressHitRedirect;
    void leavePress();
    QWidget* child_ = nullptr;
    QPointer<ElasticPress> press_;
};

} // namespace vessa
