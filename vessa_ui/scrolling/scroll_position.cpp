/*
 * Moves a scroll view's pixel offset in response to drags, flings, animations, wheel input and
 * layout. A ScrollPosition holds the offset and one current activity; beginActivity swaps
 * activities, and an activity acts on the position through its delegate pointer until dispose
 * clears it. Drag deltas pass through applyUserOffset and setPixels, where the physics chain may
 * refuse part of a move. A lift goes to goBallistic, which asks the same physics for a simulation
 * and idles when there is none. Layout reports the viewport dimension first, then the content
 * dimensions. A controller passes jumps and animations on to its attached positions.
 */
#include "vessa_ui/scrolling/scroll_position.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/theme/media_query.h"

#include <QTimer>
#include <QWidget>

#include <cmath>

namespace vessa {

namespace {
constexpr double scrollPrecision = 1e-10;

// An unset value equals nothing, so the first layout counts as a change even when it reports
// extents of 0.
bool scrollNearEqual(std::optional<double> a, double b) {
    return a && std::abs(*a - b) < scrollPrecision;
}
} // namespace

// ---- physics ----

ScrollPhysicsPtr ScrollPhysics::withParent(ScrollPhysicsPtr parent) const {
    return std::make_shared<ScrollPhysics>(std::move(parent));
}

// Rebuilds the chain from the bottom up: the parent is first placed on the ancestor, then this
// physics on that result. withParent makes new objects, so chains shared by other positions stay
// as they were.
ScrollPhysicsPtr ScrollPhysics::applyTo(ScrollPhysicsPtr ancestor) const {
    return withParent(parent_ ? parent_->applyTo(std::move(ancestor)) : std::move(ancestor));
}

double ScrollPhysics::applyPhysicsToUserOffset(const ScrollPosition& position, double offset) const {
    return parent_ ? parent_->applyPhysicsToUserOffset(position, offset) : offset;
}

bool ScrollPhysics::shouldAcceptUserOffset(const ScrollPosition& position) const {
    if (parent_) return parent_->shouldAcceptUserOffset(position);
    // With extents 0 to 0 and pixels at 0 there is nowhere to go and drags are refused; at pixels
    // 12 with the same extents they are accepted, so the user can still drag the view back.
    return position.pixels() != 0.0 || position.minScrollExtent() != position.maxScrollExtent();
}

double ScrollPhysics::applyBoundaryConditions(const ScrollPosition& position, double value) const {
    return parent_ ? parent_->applyBoundaryConditions(position, value) : 0.0;
}

double ScrollPhysics::adjustPositionForNewDimensions(const ScrollMetrics& oldPosition,
                                                     const ScrollMetrics& newPosition, bool isScrolling,
                                                     double velocity) const {
    if (parent_)
        return parent_->adjustPositionForNewDimensions(oldPosition, newPosition, isScrolling, velocity);
    return newPosition.pixels;
}

SimulationPtr ScrollPhysics::createBallisticSimulation(const ScrollPosition& position,
                                                       double velocity) const {
    return parent_ ? parent_->createBallisticSimulation(position, velocity) : nullptr;
}

Tolerance ScrollPhysics::toleranceFor(const ScrollPosition& position) const {
    double ratio = 1.0;
    if (QWidget* widget = position.context()->contextWidget())
        ratio = MediaQuery::of(widget).devicePixelRatio;
    // A zero or negative ratio would make the divisions below yield infinite or negative
    // tolerances. With a ratio of 2 the distance is 0.5 pixels and the velocity 10 pixels per
    // second.
    if (ratio <= 0) ratio = 1.0;
    Tolerance t;
    t.distance = 1.0 / ratio;
    t.velocity = 1.0 / (0.050 * ratio);
    return t;
}

ScrollPhysicsPtr ClampingScrollPhysics::withParent(ScrollPhysicsPtr parent) const {
    return std::make_shared<ClampingScrollPhysics>(std::move(parent));
}

// Returns the signed part of the move that setPixels must take back. With extents 0 to 100, going
// from 90 to 120 refuses 20 and lands on 100. From 110, going on to 120 refuses all 10, while
// going back to 105 refuses nothing, so an out-of-range view can always return.
double ClampingScrollPhysics::applyBoundaryConditions(const ScrollPosition& position, double value) const {
    const double pixels = position.pixels(), min = position.minScrollExtent(),
                 max = position.maxScrollExtent();
    if (value < pixels && pixels <= min) return value - pixels; // past the start already
    if (max <= pixels && pixels < value) return value - pixels; // past the end already
    if (value < min && min < pixels) return value - min;        // hits the start
    if (pixels < max && max < value) return value - max;        // hits the end
    return 0.0;
}

SimulationPtr ClampingScrollPhysics::createBallisticSimulation(const ScrollPosition& position,
                                                               double velocity) const {
    const Tolerance tolerance = toleranceFor(position);
    // Content that shrinks can leave the pixels outside the extents, because the default physics
    // keep them on new dimensions. At 500 with the end now at 300, the spring runs from 500 to
    // 300.
    if (position.outOfRange()) {
        const double end = position.pixels() > position.maxScrollExtent() ? position.maxScrollExtent()
                                                                          : position.minScrollExtent();
        // Snapped at rest: a clamped view never stays a fraction of a pixel out of range.
        return std::make_shared<SpringSimulation>(spring(), position.pixels(), end, std::min(0.0, velocity),
                                                  tolerance, true);
    }
    // A null result makes goBallistic go idle. That covers a lift too slow to matter and, below, a
    // fling into an edge the view already touches, whose first step would be refused anyway.
    if (std::abs(velocity) < tolerance.velocity) return nullptr;
    if (velocity > 0.0 && position.pixels() >= position.maxScrollExtent()) return nullptr;
    if (velocity < 0.0 && position.pixels() <= position.minScrollExtent()) return nullptr;
    return std::make_shared<ClampingScrollSimulation>(position.pixels(), velocity, 0.015, tolerance);
}

namespace {
// The fling spline of touch platforms: deceleration from gravity, screen density and friction.
const double clampingDecelerationRate = std::log(0.78) / std::log(0.9);
// Slope of the distance curve at t = 0. Dividing by it in the constructor makes dx(0) equal the
// velocity the simulation was given.
constexpr double clampingInitialPenetration = 3.065;

double clampingDecelerationForFriction(double friction) {
    return 9.80665 * 39.37 * friction * 1.0 * 160.0;
}
double clampingDistancePenetration(double t) {
    return 1.2 * t * t * t - 3.27 * t * t + clampingInitialPenetration * t;
}
// Derivative of the polynomial above; the two must change together or dx no longer matches the
// motion of x.
double clampingVelocityPenetration(double t) {
    return 3.6 * t * t - 6.54 * t + clampingInitialPenetration;
}
} // namespace

ClampingScrollSimulation::ClampingScrollSimulation(double position, double velocity, double friction,
                                                   Tolerance tolerance)
    : Simulation(tolerance), position_(position), velocity_(velocity) {
    const double scaledFriction = friction * clampingDecelerationForFriction(0.84);
    // Only the speed enters here; the direction is put back in x and dx. With the default
    // friction, 1000 pixels per second gives a duration of about 0.56 seconds and a distance of
    // about 181 pixels. Zero velocity makes this logarithm negative infinity, so the next line
    // sets the duration to 0 directly.
    const double deceleration = std::log(0.35 * std::abs(velocity) / scaledFriction);
    duration_ = velocity == 0.0 ? 0.0 : std::exp(deceleration / (clampingDecelerationRate - 1.0));
    distance_ = std::abs(velocity * duration_ / clampingInitialPenetration);
}

double ClampingScrollSimulation::x(double time) const {
    if (duration_ <= 0) return position_;
    // Clamped because the cubic keeps changing beyond 1; a late tick must hold the final position.
    const double t = std::clamp(time / duration_, 0.0, 1.0);
    return position_ + distance_ * clampingDistancePenetration(t) * (velocity_ < 0 ? -1.0 : 1.0);
}

double ClampingScrollSimulation::dx(double time) const {
    if (duration_ <= 0) return 0.0;
    const double t = std::clamp(time / duration_, 0.0, 1.0);
    // t is a fraction of the duration, so the slope is divided by the duration to give pixels per
    // second.
    return distance_ * clampingVelocityPenetration(t) * (velocity_ < 0 ? -1.0 : 1.0) / duration_;
}

// ---- activities ----

namespace {
class IdleScrollActivity final : public ScrollActivity {
public:
    using ScrollActivity::ScrollActivity;
    // Settling again at zero velocity lets the physics bring back a resting view that new extents
    // left out of range. The call replaces this activity, even when the result is idle again.
    void applyNewDimensions() override {
        if (delegate_) delegate_->goBallistic(0.0);
    }
    bool shouldIgnorePointer() const override { return false; }
    bool isScrolling() const override { return false; }
    bool isIdle() const override { return true; }
};

class HoldScrollActivity final : public ScrollActivity, public ScrollHold {
public:
    HoldScrollActivity(ScrollPosition* delegate, std::function<void()> onCancel)
        : ScrollActivity(delegate), onCancel_(std::move(onCancel)) {}
    // goBallistic replaces this activity, which disposes it, so onCancel runs through dispose here
    // just as it does when a drag or jump takes over.
    void cancel() override {
        if (delegate_) delegate_->goBallistic(0.0);
    }
    bool shouldIgnorePointer() const override { return false; }
    bool isScrolling() const override { return false; }
    void dispose() override {
        ScrollActivity::dispose();
        // The callback is emptied before it is called, so a second dispose, even one made from
        // inside the callback, cannot run it twice.
        if (auto done = std::exchange(onCancel_, nullptr)) done();
    }

private:
    std::function<void()> onCancel_;
};

// Turns a drag's deltas into user offsets and its end into a fling.
class ScrollDragController final : public ScrollDrag {
public:
    ScrollDragController(ScrollPosition* delegate, std::function<void()> onDispose)
        : delegate_(delegate), onDispose_(std::move(onDispose)) {}
    void update(const DragUpdateDetails& details) override {
        if (!delegate_) return;
        // An update without a primary delta counts as no movement.
        const double delta = details.primaryDelta.value_or(0.0);
        // Screen deltas: a reversed view's offset grows with the finger.
        delegate_->applyUserOffset(delegate_->reversed() ? -delta : delta);
    }
    void end(const DragEndDetails& details) override {
        if (!delegate_) return;
        // The view moves against the finger.
        const double velocity = -details.primaryVelocity.value_or(0.0);
        // A finger moving down at 800 pixels per second gives -800, towards the start; a reversed
        // view gets 800. The call replaces the drag activity, whose dispose in turn disposes this
        // controller.
        delegate_->goBallistic(delegate_->reversed() ? -velocity : velocity);
    }
    void cancel() override {
        if (delegate_) delegate_->goBallistic(0.0);
    }
    // The caller of drag may keep its shared pointer after the drag was replaced. With the
    // delegate cleared, later update, end and cancel calls do nothing.
    void dispose() {
        delegate_ = nullptr;
        if (auto done = std::exchange(onDispose_, nullptr)) done();
    }

private:
    ScrollPosition* delegate_;
    std::function<void()> onDispose_;
};

class DragScrollActivity final : public ScrollActivity {
public:
    DragScrollActivity(ScrollPosition* delegate, std::shared_ptr<ScrollDragController> controller)
        : ScrollActivity(delegate), controller_(std::move(controller)) {}
    bool shouldIgnorePointer() const override { return true; }
    bool isScrolling() const override { return true; }
    void dispose() override {
        ScrollActivity::dispose();
        // Ends the caller's drag handle too, so a jump or new hold that interrupts the drag still
        // runs its onDispose.
        if (controller_) controller_->dispose();
        controller_.reset();
    }

private:
    std::shared_ptr<ScrollDragController> controller_;
};

// Follows a simulation on an unbounded controller; an edge or the end makes the position idle.
class SimulatedScrollActivity final : public ScrollActivity {
public:
    SimulatedScrollActivity(ScrollPosition* delegate, SimulationPtr simulation, bool settleAtEnd)
        : ScrollActivity(delegate), settleAtEnd_(settleAtEnd),
          controller_(std::make_unique<AnimationController>(
              AnimationController::Options{.lowerBound = -std::numeric_limits<double>::infinity(),
                                           .upperBound = std::numeric_limits<double>::infinity(),
                                           .value = delegate->pixels()})) {
        // Both connections use the controller as context, so they end with it and cannot call into
        // a destroyed activity. They are made before animateWith so that no signal sent during the
        // start is missed.
        QObject::connect(controller_.get(), &Animation::valueChanged, controller_.get(), [this] { tick(); });
        QObject::connect(controller_.get(), &Animation::statusChanged, controller_.get(),
                         [this](AnimationStatus s) {
                             if (s == AnimationStatus::completed || s == AnimationStatus::dismissed) finish();
                         });
        controller_->animateWith(std::move(simulation));
    }
    bool shouldIgnorePointer() const override { return true; }
    bool isScrolling() const override { return true; }
    double velocity() const override { return controller_->velocity(); }
    void dispose() override {
        // The delegate is cleared before stop, so tick and finish ignore any signal that stopping
        // sends.
        ScrollActivity::dispose();
        controller_->stop();
    }

private:
    void tick() {
        if (!delegate_) return;
        // Refused movement means an edge: stop there.
        if (std::abs(delegate_->setPixels(controller_->value())) >= scrollPrecision && delegate_)
            delegate_->goIdle();
    }
    void finish() {
        if (!delegate_) return;
        // animateTo asks to settle, since its target may lie past the extents; a fling from
        // goBallistic has already run its physics and just goes idle.
        if (settleAtEnd_)
            delegate_->goBallistic(0.0);
        else
            delegate_->goIdle();
    }

