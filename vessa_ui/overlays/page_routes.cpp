/*
 * Builds the pages that routes show and decides how they move: a card on mobile views, a fade
 * elsewhere. A builder's widget is wrapped in an accessible pane, then in the route's transition
 * view, with the swipe detector outermost. The fade is driven by the route's animation and shows a
 * picture of the page while it moves, but a swipe switches it to sliding the live page. Outside
 * mobile views a pushed page is also watched for destruction; if it vanishes without a result it
 * is pushed again after the frame, and the caller's future carries over to the new push.
 */
#include "vessa_ui/overlays/page_routes.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/snapshot_transition.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/theme/context.h"

#include <QResizeEvent>

#include <cmath>
#include <set>

namespace vessa {

RouteScopeNode::RouteScopeNode(QWidget* parent) : QWidget(parent) {
    setObjectName("route-page");
    installKitAccessibility();
}

void RouteScopeNode::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
}

KitAccessibleInfo RouteScopeNode::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Pane;
    return info;
}

void RouteScopeNode::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

namespace {
// The page inside its accessible node and, for kit pages, the keyboard inset hold.
QWidget* pageRoutesWrap(QWidget* parent, const PageBuilder& builder, bool holdInsets) {
    auto* node = new RouteScopeNode(parent);
    if (holdInsets) {
        // The hold is placed in the node before the builder runs, so the page is built under its
        // final parent and can already look up its ancestors.
        auto* hold = new KeyboardInsetHold(node);
        node->setChild(hold);
        hold->setChild(builder(hold));
    } else {
        node->setChild(builder(node));
    }
    return node;
}
} // namespace

CardPageRoute::CardPageRoute(PageBuilder builder, bool allowDragBack)
    : builder_(std::move(builder)), allowDragBack_(allowDragBack) {}

QWidget* CardPageRoute::buildPage(QWidget* parent) {
    return pageRoutesWrap(parent, builder_, true);
}

QWidget* CardPageRoute::buildTransitions(QWidget* view, QWidget* page) {
    QWidget* card = buildCardTransitions(view, page, colorOf(SurfaceLevel::page, colorScheme(view)));
    return dragBackDetector(view, card);
}

FadePageRoute::FadePageRoute(PageBuilder builder, bool allowDragBack)
    : builder_(std::move(builder)), allowDragBack_(allowDragBack) {}

QWidget* FadePageRoute::buildPage(QWidget* parent) {
    return pageRoutesWrap(parent, builder_, true);
}

QWidget* FadePageRoute::buildTransitions(QWidget* view, QWidget* page) {
    auto* fade = new FadeTransitionView(animation(), view);
    fade->setChild(page);
    // Kept so that the drag callbacks can switch this view between fading and sliding; they do
    // nothing until the transitions have been built.
    fade_ = fade;
    return dragBackDetector(view, fade);
}

void FadePageRoute::didStartDragBack() {
    if (fade_) fade_->setSliding(true);
}

void FadePageRoute::didEndDragBack() {
    if (fade_) fade_->setSliding(false);
}

FadeTransitionView::FadeTransitionView(Animation* animation, QWidget* parent)
    : QWidget(parent), animation_(animation) {
    setObjectName("fade-transition");
    connect(animation, &Animation::valueChanged, this, [this] { updateMotion(); });
    connect(animation, &Animation::statusChanged, this, [this] { updateMotion(); });
}

// The pictures are children, so QWidget's destructor deletes them after this class's members are
// gone. Without the disconnect their destroyed signal would run the handler that reads snapshot_.
FadeTransitionView::~FadeTransitionView() {
    for (SnapshotTransition* s : findChildren<SnapshotTransition*>(Qt::FindDirectChildrenOnly))
        s->disconnect(this);
    if (animation_) animation_->disconnect(this);
}

void FadeTransitionView::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
    updateMotion();
}

void FadeTransitionView::setSliding(bool sliding) {
    if (sliding == sliding_) return;
    sliding_ = sliding;
    updateMotion();
}

void FadeTransitionView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (snapshot_) snapshot_->setGeometry(rect());
    updateMotion();
}

