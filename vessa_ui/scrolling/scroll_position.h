#pragma once
// Where a scroll view stands and how it moves: the position (pixels within the content's extents),
// the physics that decide what a user offset, a lift or new dimensions do to it, and the activities
// that move it (idle, held by a finger, dragged, flinging, animated).
//
// Extending: a sheet or list that scrolls differently subclasses `ScrollPosition` (its virtual
// `drag`, `pointerScroll`, `applyContentDimensions`, `correctForNewDimensions`) and hands it out from
// its own `ScrollController::createScrollPosition`; physics chain through `parent` and `applyTo`.
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/simulation.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vessa {

class AnimationController;
class ScrollPosition;

enum class Axis { horizontal, vertical };

struct ScrollMetrics {
    double minScrollExtent = 0;
    double maxScrollExtent = 0;
    double pixels = 0;
    double viewportDimension = 0;
    bool outOfRange() const { return pixels < minScrollExtent || pixels > maxScrollExtent; }
    bool operator==(const ScrollMetrics&) const = default;
};

class ScrollPhysics;
using ScrollPhysicsPtr = std::shared_ptr<const ScrollPhysics>;

// Immutable; each answer defers to `parent` unless a subclass decides it.
class ScrollPhysics {
public:
    explicit ScrollPhysics(ScrollPhysicsPtr parent = nullptr) : parent_(std::move(parent)) {}
    virtual ~ScrollPhysics() = default;

    const ScrollPhysicsPtr& parent() const { return parent_; }
    // This physics on top of `ancestor` (the chain below this one rebuilt on it).
    virtual ScrollPhysicsPtr applyTo(ScrollPhysicsPtr ancestor) const;

    // What a drag of `offset` does to the position (identity unless a parent says otherwise).
    virtual double applyPhysicsToUserOffset(const ScrollPosition& position, double offset) const;
    // Whether the user may scroll at all: the content is longer than the view (or the position is
    // off its start).
    virtual bool shouldAcceptUserOffset(const ScrollPosition& position) const;
    // How much of a move to `value` is refused (overscroll); 0 lets it all through.
    virtual double applyBoundaryConditions(const ScrollPosition& position, double value) const;
    // The pixels after the extents changed from `oldPosition` to `newPosition`.
    virtual double adjustPositionForNewDimensions(const ScrollMetrics& oldPosition,
                                                  const ScrollMetrics& newPosition, bool isScrolling,
                                                  double velocity) const;
    // The motion after a lift (or on going idle) at `velocity` pixels per second; none to stay put.
    virtual SimulationPtr createBallisticSimulation(const ScrollPosition& position, double velocity) const;

    // At rest within one physical pixel, and slower than one physical pixel per 50 ms.
    Tolerance toleranceFor(const ScrollPosition& position) const;
    // Spring that returns an out-of-range position to its extent.
    SpringDescription spring() const { return SpringDescription::withDampingRatio(0.5, 100.0, 1.1); }
    double minFlingVelocity() const { return kMinFlingVelocity; }
    double maxFlingVelocity() const { return kMaxFlingVelocity; }

protected:
    // A copy of this physics with another parent; every subclass gives its own.
    virtual ScrollPhysicsPtr withParent(ScrollPhysicsPtr parent) const;

private:
    ScrollPhysicsPtr parent_;
};

// Never past the extents: a drag or a fling stops at the edge; flings follow the decelerating spline
// of touch platforms.
class ClampingScrollPhysics : public ScrollPhysics {
public:
    using ScrollPhysics::ScrollPhysics;
    double applyBoundaryConditions(const ScrollPosition& position, double value) const override;
    SimulationPtr createBallisticSimulation(const ScrollPosition& position, double velocity) const override;

protected:
    ScrollPhysicsPtr withParent(ScrollPhysicsPtr parent) const override;
};

// A fling that decelerates to rest: velocity `velocity` px/s at `position`, with the duration and
// distance of the platform's fling spline for the friction.
class ClampingScrollSimulation : public Simulation {
public:
    ClampingScrollSimulation(double position, double velocity, double friction = 0.015,
                             Tolerance tolerance = {});
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override { return time >= duration_; }
    double duration() const { return duration_; }
    double distance() const { return distance_; }

private:
    double position_, velocity_, duration_, distance_;
};

// What a scrolling view offers its position.
class ScrollContext {
public:
    virtual ~ScrollContext() = default;
    virtual Axis axis() const = 0;
    // The widget the position belongs to (for the media query and the theme).
    virtual QWidget* contextWidget() const = 0;
    // While true, the content ignores pointers (a fling stops on a touch instead of pressing a row).
    virtual void setIgnorePointer(bool ignore) = 0;
    // Whether drags may scroll (the physics accept a user offset).
    virtual void setCanDrag(bool canDrag) = 0;
    // The content grows against the axis: offset 0 shows its end (a chat under its newest line).
    virtual bool reversed() const { return false; }
};

// A finger resting on a list (stops a fling); cancel lets the list settle.
class ScrollHold {
public:
    virtual ~ScrollHold() = default;
    virtual void cancel() = 0;
};

// A drag in progress on a position.
class ScrollDrag {
public:
    virtual ~ScrollDrag() = default;
    virtual void update(const DragUpdateDetails& details) = 0;
    virtual void end(const DragEndDetails& details) = 0;
    virtual void cancel() = 0;
};

// The kinds of motion a position can be in; exactly one is current.
class ScrollActivity {
public:
    explicit ScrollActivity(ScrollPosition* delegate) : delegate_(delegate) {}
    virtual ~ScrollActivity() = default;
    // The extents changed while this activity ran.
    virtual void applyNewDimensions() {}
    virtual bool shouldIgnorePointer() const = 0;
    virtual bool isScrolling() const = 0;
    // At rest: nothing moves the position.
    virtual bool isIdle() const { return false; }
    // Pixels per second in the position's direction.
    virtual double velocity() const { return 0.0; }
    // The activity is being replaced; it must not move the position any more.
    virtual void dispose() { delegate_ = nullptr; }

protected:
    ScrollPosition* delegate_;
};

class ScrollPosition : public QObject {
    Q_OBJECT
public:
    // Starts at `initialPixels` when given (before any extents are known), idle.
    ScrollPosition(ScrollPhysicsPtr physics, ScrollContext* context,
                   std::optional<double> initialPixels = 0.0, QObject* parent = nullptr);
    ~ScrollPosition() override;

    double pixels() const { return pixels_.value_or(0.0); }
    bool hasPixels() const { return pixels_.has_value(); }
    double minScrollExtent() const { return minScrollExtent_.value_or(0.0); }
    double maxScrollExtent() const { return maxScrollExtent_.value_or(0.0); }
    bool hasContentDimensions() const { return minScrollExtent_ && maxScrollExtent_; }
    double viewportDimension() const { return viewportDimension_.value_or(0.0); }
    bool hasViewportDimension() const { return viewportDimension_.has_value(); }
    bool outOfRange() const { return pixels() < minScrollExtent() || pixels() > maxScrollExtent(); }
    bool atEdge() const { return pixels() == minScrollExtent() || pixels() == maxScrollExtent(); }
    double extentBefore() const { return std::max(pixels() - minScrollExtent(), 0.0); }
    double extentAfter() const { return std::max(maxScrollExtent() - pixels(), 0.0); }
    ScrollMetrics metrics() const;

    const ScrollPhysicsPtr& physics() const { return physics_; }
    void setPhysics(ScrollPhysicsPtr physics);
    ScrollContext* context() const { return context_; }
    Axis axis() const { return context_->axis(); }
    bool reversed() const { return context_->reversed(); }
    ScrollActivity* activity() const { return activity_.get(); }
    bool isScrolling() const { return isScrolling_; }

    // Moves to `newPixels` as far as the physics allow; the refused rest (overscroll) is returned.
    double setPixels(double newPixels);
    // Changes the pixels during layout without telling anybody (the layout is redone anyway).
    void correctPixels(double value) { pixels_ = value; }
    // Sets the pixels and tells the listeners, ignoring the physics.
    void forcePixels(double value);
    // Ends any motion and jumps; the physics then settle an out-of-range value.
    void jumpTo(double value);
    // Animates to `to` (as is, even past the extents; the edge stops it).
    void animateTo(double to, std::chrono::milliseconds duration, CurvePtr curve);
    // A wheel or trackpad scroll of `delta` pixels: clamped to the extents, no physics.
    virtual void pointerScroll(double delta);
    // A drag of `delta` in the user's direction, through the physics.
    void applyUserOffset(double delta);

    // Layout reports the view and content; answers false when the pixels were corrected and the
    // layout must run again.
    virtual bool applyViewportDimension(double dimension);
    virtual bool applyContentDimensions(double minScrollExtent, double maxScrollExtent);
    // Whether the current pixels still fit after the extents changed (else they were corrected).
    virtual bool correctForNewDimensions(const ScrollMetrics& oldPosition, const ScrollMetrics& newPosition);

    // A finger went down: stop and wait. The hold belongs to the position; `onCancel` runs when it
    // ends, however it ends.
    ScrollHold* hold(std::function<void()> onCancel);
    // A drag started; `onDispose` runs when the drag ends, however it ends.
    virtual std::shared_ptr<ScrollDrag> drag(const DragStartDetails& details,
                                             std::function<void()> onDispose);

    void beginActivity(std::unique_ptr<ScrollActivity> activity);
    // Positions that rest differently start an idle activity of their own here.
    virtual void goIdle();
    // Settles from `velocity` (pixels per second in the scroll direction) by the physics.
    void goBallistic(double velocity);

Q_SIGNALS:
    // The pixels changed (the owner moves its content).
    void pixelsChanged();
    void isScrollingChanged(bool scrolling);

private:
    void setIsScrolling(bool scrolling);

    ScrollPhysicsPtr physics_;
    ScrollContext* context_;
    std::optional<double> pixels_;
    std::optional<double> minScrollExtent_, maxScrollExtent_, viewportDimension_;
    // The viewport dimension the current extents were applied with (the old one after a resize).
    std::optional<double> appliedViewportDimension_;
    bool didChangeViewportDimension_ = false;
    bool haveDimensions_ = false;
    bool isScrolling_ = false;
    std::unique_ptr<ScrollActivity> activity_;
    std::vector<std::unique_ptr<ScrollActivity>> retired_;
};

} // namespace vessa
