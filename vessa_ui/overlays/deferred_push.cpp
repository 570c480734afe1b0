/*
 * Holds back the start of a pushed route's motion while its page gets ready, and lets page content
 * wait for the route in turn. The route's controller runs on a captured ticker that is muted for
 * the push; after the first frame, either the completion of the unfinished holds or a time limit
 * unmutes it. Hold widgets find their route through the widget tree and hand it a future.
 * Coroutines and frame callbacks here can outlive the objects that started them, so they check a
 * weak or guarded pointer before touching those again.
 */
#include "vessa_ui/overlays/deferred_push.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/motion.h"
#include "vessa_ui/foundation/ticker_mode.h"

#include <QEvent>
#include <QResizeEvent>

namespace vessa {

std::vector<ModalRoute*> routesCarrying(const QWidget* context) {
    if (ModalRoute* route = ModalRoute::of(context)) return {route};
    return {};
}

bool isRouteArriving(const QWidget* context) {
    for (ModalRoute* route : routesCarrying(context)) {
        if (route->offstage()) return true;
        if (Animation* a = route->animation(); a && a->isAnimating()) return true;
    }
    return false;
}

namespace {
// The end of the current (or next) frame.
RouteFuture deferredFrameEnd() {
    // Copies of a completer share one state, so completing the captured copy completes the future
    // returned here.
    RouteCompleter done;
    FrameClock::instance().whenFrameEnds([done]() mutable { done.complete(); });
    return done.future();
}

// Completes when `animation` stops (completed or dismissed); at once when it is not moving.
RouteFuture deferredWhenStill(Animation* animation) {
    RouteCompleter done;
    if (!animation || !animation->isAnimating()) {
        done.complete();
        return done.future();
    }
    // The handler must cut its own connections, whose handles exist only once connect has
    // returned. It therefore captures shared slots that are filled in afterwards, and both copies
    // of the handler see the same pair.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Also when the animation goes away while moving.
    auto gone = std::make_shared<QMetaObject::Connection>();
    auto handleStatus = [done, connection, gone](AnimationStatus status) mutable {
        // A change of direction is still motion, so the wait goes on.
        if (status == AnimationStatus::forward || status == AnimationStatus::reverse) return;
        QObject::disconnect(*connection);
        QObject::disconnect(*gone);
        done.complete();
    };
    *connection = QObject::connect(animation, &Animation::statusChanged, animation, handleStatus);
    *gone = QObject::connect(animation, &QObject::destroyed,
                             [handleStatus]() mutable { handleStatus(AnimationStatus::dismissed); });
    return done.future();
}
} // namespace

QCoro::Task<> whenRouteSettled(QPointer<QWidget> context) {
    // Guarded pointers, because a route may be deleted while this coroutine is suspended.
    std::vector<QPointer<ModalRoute>> routes;
    for (ModalRoute* route : routesCarrying(context))
        routes.emplace_back(route);
    for (const QPointer<ModalRoute>& route : routes) {
        // Offstage, or not yet on its way in (a page built before its push): wait frame by frame.
        while (route && route->isActive() &&
               (route->offstage() || (route->animation() && route->animation()->isDismissed())))
            co_await deferredFrameEnd();
        // Also reached when the route was popped during the loop above; the wait then lasts until
        // its exit motion stops.
        if (route && route->animation()) co_await deferredWhenStill(route->animation());
    }
}

// Checks at once and then at the end of each frame. With besides = 1 a count of 1 is enough, and a
// negative value counts as 0. The time limit keeps a ticker that never stops from blocking the
// caller for good.
RouteFuture whenNothingAnimates(int besides) {
    RouteCompleter done;
    const FrameTime started = FrameClock::instance().now();
    auto check = std::make_shared<std::function<void()>>();
    *check = [done, started, besides, check]() mutable {
        FrameClock& clock = FrameClock::instance();
        if (clock.tickerCount() <= std::size_t(std::max(0, besides)) ||
            clock.now() - started >= std::chrono::milliseconds(500)) {
            done.complete();
            *check = nullptr; // breaks the cycle
            return;
        }
        std::function<void()> again = *check;
        clock.whenFrameEnds(std::move(again));
    };
    // A copy runs, here and on later frames, because clearing *check would otherwise destroy the
    // closure while it is executing.
    std::function<void()> first = *check;
    first();
    return done.future();
}

// ---- deferred push ----

DeferredPushRoute::DeferredPushRoute() = default;

DeferredPushRoute::~DeferredPushRoute() {
    *alive_ = false;
}

// Does nothing unless a push is waiting: holds_ exists from deferPush until release.
void DeferredPushRoute::addArrivalHold(const RouteFuture& hold) {
    if (holds_) holds_->push_back(hold);
}

// The returned factory captures this object, and the tickers it makes call back into it. It also
// sets up the follower that deferPush and release use to mute and unmute the motion.
std::function<std::unique_ptr<Ticker>(std::function<void(std::chrono::microseconds)>)>
DeferredPushRoute::tickerCapture() {
    return [this](std::function<void(std::chrono::microseconds)> forward) {
        auto ticker =
            std::make_unique<Ticker>([this, forward = std::move(forward)](std::chrono::microseconds elapsed) {
                // Zero marks the start of a run. With a frame interval of 16 ms, ticks at 0, 16
                // and 32 ms reach the controller as 16, 32 and 48 ms. Time that repeats or steps
                // back without restarting from zero drops the lead.
                if (elapsed.count() == 0) {
                    ModalRoute* modal = dynamic_cast<ModalRoute*>(deferredRoute());
                    offset_ = frameIntervalOf(
                        modal && modal->navigator() ? static_cast<QWidget*>(modal->navigator()) : nullptr);
                } else if (elapsed <= lastElapsed_) {
                    offset_ = std::chrono::microseconds(0);
                }
                lastElapsed_ = elapsed;
                forward(elapsed + offset_);
            });
        // The caller owns the ticker; only a bare pointer stays here for checking and muting it.
        ticker_ = ticker.get();
        // Muted with the navigator's subtree when that is held still.
        ModalRoute* modal = dynamic_cast<ModalRoute*>(deferredRoute());
        // The navigator is already known at this point, since it sets itself on the route before
        // calling install, which creates the controller.
        tickerMode_ = std::make_unique<TickerModeFollower>(
            ticker_, modal && modal->navigator() ? static_cast<QWidget*>(modal->navigator()) : nullptr);
        return ticker;
    };
}

// Uses the same durations as TransitionRoute::createAnimationController; the ticker factory is the
// only difference.
std::unique_ptr<AnimationController> makeDeferredController(
    TransitionRoute* route, DeferredPushRoute*,
    std::function<std::unique_ptr<Ticker>(std::function<void(std::chrono::microseconds)>)> capture) {
    AnimationController::Options options;
    options.duration = route->transitionDuration();
    options.reverseDuration = route->reverseTransitionDuration();
    options.tickerFactory = std::move(capture);
    return std::make_unique<AnimationController>(options);
}

void DeferredPushRoute::deferPush(const std::function<void()>& push) {
    // Set before the holds are collected, because tryRegister turns back while this is false.
    pushStarted_ = true;
    // Without a captured ticker, or with one already muted, there is no motion to hold back. The
    // push runs directly, and since takesHolds_ stays false, holds in the page add nothing.
    if (!ticker_ || ticker_->isMuted()) {
        push();
        return;
    }
    // Muted before the push, so the controller starts its run without advancing while the page is
    // still waiting.
    tickerMode_->setHeld(true);
    takesHolds_ = true;
    // Must exist before tryRegister below, which reaches addArrivalHold.
    holds_.emplace();
    // The page was built before the push: its holds register now.
    if (auto* modal = dynamic_cast<ModalRoute*>(deferredRoute()); modal && modal->view())
        for (ArrivalHold* hold : modal->view()->findChildren<ArrivalHold*>())
            hold->tryRegister();
    push();
    std::weak_ptr<bool> alive = alive_;
    FrameClock::instance().addPostFrameCallback([this, alive] {
        if (alive.expired()) return;
        afterFirstFrame();
    });
}

void DeferredPushRoute::afterFirstFrame() {
    // A hold that appears after the first frame no longer delays the push.
    takesHolds_ = false;
    std::vector<RouteFuture> pending;
    for (const RouteFuture& hold : *holds_)
        if (!hold.isDone()) pending.push_back(hold);
    if (pending.empty()) {
        release();
        return;
    }
    // Whichever comes first: every hold released, or the limit.
    auto remaining = std::make_shared<std::size_t>(pending.size());
    std::weak_ptr<bool> alive = alive_;
    // Shared by the hold callbacks and the timer, so the first to call go wins. With two holds,
    // remaining goes 2, 1, 0; if the limit passes at 1, the last hold still counts down to 0 but
    // finds this already set.
    auto finished = std::make_shared<bool>(false);
    auto go = [this, alive, finished] {
        if (alive.expired() || *finished) return;
        *finished = true;
        holdTimer_.reset();
        release();
    };
    for (const RouteFuture& hold : pending)
        hold.then([remaining, go](const QVariant&) {
            if (--*remaining == 0) go();
        });
    if (*finished) return;
    holdTimer_ = std::make_unique<KitTimer>();
    holdTimer_->start(kArrivalHoldLimit, go);
}

void DeferredPushRoute::release() {
    TransitionRoute* route = deferredRoute();
    // The navigator went away during the wait: the route goes with it, still muted.
    if (!route->navigator() || route->isDisposed()) return;
    holds_.reset();
    // Runs now unless the navigator's ticker mode holds it still.
    if (tickerMode_) tickerMode_->setHeld(false);
}

// ---- holds ----

ArrivalHold::ArrivalHold(bool ready, QWidget* parent) : QWidget(parent), ready_(ready) {
    setObjectName("arrival-hold");
    tryRegister();
}

// A hold destroyed before it was ready must not keep the push waiting until the limit.
ArrivalHold::~ArrivalHold() {
    releaseHold();
}

// The child must not be null. It is kept at the size of this widget, here and on each resize.
void ArrivalHold::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
}

