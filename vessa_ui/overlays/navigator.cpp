/*
 * Keeps a stack of routes and shows their widgets as ordered layers. The navigator holds one
 * record per route with a lifecycle: idle routes form the history, popping ones are leaving but
 * still on screen, and disposed ones are done. A push installs the route, inserts its overlay
 * entries above those below, then starts its motion; a pop completes the result, reverses the
 * motion, and the route is disposed of when its animation reports dismissed. The overlay works out
 * visibility from entry order and opacity. Widgets find their route, navigator and overlay through
 * scopes attached to ancestors.
 */
#include "vessa_ui/overlays/navigator.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShortcut>

#include <algorithm>
#include <stdexcept>

namespace vessa {

// A callback added after completion runs at once on the caller's stack; earlier ones are queued
// and run in the order they were added.
void RouteFuture::then(std::function<void(const QVariant&)> callback) const {
    if (state_->done)
        callback(state_->value);
    else
        state_->callbacks.push_back(std::move(callback));
}

// The first value wins and later calls are ignored. A route completed with a result on its pop
// therefore keeps that result, whatever is passed when it is disposed of.
void RouteCompleter::complete(const QVariant& value) {
    if (state_->done) return;
    // Set before the callbacks run, so one that completes again is ignored and one that adds
    // another callback has it called directly.
    state_->done = true;
    state_->value = value;
    auto callbacks = std::move(state_->callbacks);
    state_->callbacks.clear();
    // Keep the state alive through callbacks that drop the last other owner.
    const std::shared_ptr<RouteFuture::State> keep = state_;
    for (auto& callback : callbacks)
        callback(keep->value);
}

// Captures the shared state and not this completer, which may be gone by the time the other future
// completes.
void RouteCompleter::follow(const RouteFuture& other) {
    std::shared_ptr<RouteFuture::State> state = state_;
    other.then([state](const QVariant& value) {
        RouteCompleter completer;
        completer.state_ = state;
        completer.complete(value);
    });
}

// ---- overlay ----

namespace {
// Marks its host as an overlay. It carries no data, since Overlay::of takes the host itself.
class NavigatorOverlayScope : public Scope {
public:
    explicit NavigatorOverlayScope(QWidget* host) : Scope(host, Overlay::scopeKind()) {}
};
// Lets Navigator::maybeOf get from a widget to the navigator above it.
class NavigatorScope : public Scope {
public:
    NavigatorScope(QWidget* host, Navigator* navigator)
        : Scope(host, Navigator::scopeKind()), navigator(navigator) {}
    Navigator* navigator;
};
// Ties a route's view to its route. The pointer is guarded because views and routes are both
// deleted later, in no order fixed here; ModalRoute::of gives null once the route is gone.
class NavigatorRouteScope : public Scope {
public:
    NavigatorRouteScope(QWidget* host, ModalRoute* route) : Scope(host, kind()), route(route) {}
    static const void* kind() { return ScopeIdentity<NavigatorRouteScope>::kind(); }
    QPointer<ModalRoute> route;
};

// Under a modal route that is not a page: takes the presses meant for the routes below, and pops
// the route when it may be dismissed that way.
class NavigatorModalBarrier : public QWidget {
public:
    NavigatorModalBarrier(ModalRoute* route, QWidget* parent) : QWidget(parent), route_(route) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Accepted even when the barrier does not dismiss, so the press does not travel on to a
        // parent widget.
        event->accept();
        // Goes through maybePop, so a pop entry on the route can still refuse. A route that is
        // already leaving is no longer current and ignores further presses.
        if (route_ && route_->barrierDismissible() && route_->isCurrent() && route_->navigator())
            route_->navigator()->maybePop();
    }

private:
    QPointer<ModalRoute> route_;
};
} // namespace

OverlayEntry::OverlayEntry(QWidget* widget, bool opaque, bool maintainState)
    : widget_(widget), opaque_(opaque), maintainState_(maintainState) {}

// Leaves the overlay so that it keeps no pointer to a deleted entry. The widget is only hidden
// there, not deleted.
OverlayEntry::~OverlayEntry() {
    remove();
}

// Opacity decides whether the entries below are shown, so a change works the visibility out again
// for the whole overlay.
void OverlayEntry::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    if (overlay_) overlay_->updateVisibility();
}

void OverlayEntry::setOffstage(bool offstage) {
    if (offstage == offstage_) return;
    offstage_ = offstage;
    if (overlay_) overlay_->updateVisibility();
}

void OverlayEntry::remove() {
    if (overlay_) overlay_->remove(this);
}

Overlay::Overlay(QWidget* parent) : QWidget(parent) {
    new NavigatorOverlayScope(this);
}

// The overlay does not own its entries. Clearing their back pointers keeps entries that outlive it
// from calling into a destroyed overlay.
Overlay::~Overlay() {
    for (OverlayEntry* entry : entries_)
        entry->overlay_ = nullptr;
}

