/*
 * Ties widgets inside a page to the route around them, so that back and the keyboard insets are
 * handled page by page. The guard, the back layer and the inset hold look their route up again on
 * placement events (new parent, polish, show), because a widget can be built before it sits in a
 * page. The guard registers with that route and answers a refused back through a coroutine; the
 * layer keeps a local history entry on it, exchanged after the frame. The inset hold feeds a
 * nested media query, with `nextInsetHold` choosing the bottom insets.
 */
#include "vessa_ui/overlays/pop_guard.h"

#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

namespace vessa {

namespace {
bool popGuardPlacementEvent(QEvent* event) {
    return event->type() == QEvent::ParentChange || event->type() == QEvent::Polish ||
           event->type() == QEvent::Show;
}
} // namespace

// ---- pop guard ----

PopGuard::PopGuard(QWidget* context, OnPop onPop)
    : QObject(context), context_(context), onPop_(std::move(onPop)) {
    context->installEventFilter(this);
    attach();
}

PopGuard::~PopGuard() {
    if (route_) route_->unregisterPopEntry(this);
}

// Leaves the old route before joining the new one, so the guard is never registered with two.
// Placement events repeat, and with an unchanged route this ends at the comparison.
void PopGuard::attach() {
    ModalRoute* route = context_ ? ModalRoute::of(context_) : nullptr;
    if (route == route_) return;
    if (route_) route_->unregisterPopEntry(this);
    route_ = route;
    if (route_) route_->registerPopEntry(this);
}

bool PopGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == context_ && popGuardPlacementEvent(event)) attach();
    return false;
}

bool PopGuard::canPop() const {
    // An inner layer lets the pop through even when `onPop_` is set; the question is asked once no
    // layer is left.
    return !onPop_ || (route_ && route_->hasLocalHistory());
}

void PopGuard::onPopInvoked(bool didPop, const QVariant&) {
    if (didPop || !route_) return;
    if (route_->hasLocalHistory()) {
        // The newest inner layer goes first.
        if (Navigator* navigator = route_->navigator()) navigator->pop();
        return;
    }
    if (onPop_) static_cast<void>(ask());
}

QCoro::Task<> PopGuard::ask() {
    // Copies: the guard and its page may be gone when the answer comes.
    QPointer<QWidget> context = context_;
    QPointer<ModalRoute> route = route_;
    // A lambda that is a coroutine reads its captures from the closure object, so the closure has
    // to live in this frame until the answer arrives.
    OnPop onPop = onPop_;
    const bool answer = co_await onPop(context.data());
    // Only the guarded route, and only while it is still on top: a route pushed meanwhile stays.
    if (!context || !answer || !route || !route->isCurrent()) co_return;
    if (Navigator* navigator = route->navigator()) navigator->pop();
}

// ---- back layers ----

BackLayerScope::BackLayerScope(QWidget* context, std::function<void()> onExit)
    : QObject(context), context_(context), onExit_(std::move(onExit)) {
    context->installEventFilter(this);
    watchScope<PageActivityScope>(context, [this] { dependenciesChanged(); });
    dependenciesChanged();
}

BackLayerScope::~BackLayerScope() {
    *alive_ = false;
    ++generation_;
    detach();
    route_ = nullptr;
}

bool BackLayerScope::eventFilter(QObject* watched, QEvent* event) {
    if (watched == context_ && popGuardPlacementEvent(event)) dependenciesChanged();
    return false;
}

void BackLayerScope::dependenciesChanged() {
    if (!context_) return;
    ModalRoute* route = ModalRoute::of(context_);
    const bool active = PageActivityScope::isActiveOf(context_);
    // Events that change neither route nor activity must stop here; otherwise each show would drop
    // the entry and add it again.
    if (seen_ && route == route_ && active == pageActive_) return;
    if (!route && !seen_) return; // not placed yet
    seen_ = true;
    detach();
    route_ = route;
    pageActive_ = active;
    // A later change raises the number, so of several changes within one frame just the last one's
    // callback acts.
    const int generation = ++generation_;
    std::weak_ptr<bool> alive = alive_;
    FrameClock::instance().addPostFrameCallback([this, alive, generation] {
        // `alive` is tested first: once the scope is destroyed, the members after it can't be
        // read.
        if (alive.expired() || generation != generation_ || !context_) return;
        if (pageActive_) {
            if (!route_ || entry_) return;
            entry_ = std::make_unique<LocalHistoryEntry>([this] { handleRemove(); });
            route_->addLocalHistoryEntry(entry_.get());
        } else if (onExit_) {
            // Leaving the page closes the layer.
            onExit_();
        }
    });
}

