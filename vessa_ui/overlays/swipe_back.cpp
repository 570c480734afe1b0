/*
 * Turns a pointer drag into progress of the route's own transition. DragBackDetector admits the
 * press and passes the recognizer's start, updates and end to DragBackRoute, with x flipped so
 * that positive means towards the trailing edge. The route sums the deltas, maps the total to a
 * target and sends DragFollower after it; the spring's position, not the finger's, then sets the
 * controller and the overdrag notifier. The release chooses between popping and returning, and
 * settles on a second spring. A started swipe has to close through finishDragBack or
 * abortDragBack, because that is where the navigator's user gesture ends.
 */
#include "vessa_ui/overlays/swipe_back.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/media_query.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

const SpringDescription& dragBackFollowSpringDescription() {
    static const SpringDescription spring = SpringDescription::withDurationAndBounce(0.08, 0.15);
    return spring;
}

const SpringDescription& dragBackReleaseSpring() {
    static const SpringDescription spring = SpringDescription::withDurationAndBounce(0.3, 0.15);
    return spring;
}

// The total offset is mapped, not each delta, so dragging back and forth retraces the same curve.
// With width 400, x = 500 gives 400, while x = -100 gives -200 * (1 - 1 / 1.275), about -43. The y
// part is dropped, and a width of zero or less returns zero for a leftward pull instead of
// dividing by it.
QPointF dragBackTarget(QPointF offset, double width) {
    const double x = offset.x();
    if (x >= 0) return {std::min(x, width), 0};
    const double h = width / 2;
    if (h <= 0) return {0, 0};
    return {-h * (1.0 - 1.0 / (1.0 + 0.55 * std::abs(x) / h)), 0};
}

// With width 400 the threshold is 186.6: an offset of 100 at 300 px/s projects to 205 and pops, at
// 200 px/s it projects to 170 and returns. A backward fling lowers the projection in the same way.
bool dragBackReleasePops(double offsetX, double velocityX, double width) {
    return offsetX + 0.35 * velocityX >= 0.4665 * width;
}

// At 500 px/s over width 400, v is 1.25 and t is 0.5, so the result is 1.25 * 2.625, about 3.28.
// Speeds up to one width per second, negative ones included, pass through unboosted because t
// clamps to 0.
double dragBackReleaseSpeed(double velocityX, double width) {
    const double v = width == 0 ? 0.0 : velocityX / width;
    double t = (v - 1.0) / 0.5;
    t = std::isnan(t) ? 1.0 : std::clamp(t, 0.0, 1.0);
    return v * (1.0 + 3.25 * t);
}

// The value stays strictly between 0 and 1, so following the finger never puts the controller on
// either end; settling sets the exact end later. With width 400, position 100 gives 0.75 and no
// overdrag, and position -40 gives 0.999999 with an overdrag of about 0.1. Zero divided by zero is
// NaN, which becomes 0.999999 with no overdrag.
DragBackFollow dragBackFollowOf(double positionX, double width) {
    const double f = 1.0 - positionX / width;
    const double value = std::isnan(f) ? 0.999999 : std::clamp(f, 0.000001, 0.999999);
    return {value, std::max(0.0, f - value)};
}

// ---- follower ----

DragFollower::DragFollower(std::function<void(QPointF)> onMove, QPointer<QWidget> context)
    : onMove_(std::move(onMove)), context_(std::move(context)),
      ticker_(std::make_unique<Ticker>([this](std::chrono::microseconds elapsed) { tick(elapsed); })) {}

// Stopping also completes a pending future, so whoever waits on the motion is not left hanging.
DragFollower::~DragFollower() {
    stop();
}

bool DragFollower::isMoving() const {
    return ticker_->isActive();
}