// Places the entry directly above below, or on top when below is null or not in this overlay. In
// a, b, c with below = a, the order becomes a, entry, b, c.
void Overlay::insert(OverlayEntry* entry, const OverlayEntry* below) {
    // Done before the position is looked up, because erasing from the same list would invalidate
    // the iterator.
    if (entry->overlay_) entry->overlay_->remove(entry);
    auto at = entries_.end();
    if (below) {
        auto it = std::find(entries_.begin(), entries_.end(), below);
        if (it != entries_.end()) at = it + 1;
    }
    entries_.insert(at, entry);
    entry->overlay_ = this;
    if (QWidget* w = entry->widget()) {
        // Changing the parent hides a widget in Qt; updateVisibility at the end shows it again if
        // it should be seen.
        w->setParent(this);
        w->setGeometry(rect());
    }
    // Stacking follows the entry order.
    for (OverlayEntry* e : entries_)
        if (QWidget* w = e->widget()) w->raise();
    updateVisibility();
}

// An unknown entry is ignored. The widget stays a hidden child of the overlay, and deleting it is
// left to whoever manages the entry.
void Overlay::remove(OverlayEntry* entry) {
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end()) return;
    entries_.erase(it);
    entry->overlay_ = nullptr;
    if (QWidget* w = entry->widget()) w->hide();
    updateVisibility();
}

// Walks from the top down and hides whatever lies under an opaque entry. With A and B opaque and C
// above them not, C and B are shown and A is hidden.
void Overlay::updateVisibility() {
    bool covered = false;
    // Showing a widget may insert or remove entries (a bar item lifting itself into the overlay):
    // walk a copy, and skip what left meanwhile.
    const std::vector<OverlayEntry*> entries = entries_;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        OverlayEntry* entry = *it;
        // The pointer is looked up before it is dereferenced, since an entry that left during the
        // walk may have been deleted.
        if (std::find(entries_.begin(), entries_.end(), entry) == entries_.end()) continue;
        QWidget* w = entry->widget();
        if (!w) continue;
        // Covered entries stay alive (their widgets keep their state) but are not painted, and the
        // tickers that follow the ticker mode hold still in them.
        const bool shown = !covered && !entry->offstage();
        w->setVisible(shown);
        TickerMode::set(w, shown);
        // An offstage entry covers nothing, even if opaque, so the page below stays visible while
        // a new one has its hidden first frame.
        if (!entry->offstage() && entry->opaque()) covered = true;
    }
}

Overlay* Overlay::of(const QWidget* context) {
    Scope* scope = Scope::nearest(context, scopeKind());
    return scope ? static_cast<Overlay*>(scope->host()) : nullptr;
}

void Overlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (OverlayEntry* entry : entries_)
        if (QWidget* w = entry->widget()) w->setGeometry(rect());
}

// A child of the context widget, so the portal and its overlay content go when that widget does.
OverlayPortal::OverlayPortal(QWidget* context, std::function<QWidget*()> builder)
    : QObject(context), context_(context), builder_(std::move(builder)) {}

OverlayPortal::~OverlayPortal() {
    hide();
}

// Builds the content only when an overlay is found, and puts it above the entries present. Calling
// it while already shown does nothing.
void OverlayPortal::show() {
    if (entry_ || !context_) return;
    Overlay* overlay = Overlay::of(context_);
    if (!overlay) return;
    entry_ = new OverlayEntry(builder_());
    overlay->insert(entry_);
}

void OverlayPortal::hide() {
    if (!entry_) return;
    // Cleared before the entry is deleted, so a nested hide() finds nothing to do.
    OverlayEntry* entry = std::exchange(entry_, nullptr);
    // Read before the entry is deleted. The widget itself goes later, as it may still be handling
    // the event that closed it.
    QWidget* w = entry->widget();
    delete entry;
    if (w) w->deleteLater();
}

QWidget* OverlayPortal::overlayChild() const {
    return entry_ ? entry_->widget() : nullptr;
}

// ---- routes ----

Route::Route() = default;
Route::~Route() = default;

// The current route is the topmost idle one, so this turns false as soon as the route is marked as
// popping, while its exit motion still runs.
bool Route::isCurrent() const {
    return navigator_ && navigator_->currentRoute() == this;
}

bool Route::isFirst() const {
    return navigator_ && navigator_->firstRoute() == this;
}

bool Route::isActive() const {
    return navigator_ && navigator_->isActive(this);
}

// Internal handling is asked first, so even the first route pops while it has something of its own
// to undo. Otherwise the first route lets the request bubble up.
RoutePopDisposition Route::popDisposition() const {
    if (willHandlePopInternally()) return RoutePopDisposition::pop;
    return isFirst() ? RoutePopDisposition::bubble : RoutePopDisposition::pop;
}

void Route::onPopInvoked(bool, const QVariant&) {}
void Route::install() {}
void Route::didPush() {}
void Route::didAdd() {}

// True means the route itself leaves; false means the request was used up inside it and it stays
// in the history.
bool Route::didPop(const QVariant& result) {
    didComplete(result);
    return true;
}

void Route::didComplete(const QVariant& result) {
    completer_.complete(result);
}

void Route::didPopNext(Route*) {}
void Route::didChangeNext(Route*) {}
void Route::didChangePrevious(Route*) {}

// Destroying the entries takes them out of the overlay.
void Route::dispose() {
    entries_.clear();
}

void Route::finalize() {
    if (navigator_) navigator_->finalizeRoute(this);
}

