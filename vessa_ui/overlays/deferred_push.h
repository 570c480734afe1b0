#pragma once
// Pushes that wait for their page: a pushed route's motion is held (its ticker muted) until the page
// has had its first frame and every ArrivalHold inside it is released, at most 200 ms after that
// frame. Page content can wait for its route instead: until it has settled (whenRouteSettled,
// RouteSettled) or until nothing animates (whenNothingAnimates).
#include "vessa_ui/overlays/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class KitTimer;
class TickerModeFollower;
class Ticker;

// The longest a page's holds may delay its push after its first frame.
constexpr std::chrono::milliseconds kArrivalHoldLimit{200};

// The routes that carry `context`: its nearest modal route, or none.
std::vector<ModalRoute*> routesCarrying(const QWidget* context);
// Whether a route carrying `context` is offstage (its first frame) or moving.
bool isRouteArriving(const QWidget* context);
// Completes once every route carrying `context` has come on stage and stopped moving; at once when
// they already have (or there is none).
QCoro::Task<> whenRouteSettled(QPointer<QWidget> context);
// Completes when the frame clock has no more than `besides` tickers running, or after 500 ms.
RouteFuture whenNothingAnimates(int besides = 0);

// The hold side of a deferred push; mixed into a route by DeferredPushRouteMixin.
class DeferredPushRoute {
public:
    DeferredPushRoute();
    virtual ~DeferredPushRoute();
    virtual TransitionRoute* deferredRoute() = 0;

    // Whether ArrivalHold widgets may register now (from the push to the end of its first frame).
    bool takesHolds() const { return takesHolds_; }
    bool pushStarted() const { return pushStarted_; }
    // A hold that the push waits for until it completes.
    void addArrivalHold(const RouteFuture& hold);
    // The ticker the route's controller runs on (muted while the push waits).
    Ticker* capturedTicker() const { return ticker_; }

protected:
    // The controller's ticker: each tick reaches the controller one frame interval ahead from the
    // start of a run, so the first frame of a started motion already shows one frame's progress.
    std::function<std::unique_ptr<Ticker>(std::function<void(std::chrono::microseconds)>)> tickerCapture();
    // Runs `push` (the framework push) held until the page's first frame and its holds.
    void deferPush(const std::function<void()>& push);

private:
    void afterFirstFrame();
    void release();

    Ticker* ticker_ = nullptr;
    std::unique_ptr<TickerModeFollower> tickerMode_;
    std::chrono::microseconds offset_{0}, lastElapsed_{0};
    bool takesHolds_ = false;
    bool pushStarted_ = false;
    std::optional<std::vector<RouteFuture>> holds_;
    std::unique_ptr<KitTimer> holdTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Gives a transition route the deferred push. `Base` is a TransitionRoute-derived route class.
template <class Base> class DeferredPushRouteMixin : public Base, public DeferredPushRoute {
public:
    using Base::Base;
    TransitionRoute* deferredRoute() override { return this; }

protected:
    std::unique_ptr<AnimationController> createAnimationController() override;
    void didPush() override {
        deferPush([this] { Base::didPush(); });
    }
};

std::unique_ptr<AnimationController> makeDeferredController(
    TransitionRoute* route, DeferredPushRoute* deferred,
    std::function<std::unique_ptr<Ticker>(std::function<void(std::chrono::microseconds)>)> capture);

template <class Base>
std::unique_ptr<AnimationController> DeferredPushRouteMixin<Base>::createAnimationController() {
    return makeDeferredController(this, this, tickerCapture());
}

// Holds the push of the route it is in until `ready`; a ready hold adds nothing.
class ArrivalHold : public QWidget {
    Q_OBJECT
public:
    explicit ArrivalHold(bool ready, QWidget* parent = nullptr);
    ~ArrivalHold() override;
    void setChild(QWidget* child);
    // Ready releases the hold (once).
    void setReady(bool ready);
    bool isHolding() const { return completer_.has_value(); }
    // Registers with the deferring routes around it, once; a hold built before its route's push is
    // collected by the push.
    void tryRegister();

protected:
    bool event(QEvent* event) override;

private:
    void releaseHold();

    bool ready_;
    bool registered_ = false;
    std::optional<RouteCompleter> completer_;
    QPointer<QWidget> child_;
};

// Tells a page once its route has settled: `didSettleRoute` runs once, after the route stopped
// moving. Owned by (a child of) the page widget.
class RouteSettled : public QObject {
    Q_OBJECT
public:
    RouteSettled(QWidget* page, std::function<void()> didSettleRoute);
    bool isRouteSettled() const { return settled_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    QCoro::Task<> wait();

    QPointer<QWidget> page_;
    std::function<void()> didSettleRoute_;
    bool started_ = false;
    bool settled_ = false;
};

// Keeps a scrollable from building items beyond its viewport (cache extent 0) until its route has
// settled and nothing animates; then builds it again with the default (none).
class ArrivalCacheExtentBuilder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent, std::optional<double> cacheExtent)>;
    explicit ArrivalCacheExtentBuilder(Builder builder, QWidget* parent = nullptr);
    bool isWidened() const { return widened_; }
    QWidget* child() const { return child_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QCoro::Task<> widen();

    Builder builder_;
    QPointer<QWidget> child_;
    bool started_ = false;
    bool widened_ = false;
};

} // namespace vessa