// Retargeting in mid-motion replaces both springs but keeps position, velocity and the pending
// completer. Futures from earlier calls therefore complete together with the latest motion, not
// when their own target is replaced.
RouteFuture DragFollower::moveTo(QPointF target, const SpringDescription& spring, bool endsOnArrival,
                                 std::optional<QPointF> velocity) {
    const QPointF v = velocity.value_or(velocity_);
    x_ = std::make_unique<SpringSimulation>(spring, position_.x(), target.x(), v.x(), Tolerance{}, true);
    y_ = std::make_unique<SpringSimulation>(spring, position_.y(), target.y(), v.y(), Tolerance{}, true);
    if (ticker_->isActive()) {
        // The new springs count from the last tick, so the next frame advances them by one frame
        // rather than by the whole time the ticker has run.
        base_ = last_;
    } else {
        base_ = last_ = std::chrono::microseconds(0);
        firstTick_ = true;
        ticker_->start();
    }
    arrivalX_.reset();
    // A target equal to the current x would pass the crossing test on the very next tick and cut
    // off the y motion, so such a move ends only when the springs rest.
    if (endsOnArrival && target.x() != position_.x()) arrivalX_ = target.x();
    if (!settle_) settle_.emplace();
    return settle_->future();
}

void DragFollower::tick(std::chrono::microseconds elapsed) {
    if (!x_ || !y_) return;
    if (elapsed.count() == 0 && firstTick_) {
        // The first frame already moves by one frame's worth.
        base_ = -frameIntervalOf(context_);
    }
    firstTick_ = false;
    last_ = elapsed;
    const double t = (elapsed - base_).count() / 1e6;
    const double previousX = position_.x();
    position_ = QPointF(x_->x(t), y_->x(t));
    velocity_ = QPointF(x_->dx(t), y_->dx(t));
    if (arrivalX_) {
        const double a = *arrivalX_;
        // Tests for crossing from either side, since a frame can jump over the target without
        // landing on it. The position is then pinned to the target, which hides the spring's
        // overshoot.
        if ((previousX <= a && position_.x() >= a) || (previousX >= a && position_.x() <= a)) {
            position_.setX(a);
            end();
            return;
        }
    }
    if (x_->isDone(t) && y_->isDone(t)) {
        position_ = QPointF(x_->end(), y_->end());
        end();
        return;
    }
    if (onMove_) onMove_(position_);
}

// Delivers the final position before completing the future, so waiters see the last move applied.
// The completer is taken out of settle_ first, which lets a waiter call moveTo() and get a fresh
// future.
void DragFollower::end() {
    velocity_ = QPointF();
    ticker_->stop();
    x_.reset();
    y_.reset();
    if (onMove_) onMove_(position_);
    if (settle_) {
        RouteCompleter done = *settle_;
        settle_.reset();
        done.complete();
    }
}

// Unlike end(), this reports no position and keeps position_ and velocity_, so a following
// moveTo() continues from where the motion was cut.
void DragFollower::stop() {
    ticker_->stop();
    x_.reset();
    y_.reset();
    if (settle_) {
        RouteCompleter done = *settle_;
        settle_.reset();
        done.complete();
    }
}

void DragFollower::reset() {
    stop();
    position_ = velocity_ = QPointF();
}

// ---- route side ----

DragBackRoute::DragBackRoute() : overdrag_(new DoubleNotifier(0.0)) {}

// The pointer handed out by dragBackOverdrag() is owned here and dangles once the route is gone.
DragBackRoute::~DragBackRoute() {
    delete overdrag_;
}

QPointF DragBackRoute::dragBackFollowVelocity() const {
    return follower_ ? follower_->velocity() : QPointF();
}

bool DragBackRoute::canDragBack() const {
    // dragRoute() has no const form, hence the cast; the route is only queried here.
    auto* route = const_cast<DragBackRoute*>(this)->dragRoute();
    Navigator* navigator = route->navigator();
    if (!navigator || !route->isCurrent() || !allowDragBack()) return false;
    // Nothing is under the first route: swiping it away would leave an empty navigator.
    if (route->isFirst()) return false;
    if (!route->secondaryAnimation()->isDismissed() || navigator->userGestureInProgress()) return false;
    // Back goes through the page's own handling (an open layer, a guard) instead of a swipe.
    if (route->willHandlePopInternally() || route->popDisposition() != RoutePopDisposition::pop) return false;
    return true;
}

const SpringDescription& DragBackRoute::dragBackFollowSpring(bool) const {
    return dragBackFollowSpringDescription();
}

