/*
 * Turns routed pointer events into taps, long presses and drags that compete for each pointer in
 * the gesture arena. addPointer filters a down event, then opens a route and an arena entry for
 * its pointer; the route feeds handleEvent, and the arena answers through acceptGesture or
 * rejectGesture. That answer can come before or after the pointer lifts, so following a pointer
 * and holding its arena entry end separately. The tap and the long press share a base that watches
 * one primary pointer, its slop and a deadline, while the drag keeps its own states and measures
 * distance and velocity.
 */
#include "vessa_ui/foundation/gesture_recognizers.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace vessa {

// Callbacks run last in every path below: a callback may destroy its recognizer (the arena and the
// router notice that), so nothing touches `this` after one.

// ---- base ----

GestureRecognizer::~GestureRecognizer() {
    // No virtual hook is called here, because the derived parts and their callbacks are already
    // destroyed.
    for (int pointer : tracked_)
        PointerRouter::instance().removeRoute(pointer, this);
}

void GestureRecognizer::addPointer(const PointerEvent& down) {
    if (isPointerAllowed(down)) addAllowedPointer(down);
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent&) const {
    return true;
}

void GestureRecognizer::addAllowedPointer(const PointerEvent& down) {
    startTrackingPointer(down.pointer);
}

void GestureRecognizer::startTrackingPointer(int pointer) {
    PointerRouter::instance().addRoute(pointer, this);
    tracked_.insert(pointer);
    entries_[pointer] = GestureArena::instance().add(pointer, this);
}

// Ends only the route. The entry in entries_ stays, so a pointer that has lifted can still win or
// lose its arena. A second call for the same pointer does nothing, which keeps
// didStopTrackingLastPointer to one call per run.
void GestureRecognizer::stopTrackingPointer(int pointer) {
    if (!tracked_.erase(pointer)) return;
    PointerRouter::instance().removeRoute(pointer, this);
    if (tracked_.empty()) didStopTrackingLastPointer(pointer);
}

void GestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event) {
    if (event.isUp() || event.isCancel()) stopTrackingPointer(event.pointer);
}

void GestureRecognizer::resolve(GestureDisposition disposition) {
    // Resolving can lead back into this recognizer through acceptGesture or rejectGesture. The
    // loop therefore walks a local map, and a nested resolve finds no entries left.
    const std::map<int, GestureArenaEntry> entries = std::move(entries_);
    entries_.clear();
    for (const auto& [pointer, entry] : entries)
        entry.resolve(disposition);
}

void GestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition) {
    auto it = entries_.find(pointer);
    if (it == entries_.end()) return;
    // Copied and erased first, for the same reason as in resolve: a nested call must not find this
    // entry again.
    const GestureArenaEntry entry = it->second;
    entries_.erase(it);
    entry.resolve(disposition);
}

