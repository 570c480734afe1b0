#pragma once
// The kit's page routes and its one way to open a page: `BaseNavigator::push` slides a card page in
// on mobile views and fades a page in on the desktop.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/swipe_back.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace vessa {

class SnapshotTransition;

// Builds a page into `parent`; called again whenever the page has to be built anew.
using PageBuilder = std::function<QWidget*(QWidget* parent)>;

// The accessible node of one route: screen readers treat what is inside as one page.
class RouteScopeNode : public QWidget, public KitAccessible {
    Q_OBJECT
public:
    explicit RouteScopeNode(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    KitAccessibleInfo accessibleInfo() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> child_;
};

// A page that slides in as a card, can be swiped back, and waits for its page before it moves.
class CardPageRoute : public CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<PageRoute>>> {
public:
    explicit CardPageRoute(PageBuilder builder, bool allowDragBack = true);
    bool allowDragBack() const override { return allowDragBack_; }
    bool cardDragging() const override { return isDraggingBack(); }
    DoubleNotifier* cardOverdrag() const override { return dragBackOverdrag(); }

protected:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;

private:
    PageBuilder builder_;
    bool allowDragBack_;
};

// The desktop's page: fades in over 200 ms; slides while swiped back.
class FadePageRoute : public DeferredPushRouteMixin<DragBackRouteMixin<PageRoute>> {
public:
    explicit FadePageRoute(PageBuilder builder, bool allowDragBack = true);
    bool allowDragBack() const override { return allowDragBack_; }
    std::chrono::milliseconds transitionDuration() const override { return std::chrono::milliseconds(200); }

protected:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;
    void didStartDragBack() override;
    void didEndDragBack() override;

private:
    PageBuilder builder_;
    bool allowDragBack_;
    QPointer<class FadeTransitionView> fade_;
};

// Fades its page by the route's animation, or slides it while a swipe back runs.
class FadeTransitionView : public QWidget {
    Q_OBJECT
public:
    FadeTransitionView(Animation* animation, QWidget* parent = nullptr);
    ~FadeTransitionView() override;
    void setChild(QWidget* child);
    void setSliding(bool sliding);
    bool isSliding() const { return sliding_; }
    bool isSnapshotting() const { return snapshot_ != nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMotion();

    QPointer<Animation> animation_;
    QPointer<QWidget> child_;
    SnapshotTransition* snapshot_ = nullptr;
    bool sliding_ = false;
};

// A page of the navigator's own page list: no transition of its own; a card route above it moves
// it as the card below.
struct RootPage {
    QString name;
    PageBuilder child;
    std::unique_ptr<Route> createRoute() const;
};

class RootPageRoute : public PageRoute {
public:
    explicit RootPageRoute(RootPage page) : page_(std::move(page)) {}
    const RootPage& page() const { return page_; }
    std::chrono::milliseconds transitionDuration() const override { return std::chrono::milliseconds(0); }
    // Only card routes hand it a transition (and theirs adds none): it stays where it is.
    bool canTransitionTo(TransitionRoute* next) const override { return dynamic_cast<CardRoute*>(next); }

protected:
    QWidget* buildPage(QWidget* parent) override;

private:
    RootPage page_;
};

// Calls `onDropped` when the page leaves the widget tree (the widget is deleted).
class DropWatch : public QWidget {
    Q_OBJECT
public:
    DropWatch(std::function<void()> onDropped, QWidget* parent = nullptr);
    ~DropWatch() override;
    void setChild(QWidget* child);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<void()> onDropped_;
    QPointer<QWidget> child_;
};

namespace BaseNavigator {
// Opens `page` on the navigator of `context`: a card page on mobile views (the navigator's own
// future), a fading page on the desktop whose future follows the page even when the page is dropped
// and opened again. The future yields the page's result, or an empty value.
RouteFuture push(QWidget* context, PageBuilder page, bool allowDragBack = true);
// The route `push` would open `page` in, for code that pushes it itself: a card page on mobile
// views, a fading page (without the drop watch) on the desktop.
std::unique_ptr<Route> routeOf(const QWidget* context, PageBuilder page, bool allowDragBack = true);
} // namespace BaseNavigator

} // namespace vessa
