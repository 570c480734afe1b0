#pragma once
// Gesture recognizers on the pointer arena: the base that tracks pointers and holds their arena
// entries, the tap and the one-axis (or free) drag. A participant adds the pointer of a down event
// to its recognizers; they follow that pointer and compete for it.
//
// Callbacks run last on every path, so the final callback of a gesture (tap, drag end, cancel) may
// destroy the recognizer's owner. Tap down and drag down/start/update must not.
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/velocity_tracker.h"

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace vessa {

class GestureRecognizer : public GestureArenaMember {
public:
    GestureRecognizer() = default;
    // Leaves every arena and route silently: no callback runs.
    ~GestureRecognizer() override;

    // Offers the pointer of a down event; taken when `isPointerAllowed`.
    void addPointer(const PointerEvent& down);
    virtual bool isPointerAllowed(const PointerEvent& down) const;
    // An event of a pointer this recognizer tracks.
    virtual void handleEvent(const PointerEvent& event) = 0;

    // The device's touch slop from the media query (none: the kit's 18).
    void setTouchSlop(std::optional<double> slop) { touchSlop_ = slop; }
    std::optional<double> touchSlop() const { return touchSlop_; }
    bool isTracking(int pointer) const { return tracked_.contains(pointer); }

protected:
    virtual void addAllowedPointer(const PointerEvent& down);
    void startTrackingPointer(int pointer);
    void stopTrackingPointer(int pointer);
    // Stops tracking the pointer of an up or cancel event.
    void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
    // Resolves every pointer still in an arena.
    virtual void resolve(GestureDisposition disposition);
    void resolvePointer(int pointer, GestureDisposition disposition);
    virtual void didStopTrackingLastPointer(int pointer) = 0;

private:
    std::map<int, GestureArenaEntry> entries_;
    std::set<int> tracked_;
    std::optional<double> touchSlop_;
};

enum class GestureRecognizerState { ready, possible, defunct };

// Follows one primary pointer: gives up when it moves past the slop, and can act on a deadline while
// the arena is still undecided.
class PrimaryPointerGestureRecognizer : public GestureRecognizer {
public:
    void handleEvent(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

    GestureRecognizerState state() const { return state_; }
    std::optional<int> primaryPointer() const { return primaryPointer_; }

protected:
    explicit PrimaryPointerGestureRecognizer(std::optional<std::chrono::milliseconds> deadline)
        : deadline_(deadline) {}
    void addAllowedPointer(const PointerEvent& down) override;
    void didStopTrackingLastPointer(int pointer) override;
    virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
    virtual void didExceedDeadline() {}
    // The slop a pointer may move before (and after) this recognizer won it.
    double slop() const { return touchSlop().value_or(kTouchSlop); }

private:
    std::optional<std::chrono::milliseconds> deadline_;
    GestureRecognizerState state_ = GestureRecognizerState::ready;
    std::optional<int> primaryPointer_;
    QPointF initialPosition_;
    bool gestureAccepted_ = false;
    KitTimer timer_;
};

struct TapDownDetails {
    QPointF globalPosition;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
};
struct TapUpDetails {
    QPointF globalPosition;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
};

// A primary-button tap: tap down once the tap wins the arena or has been held for `kPressTimeout`,
// then tap up and tap when it lifts; tap cancel when it loses after its tap down.
class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
public:
    TapGestureRecognizer() : PrimaryPointerGestureRecognizer(kPressTimeout) {}

    std::function<void(const TapDownDetails&)> onTapDown;
    std::function<void(const TapUpDetails&)> onTapUp;
    std::function<void()> onTap;
    std::function<void()> onTapCancel;

    bool isPointerAllowed(const PointerEvent& down) const override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    void addAllowedPointer(const PointerEvent& down) override;
    void handlePrimaryPointer(const PointerEvent& event) override;
    void didExceedDeadline() override { checkDown(); }
    void resolve(GestureDisposition disposition) override;

private:
    void checkDown();
    void checkUp();
    void reset();

    std::optional<PointerEvent> down_;
    std::optional<PointerEvent> up_;
    bool sentTapDown_ = false;
    bool wonArenaForPrimaryPointer_ = false;
};

// How long a pointer must stay down, within the slop, to count as a long press.
constexpr std::chrono::milliseconds kLongPressTimeout{500};

// A primary-button press held for `kLongPressTimeout`: it then claims the pointer (a tap on the
// same pointer is cancelled) and calls `onLongPress`; `onLongPressUp` follows when that pointer
// lifts or is cancelled. A pointer lifted or moved past the slop before then is given up.
class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
public:
    explicit LongPressGestureRecognizer(std::chrono::milliseconds duration = kLongPressTimeout)
        : PrimaryPointerGestureRecognizer(duration) {}

    std::function<void()> onLongPress;
    std::function<void()> onLongPressUp;

    bool isPointerAllowed(const PointerEvent& down) const override;
    void handleEvent(const PointerEvent& event) override;
    void rejectGesture(int pointer) override;

protected:
    void handlePrimaryPointer(const PointerEvent& event) override;
    void didExceedDeadline() override;

private:
    bool accepted_ = false;
};