bool ArrivalHold::event(QEvent* event) {
    // The constructor may run before the widget has a place in a route, so registration is tried
    // again when the parent changes and before the first show.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) tryRegister();
    if (event->type() == QEvent::Resize && child_) child_->setGeometry(rect());
    return QWidget::event(event);
}

void ArrivalHold::tryRegister() {
    if (registered_) return;
    const std::vector<ModalRoute*> routes = routesCarrying(this);
    // Not in a route yet: try again once the widget has its place.
    if (routes.empty()) return;
    // Built before its route's push: the push collects it.
    for (ModalRoute* route : routes)
        if (auto* deferred = dynamic_cast<DeferredPushRoute*>(route); deferred && !deferred->pushStarted())
            return;
    // Decided once: a hold that is ready now does not begin to hold if setReady(false) comes
    // later.
    registered_ = true;
    if (ready_) return;
    std::vector<DeferredPushRoute*> holding;
    for (ModalRoute* route : routes)
        if (auto* deferred = dynamic_cast<DeferredPushRoute*>(route); deferred && deferred->takesHolds())
            holding.push_back(deferred);
    if (holding.empty()) return;
    completer_.emplace();
    // One completer serves the routes found, so a single release frees them together.
    for (DeferredPushRoute* route : holding)
        route->addArrivalHold(completer_->future());
}