TransitionRoute::TransitionRoute() = default;
TransitionRoute::~TransitionRoute() = default;

Animation* TransitionRoute::animation() const {
    return controller_.get();
}

// Before install there is no proxy yet, so callers get a constant dismissed animation in place of
// null.
Animation* TransitionRoute::secondaryAnimation() const {
    return secondary_ ? static_cast<Animation*>(secondary_) : ConstantAnimation::alwaysDismissed();
}

bool TransitionRoute::canTransitionTo(TransitionRoute*) const {
    return true;
}

bool TransitionRoute::canTransitionFrom(TransitionRoute*) const {
    return true;
}

void TransitionRoute::setOffstage(bool offstage) {
    if (offstage == offstage_) return;
    offstage_ = offstage;
    for (auto& entry : entries_)
        entry->setOffstage(offstage);
    offstageChanged();
}

std::unique_ptr<AnimationController> TransitionRoute::createAnimationController() {
    AnimationController::Options options;
    options.duration = transitionDuration();
    options.reverseDuration = reverseTransitionDuration();
    return std::make_unique<AnimationController>(options);
}

// Null selects the plain timed motion. A subclass that returns a simulation has it drive the
// controller instead, in both didPush and didPop.
std::shared_ptr<const Simulation> TransitionRoute::createSimulation(bool) {
    return nullptr;
}

// ModalRoute::install calls this before building its page, so animation() and secondaryAnimation()
// are ready for buildPage and buildTransitions.
void TransitionRoute::install() {
    controller_ = createAnimationController();
    // Listeners attach to this proxy once, while updateSecondaryAnimation swaps the animation
    // behind it as neighbours change.
    secondary_ = new ProxyAnimation(nullptr, this);
    connect(controller_.get(), &Animation::statusChanged, this, [this] { handleStatusChanged(); });
    Route::install();
}

void TransitionRoute::handleStatusChanged() {
    const AnimationStatus status = controller_->status();
    // Opaque only once fully in, so the route below shows through the motion.
    if (!entries_.empty()) entries_.front()->setOpaque(status == AnimationStatus::completed && opaque());
    // Dismissed alone is not enough to remove the route: one still in the history stays. When an
    // exit motion ends, pop has already marked the route as popping, so it is handed back to the
    // navigator here.
    if (status == AnimationStatus::dismissed && navigator() && !isActive()) finalize();
}

void TransitionRoute::didPush() {
    // Built but not shown for its first frame: the page lays itself out before it moves.
    setOffstage(true);
    // The route may be disposed of or deleted before the frame ends, for instance when it is
    // dropped right after the push.
    QPointer<TransitionRoute> self(this);
    FrameClock::instance().addPostFrameCallback([self] {
        if (self && !self->isDisposed()) self->setOffstage(false);
    });
    if (std::shared_ptr<const Simulation> simulation = createSimulation(true))
        controller_->animateWith(std::move(simulation));
    else
        controller_->forward();
}

// Puts the route at the end of its motion without running it. The status is handled explicitly, so
// the entry becomes opaque without relying on a signal.
void TransitionRoute::didAdd() {
    controller_->setValue(controller_->upperBound());
    handleStatusChanged();
}

bool TransitionRoute::didPop(const QVariant& result) {
    // The result is delivered before the exit motion starts, so whoever awaits the route does not
    // wait for the animation.
    didComplete(result);
    if (std::shared_ptr<const Simulation> simulation = createSimulation(false))
        controller_->animateBackWith(std::move(simulation));
    else
        controller_->reverse();
    if (controller_->isDismissed()) handleStatusChanged();
    return true;
}

void TransitionRoute::didPopNext(Route* nextRoute) {
    updateSecondaryAnimation(nextRoute);
    Route::didPopNext(nextRoute);
}

void TransitionRoute::didChangeNext(Route* nextRoute) {
    updateSecondaryAnimation(nextRoute);
    Route::didChangeNext(nextRoute);
}

// Lets this route move along with the one above it, but only when both agree to it. A null next
// route, or one without a transition, fails the cast and leaves the secondary animation dismissed.
void TransitionRoute::updateSecondaryAnimation(Route* nextRoute) {
    auto* next = dynamic_cast<TransitionRoute*>(nextRoute);
    if (next && canTransitionTo(next) && next->canTransitionFrom(this) && next->animation())
        secondary_->setParentAnimation(next->animation());
    else
        secondary_->setParentAnimation(ConstantAnimation::alwaysDismissed());
}

void TransitionRoute::dispose() {
    // Lets go of the next route's animation, which belongs to that route and may be deleted
    // independently of this one.
    if (secondary_) secondary_->setParentAnimation(ConstantAnimation::alwaysDismissed());
    if (controller_) {
        controller_->stop();
        // No later status change may reach the route, whose entries are about to be cleared.
        disconnect(controller_.get(), nullptr, this, nullptr);
    }
    Route::dispose();
}

void LocalHistoryEntry::remove() {
    if (route_) route_->removeLocalHistoryEntry(this);
}

ModalRoute::ModalRoute() = default;

// The local history entries are not owned here, so their back pointers are cleared; a later
// remove() on one then does nothing.
ModalRoute::~ModalRoute() {
    for (LocalHistoryEntry* entry : localHistory_)
        entry->route_ = nullptr;
}