void DragBackRoute::startDragBack(QPointF globalPosition, QSizeF size, DragAxis axis) {
    TransitionRoute* route = dragRoute();
    dragging_ = true;
    fingerDown_ = true;
    start_ = globalPosition;
    size_ = size;
    axis_ = axis;
    offset_ = QPointF();
    // The follower is created on the first swipe and reused; reset() puts it back at zero, so an
    // earlier swipe's end position cannot leak into this one.
    if (!follower_) {
        auto* modal = dynamic_cast<ModalRoute*>(route);
        follower_ = std::make_unique<DragFollower>([this](QPointF p) { didFollowDragBack(p); },
                                                   modal ? QPointer<QWidget>(modal->view()) : nullptr);
    }
    follower_->reset();
    // Focus is remembered only if it lies inside this page now, so finishing the swipe does not
    // pull focus away from elsewhere.
    refocus_ = nullptr;
    if (auto* modal = dynamic_cast<ModalRoute*>(route); modal && modal->focusScopeHasFocus())
        refocus_ = QApplication::focusWidget();
    didStartDragBack();
    // The navigator is kept because the release may pop the route, and the stop call must reach
    // the same navigator that got the start.
    gestureNavigator_ = route->navigator();
    if (gestureNavigator_) gestureNavigator_->didStartUserGesture();
}

void DragBackRoute::updateDragBack(QPointF delta) {
    if (!dragging_ || !follower_) return;
    // Must be read before the delta is added, because afterwards the offset no longer tells the
    // first movement apart.
    const bool fromRest = offset_.isNull() && !follower_->isMoving();
    offset_ += delta;
    follower_->moveTo(dragBackTargetOf(offset_), dragBackFollowSpring(fromRest));
}

void DragBackRoute::didFollowDragBack(QPointF position) {
    const double width = size_.width();
    if (width == 0) return;
    const DragBackFollow follow = dragBackFollowOf(position.x(), width);
    dragRoute()->controller()->setValue(follow.value);
    overdrag_->setValue(follow.overdrag);
}

// Stops the follower where it is, so the release starts from the page's visible position and not
// from the finger's.
void DragBackRoute::endDragBack(QPointF velocity) {
    if (!dragging_) return;
    fingerDown_ = false;
    if (follower_) follower_->stop();
    TransitionRoute* route = dragRoute();
    // The route may have changed during the drag. One that is no longer active finishes as a pop;
    // one that is active but covered springs back, whatever the finger did.
    const bool pops = route->isCurrent() ? dragBackPops(offset_, velocity) : !route->isActive();
    const std::optional<RouteFuture> settled = settleDragBack(pops, velocity);
    if (!settled) {
        finishDragBack();
        return;
    }
    // The motion can outlive the route, and `this` is only usable while the route object exists.
    QPointer<TransitionRoute> guard(route);
    settled->then([this, guard](const QVariant&) {
        if (guard) finishDragBack();
    });
}

// Pops first, then drives whichever animation has to finish. With no overdrag, the controller
// itself runs to 0; otherwise, and for every return, the follower carries the page so that the
// overdrag unwinds along with the value.
std::optional<RouteFuture> DragBackRoute::settleDragBack(bool pops, QPointF velocity) {
    TransitionRoute* route = dragRoute();
    AnimationController* controller = route->controller();
    const double width = size_.width();
    const double speed = dragBackReleaseSpeed(velocity.x(), width);
    const double target = pops ? 0.0 : 1.0;
    if (pops && route->isCurrent() && route->navigator()) route->navigator()->pop();
    if (pops && overdrag_->value() == 0) {
        if (!controller->isRunning()) return std::nullopt;
        // Speed is in widths per second, the controller's own unit, and is negated because the
        // value falls as the page leaves.
        auto spring =
            std::make_shared<SpringSimulation>(dragBackReleaseSpring(), controller->value(), 0.0, -speed);
        controller->animateBackWith(std::make_shared<ArrivingSimulation>(spring, 0.0));
        // Done when the controller comes to rest at either end.
        RouteCompleter stopped;
        // Held in a shared pointer so that the slot can disconnect the very connection that calls
        // it, which does not exist yet when the lambda is built.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(controller, &Animation::statusChanged, route,
                                       [stopped, connection](AnimationStatus status) mutable {
                                           if (status != AnimationStatus::completed &&
                                               status != AnimationStatus::dismissed)
                                               return;
                                           QObject::disconnect(*connection);
                                           stopped.complete();
                                       });
        return stopped.future();
    }
    controller->stop();
    if (!follower_) return std::nullopt;
    // The follower works in pixels, so target and speed are scaled back by the width: a pop heads
    // for the full width and ends on arrival, a return heads for 0 and may bounce.
    RouteFuture motion = follower_->moveTo(QPointF((1.0 - target) * width, 0), dragBackReleaseSpring(), pops,
                                           QPointF(speed * width, 0));
    QPointer<TransitionRoute> guard(route);
    RouteCompleter settled;
    motion.then([this, guard, target, settled](const QVariant&) mutable {
        // Following stops just short of 0 and 1, so the exact end is written here. Without a
        // follower the swipe has been disposed of and the controller is left alone.
        if (guard && follower_) guard->controller()->setValue(target);
        settled.complete();
    });
    return settled.future();
}

