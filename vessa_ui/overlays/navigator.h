// The kit's overlays (vessa_ui/overlays/): the navigator and its routes, page and card transitions,
// swipe back, popups and menus, dialogs, sheets and banners. They stand on the controls.
#pragma once
// The route stack of the kit: a navigator widget shows its routes as entries of an overlay, the
// newest on top; opaque routes hide (but keep alive) the routes they cover. Routes are page routes
// (opaque), modal routes (a barrier under their page) and popup routes (translucent). A transition
// route owns the controller of its own motion and sees the motion of the route above it as its
// secondary animation.
#include "vessa_ui/foundation/scope.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vessa {

class Animation;
class AnimationController;
class Navigator;
class ProxyAnimation;
class Route;
class Simulation;
struct RootPage;

// A route's result, once it has one: the value it was popped with, or an empty value when it was
// popped without one or removed. Can be awaited from a coroutine.
class RouteFuture {
public:
    struct State {
        bool done = false;
        QVariant value;
        std::vector<std::function<void(const QVariant&)>> callbacks;
    };

    RouteFuture() : state_(std::make_shared<State>()) {}
    explicit RouteFuture(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool isDone() const { return state_->done; }
    const QVariant& value() const { return state_->value; }
    // Runs `callback` with the result when it arrives (at once when it is in).
    void then(std::function<void(const QVariant&)> callback) const;

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) const {
            state->callbacks.push_back([handle](const QVariant&) { handle.resume(); });
        }
        QVariant await_resume() const { return state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{state_}; }

private:
    std::shared_ptr<State> state_;
};

// The completing side of a RouteFuture; completing twice keeps the first result.
class RouteCompleter {
public:
    RouteFuture future() const { return RouteFuture(state_); }
    bool isCompleted() const { return state_->done; }
    void complete(const QVariant& value = {});
    // Completes with the other future's result when that arrives.
    void follow(const RouteFuture& other);

private:
    std::shared_ptr<RouteFuture::State> state_ = std::make_shared<RouteFuture::State>();
};

// One layer of an overlay: a widget that fills it. An opaque entry hides the entries below it unless
// they maintain their state, in which case they are kept but not painted.
class OverlayEntry : public QObject {
    Q_OBJECT
public:
    explicit OverlayEntry(QWidget* widget, bool opaque = false, bool maintainState = false);
    ~OverlayEntry() override;
    QWidget* widget() const { return widget_; }
    bool opaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool maintainState() const { return maintainState_; }
    // An offstage entry is laid out but neither painted nor hit, and does not hide what is below.
    bool offstage() const { return offstage_; }
    void setOffstage(bool offstage);
    class Overlay* overlay() const {
        return overlay_;
    }
    void remove();

private:
    friend class Overlay;
    QPointer<QWidget> widget_;
    bool opaque_;
    bool maintainState_;
    bool offstage_ = false;
    class Overlay* overlay_ = nullptr;
};

class Overlay : public QWidget {
    Q_OBJECT
public:
    explicit Overlay(QWidget* parent = nullptr);
    ~Overlay() override;

    // Above `below`'s entry, or on top.
    void insert(OverlayEntry* entry, const OverlayEntry* below = nullptr);
    void remove(OverlayEntry* entry);
    const std::vector<OverlayEntry*>& entries() const { return entries_; }
    // Which entries show: from the top down until an onstage opaque entry.
    void updateVisibility();

    // The nearest overlay above `context`.
    static Overlay* of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<Overlay>::kind(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<OverlayEntry*> entries_;
};

// Shows a widget of its own in the nearest overlay, above every entry, while `show()` holds; the
// widget comes from `builder` on each show and goes on hide.
class OverlayPortal : public QObject {
    Q_OBJECT
public:
    OverlayPortal(QWidget* context, std::function<QWidget*()> builder);
    ~OverlayPortal() override;
    void show();
    void hide();
    bool isShowing() const { return entry_ != nullptr; }
    QWidget* overlayChild() const;

private:
    QPointer<QWidget> context_;
    std::function<QWidget*()> builder_;
    OverlayEntry* entry_ = nullptr;
};

// How a route answers a back request.
enum class RoutePopDisposition { pop, doNotPop, bubble };

class Route : public QObject {
    Q_OBJECT
public:
    Route();
    ~Route() override;