ModalRoute* ModalRoute::of(const QWidget* context) {
    auto* scope = static_cast<NavigatorRouteScope*>(Scope::nearest(context, NavigatorRouteScope::kind()));
    return scope ? scope->route.data() : nullptr;
}

QWidget* ModalRoute::buildTransitions(QWidget*, QWidget* page) {
    return page;
}

// Builds the route's whole widget tree before the navigator puts it into the overlay. The order
// matters: controller, scopes, barrier, page, transitions, then the entry.
void ModalRoute::install() {
    TransitionRoute::install();
    auto* view = new QWidget;
    view->setObjectName("route");
    view->setFocusPolicy(Qt::NoFocus);
    // Attached before the page is built, so ModalRoute::of already works in the constructors of
    // the page's widgets, as ArrivalHold relies on.
    new NavigatorRouteScope(view, this);
    new PageFocusScope(view);
    view_ = view;
    // Created before the page so that it lies beneath it: among siblings, Qt puts later children
    // on top.
    if (modalBarrier()) new NavigatorModalBarrier(this, view);
    page_ = buildPage(view);
    QWidget* transition = buildTransitions(view, page_);
    if (transition) {
        transition->setParent(view);
        transition->setGeometry(view->rect());
    }
    // The route's view fills the overlay; its content fills the view.
    class FillFilter : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // Direct children that are not windows are stretched over the view, the barrier
            // included. A widget meant to keep its own size has to sit deeper in the tree.
            if (event->type() == QEvent::Resize) {
                auto* w = static_cast<QWidget*>(watched);
                for (QObject* child : w->children())
                    if (auto* c = qobject_cast<QWidget*>(child); c && !c->isWindow())
                        c->setGeometry(w->rect());
            }
            return false;
        }
    };
    view->installEventFilter(new FillFilter(view));
    // Starts out not opaque; handleStatusChanged makes it opaque once the entry motion has
    // completed.
    entries_.push_back(std::make_unique<OverlayEntry>(view, false, true));
}