// ---- primary pointer ----

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
    GestureRecognizer::addAllowedPointer(down);
    // Further pointers are tracked but never become primary; they only delay the return to ready
    // until the last of them has lifted.
    if (state_ != GestureRecognizerState::ready) return;
    state_ = GestureRecognizerState::possible;
    primaryPointer_ = down.pointer;
    initialPosition_ = down.position;
    gestureAccepted_ = false;
    if (deadline_) timer_.start(*deadline_, [this] { didExceedDeadline(); });
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event) {
    // A lost gesture, or a pointer that is not the primary one, is followed only to its lift, so
    // that the last one to leave makes the recognizer ready again.
    if (state_ != GestureRecognizerState::possible || event.pointer != primaryPointer_) {
        stopTrackingIfPointerNoLongerDown(event);
        return;
    }
    // Measures the straight line from the down position, not the path travelled. With a slop of
    // 18, an offset of (12, 9) is 15 away and still counts, while (16, 12) is 20 away and gives
    // up.
    if (event.isMove() && QLineF(initialPosition_, event.position).length() > slop()) {
        stopTrackingPointer(event.pointer);
        resolve(GestureDisposition::rejected);
        return;
    }
    // Done with the pointer before its last event is handled: that may run the tap.
    stopTrackingIfPointerNoLongerDown(event);
    handlePrimaryPointer(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer) {
    if (pointer != primaryPointer_) return;
    timer_.cancel();
    gestureAccepted_ = true;
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer) {
    // When the pointer has already lifted the state is ready, and a late rejection must leave it
    // so; defunct would then have no lift left to clear it.
    if (pointer != primaryPointer_ || state_ != GestureRecognizerState::possible) return;
    timer_.cancel();
    state_ = GestureRecognizerState::defunct;
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int) {
    timer_.cancel();
    // primaryPointer_ is kept on purpose: an arena decision that arrives after the lift is still
    // matched against it.
    state_ = GestureRecognizerState::ready;
}

// ---- tap ----

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
    // The buttons must be exactly the left one, so left and right together are refused. With no
    // callback set, the tap stays out of the arena and does not compete.
    if (down.buttons != Qt::LeftButton) return false;
    return onTapDown || onTapUp || onTap || onTapCancel;
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
    if (state() == GestureRecognizerState::ready) {
        // A tap whose arena never decided leaves its events behind.
        if (down_ && up_) reset();
        down_ = down;
    }
    // down_ is empty when this tap has already lost but pointers are still down; new pointers are
    // then ignored until the recognizer is ready again.
    if (down_) PrimaryPointerGestureRecognizer::addAllowedPointer(down);
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
    if (event.isUp()) {
        // The lift is only stored if the arena has not decided yet; acceptGesture then completes
        // the tap later.
        up_ = event;
        checkUp();
    } else if (event.isCancel()) {
        const bool sent = sentTapDown_;
        // Clears sentTapDown_ before the rejection, so a rejectGesture reached from it does not
        // send a second cancel.
        reset();
        GestureRecognizer::resolve(GestureDisposition::rejected);
        if (sent && onTapCancel) onTapCancel();
    } else if (down_ && event.buttons != down_->buttons) {
        if (primaryPointer()) stopTrackingPointer(*primaryPointer());
        resolve(GestureDisposition::rejected);
    }
}

void TapGestureRecognizer::acceptGesture(int pointer) {
    PrimaryPointerGestureRecognizer::acceptGesture(pointer);
    if (pointer != primaryPointer()) return;
    wonArenaForPrimaryPointer_ = true;
    // Down before up, so that a quick tap, lifted before the arena decided, still reports both in
    // order. If the deadline already sent the tap down, checkDown does nothing.
    checkDown();
    checkUp();
}

void TapGestureRecognizer::rejectGesture(int pointer) {
    PrimaryPointerGestureRecognizer::rejectGesture(pointer);
    if (pointer != primaryPointer()) return;
    // Read before reset clears it. A tap that loses before its tap down was sent ends without a
    // cancel.
    const bool sent = sentTapDown_;
    reset();
    if (sent && onTapCancel) onTapCancel();
}

void TapGestureRecognizer::resolve(GestureDisposition disposition) {
    if (wonArenaForPrimaryPointer_ && disposition == GestureDisposition::rejected) {
        // Cancelled after winning: the slop was exceeded or the buttons changed.
        reset();
        GestureRecognizer::resolve(disposition);
        // Needs no check of sentTapDown_, since winning has already run checkDown.
        if (onTapCancel) onTapCancel();
        return;
    }
    GestureRecognizer::resolve(disposition);
}

void TapGestureRecognizer::checkDown() {
    if (sentTapDown_ || !down_) return;
    sentTapDown_ = true;
    if (onTapDown) onTapDown({down_->position, down_->kind});
}

void TapGestureRecognizer::checkUp() {
    // Needs both the win and the lift, in either order: handlePrimaryPointer calls this at the
    // lift and acceptGesture at the win, and the later of the two fires the tap.
    if (!wonArenaForPrimaryPointer_ || !up_) return;
    const TapUpDetails details{up_->position, up_->kind};
    reset();
    // Copies: the tap up handler may replace the tap handler or destroy this recognizer.
    const std::function<void()> tap = onTap;
    if (onTapUp) onTapUp(details);
    if (tap) tap();
}

void TapGestureRecognizer::reset() {
    sentTapDown_ = false;
    wonArenaForPrimaryPointer_ = false;
    up_.reset();
    down_.reset();
}

// ---- long press ----

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
    if (down.buttons != Qt::LeftButton) return false;
    return bool(onLongPress) || bool(onLongPressUp);
}

