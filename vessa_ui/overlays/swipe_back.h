#pragma once
// Swipe back: the current page follows a drag towards the trailing edge through a spring follower,
// resists a pull the other way, and on release either leaves with a boosted speed or springs back.
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/simulation.h"
#include "vessa_ui/overlays/navigator.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vessa {

class DoubleNotifier;
class Ticker;

// 80 ms, bounce 0.15: follows the finger.
const SpringDescription& dragBackFollowSpringDescription();
// 300 ms, bounce 0.15: the release.
const SpringDescription& dragBackReleaseSpring();

// Where the follower goes for an accumulated drag: up to the width towards the trailing edge; the
// other way resisted (0.55) and never beyond half the width.
QPointF dragBackTarget(QPointF offset, double width);
// A release pops when the position projected 0.35 s ahead reaches 0.4665 of the width.
bool dragBackReleasePops(double offsetX, double velocityX, double width);
// The release speed in widths per second: boosted by up to 3.25 over 1 to 1.5 widths per second.
double dragBackReleaseSpeed(double velocityX, double width);
struct DragBackFollow {
    double value;    // the route's controller value, within [0.000001, 0.999999]
    double overdrag; // how far beyond rest towards the leading edge, as a share of the width
};
DragBackFollow dragBackFollowOf(double positionX, double width);

// The axis a dismissal locks to from its first movement beyond the slop, given the movement (x
// already towards the trailing edge): horizontal when mostly towards the trailing edge, vertical when
// mostly downwards; none (the drag is rejected) for an upward or diagonal start.
std::optional<DragAxis> dismissAxisOf(QPointF movedTowardEnd);

// A pan that locks to an axis from its first movement beyond the slop and wins at once; an upward
// or diagonal start rejects it.
class DismissGestureRecognizer : public DragGestureRecognizer {
public:
    DismissGestureRecognizer();
    // +1 left to right, −1 right to left.
    double towardEnd = 1;
    // The slop a first movement must pass before the axis locks (the pan slop by default).
    std::function<double(PointerDeviceKind)> slopOf;
    // The locked axis, none before the lock.
    std::optional<DragAxis> lockedAxis() const { return locked_; }
    void handleEvent(const PointerEvent& event) override;

protected:
    void addAllowedPointer(const PointerEvent& down) override;

private:
    std::optional<QPointF> start_;
    std::optional<DragAxis> locked_;
};

// Moves a point on one spring per axis, on a ticker of its own.
class DragFollower {
public:
    explicit DragFollower(std::function<void(QPointF)> onMove, QPointer<QWidget> context);
    ~DragFollower();

    QPointF position() const { return position_; }
    QPointF velocity() const { return velocity_; }
    bool isMoving() const;
    // From the current position (and `velocity`, the current one by default) towards `target`; ends
    // when both springs rest, or (with `endsOnArrival`) when x reaches the target. The future
    // completes when this motion ends or is stopped.
    RouteFuture moveTo(QPointF target, const SpringDescription& spring, bool endsOnArrival = false,
                       std::optional<QPointF> velocity = std::nullopt);
    void stop();
    void reset();

private:
    void tick(std::chrono::microseconds elapsed);
    void end();

    std::function<void(QPointF)> onMove_;
    QPointer<QWidget> context_;
    std::unique_ptr<Ticker> ticker_;
    QPointF position_, velocity_;
    std::unique_ptr<SpringSimulation> x_, y_;
    std::chrono::microseconds base_{0}, last_{0};
    bool firstTick_ = true;
    std::optional<double> arrivalX_;
    std::optional<RouteCompleter> settle_;
};

// The state and steps of a swipe back; mixed into a route by DragBackRouteMixin.
class DragBackRoute {
public:
    DragBackRoute();
    virtual ~DragBackRoute();