// Focus already inside the view is left alone. Otherwise the saved widget gets it back if it is
// still under this view, and failing that, focus is cleared, though only when it lies inside this
// navigator.
void ModalRoute::takeFocus() {
    if (!view_) return;
    QWidget* focused = QApplication::focusWidget();
    if (focused && view_->isAncestorOf(focused)) return;
    if (savedFocus_ && view_->isAncestorOf(savedFocus_)) {
        savedFocus_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Focus leaves the page below; nothing on this page is focused until the user picks something.
    if (focused && navigator() && navigator()->isAncestorOf(focused)) focused->clearFocus();
}

void ModalRoute::didPush() {
    takeFocus();
    TransitionRoute::didPush();
}

void ModalRoute::didAdd() {
    TransitionRoute::didAdd();
}

bool ModalRoute::didPop(const QVariant& result) {
    if (!localHistory_.empty()) {
        LocalHistoryEntry* entry = localHistory_.back();
        localHistory_.pop_back();
        // Detached before the callback, so a remove() from inside it does nothing and the entry
        // may be added again.
        entry->route_ = nullptr;
        if (entry->onRemove_) entry->onRemove_();
        // The route stays and its future remains open; the result passed in is not used.
        return false;
    }
    return TransitionRoute::didPop(result);
}

void ModalRoute::didPopNext(Route* nextRoute) {
    if (auto* scope = static_cast<PageFocusScope*>(Scope::attachedTo(view_, PageFocusScope::scopeKind())))
        scope->setSkipTraversal(false);
    takeFocus();
    TransitionRoute::didPopNext(nextRoute);
}

void ModalRoute::didChangeNext(Route* nextRoute) {
    // Covered: keep where focus was for when the page is uncovered, and leave it out of traversal.
    if (nextRoute && view_) {
        if (QWidget* focused = QApplication::focusWidget(); focused && view_->isAncestorOf(focused))
            savedFocus_ = focused;
        if (auto* scope = static_cast<PageFocusScope*>(Scope::attachedTo(view_, PageFocusScope::scopeKind())))
            scope->setSkipTraversal(true);
    }
    TransitionRoute::didChangeNext(nextRoute);
}

void ModalRoute::offstageChanged() {
    // Being current is checked because another route may have been pushed above during the hidden
    // first frame, and focus then belongs to that one.
    if (!offstage() && isCurrent()) takeFocus();
}

bool ModalRoute::focusScopeHasFocus() const {
    QWidget* focused = QApplication::focusWidget();
    return view_ && focused && (focused == view_ || view_->isAncestorOf(focused));
}

// An entry belongs to one route at a time. Adding it to a second route removes it from the first,
// which runs its removal callback; adding it again to the same route keeps its place.
void ModalRoute::addLocalHistoryEntry(LocalHistoryEntry* entry) {
    if (entry->route_ == this) return;
    if (entry->route_) entry->route_->removeLocalHistoryEntry(entry);
    entry->route_ = this;
    localHistory_.push_back(entry);
}

// Unlike a pop, this can take out an entry from the middle of the list. The entry is fully
// detached before its callback runs.
void ModalRoute::removeLocalHistoryEntry(LocalHistoryEntry* entry) {
    auto it = std::find(localHistory_.begin(), localHistory_.end(), entry);
    if (it == localHistory_.end()) return;
    localHistory_.erase(it);
    entry->route_ = nullptr;
    if (entry->onRemove_) entry->onRemove_();
}

// Registering twice has no effect, so an entry hears of a pop request once.
void ModalRoute::registerPopEntry(PopEntry* entry) {
    if (std::find(popEntries_.begin(), popEntries_.end(), entry) == popEntries_.end())
        popEntries_.push_back(entry);
}

void ModalRoute::unregisterPopEntry(PopEntry* entry) {
    std::erase(popEntries_, entry);
}

// One refusing entry blocks the pop, even when a local history entry could have handled it,
// because the refusals are checked first.
RoutePopDisposition ModalRoute::popDisposition() const {
    for (const PopEntry* entry : popEntries_)
        if (!entry->canPop()) return RoutePopDisposition::doNotPop;
    return TransitionRoute::popDisposition();
}

void ModalRoute::onPopInvoked(bool didPop, const QVariant& result) {
    // A copy: an entry may unregister (its page closes) while it hears of the request.
    const std::vector<PopEntry*> entries = popEntries_;
    for (PopEntry* entry : entries)
        if (std::find(popEntries_.begin(), popEntries_.end(), entry) != popEntries_.end())
            entry->onPopInvoked(didPop, result);
}

void ModalRoute::dispose() {
    popEntries_.clear();
    // Entries left over are only detached; their removal callbacks do not run when the whole route
    // goes.
    for (LocalHistoryEntry* entry : localHistory_)
        entry->route_ = nullptr;
    localHistory_.clear();
    // Takes the entries out of the overlay before the view they refer to is scheduled for
    // deletion.
    TransitionRoute::dispose();
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
}

BuilderPageRoute::BuilderPageRoute(std::function<QWidget*(QWidget*)> builder,
                                   std::chrono::milliseconds duration)
    : builder_(std::move(builder)), duration_(duration) {}

// ---- navigator ----

NavigatorKey& rootNavigatorKey() {
    static NavigatorKey key;
    return key;
}

// False means nobody took the request, either because there is no root navigator or because its
// first route let it bubble.
bool rootMaybePop() {
    Navigator* navigator = rootNavigatorKey().currentState();
    return navigator && navigator->maybePop();
}

Navigator::Navigator(QWidget* parent, NavigatorKey* key) : QWidget(parent), key_(key) {
    scope_ = new NavigatorScope(this, this);
    overlay_ = new Overlay(this);
    if (key_) {
        key_->navigator_ = this;
        // Only the navigator under the root key installs the shortcut, so nested navigators do not
        // compete for the same key in one window.
        if (key_ == &rootNavigatorKey()) {
            // Escape is the desktop's back.
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
            escape->setContext(Qt::WindowShortcut);
            connect(escape, &QShortcut::activated, this, [] { rootMaybePop(); });
        }
    }
}

Navigator::~Navigator() {
    tearingDown_ = true;
    // Routes go first, while their widgets still exist.
    for (std::size_t i = records_.size(); i-- > 0;)
        if (records_[i].lifecycle != Lifecycle::disposed) {
            records_[i].lifecycle = Lifecycle::disposed;
            records_[i].route->dispose();
            records_[i].route->disposed_ = true;
            Q_EMIT records_[i].route->disposed();
        }
    records_.clear();
}

Navigator* Navigator::maybeOf(const QWidget* context) {
    auto* scope = static_cast<NavigatorScope*>(Scope::nearest(context, scopeKind()));
    return scope ? scope->navigator : nullptr;
}

// For callers that cannot go on without a navigator; maybeOf returns null instead of throwing.
Navigator* Navigator::of(const QWidget* context) {
    Navigator* navigator = maybeOf(context);
    if (!navigator) throw std::logic_error("Navigator::of: the context has no navigator above it");
    return navigator;
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

// The pointer refers into the records vector, so it must not be kept across a call that adds or
// removes routes.
Navigator::Record* Navigator::recordOf(const Route* route) {
    for (Record& r : records_)
        if (r.route.get() == route) return &r;
    return nullptr;
}

const Navigator::Record* Navigator::recordOf(const Route* route) const {
    for (const Record& r : records_)
        if (r.route.get() == route) return &r;
    return nullptr;
}

// Idle routes only, from bottom to top. routes() also includes those still on their way out.
std::vector<Route*> Navigator::history() const {
    std::vector<Route*> out;
    for (const Record& r : records_)
        if (r.lifecycle == Lifecycle::idle) out.push_back(r.route.get());
    return out;
}

std::vector<Route*> Navigator::routes() const {
    std::vector<Route*> out;
    for (const Record& r : records_)
        if (r.lifecycle != Lifecycle::disposed) out.push_back(r.route.get());
    return out;
}

// Searches from the top and skips routes that are leaving, so the route below counts as current
// from the moment a pop is recorded.
Route* Navigator::currentRoute() const {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->lifecycle == Lifecycle::idle) return it->route.get();
    return nullptr;
}

Route* Navigator::firstRoute() const {
    for (const Record& r : records_)
        if (r.lifecycle == Lifecycle::idle) return r.route.get();
    return nullptr;
}

bool Navigator::contains(const Route* route) const {
    const Record* r = recordOf(route);
    return r && r->lifecycle != Lifecycle::disposed;
}

bool Navigator::isActive(const Route* route) const {
    const Record* r = recordOf(route);
    return r && r->lifecycle == Lifecycle::idle;
}

// Gives the nearest idle route below the given one. If that route has no record here, the result
// is null, even though idle routes were passed on the way.
Route* Navigator::previousActive(const Route* route) const {
    Route* previous = nullptr;
    for (const Record& r : records_) {
        if (r.route.get() == route) return previous;
        if (r.lifecycle == Lifecycle::idle) previous = r.route.get();
    }
    return nullptr;
}

Route* Navigator::nextActive(const Route* route) const {
    bool seen = false;
    for (const Record& r : records_) {
        if (seen && r.lifecycle == Lifecycle::idle) return r.route.get();
        if (r.route.get() == route) seen = true;
    }
    return nullptr;
}

RouteFuture Navigator::push(std::unique_ptr<Route> route) {
    return install(std::move(route), true);
}

RouteFuture Navigator::add(std::unique_ptr<Route> route) {
    return install(std::move(route), false);
}

// Shared path of push and add, which differ only in whether the route runs its entry motion.
RouteFuture Navigator::install(std::unique_ptr<Route> route, bool animated) {
    Route* r = route.get();
    // Read before the new record is added, since the new route is the current one from then on.
    Route* previous = currentRoute();
    r->navigator_ = this;
    records_.push_back(Record{std::move(route), Lifecycle::idle});
    // Runs with the navigator set and the record in place, so a page being built can already find
    // its navigator and sees its route as active.
    r->install();
    // Above the newest entry of the route below (the route's entries stack on the previous ones).
    const OverlayEntry* below = nullptr;
    // Starts below the new record and also accepts routes that are leaving. With home idle and a
    // dialog popping, the new route goes above the dialog, not between the two.
    for (auto it = records_.rbegin() + 1; it != records_.rend() && !below; ++it)
        if (it->lifecycle != Lifecycle::disposed && !it->route->overlayEntries().empty())
            below = it->route->overlayEntries().back().get();
    for (auto& entry : r->entries_) {
        overlay_->insert(entry.get(), below);
        below = entry.get();
    }
    // Taken before the hooks run, so it is in hand whatever they do to the route.
    RouteFuture future = r->popped();
    if (animated)
        r->didPush();
    else
        r->didAdd();
    r->didChangePrevious(previous);
    // Links the previous route's secondary animation to the new route's controller, which exists
    // since install.
    if (previous) previous->didChangeNext(r);
    Q_EMIT historyChanged();
    return future;
}

// Pops without asking popDisposition, so pop entries cannot refuse here; maybePop is the call that
// asks them.
void Navigator::pop(const QVariant& result) {
    Route* route = currentRoute();
    if (!route) return;
    if (!route->didPop(result)) {
        // Handled inside the route (a local history entry went).
        route->onPopInvoked(true, result);
        return;
    }
    // Looked up again, because didPop runs result callbacks that may have changed the records.
    if (Record* r = recordOf(route); r && r->lifecycle == Lifecycle::idle) r->lifecycle = Lifecycle::popping;
    route->onPopInvoked(true, result);
    // The route below follows the leaving route's exit motion through its secondary animation;
    // finalizeRoute releases that link afterwards.
    if (Route* below = currentRoute()) below->didPopNext(route);
    Q_EMIT historyChanged();
    // A route without an exit motion (already dismissed) left in didPop; others leave when it ends.
}

// A single route counts as poppable only if it has something to undo internally. Pop entries are
// not consulted, so with two routes this is true even when maybePop would be refused.
bool Navigator::canPop() const {
    const std::vector<Route*> h = history();
    if (h.empty()) return false;
    return h.size() > 1 || h.back()->willHandlePopInternally();
}

// The return value says whether the request was dealt with, not whether a route left. A refusal
// returns true, so the caller does not treat it as unhandled; false comes from an empty history or
// a bubbling first route.
bool Navigator::maybePop(const QVariant& result) {
    Route* route = currentRoute();
    if (!route) return false;
    switch (route->popDisposition()) {
    case RoutePopDisposition::bubble:
        return false;
    case RoutePopDisposition::pop:
        pop(result);
        return true;
    case RoutePopDisposition::doNotPop:
        route->onPopInvoked(false, result);
        return true;
    }
    return false;
}

// Removes a route from anywhere in the stack without an exit motion. Its future completes with an
// empty value, unless it was completed before.
void Navigator::removeRoute(Route* route) {
    Record* r = recordOf(route);
    if (!r || r->lifecycle == Lifecycle::disposed) return;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].route.get() == route) {
            // Erases from the vector being walked, so the loop has to stop right after.
            disposeRecord(i, QVariant());
            break;
        }
    changedNeighbours();
}