void LongPressGestureRecognizer::handleEvent(const PointerEvent& event) {
    // Bypasses the base handling, whose slop test would otherwise give up a press that already
    // counts.
    if (accepted_ && event.pointer == primaryPointer()) {
        // Held long enough: moving no longer matters, only the lift.
        if (event.isUp() || event.isCancel()) {
            accepted_ = false;
            const std::function<void()> up = onLongPressUp;
            stopTrackingIfPointerNoLongerDown(event);
            if (up) up();
        }
        return;
    }
    PrimaryPointerGestureRecognizer::handleEvent(event);
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event) {
    // Lifted before the deadline: not a long press.
    if (event.isUp() || event.isCancel()) resolve(GestureDisposition::rejected);
}

void LongPressGestureRecognizer::didExceedDeadline() {
    // Set before the claim, so that a rejection during it can clear the flag again in
    // rejectGesture.
    accepted_ = true;
    resolve(GestureDisposition::accepted);
    if (onLongPress) onLongPress();
}

void LongPressGestureRecognizer::rejectGesture(int pointer) {
    PrimaryPointerGestureRecognizer::rejectGesture(pointer);
    if (pointer == primaryPointer()) accepted_ = false;
}

// ---- drag ----

bool DragGestureRecognizer::isPointerAllowed(const PointerEvent& down) const {
    if (down.buttons != Qt::LeftButton) return false;
    return onDown || onStart || onUpdate || onEnd || onCancel;
}

// Signed along one axis, but an unsigned length for a free drag, which has no single direction to
// give a sign.
double DragGestureRecognizer::primaryValue(QPointF p) const {
    switch (axis_) {
    case DragAxis::vertical:
        return p.y();
    case DragAxis::horizontal:
        return p.x();
    case DragAxis::free:
        break;
    }
    return std::hypot(p.x(), p.y());
}

QPointF DragGestureRecognizer::onAxis(QPointF p) const {
    switch (axis_) {
    case DragAxis::vertical:
        return {0, p.y()};
    case DragAxis::horizontal:
        return {p.x(), 0};
    case DragAxis::free:
        break;
    }
    return p;
}

bool DragGestureRecognizer::hasSufficientDistance(PointerDeviceKind kind) const {
    // A custom test replaces the slop entirely and sees the sign of the distance; the default
    // tests below ignore it and need strictly more than the slop.
    if (acceptsDistance) return acceptsDistance(globalDistanceMoved_, kind);
    if (axis_ == DragAxis::free) return std::abs(globalDistanceMoved_) > computePanSlop(kind, touchSlop());
    return std::abs(globalDistanceMoved_) > computeHitSlop(kind, touchSlop());
}

void DragGestureRecognizer::addAllowedPointer(const PointerEvent& down) {
    GestureRecognizer::addAllowedPointer(down);
    trackers_[down.pointer].addPosition(down.timeStamp, down.position);
    switch (state_) {
    case State::ready:
        state_ = State::possible;
        primaryPointer_ = down.pointer;
        kind_ = down.kind;
        initialPosition_ = lastPosition_ = down.position;
        pendingDragOffset_ = QPointF();
        globalDistanceMoved_ = 0;
        lastTimeStamp_ = down.timeStamp;
        // Sent before the arena has decided; onStart or onCancel follows later.
        if (onDown) onDown({down.position});
        break;
    case State::possible:
        break;
    case State::accepted:
        // A pointer that lands during a running drag is claimed at once, so it joins this drag.
        resolve(GestureDisposition::accepted);
        break;
    }
}

void DragGestureRecognizer::handleEvent(const PointerEvent& event) {
    if (event.isDown() || event.isMove())
        trackers_[event.pointer].addPosition(event.timeStamp, event.position);
    if (event.isMove()) {
        if (event.buttons != Qt::LeftButton) {
            giveUpPointer(event.pointer);
            return;
        }
        // Moves of other pointers feed their velocity trackers but do not move the drag.
        if (event.pointer != primaryPointer_) return;
        const QPointF delta = event.position - lastPosition_;
        lastPosition_ = event.position;
        if (state_ == State::accepted) {
            const QPointF moved = onAxis(delta);
            // A move purely across the axis gives no update, though lastPosition_ has already
            // advanced past it.
            if (moved.isNull() || !onUpdate) return;
            onUpdate({moved,
                      axis_ == DragAxis::free ? std::nullopt : std::optional<double>(primaryValue(moved)),
                      event.position, event.timeStamp});
            return;
        }
        pendingDragOffset_ += delta;
        lastTimeStamp_ = event.timeStamp;
        // Movement back counts against movement forward. Vertical moves of 10 and then -4 give 6.
        // A free drag measures the total offset instead: (3, 4) twice gives (6, 8), a distance of
        // 10.
        globalDistanceMoved_ = axis_ == DragAxis::free ? primaryValue(pendingDragOffset_)
                                                       : globalDistanceMoved_ + primaryValue(delta);
        if (hasSufficientDistance(event.kind)) {
            // The arena was won earlier but acceptGesture held the start back for the threshold,
            // so the drag starts here directly instead of claiming the pointer again.
            if (acceptedPointers_.contains(event.pointer))
                checkStart(event.pointer);
            else
                resolve(GestureDisposition::accepted);
        }
        return;
    }
    if (event.isUp() || event.isCancel()) giveUpPointer(event.pointer);
}