    virtual TransitionRoute* dragRoute() = 0;
    // Page routes: the route's own flag.
    virtual bool allowDragBack() const { return true; }
    // A drag anywhere dismisses, locked to the axis of its first movement (down or towards the
    // trailing edge), instead of only a drag towards the trailing edge.
    virtual bool dragBackAnywhere() const { return false; }
    // The axis of the running (or last) swipe.
    DragAxis dragBackAxis() const { return axis_; }
    // How far a pointer of `kind` moves before a drag counts (the pan slop by default).
    virtual double dragBackSlopOf(PointerDeviceKind kind, std::optional<double> touchSlop) const {
        return computePanSlop(kind, touchSlop);
    }

    // A swipe is running, from its start until its release motion ends.
    bool isDraggingBack() const { return dragging_; }
    bool isFingerDown() const { return fingerDown_; }
    DoubleNotifier* dragBackOverdrag() const { return overdrag_; }
    QPointF dragBackOffset() const { return offset_; }
    // Where the swipe started (global) and the detector's size then.
    QPointF dragBackStartPosition() const { return start_; }
    QSizeF dragBackSize() const { return size_; }
    QPointF dragBackFollowVelocity() const;
    // Whether a swipe may start now: the route is current and not the first, nothing covers it, no
    // other gesture runs, and a back request would pop it (no local history entry, no pop scope that
    // refuses).
    bool canDragBack() const;

    // The detector around a route's transition.
    QWidget* dragBackDetector(QWidget* view, QWidget* child);

    void startDragBack(QPointF globalPosition, QSizeF size, DragAxis axis = DragAxis::horizontal);
    void updateDragBack(QPointF delta);
    void endDragBack(QPointF velocity);
    void abortDragBack();

    virtual QPointF dragBackTargetOf(QPointF offset) const { return dragBackTarget(offset, size_.width()); }
    virtual bool dragBackPops(QPointF offset, QPointF velocity) const {
        return dragBackReleasePops(offset.x(), velocity.x(), size_.width());
    }
    virtual const SpringDescription& dragBackFollowSpring(bool fromRest) const;
    virtual void didStartDragBack() {}
    virtual void didEndDragBack() {}
    virtual void didFollowDragBack(QPointF position);
    // The release; none when nothing is left to wait for.
    virtual std::optional<RouteFuture> settleDragBack(bool pops, QPointF velocity);
    // Moves the follower back to rest on `spring`; none when no swipe ever made one.
    std::optional<RouteFuture> followDragBackTo(const SpringDescription& spring);

protected:
    void dragBackDispose();

private:
    void finishDragBack();

    bool dragging_ = false;
    bool fingerDown_ = false;
    QPointF start_;
    QSizeF size_;
    DragAxis axis_ = DragAxis::horizontal;
    QPointF offset_;
    std::unique_ptr<DragFollower> follower_;
    QPointer<QWidget> refocus_;
    DoubleNotifier* overdrag_;
    QPointer<Navigator> gestureNavigator_;
};

// Gives a route swipe back. `Base` is a ModalRoute-derived route class.
template <class Base> class DragBackRouteMixin : public Base, public DragBackRoute {
public:
    using Base::Base;
    TransitionRoute* dragRoute() override { return this; }

protected:
    void dispose() override {
        dragBackDispose();
        Base::dispose();
    }
};

// Wraps a route's transition: a press anywhere on an eligible route may start a swipe; a drag a
// widget inside claims first (a horizontal scroll, a text selection) never does.
class DragBackDetector : public QWidget, public PointerParticipant {
    Q_OBJECT
public:
    DragBackDetector(DragBackRoute* route, QWidget* parent = nullptr);
    ~DragBackDetector() override;
    void setChild(QWidget* child);
    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DragBackRoute* route_;
    QPointer<TransitionRoute> routeObject_;
    QPointer<QWidget> child_;
    std::unique_ptr<DragGestureRecognizer> recognizer_;
    double towardEnd_ = 1;
    bool dragging_ = false;
};

} // namespace vessa