// Like removeRoute, but the result is left open, so whoever awaits the route is not told that it
// ended.
void Navigator::dropRoute(Route* route) {
    Record* r = recordOf(route);
    if (!r || r->lifecycle == Lifecycle::disposed) return;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].route.get() == route) {
            disposeRecord(i, std::nullopt);
            break;
        }
    changedNeighbours();
}

// With home and old in the stack, old is marked as popping first, so install sees home as the
// previous route and links it to the new one. The record of old remains, which puts the new
// route's entries above it.
RouteFuture Navigator::pushReplacement(std::unique_ptr<Route> route, const QVariant& result) {
    Route* old = currentRoute();
    if (!old) return push(std::move(route));
    // Done before anything moves: whoever waits for it (a drop watch) never brings it back.
    recordOf(old)->lifecycle = Lifecycle::popping;
    old->didComplete(result);
    // Kept as a bare pointer because ownership moves to the navigator in the next call.
    Route* next = route.get();
    RouteFuture future = install(std::move(route), true);
    // The old route stays under the new one until that is in; it has no exit motion of its own.
    QPointer<Route> oldGuard(old);
    auto* transition = dynamic_cast<TransitionRoute*>(next);
    Animation* animation = transition ? transition->animation() : nullptr;
    // Nothing will report completion later in these cases, so the old route goes now.
    if (!animation || animation->isCompleted()) {
        disposeRoute(old);
        return future;
    }
    connect(animation, &Animation::statusChanged, old, [this, oldGuard](AnimationStatus status) {
        // Dismissed counts as well: if the new route is popped before it has fully arrived, the
        // old one must still be disposed of.
        if (status != AnimationStatus::completed && status != AnimationStatus::dismissed) return;
        if (oldGuard) disposeRoute(oldGuard);
    });
    return future;
}