std::optional<RouteFuture> DragBackRoute::followDragBackTo(const SpringDescription& spring) {
    if (!follower_) return std::nullopt;
    return follower_->moveTo(QPointF(), spring);
}

// The dragging_ test makes a late completion harmless after abortDragBack() has already closed the
// swipe.
void DragBackRoute::finishDragBack() {
    if (!dragging_) return;
    dragging_ = false;
    overdrag_->setValue(0);
    didEndDragBack();
    if (Navigator* navigator = gestureNavigator_.data()) navigator->didStopUserGesture();
    gestureNavigator_ = nullptr;
    QPointer<QWidget> node = std::exchange(refocus_, nullptr);
    if (!node) return;
    QPointer<TransitionRoute> route(dragRoute());
    // Focus returns after the frame, and only if the page is still current and nothing inside it
    // took focus meanwhile.
    FrameClock::instance().addPostFrameCallback([route, node] {
        auto* modal = qobject_cast<ModalRoute*>(route.data());
        if (!modal || !modal->isCurrent() || modal->focusScopeHasFocus() || !node) return;
        node->setFocus(Qt::OtherFocusReason);
    });
}

// Ends the swipe with no release motion and no focus return. The navigator is told after the frame
// rather than within this call, which may come from a destructor or from dispose().
void DragBackRoute::abortDragBack() {
    if (!dragging_) return;
    if (follower_) follower_->stop();
    dragging_ = false;
    fingerDown_ = false;
    overdrag_->setValue(0);
    refocus_ = nullptr;
    didEndDragBack();
    QPointer<Navigator> navigator = std::exchange(gestureNavigator_, nullptr);
    if (!navigator) return;
    FrameClock::instance().addPostFrameCallback([navigator] {
        if (navigator) navigator->didStopUserGesture();
    });
}

// The mixin calls this before Base::dispose(), so the follower that writes to the controller is
// gone by then.
void DragBackRoute::dragBackDispose() {
    abortDragBack();
    follower_.reset();
}

QWidget* DragBackRoute::dragBackDetector(QWidget* view, QWidget* child) {
    auto* detector = new DragBackDetector(this, view);
    detector->setChild(child);
    return detector;
}

// ---- dismissal ----

std::optional<DragAxis> dismissAxisOf(QPointF moved) {
    // The minor movement may be at most 0.4 of the major one: (50, 10) is horizontal, (10, 40)
    // vertical, and (30, 30) neither. Any upward part rejects, even (50, -1).
    const double dx = moved.x(), dy = moved.y();
    if (dy < 0) return std::nullopt;
    if (dx > 0 && 0.4 * dx >= dy) return DragAxis::horizontal;
    if (dy > 0 && 0.4 * dy >= std::abs(dx)) return DragAxis::vertical;
    return std::nullopt;
}

DismissGestureRecognizer::DismissGestureRecognizer() : DragGestureRecognizer(DragAxis::free) {
    // Wins as soon as an axis is locked.
    acceptsDistance = [this](double, PointerDeviceKind) { return locked_.has_value(); };
}

void DismissGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
    start_ = down.position;
    locked_.reset();
    DragGestureRecognizer::addAllowedPointer(down);
}