// Brings the child and the picture in line with the animation value and the sliding flag. It can
// be called repeatedly from value, status, resize and drag changes, and does nothing until a child
// is set.
void FadeTransitionView::updateMotion() {
    if (!animation_ || !child_) return;
    const double v = animation_->value();
    if (sliding_) {
        // The swipe moves the live page; no fade.
        if (snapshot_) std::exchange(snapshot_, nullptr)->finish();
        const double towardEnd = layoutDirection() == Qt::RightToLeft ? -1.0 : 1.0;
        // The page is offset by the part of the width still to go: at v = 0.75 and width 800 it
        // sits 200 px to the right, or 200 px to the left in a right-to-left layout.
        child_->setGeometry(QRect(QPoint(int(std::lround((1.0 - v) * width() * towardEnd)), 0), size()));
        return;
    }
    child_->setGeometry(rect());
    const bool moving = animation_->isAnimating() && v < 1.0;
    // Grabbing delivers a resize still pending on this view, which comes back here: one picture.
    static std::set<const FadeTransitionView*> grabbing;
    // snapshot_ is still null while the constructor runs, so it cannot stop a nested call; the set
    // of views being grabbed does.
    if (moving && !snapshot_ && width() > 0 && !grabbing.contains(this)) {
        grabbing.insert(this);
        auto* picture = new SnapshotTransition(child_, this);
        grabbing.erase(this);
        snapshot_ = picture;
        // The handler compares against the picture it was made for, so the late destruction of an
        // old one leaves a newer one in place.
        connect(snapshot_, &QObject::destroyed, this, [this, s = snapshot_] {
            if (snapshot_ == s) snapshot_ = nullptr;
        });
    }
    if (!moving && snapshot_) std::exchange(snapshot_, nullptr)->finish();
    if (snapshot_) snapshot_->setPictureOpacity(v);
}

std::unique_ptr<Route> RootPage::createRoute() const {
    return std::make_unique<RootPageRoute>(*this);
}

QWidget* RootPageRoute::buildPage(QWidget* parent) {
    return pageRoutesWrap(parent, page_.child, false);
}

DropWatch::DropWatch(std::function<void()> onDropped, QWidget* parent)
    : QWidget(parent), onDropped_(std::move(onDropped)) {}

// Runs on any destruction, a normal pop included, so the callback itself must tell the cases
// apart.
DropWatch::~DropWatch() {
    if (onDropped_) onDropped_();
}

void DropWatch::setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
}

void DropWatch::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

namespace BaseNavigator {

namespace {
// Shared by the successive watchers and the result handler of one push; done is set once the route
// has delivered its result.
struct DesktopPush {
    RouteCompleter completer;
    bool done = false;
};

void reopenIfDropped(QPointer<QWidget> context, PageBuilder page, bool allowDragBack,
                     std::shared_ptr<DesktopPush> state) {
    // The page left with its result, or because it was removed: it stays closed.
    if (state->done) return;
    // Waiting until after the frame lets a result that arrives just after the widget's destruction
    // still count, and keeps the push out of a destructor. That is why done is tested again
    // inside.
    FrameClock::instance().addPostFrameCallback([context, page, allowDragBack, state] {
        if (state->done || state->completer.isCompleted()) return;
        // With the context gone or no longer under a navigator there is nowhere to reopen, so the
        // future ends without a result instead of staying pending.
        if (!context || !Navigator::maybeOf(context)) {
            state->completer.complete();
            return;
        }
        // The new push has its own state and watcher, so a page dropped again is reopened again,
        // and its result travels back through the chain to the first caller.
        state->completer.follow(push(context, page, allowDragBack));
    });
}
} // namespace

std::unique_ptr<Route> routeOf(const QWidget* context, PageBuilder page, bool allowDragBack) {
    if (isMobileView(context)) return std::make_unique<CardPageRoute>(std::move(page), allowDragBack);
    return std::make_unique<FadePageRoute>(std::move(page), allowDragBack);
}

RouteFuture push(QWidget* context, PageBuilder page, bool allowDragBack) {
    Navigator* navigator = Navigator::of(context);
    if (isMobileView(context)) return navigator->push(routeOf(context, std::move(page), allowDragBack));
    auto state = std::make_shared<DesktopPush>();
    QPointer<QWidget> where(context);
    // The builder is copied into the closure, not moved out, because reopening needs to call it
    // again.
    PageBuilder watched = [where, page, allowDragBack, state](QWidget* parent) {
        auto* watch = new DropWatch(
            [where, page, allowDragBack, state] { reopenIfDropped(where, page, allowDragBack, state); },
            parent);
        watch->setChild(page(watch));
        return static_cast<QWidget*>(watch);
    };
    navigator->push(std::make_unique<FadePageRoute>(std::move(watched), allowDragBack))
        .then([state](const QVariant& result) {
            state->done = true;
            state->completer.complete(result);
        });
    return state->completer.future();
}

} // namespace BaseNavigator

} // namespace vessa
