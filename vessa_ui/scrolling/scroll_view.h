// The kit's scrolling layer (vessa_ui/scrolling/): scroll positions and physics, views and
// controllers, the scrollbar, slivers and long lists. It stands on the theme.
#pragma once
// Scrolling views: `Scrollable` owns a scroll position and turns drags (touch and mouse, through the
// pointer arena), wheel and trackpad scrolls and flings into its motion; `ScrollView` scrolls one
// content widget along its axis. Lists with many rows build their own viewport on `Scrollable`.
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/scrolling/scroll_position.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vessa {

class DragGestureRecognizer;
class ScrollController;
class ScrollbarThumb;

class Scrollable : public QWidget, public PointerParticipant, public ScrollContext {
    Q_OBJECT
public:
    explicit Scrollable(Axis axis = Axis::vertical, QWidget* parent = nullptr);
    ~Scrollable() override;

    Axis axis() const override { return axis_; }
    QWidget* contextWidget() const override { return const_cast<Scrollable*>(this); }

    // The controller whose position this view uses; none gives the view the primary controller of
    // its surroundings, or one of its own. A new controller starts a new position at its initial
    // offset.
    void setController(ScrollController* controller);
    ScrollController* controller() const { return controller_; }
    // The content grows against the axis: offset 0 shows its end.
    void setReverse(bool reverse);
    bool reversed() const override { return reverse_; }
    // None: clamping physics.
    void setPhysics(ScrollPhysicsPtr physics);
    ScrollPosition* position() const { return position_.get(); }

    // Whether drags scroll (the content is longer than the view).
    bool canDrag() const { return canDrag_; }
    // Whether the content ignores pointers right now (while dragged or flinging).
    bool ignoresPointer() const { return ignorePointer_; }
    // The kit's thumb the scroll behaviour gave this view, or none.
    ScrollbarThumb* kitScrollbar() const;

    // The nearest scrollable enclosing `context` (not `context` itself); none outside one. Walk
    // outwards with `maybeOf(scrollable)`.
    static Scrollable* maybeOf(const QWidget* context);
    // Whether `scrollable`'s position has extents and its physics let the user scroll it.
    static bool canScroll(const Scrollable* scrollable);

protected:
    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    bool absorbsPointers() const override { return ignorePointer_; }
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void setIgnorePointer(bool ignore) override { ignorePointer_ = ignore; }
    void setCanDrag(bool canDrag) override;
    // The position moved: place the content for `pixels`.
    virtual void applyPixels(double pixels) = 0;

private:
    void createPosition();
    void dropPosition();
    void useController(ScrollController* controller);
    // Follows the primary controller above while none was given.
    void updateInheritedController();
    void ensureRecognizer();
    void endGestures();
    // Asks the scroll behaviour whether this view shows the kit's scrollbar.
    void updateKitScrollbar();

    Axis axis_;
    ScrollController* controller_ = nullptr;
    std::unique_ptr<ScrollController> ownController_;
    bool explicitController_ = false;
    bool reverse_ = false;
    ScrollPhysicsPtr physics_;
    std::unique_ptr<ScrollPosition> position_;
    std::unique_ptr<DragGestureRecognizer> recognizer_;
    ScrollHold* hold_ = nullptr;
    std::shared_ptr<ScrollDrag> drag_;
    bool canDrag_ = false;
    bool ignorePointer_ = false;
    QPointer<ScrollbarThumb> bar_;
};

// One content widget scrolled along the axis: it gets the view's cross-axis extent and its own
// extent along the axis (its height for the width, or its size hint).
class ScrollView : public Scrollable {
    Q_OBJECT
public:
    explicit ScrollView(Axis axis = Axis::vertical, QWidget* parent = nullptr);

    // Takes over `content` (the previous one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void applyPixels(double pixels) override;

private:
    void relayout();
    double contentExtent() const;

    QPointer<QWidget> content_;
    double extent_ = 0;
};

} // namespace vessa