void DragGestureRecognizer::giveUpPointer(int pointer) {
    stopTrackingPointer(pointer);
    if (!acceptedPointers_.erase(pointer)) resolvePointer(pointer, GestureDisposition::rejected);
}

void DragGestureRecognizer::acceptGesture(int pointer) {
    acceptedPointers_.insert(pointer);
    if (state_ == State::accepted) return;
    if (onlyAcceptDragOnThreshold && !hasSufficientDistance(kind_)) return;
    checkStart(pointer);
}

void DragGestureRecognizer::rejectGesture(int pointer) {
    giveUpPointer(pointer);
}

void DragGestureRecognizer::checkStart(int) {
    if (state_ == State::accepted) return;
    state_ = State::accepted;
    QPointF delta;
    // For a vertical drag from (100, 100) that has moved (3, 20), start reports (103, 120) and no
    // update. Down reports (100, 100), then an update of (0, 20) at (100, 120), so the distance
    // used up by the threshold is not lost.
    if (dragStartBehavior == DragStartBehavior::start)
        initialPosition_ += pendingDragOffset_;
    else
        delta = onAxis(pendingDragOffset_);
    pendingDragOffset_ = QPointF();
    const DragStartDetails start{initialPosition_, kind_, lastTimeStamp_};
    const std::function<void(const DragUpdateDetails&)> update = onUpdate;
    if (onStart) onStart(start);
    if (!delta.isNull() && update)
        update({delta, axis_ == DragAxis::free ? std::nullopt : std::optional<double>(primaryValue(delta)),
                initialPosition_ + delta, lastTimeStamp_});
}

void DragGestureRecognizer::didStopTrackingLastPointer(int pointer) {
    const State was = state_;
    DragEndDetails end;
    if (was == State::accepted) {
        auto it = trackers_.find(pointer);
        if (it != trackers_.end()) {
            const VelocityEstimate estimate = it->second.estimate();
            const double minDistance =
                minFlingDistance.value_or(axis_ == DragAxis::free ? computePanSlop(kind_, touchSlop())
                                                                  : computeHitSlop(kind_, touchSlop()));
            const QPointF v = onAxis(estimate.pixelsPerSecond);
            const double speed = std::abs(primaryValue(v));
            // A fling needs both speed and distance, so a short twitch does not count. The scale
            // keeps the direction: with a maximum of 1000, a velocity of (0, -2000) is halved to
            // (0, -1000). A slower lift on one axis reports a primary velocity of zero.
            if (speed > minFlingVelocity && std::abs(primaryValue(onAxis(estimate.offset))) > minDistance) {
                const double scale = speed > maxFlingVelocity ? maxFlingVelocity / speed : 1.0;
                end.velocity = v * scale;
                if (axis_ != DragAxis::free) end.primaryVelocity = primaryValue(end.velocity);
            } else if (axis_ != DragAxis::free) {
                end.primaryVelocity = 0.0;
            }
        }
    }
    trackers_.clear();
    // Back to ready before resolving, since a rejection can re-enter through rejectGesture.
    state_ = State::ready;
    primaryPointer_.reset();
    // Also reached when the arena was won but the threshold was never passed: the drag did not
    // start, so it is cancelled, not ended.
    if (was == State::possible) {
        resolve(GestureDisposition::rejected);
        if (onCancel) onCancel();
    } else if (was == State::accepted) {
        if (onEnd) onEnd(end);
    }
}

} // namespace vessa