void Navigator::disposeRoute(Route* route) {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].route.get() == route) {
            disposeRecord(i, std::nullopt);
            break;
        }
}

// Names of the declared pages in the history, bottom to top; other routes and pages on their way
// out are left out.
std::vector<QString> Navigator::pageNames() const {
    std::vector<QString> names;
    for (const Record& r : records_)
        if (auto* page = dynamic_cast<const RootPageRoute*>(r.route.get());
            page && r.lifecycle == Lifecycle::idle)
            names.push_back(page->page().name);
    return names;
}

// Matches the stack to a list of pages by name. With home, settings and a dialog above settings,
// the list home, about keeps home, creates about, and disposes of the dialog and settings. About
// is then pushed with its motion, being the new top. A kept page carries the routes above it
// along, even to a new position.
void Navigator::setPages(const std::vector<RootPage>& pages) {
    // Each page route with the routes pushed above it (up to the next page route).
    struct Group {
        Record page;
        std::vector<Record> above;
    };
    std::vector<Group> groups;
    std::vector<Record> loose; // routes below every page route
    for (Record& r : records_) {
        if (r.lifecycle == Lifecycle::disposed) continue;
        // Only an idle page route opens a group. One that is leaving is treated as a route above
        // its neighbour, so listing its name again creates a fresh page.
        if (r.lifecycle == Lifecycle::idle && dynamic_cast<RootPageRoute*>(r.route.get()))
            groups.push_back(Group{std::move(r), {}});
        else if (groups.empty())
            loose.push_back(std::move(r));
        else
            groups.back().above.push_back(std::move(r));
    }
    records_.clear();
    const bool wasEmpty = groups.empty() && loose.empty();
    Route* previousTop = nullptr;
    if (!groups.empty()) {
        const Group& g = groups.back();
        previousTop = g.above.empty() ? g.page.route.get() : g.above.back().route.get();
    } else if (!loose.empty()) {
        previousTop = loose.back().route.get();
    }

    std::vector<Group> kept;
    std::vector<Route*> created;
    for (const RootPage& page : pages) {
        auto match = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            // A matched group has its route cleared, so it cannot match twice: a name listed twice
            // gets a second, new route.
            return g.page.route && static_cast<RootPageRoute*>(g.page.route.get())->page().name == page.name;
        });
        if (match != groups.end()) {
            kept.push_back(std::move(*match));
            match->page.route.reset();
            continue;
        }
        std::unique_ptr<Route> route = page.createRoute();
        created.push_back(route.get());
        route->navigator_ = this;
        kept.push_back(Group{Record{std::move(route), Lifecycle::idle}, {}});
    }

    // The new order: what was below every page, then each listed page with the routes above it.
    for (Record& r : loose)
        records_.push_back(std::move(r));
    for (Group& g : kept) {
        records_.push_back(std::move(g.page));
        for (Record& r : g.above)
            records_.push_back(std::move(r));
    }
    // Pages no longer listed go, after the routes above them; those are dropped (not removed on
    // request), so a page that waits for its result comes back on its own.
    std::vector<Record> leaving;
    for (Group& g : groups) {
        // An empty route marks a group that was kept.
        if (!g.page.route) continue;
        for (auto it = g.above.rbegin(); it != g.above.rend(); ++it)
            leaving.push_back(std::move(*it));
        leaving.push_back(Record{std::move(g.page.route), g.page.lifecycle});
        leaving.back().route->navigator_ = this;
    }
    for (Record& r : leaving) {
        const bool dropped = !dynamic_cast<RootPageRoute*>(r.route.get());
        // Put back at the end because disposeRecord works by index. The kept and new pages are
        // already in place, so code that runs during disposal sees the new stack.
        records_.push_back(std::move(r));
        disposeRecord(records_.size() - 1, dropped ? std::nullopt : std::optional<QVariant>(QVariant()));
    }

    // Installed only after the records have their final order, so pages that look at the stack
    // while being built see the new one.
    for (Route* route : created)
        route->install();
    restackOverlay();
    Route* top = currentRoute();
    for (Route* route : created) {
        // Only a new top route over an existing stack moves in. Pages given to an empty navigator,
        // and new ones further down, appear in their final state.
        if (route == top && !wasEmpty && route != previousTop)
            route->didPush();
        else
            route->didAdd();
    }
    Route* previous = nullptr;
    for (Route* route : history()) {
        if (std::find(created.begin(), created.end(), route) != created.end())
            route->didChangePrevious(previous);
        previous = route;
    }
    changedNeighbours();
    overlay_->updateVisibility();
}