    bool settleAtEnd_;
    std::unique_ptr<AnimationController> controller_;
};
} // namespace

// ---- position ----

ScrollPosition::ScrollPosition(ScrollPhysicsPtr physics, ScrollContext* context,
                               std::optional<double> initialPixels, QObject* parent)
    : QObject(parent), physics_(physics ? std::move(physics) : std::make_shared<ClampingScrollPhysics>()),
      context_(context), pixels_(initialPixels) {
    // Virtual calls do not reach a subclass during construction, so a subclass with its own idle
    // activity must start it itself. The context is already told here whether to ignore pointers,
    // so it must be usable before the position is created.
    ScrollPosition::goIdle();
}

ScrollPosition::~ScrollPosition() {
    // Disposed first so that the callbacks of a hold or drag still run while the position's
    // members exist.
    if (activity_) activity_->dispose();
    activity_.reset();
    retired_.clear();
}

ScrollMetrics ScrollPosition::metrics() const {
    return {minScrollExtent(), maxScrollExtent(), pixels(), viewportDimension()};
}

void ScrollPosition::setPhysics(ScrollPhysicsPtr physics) {
    physics_ = physics ? std::move(physics) : std::make_shared<ClampingScrollPhysics>();
    // Before the first layout there are no extents to judge by; applyContentDimensions tells the
    // context then.
    if (haveDimensions_) context_->setCanDrag(physics_->shouldAcceptUserOffset(*this));
}

void ScrollPosition::setIsScrolling(bool scrolling) {
    if (scrolling == isScrolling_) return;
    isScrolling_ = scrolling;
    Q_EMIT isScrollingChanged(scrolling);
}

double ScrollPosition::setPixels(double newPixels) {
    if (newPixels == pixels()) return 0.0;
    const double overscroll = physics_->applyBoundaryConditions(*this, newPixels);
    const double oldPixels = pixels();
    pixels_ = newPixels - overscroll;
    // A move that is refused entirely leaves the pixels where they were and sends no signal.
    if (pixels() != oldPixels) Q_EMIT pixelsChanged();
    return overscroll;
}

void ScrollPosition::forcePixels(double value) {
    if (pixels_ == value) return;
    pixels_ = value;
    Q_EMIT pixelsChanged();
}

void ScrollPosition::jumpTo(double value) {
    // Besides stopping motion, this leaves isScrolling_ false, so the pair of calls below reaches
    // listeners as a start and an end.
    goIdle();
    if (pixels() != value) {
        forcePixels(value);
        setIsScrolling(true);
        setIsScrolling(false);
    }
    // A target past the extents is accepted above; clamping physics then spring it back from here.
    goBallistic(0.0);
}

void ScrollPosition::animateTo(double to, std::chrono::milliseconds duration, CurvePtr curve) {
    // Jumping even when already there ends any running motion.
    if (scrollNearEqual(pixels_, to)) {
        jumpTo(to);
        return;
    }
    if (duration.count() <= 0) {
        jumpTo(to);
        return;
    }
    beginActivity(std::make_unique<SimulatedScrollActivity>(
        this,
        std::make_shared<InterpolationSimulation>(pixels(), to, duration.count() / 1000.0,
                                                  curve ? std::move(curve) : Curves::linear()),
        true));
}

void ScrollPosition::pointerScroll(double delta) {
    if (delta == 0.0) {
        goBallistic(0.0);
        return;
    }
    const double target =
        std::clamp(pixels() + delta, minScrollExtent(), std::max(minScrollExtent(), maxScrollExtent()));
    // Wheel input against an edge returns here, leaving the current activity undisturbed.
    if (target == pixels()) return;
    goIdle();
    forcePixels(target);
    setIsScrolling(true);
    setIsScrolling(false);
    goBallistic(0.0);
}

void ScrollPosition::applyUserOffset(double delta) {
    // A finger moving down (positive delta) scrolls towards the start.
    setPixels(pixels() - physics_->applyPhysicsToUserOffset(*this, delta));
}

bool ScrollPosition::applyViewportDimension(double dimension) {
    if (viewportDimension_ != dimension) {
        viewportDimension_ = dimension;
        // Makes the next applyContentDimensions do its work even if the extents stay the same.
        didChangeViewportDimension_ = true;
    }
    return true;
}

bool ScrollPosition::applyContentDimensions(double minScrollExtent, double maxScrollExtent) {
    if (!scrollNearEqual(minScrollExtent_, minScrollExtent) ||
        !scrollNearEqual(maxScrollExtent_, maxScrollExtent) || didChangeViewportDimension_) {
        std::optional<ScrollMetrics> before =
            haveDimensions_ ? std::optional<ScrollMetrics>(metrics()) : std::nullopt;
        // metrics() already reports the new viewport dimension, so the one the old extents were
        // applied with is put back. After a resize from 600 to 400, the physics see 600 before and
        // 400 after.
        if (before) before->viewportDimension = appliedViewportDimension_.value_or(viewportDimension());
        minScrollExtent_ = minScrollExtent;
        maxScrollExtent_ = maxScrollExtent;
        appliedViewportDimension_ = viewportDimension_;
        didChangeViewportDimension_ = false;
        // The first layout has nothing to compare with, so the initial pixels are kept without
        // asking the physics to adjust them.
        if (before && !correctForNewDimensions(*before, metrics())) return false;
        haveDimensions_ = true;
        // New extents: the activity settles the position within them.
        if (activity_) activity_->applyNewDimensions();
        context_->setCanDrag(physics_->shouldAcceptUserOffset(*this));
    }
    return true;
}

bool ScrollPosition::correctForNewDimensions(const ScrollMetrics& oldPosition,
                                             const ScrollMetrics& newPosition) {
    const double newPixels = physics_->adjustPositionForNewDimensions(
        oldPosition, newPosition, activity_ && activity_->isScrolling(),
        activity_ ? activity_->velocity() : 0.0);
    if (newPixels != pixels()) {
        // Silent, unlike forcePixels: the false result makes the layout run again with the
        // corrected pixels.
        correctPixels(newPixels);
        return false;
    }
    return true;
}

ScrollHold* ScrollPosition::hold(std::function<void()> onCancel) {
    auto activity = std::make_unique<HoldScrollActivity>(this, std::move(onCancel));
    // Taken before ownership moves to the position. The pointer is only good until the activity is
    // replaced and freed, so the caller should let go of it when onCancel runs.
    HoldScrollActivity* hold = activity.get();
    beginActivity(std::move(activity));
    return hold;
}

std::shared_ptr<ScrollDrag> ScrollPosition::drag(const DragStartDetails&, std::function<void()> onDispose) {
    auto controller = std::make_shared<ScrollDragController>(this, std::move(onDispose));
    // Replaces whatever was running; a hold that preceded the drag has its onCancel run before
    // this method returns.
    beginActivity(std::make_unique<DragScrollActivity>(this, controller));
    return controller;
}

void ScrollPosition::beginActivity(std::unique_ptr<ScrollActivity> activity) {
    std::unique_ptr<ScrollActivity> old = std::move(activity_);
    // The new activity is in place before the old one is disposed, so callbacks run by that
    // disposal already see the new one.
    activity_ = std::move(activity);
    if (old) {
        old->dispose();
        // The old activity may be running the very callback that replaced it: free it later.
        if (retired_.empty()) QTimer::singleShot(0, this, [this] { retired_.clear(); });
        retired_.push_back(std::move(old));
    }
    // The old activity may have started another through its dispose callbacks; the newest wins.
    context_->setIgnorePointer(activity_ && activity_->shouldIgnorePointer());
    // Going straight from a drag to a fling keeps this true, so listeners see one uninterrupted
    // scroll.
    setIsScrolling(activity_ && activity_->isScrolling());
}

void ScrollPosition::goIdle() {
    beginActivity(std::make_unique<IdleScrollActivity>(this));
}

void ScrollPosition::goBallistic(double velocity) {
    SimulationPtr simulation =
        haveDimensions_ ? physics_->createBallisticSimulation(*this, velocity) : nullptr;
    if (simulation)
        beginActivity(std::make_unique<SimulatedScrollActivity>(this, std::move(simulation), false));
    else
        goIdle();
}

// ---- controller ----

ScrollController::~ScrollController() {
    // The positions belong to their views, so only the connections are cut and nothing is deleted.
    for (ScrollPosition* p : positions_)
        disconnect(p, nullptr, this, nullptr);
}

double ScrollController::offset() const {
    return positions_.empty() ? initialScrollOffset_ : positions_.front()->pixels();
}

void ScrollController::jumpTo(double value) {
    // Iterates over a copy because a jump sends signals, and a listener may attach or detach
    // positions while the loop runs.
    for (ScrollPosition* p : std::vector<ScrollPosition*>(positions_))
        p->jumpTo(value);
}

void ScrollController::animateTo(double value, std::chrono::milliseconds duration, CurvePtr curve) {
    for (ScrollPosition* p : std::vector<ScrollPosition*>(positions_))
        p->animateTo(value, duration, curve);
}

ScrollPosition* ScrollController::createScrollPosition(std::shared_ptr<const ScrollPhysics> physics,
                                                       ScrollContext* context) {
    // The new position has no parent object and is not yet listed here; it takes part in jumps
    // only after attach.
    return new ScrollPosition(std::move(physics), context, initialScrollOffset_);
}

void ScrollController::attach(ScrollPosition* position) {
    // Adding a position twice would move it twice per jump and emit changed twice for one
    // movement.
    if (std::find(positions_.begin(), positions_.end(), position) != positions_.end()) return;
    positions_.push_back(position);
    connect(position, &ScrollPosition::pixelsChanged, this, &ScrollController::changed);
}

void ScrollController::detach(ScrollPosition* position) {
    // The list holds plain pointers, so a view must detach its position before destroying it. For
    // a position that was not attached this changes nothing.
    std::erase(positions_, position);
    disconnect(position, nullptr, this, nullptr);
}

} // namespace vessa