void BackLayerScope::handleRemove() {
    // The entry's own callback is running: it is deleted later, with the next one or the scope.
    static thread_local std::vector<std::unique_ptr<LocalHistoryEntry>> retired;
    retired.clear();
    if (entry_) retired.push_back(std::move(entry_));
    if (!removing_ && context_ && onExit_) onExit_();
}

void BackLayerScope::detach() {
    if (!entry_) return;
    // `entry_` is emptied and `removing_` set before the removal, so if that calls `handleRemove`,
    // it neither retires the entry nor runs `onExit_`.
    std::unique_ptr<LocalHistoryEntry> entry = std::move(entry_);
    removing_ = true;
    entry->remove();
    removing_ = false;
}

// ---- keyboard inset hold ----

std::optional<BottomInsets> nextInsetHold(BottomInsets current, std::optional<BottomInsets> held,
                                          std::optional<BottomInsets> last, bool active, bool focusInside) {
    // Example: a covered page last had {34, 0} and a keyboard makes the real pair {0, 300}. 300 is
    // above 0, so {34, 0} is held, even after the page is active again, until the inset falls back
    // to 0 or focus moves inside.
    if (focusInside) return std::nullopt;
    const std::optional<BottomInsets> base = held ? held : (!active ? last : std::nullopt);
    if (!base) return active ? std::nullopt : std::optional<BottomInsets>(current);
    // A keyboard rising for something outside this page: keep what the page had.
    if (current.viewInset > base->viewInset) return base;
    return active ? std::nullopt : std::optional<BottomInsets>(current);
}

class KeyboardInsetHold::Provided : public MediaQuery {
public:
    Provided(KeyboardInsetHold* hold) : MediaQuery(MediaQueryData{}, hold), hold_(hold) {}

protected:
    void ancestorChanged() override { hold_->refresh(); }

private:
    KeyboardInsetHold* hold_;
};

KeyboardInsetHold::KeyboardInsetHold(QWidget* parent) : QWidget(parent) {
    setObjectName("keyboard-inset-hold");
    provided_ = new Provided(this);
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // Focus arriving inside ends a hold; with nothing held there is nothing to release.
        if (held_ && focusInside()) refresh();
    });
    watchScope<PageActivityScope>(this, [this] { refresh(); });
    refresh();
}

KeyboardInsetHold::~KeyboardInsetHold() {
    // Descendants still give up focus while QWidget's destructor deletes them, after this part is
    // gone; ~QObject would disconnect too late.
    if (qApp) disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void KeyboardInsetHold::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
}

void KeyboardInsetHold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

bool KeyboardInsetHold::event(QEvent* event) {
    if (popGuardPlacementEvent(event)) refresh();
    return QWidget::event(event);
}

bool KeyboardInsetHold::focusInside() const {
    QWidget* focused = QApplication::focusWidget();
    return focused && isAncestorOf(focused);
}

bool KeyboardInsetHold::isActive() const {
    ModalRoute* route = ModalRoute::of(this);
    const bool current = !route || route->isCurrent();
    return current && PageActivityScope::isActiveOf(this);
}

void KeyboardInsetHold::refresh() {
    if (Navigator* navigator = Navigator::maybeOf(this); navigator != navigator_) {
        // The connection to the previous navigator is cut first, or its history changes would go
        // on refreshing this page.
        disconnect(navigatorConnection_);
        navigator_ = navigator;
        if (navigator)
            navigatorConnection_ =
                connect(navigator, &Navigator::historyChanged, this, [this] { refresh(); });
    }
    // Read from the parent, outside the hold, so the insets provided below are not taken for the
    // real ones.
    const MediaQueryData& outer = MediaQuery::of(parentWidget());
    const BottomInsets current{outer.padding.bottom(), outer.viewInsets.bottom()};
    held_ = nextInsetHold(current, held_, last_, isActive(), focusInside());
    // Remembers what the page is given, not what was measured: this is the pair a page falls back
    // on when it turns inactive.
    last_ = held_ ? held_ : std::optional<BottomInsets>(current);
    MediaQueryData data = outer;
    if (held_) {
        data.padding.setBottom(held_->padding);
        data.viewInsets.setBottom(held_->viewInset);
    }
    provided_->setData(data);
}

} // namespace vessa