// The lock is decided before the base class sees the event, so acceptsDistance already answers
// true for the move that crossed the slop.
void DismissGestureRecognizer::handleEvent(const PointerEvent& event) {
    if (event.isMove() && !locked_ && start_) {
        const QPointF moved = event.position - *start_;
        const double slop = slopOf ? slopOf(event.kind) : computePanSlop(event.kind, touchSlop());
        if (std::hypot(moved.x(), moved.y()) > slop) {
            locked_ = dismissAxisOf(QPointF(moved.x() * towardEnd, moved.y()));
            if (!locked_) {
                // Clearing the start keeps later moves from being measured again after the
                // rejection.
                start_.reset();
                resolve(GestureDisposition::rejected);
                stopTrackingPointer(event.pointer);
                return;
            }
        }
    }
    DragGestureRecognizer::handleEvent(event);
}

// ---- detector ----

DragBackDetector::DragBackDetector(DragBackRoute* route, QWidget* parent)
    : QWidget(parent), route_(route), routeObject_(route->dragRoute()) {
    // route_ is a plain pointer; routeObject_ turns null when the route is destroyed, so the drag
    // callbacks test it before touching route_.
    setObjectName("drag-back");
    attachPointerParticipant(this, this);
    if (route->dragBackAnywhere()) {
        auto dismiss = std::make_unique<DismissGestureRecognizer>();
        dismiss->slopOf = [this](PointerDeviceKind kind) {
            return route_->dragBackSlopOf(kind, recognizer_->touchSlop());
        };
        recognizer_ = std::move(dismiss);
    } else {
        // `moved` is signed, so right to left a move of -30 counts as 30, and a drag towards the
        // leading edge stays negative and cannot pass the slop.
        recognizer_ = std::make_unique<DragGestureRecognizer>(DragAxis::horizontal);
        // Only a drag towards the trailing edge can win.
        recognizer_->acceptsDistance = [this](double moved, PointerDeviceKind kind) {
            return moved * towardEnd_ > route_->dragBackSlopOf(kind, recognizer_->touchSlop());
        };
    }
    recognizer_->onlyAcceptDragOnThreshold = true;
    recognizer_->onStart = [this](const DragStartDetails& details) {
        if (!routeObject_) return;
        dragging_ = true;
        auto* dismiss = dynamic_cast<DismissGestureRecognizer*>(recognizer_.get());
        route_->startDragBack(details.globalPosition, size(),
                              dismiss ? dismiss->lockedAxis().value_or(DragAxis::horizontal)
                                      : DragAxis::horizontal);
    };
    recognizer_->onUpdate = [this](const DragUpdateDetails& details) {
        if (!dragging_ || !routeObject_) return;
        route_->updateDragBack(QPointF(details.delta.x() * towardEnd_, details.delta.y()));
    };
    recognizer_->onEnd = [this](const DragEndDetails& details) {
        if (!dragging_ || !routeObject_) return;
        dragging_ = false;
        route_->endDragBack(QPointF(details.velocity.x() * towardEnd_, details.velocity.y()));
    };
    // A cancel is a release at zero velocity: by the default rule, a page already dragged past
    // 0.4665 of the width still pops.
    recognizer_->onCancel = [this] {
        if (!dragging_ || !routeObject_) return;
        dragging_ = false;
        route_->endDragBack(QPointF());
    };
}

DragBackDetector::~DragBackDetector() {
    // The recognizer goes first, while the members its callbacks use still exist. If the finger
    // was still down, no end will arrive, so the swipe is aborted; a release already under way is
    // left to finish.
    recognizer_.reset();
    if (dragging_ && routeObject_) route_->abortDragBack();
}

void DragBackDetector::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    child->show();
}

void DragBackDetector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

// Eligibility and layout direction are settled at the press and hold for the whole drag; later
// events are ignored here.
void DragBackDetector::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown() || !routeObject_ || !route_->canDragBack()) return;
    towardEnd_ = layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0;
    if (auto* dismiss = dynamic_cast<DismissGestureRecognizer*>(recognizer_.get()))
        dismiss->towardEnd = towardEnd_;
    recognizer_->setTouchSlop(MediaQuery::of(this).touchSlop);
    recognizer_->addPointer(event);
}

} // namespace vessa