enum class DragAxis { vertical, horizontal, free };
// Where a drag counts from: the position where it won (start) or where the pointer went down.
enum class DragStartBehavior { start, down };

struct DragDownDetails {
    QPointF globalPosition;
};
struct DragStartDetails {
    QPointF globalPosition;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    FrameTime timeStamp{0};
};
struct DragUpdateDetails {
    QPointF delta;
    // The delta along the drag's axis; none for a free drag.
    std::optional<double> primaryDelta;
    QPointF globalPosition;
    FrameTime timeStamp{0};
};
struct DragEndDetails {
    // Pixels per second; zero unless the lift was a fling.
    QPointF velocity;
    std::optional<double> primaryVelocity;
};

// A primary-button drag along one axis (or free, a pan). It wins the pointer once the pointer moved
// past the hit slop along its axis (the pan slop for a free drag) and reports the fling velocity at
// the lift.
class DragGestureRecognizer : public GestureRecognizer {
public:
    explicit DragGestureRecognizer(DragAxis axis) : axis_(axis) {}

    std::function<void(const DragDownDetails&)> onDown;
    std::function<void(const DragStartDetails&)> onStart;
    std::function<void(const DragUpdateDetails&)> onUpdate;
    std::function<void(const DragEndDetails&)> onEnd;
    std::function<void()> onCancel;

    DragStartBehavior dragStartBehavior = DragStartBehavior::start;
    std::optional<double> minFlingDistance;
    double minFlingVelocity = kMinFlingVelocity;
    double maxFlingVelocity = kMaxFlingVelocity;
    // Replaces the slop test that wins the pointer: given the signed distance moved along the axis
    // (for a free drag, along the pan) and the device, whether the drag may take over.
    std::function<bool(double distanceMoved, PointerDeviceKind kind)> acceptsDistance;
    // Winning the arena before the drag passed its threshold (as its lone member) waits for the
    // threshold instead of starting the drag at once.
    bool onlyAcceptDragOnThreshold = false;

    DragAxis axis() const { return axis_; }
    bool isPointerAllowed(const PointerEvent& down) const override;
    void handleEvent(const PointerEvent& event) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

protected:
    void addAllowedPointer(const PointerEvent& down) override;
    void didStopTrackingLastPointer(int pointer) override;

private:
    enum class State { ready, possible, accepted };
    double primaryValue(QPointF p) const;
    QPointF onAxis(QPointF p) const;
    bool hasSufficientDistance(PointerDeviceKind kind) const;
    void giveUpPointer(int pointer);
    void checkStart(int pointer);
    void checkEnd(int pointer);

    DragAxis axis_;
    State state_ = State::ready;
    std::optional<int> primaryPointer_;
    PointerDeviceKind kind_ = PointerDeviceKind::mouse;
    QPointF initialPosition_;
    QPointF lastPosition_;
    QPointF pendingDragOffset_;
    double globalDistanceMoved_ = 0;
    FrameTime lastTimeStamp_{0};
    std::set<int> acceptedPointers_;
    std::map<int, VelocityTracker> trackers_;
};

} // namespace vessa