    Navigator* navigator() const { return navigator_; }
    // On top of its navigator.
    bool isCurrent() const;
    // The bottom route of its navigator.
    bool isFirst() const;
    // In its navigator's history (a route that is popping or removed is not).
    bool isActive() const;
    virtual bool opaque() const { return false; }
    // The result, when the route has been popped or removed.
    RouteFuture popped() const { return completer_.future(); }
    // A back request that the route handles itself (a local history entry).
    virtual bool willHandlePopInternally() const { return false; }
    virtual RoutePopDisposition popDisposition() const;
    // After a back request: `didPop` tells whether it popped the route.
    virtual void onPopInvoked(bool didPop, const QVariant& result);
    const std::vector<std::unique_ptr<OverlayEntry>>& overlayEntries() const { return entries_; }
    bool isDisposed() const { return disposed_; }

Q_SIGNALS:
    // The route left its navigator for good; its widgets go with it.
    void disposed();

protected:
    friend class Navigator;
    // Creates the overlay entries; called once by the navigator before the route is shown.
    virtual void install();
    // Pushed with a transition.
    virtual void didPush();
    // Added without a transition (the first route).
    virtual void didAdd();
    // Asked to pop: false when the route handled it itself and stays.
    virtual bool didPop(const QVariant& result);
    // The route's result is known; completes its future.
    virtual void didComplete(const QVariant& result);
    // The route above this one was popped and this one is current again.
    virtual void didPopNext(Route* nextRoute);
    virtual void didChangeNext(Route* nextRoute);
    virtual void didChangePrevious(Route* previousRoute);
    // The route leaves for good: its widgets are deleted.
    virtual void dispose();
    // Called when the route is ready to go after a pop (its exit motion ended).
    void finalize();
    std::vector<std::unique_ptr<OverlayEntry>> entries_;

private:
    Navigator* navigator_ = nullptr;
    RouteCompleter completer_;
    bool disposed_ = false;
};

// A route with a motion of its own: its controller runs forward on push and in reverse on pop, and
// the route leaves once that run is dismissed. Offstage for the first frame after its push.
class TransitionRoute : public Route {
    Q_OBJECT
public:
    TransitionRoute();
    ~TransitionRoute() override;

    Animation* animation() const;
    AnimationController* controller() const { return controller_.get(); }
    // The motion of the route above, while that route transitions over this one; else dismissed.
    Animation* secondaryAnimation() const;
    virtual std::chrono::milliseconds transitionDuration() const { return std::chrono::milliseconds(300); }
    virtual std::chrono::milliseconds reverseTransitionDuration() const { return transitionDuration(); }
    // Whether this route shows the motion of `next` over it.
    virtual bool canTransitionTo(TransitionRoute* next) const;
    virtual bool canTransitionFrom(TransitionRoute* previous) const;
    bool offstage() const { return offstage_; }
    void setOffstage(bool offstage);
    bool opaque() const override { return false; }

protected:
    virtual std::unique_ptr<AnimationController> createAnimationController();
    // The motion of a push (`forward`) or a pop, when the route moves by a simulation of its own
    // rather than over its durations; none by default.
    virtual std::shared_ptr<const Simulation> createSimulation(bool forward);
    void install() override;
    void didPush() override;
    void didAdd() override;
    bool didPop(const QVariant& result) override;
    void didPopNext(Route* nextRoute) override;
    void didChangeNext(Route* nextRoute) override;
    void dispose() override;
    virtual void handleStatusChanged();
    virtual void offstageChanged() {}

private:
    void updateSecondaryAnimation(Route* nextRoute);
    std::unique_ptr<AnimationController> controller_;
    ProxyAnimation* secondary_ = nullptr;
    bool offstage_ = false;
};

// A removable state inside a route: the first back request removes the newest entry instead of
// popping the route.
class LocalHistoryEntry {
public:
    explicit LocalHistoryEntry(std::function<void()> onRemove = nullptr) : onRemove_(std::move(onRemove)) {}
    class ModalRoute* route() const {
        return route_;
    }
    // Removes the entry from its route (its callback runs).
    void remove();

private:
    friend class ModalRoute;
    std::function<void()> onRemove_;
    class ModalRoute* route_ = nullptr;
};

// A page's say on back requests: while `canPop` is false a back request does not pop the route and
// `onPopInvoked` hears of it.
class PopEntry {
public:
    virtual ~PopEntry() = default;
    virtual bool canPop() const = 0;
    virtual void onPopInvoked(bool didPop, const QVariant& result) = 0;
};

// A route that shows a page: its widgets sit in a route view that scopes focus (a page focus scope),
// and everything below it can be found with `ModalRoute::of`.
class ModalRoute : public TransitionRoute {
    Q_OBJECT
public:
    ModalRoute();
    ~ModalRoute() override;