// The first route entry goes to the top and each later one directly above its predecessor. From
// portal, A, B the first loop yields portal, A, B again by way of portal, B, A; the second loop
// then moves the portal, giving A, B, portal.
void Navigator::restackOverlay() {
    // Entries follow the records' order, each route's entries above those of the routes below it.
    const OverlayEntry* below = nullptr;
    for (const Record& r : records_) {
        if (r.lifecycle == Lifecycle::disposed) continue;
        for (const auto& entry : r.route->overlayEntries()) {
            overlay_->remove(entry.get());
            overlay_->insert(entry.get(), below);
            below = entry.get();
        }
    }
    // Entries of the overlay that belong to no route (portals) stay on top.
    for (OverlayEntry* entry : std::vector<OverlayEntry*>(overlay_->entries())) {
        bool owned = false;
        for (const Record& r : records_)
            for (const auto& e : r.route->overlayEntries())
                owned = owned || e.get() == entry;
        if (!owned) {
            overlay_->remove(entry);
            overlay_->insert(entry);
        }
    }
}

// The current route is tested before each pop, so a match on top pops nothing. Pop entries are not
// asked, since this goes through pop().
void Navigator::popUntil(const std::function<bool(Route*)>& predicate) {
    while (Route* route = currentRoute()) {
        if (predicate(route)) return;
        const std::size_t before = history().size();
        pop();
        if (history().size() == before && currentRoute() == route && !route->willHandlePopInternally())
            return;
    }
}

// Tells the idle routes again who is above them after a change in the middle of the stack, so
// their secondary animations follow the right neighbour. The top route is told it has none.
void Navigator::changedNeighbours() {
    Route* current = currentRoute();
    if (current) current->didChangeNext(nullptr);
    const std::vector<Route*> h = history();
    for (std::size_t i = 0; i + 1 < h.size(); ++i)
        h[i]->didChangeNext(h[i + 1]);
    Q_EMIT historyChanged();
}

void Navigator::finalizeRoute(Route* route) {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].route.get() == route) {
            if (records_[i].lifecycle == Lifecycle::idle) return; // still in the history
            // No result is passed, because a popped or replaced route was completed when it began
            // to leave.
            disposeRecord(i, std::nullopt);
            // The current route is uncovered once nothing above it is still on its way out.
            Route* current = currentRoute();
            if (!current) return;
            bool above = false, seen = false;
            // With home idle and two routes popping above it, the end of the first changes nothing
            // for home; only when the second is gone too is home told that nothing is above it.
            for (const Record& r : records_) {
                if (seen && r.lifecycle != Lifecycle::disposed) above = true;
                if (r.route.get() == current) seen = true;
            }
            if (!above) current->didChangeNext(nullptr);
            return;
        }
}

// Ends a route for good. An empty optional leaves its future as it is, while a value completes it.
// The record is erased, so indexes and record pointers held by the caller are invalid afterwards.
void Navigator::disposeRecord(std::size_t index, std::optional<QVariant> result) {
    Record& r = records_[index];
    if (r.lifecycle == Lifecycle::disposed) return;
    // Marked first, so a nested request to dispose of the same route returns early.
    r.lifecycle = Lifecycle::disposed;
    Route* route = r.route.get();
    if (result) route->didComplete(*result);
    route->dispose();
    route->disposed_ = true;
    Q_EMIT route->disposed();
    // The route object may still be on the stack (a handler of its own): delete it later.
    std::unique_ptr<Route> owned = std::move(r.route);
    records_.erase(records_.begin() + std::ptrdiff_t(index));
    owned.release()->deleteLater();
    // What this route covered may have to be shown again.
    overlay_->updateVisibility();
}

// Gestures are counted so that overlapping ones report as one: two starts and two stops signal
// true at the first start and false at the last stop.
void Navigator::didStartUserGesture() {
    if (++userGestures_ == 1) Q_EMIT userGestureInProgressChanged(true);
}

void Navigator::didStopUserGesture() {
    // A stop without a matching start is ignored, which keeps the count from going below zero.
    if (userGestures_ == 0) return;
    if (--userGestures_ == 0) Q_EMIT userGestureInProgressChanged(false);
}

} // namespace vessa