void ArrivalHold::setReady(bool ready) {
    ready_ = ready;
    if (ready) releaseHold();
}

// The completer is taken out first because complete() runs its callbacks in place. Whatever they
// trigger already sees isHolding() as false, and a second release does nothing.
void ArrivalHold::releaseHold() {
    if (!completer_) return;
    RouteCompleter completer = *completer_;
    completer_.reset();
    completer.complete();
}

// ---- settled ----

RouteSettled::RouteSettled(QWidget* page, std::function<void()> didSettleRoute)
    : QObject(page), page_(page), didSettleRoute_(std::move(didSettleRoute)) {
    page->installEventFilter(this);
    // A page built inside its route's view finds the route at once; otherwise the event filter
    // starts the wait later.
    if (ModalRoute::of(page)) start();
}

bool RouteSettled::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && !started_ &&
        (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish ||
         event->type() == QEvent::Show))
        start();
    return false;
}

void RouteSettled::start() {
    if (started_) return;
    // Set before waiting, since the coroutine can run through to the callback without suspending
    // when the route is already still.
    started_ = true;
    wait();
}

QCoro::Task<> RouteSettled::wait() {
    // The object may be gone after the wait, so only self is used from there on.
    QPointer<RouteSettled> self(this);
    co_await whenRouteSettled(page_);
    if (!self || !self->page_) co_return;
    self->settled_ = true;
    if (self->didSettleRoute_) self->didSettleRoute_();
}

ArrivalCacheExtentBuilder::ArrivalCacheExtentBuilder(Builder builder, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)) {
    // The first build passes a cache extent of 0.0, because widened_ is still false.
    rebuild();
    if (ModalRoute::of(this)) {
        started_ = true;
        widen();
    }
}

bool ArrivalCacheExtentBuilder::event(QEvent* event) {
    if (!started_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)) {
        started_ = true;
        widen();
    }
    return QWidget::event(event);
}

void ArrivalCacheExtentBuilder::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

// Replaces the child. The old one is deleted later, and the builder may return null, which leaves
// this widget empty. The new child needs an explicit show because Qt does not show children added
// to a visible parent.
void ArrivalCacheExtentBuilder::rebuild() {
    if (child_) child_->deleteLater();
    child_ = builder_(this, widened_ ? std::nullopt : std::optional<double>(0.0));
    if (child_) {
        child_->setParent(this);
        child_->setGeometry(rect());
        child_->show();
    }
}

// Waits for the route first and for other animations second, so the costlier build does not fall
// into either motion. The second wait is bounded, so the rebuild comes even if something keeps
// animating.
QCoro::Task<> ArrivalCacheExtentBuilder::widen() {
    QPointer<ArrivalCacheExtentBuilder> self(this);
    co_await whenRouteSettled(QPointer<QWidget>(this));
    if (!self) co_return;
    co_await whenNothingAnimates();
    if (!self) co_return;
    self->widened_ = true;
    self->rebuild();
}

} // namespace vessa