    // The route whose page holds `context`, or none.
    static ModalRoute* of(const QWidget* context);

    // The widget of the route in the overlay (the barrier and the page's transition inside it).
    QWidget* view() const { return view_; }
    QWidget* page() const { return page_; }
    virtual bool barrierDismissible() const { return false; }
    virtual bool modalBarrier() const { return true; }

    void addLocalHistoryEntry(LocalHistoryEntry* entry);
    void removeLocalHistoryEntry(LocalHistoryEntry* entry);
    bool hasLocalHistory() const { return !localHistory_.empty(); }
    bool willHandlePopInternally() const override { return hasLocalHistory(); }

    void registerPopEntry(PopEntry* entry);
    void unregisterPopEntry(PopEntry* entry);
    RoutePopDisposition popDisposition() const override;
    void onPopInvoked(bool didPop, const QVariant& result) override;

    // Whether focus is inside this route's page.
    bool focusScopeHasFocus() const;

protected:
    // The page; `parent` is where it goes.
    virtual QWidget* buildPage(QWidget* parent) = 0;
    // The transition around the page: a widget filling the view with the page inside it; the page
    // itself by default.
    virtual QWidget* buildTransitions(QWidget* view, QWidget* page);
    void install() override;
    void didPush() override;
    void didAdd() override;
    bool didPop(const QVariant& result) override;
    void didPopNext(Route* nextRoute) override;
    void didChangeNext(Route* nextRoute) override;
    void dispose() override;
    void offstageChanged() override;

private:
    void takeFocus();
    QPointer<QWidget> view_;
    QPointer<QWidget> page_;
    QPointer<QWidget> savedFocus_;
    std::vector<LocalHistoryEntry*> localHistory_;
    std::vector<PopEntry*> popEntries_;
};

// An opaque route that covers everything below it once it is in.
class PageRoute : public ModalRoute {
    Q_OBJECT
public:
    bool opaque() const override { return true; }
    bool modalBarrier() const override { return false; }
};

// A translucent route over the routes below.
class PopupRoute : public ModalRoute {
    Q_OBJECT
public:
    bool opaque() const override { return false; }
};

// A simple page route whose page comes from a builder (tests and plain pages).
class BuilderPageRoute : public PageRoute {
    Q_OBJECT
public:
    explicit BuilderPageRoute(std::function<QWidget*(QWidget* parent)> builder,
                              std::chrono::milliseconds duration = std::chrono::milliseconds(300));
    std::chrono::milliseconds transitionDuration() const override { return duration_; }

protected:
    QWidget* buildPage(QWidget* parent) override { return builder_(parent); }

private:
    std::function<QWidget*(QWidget*)> builder_;
    std::chrono::milliseconds duration_;
};

// Names a navigator so that code without a context can reach it.
class NavigatorKey {
public:
    Navigator* currentState() const { return navigator_.data(); }

private:
    friend class Navigator;
    QPointer<Navigator> navigator_;
};

// The application's root navigator.
NavigatorKey& rootNavigatorKey();
// Back from the keyboard or a back button: the root navigator's maybePop; false without one.
bool rootMaybePop();

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr, NavigatorKey* key = nullptr);
    ~Navigator() override;

    // The nearest navigator above `context` (or `context` itself); none when there is none.
    static Navigator* maybeOf(const QWidget* context);
    // As maybeOf; a context without one is a programming error (std::logic_error).
    static Navigator* of(const QWidget* context);

    Overlay* overlay() const { return overlay_; }

    // Pushes `route` on top with its transition; the future yields its result.
    RouteFuture push(std::unique_ptr<Route> route);
    // Adds `route` on top without a transition (the first route).
    RouteFuture add(std::unique_ptr<Route> route);
    // Pops the current route (whatever its pop scopes say); a route with local history removes its
    // newest entry instead.
    void pop(const QVariant& result = {});
    // A back request: pops unless the current route refuses (its pop scopes hear of it) or is the
    // first (false: the request bubbles up). True when the request was handled.
    bool maybePop(const QVariant& result = {});
    bool canPop() const;
    // Removes `route` at once, without a transition; its future yields an empty value.
    void removeRoute(Route* route);
    // Pops until `predicate` holds for the current route.
    void popUntil(const std::function<bool(Route*)>& predicate);
    // Drops `route` without a result (the navigator was rebuilt without it): its future stays open.
    void dropRoute(Route* route);
    // Pushes `route` in place of the current route: the current route is done at once (its future
    // yields `result`) and leaves without a motion of its own once `route` is in.
    RouteFuture pushReplacement(std::unique_ptr<Route> route, const QVariant& result = {});
    // The navigator's own page list: pages are matched to the routes already there by name and kept;
    // routes of pages no longer listed are removed (their futures yield an empty value) and the routes
    // pushed above them are dropped; new pages get routes of their own, a new top page pushed.
    void setPages(const std::vector<RootPage>& pages);
    // The names of the pages the navigator shows from its page list, first to last.
    std::vector<QString> pageNames() const;

    // The routes in the history, first to current.
    std::vector<Route*> history() const;
    Route* currentRoute() const;
    Route* firstRoute() const;
    // Routes still shown: the history plus routes on their way out.
    std::vector<Route*> routes() const;
    bool contains(const Route* route) const;
    bool isActive(const Route* route) const;

    // A user gesture (a swipe back) drives the routes; their transitions may take it into account.
    void didStartUserGesture();
    void didStopUserGesture();
    bool userGestureInProgress() const { return userGestures_ > 0; }
    // The navigator is being destroyed: its routes are disposed with the window around them going too,
    // so they must not move widgets elsewhere.
    bool isTearingDown() const { return tearingDown_; }

    static const void* scopeKind() { return ScopeIdentity<Navigator>::kind(); }

Q_SIGNALS:
    void userGestureInProgressChanged(bool inProgress);
    void historyChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class Route;
    enum class Lifecycle { idle, popping, disposed };
    struct Record {
        std::unique_ptr<Route> route;
        Lifecycle lifecycle = Lifecycle::idle;
    };
    Record* recordOf(const Route* route);
    const Record* recordOf(const Route* route) const;
    RouteFuture install(std::unique_ptr<Route> route, bool animated);
    Route* previousActive(const Route* route) const;
    Route* nextActive(const Route* route) const;
    void finalizeRoute(Route* route);
    void disposeRecord(std::size_t index, std::optional<QVariant> result);
    void changedNeighbours();
    void disposeRoute(Route* route);
    void restackOverlay();

    Overlay* overlay_;
    std::vector<Record> records_;
    int userGestures_ = 0;
    bool tearingDown_ = false;
    NavigatorKey* key_;
    Scope* scope_;
};

} // namespace vessa
