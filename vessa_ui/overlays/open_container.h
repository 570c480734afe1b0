#pragma once
// A small widget that opens its page by growing into it: the page route measures where the closed
// widget sits, lifts that widget (with its state) into the route and zooms a rounded, shadowed frame
// from the closed rectangle to the full page while cross-fading the two. A swipe back shrinks the
// page as a card that follows the finger and then chases the closed rectangle. The frames are pure
// functions of the route's value; the route and its view apply them.
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/simulation.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/swipe_back.h"
#include "vessa_ui/theme/app_shape.h"

#include <QPointer>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {

class OpenContainerRoute;
class OpenContainerView;

namespace open_container {
const SpringDescription& openSpring();        // 340 ms, no bounce
const SpringDescription& closeSpring();       // 340 ms, bounce 0.08
const SpringDescription& morphSpring();       // 400 ms: the route value during a drag dismissal
const SpringDescription& chaseScaleSpring();  // 420 ms, bounce 0.2
const SpringDescription& chasePlaceSpring();  // 450 ms, bounce 0.18
const SpringDescription& firstFollowSpring(); // 200 ms
const SpringDescription& returnSpring();      // 250 ms
// The open spring's stiffness × 0.016: the opening speed per unit of distance left.
double openSpeed();

struct ZoomFrame {
    QRectF rect;
    BorderRadius radius;
    double blur = 0;
    double drop = 0;
    // This frame plus (to − from) × t, member by member.
    ZoomFrame movedBy(double t, const ZoomFrame& from, const ZoomFrame& to) const;
    bool operator==(const ZoomFrame&) const = default;
};

struct ZoomEnds {
    QRectF closed;
    QRectF open;
    BorderRadius closedRadius;
    BorderRadius openRadius;
};

// The zoom while opening: the page grows from the closed width about a moving centre.
ZoomFrame openingFrame(const ZoomEnds& ends, double v);
// Plain interpolation while closing.
ZoomFrame closingFrame(const ZoomEnds& ends, double v);
// What was on screen when an opening was reversed; the closing continues from it.
struct ZoomCut {
    double value;
    ZoomFrame closing;
    ZoomFrame opening;
};
ZoomCut cutAt(const ZoomEnds& ends, double v);
ZoomFrame closingFrameAfterCut(const ZoomEnds& ends, double v, const ZoomCut& cut);

// A swipe in progress: the page shrinks with the offset about the grab point.
ZoomFrame draggedFrame(QSizeF page, QPointF dragOffset, QPointF grabPoint, bool vertical, bool rightToLeft);
// The dismissal after a swipe: scale and centre chased towards the closed rectangle.
ZoomFrame dismissalFrame(const ZoomEnds& ends, double v, double scale, QPointF centre);

// The closed child fades out over the first 65 % of the way, the open page in.
double closedOpacity(double v, bool completed);
double openOpacity(double v, bool completed);

// Where the finger takes the page: up to 0.6 of the extent as it is, rubber-banded beyond and the
// other way; across the axis rubber-banded.
QPointF swipeTarget(QPointF offset, double width, double extent, bool vertical);
// Pops when the offset along the axis plus a tenth of the velocity reaches 150.
bool swipePops(double offsetAlong, double velocityAlong);

// The route's value falls on the morph spring while scale and centre chase the closed rectangle at
// that value, integrated in steps of at most 1/480 s.
class DragDismissSimulation : public Simulation {
public:
    using Target = std::function<std::pair<double, QPointF>(double x)>;
    DragDismissSimulation(double value, double scale, double scaleVelocity, QPointF centre,
                          QPointF centreVelocity, Target target);
    double x(double time) const override;
    double dx(double time) const override;
    bool isDone(double time) const override;
    double scaleAt(double time) const;
    QPointF centreAt(double time) const;
    // Where the chase stands at the last time it was asked about.
    double scale() const { return scale_; }
    QPointF centre() const { return centre_; }

private:
    void advance(double time) const;
    SpringSimulation inner_;
    Target target_;
    mutable double scale_, scaleVelocity_;
    mutable QPointF centre_, centreVelocity_;
    mutable double time_ = 0;
};

} // namespace open_container

enum class OpenContainerTransition { push, zoom };

// Opens a page out of a small widget. The closed child is built once and lives in this widget; with
// the zoom it travels into the page's route while the page is open (this widget keeps its size as an
// empty placeholder) and comes back, with its state, when the page has closed.
class OpenContainer : public QWidget {
    Q_OBJECT
public:
    using OpenCallback = std::function<void()>;
    using CloseCallback = std::function<void(const QVariant& returnValue)>;
    // Builds the closed child into `parent`; `open` opens the page (it does nothing while the child
    // is in the page's route).
    using ClosedChildBuilder = std::function<QWidget*(QWidget* parent, OpenCallback open)>;
    // Builds the page into `parent`; `close` pops it with a result.
    using OpenPageBuilder = std::function<QWidget*(QWidget* parent, CloseCallback close)>;

    struct Params {
        // Its corners are the closed frame's corners; none is square.
        std::optional<AppShape> shape = std::nullopt;
        ClosedChildBuilder closedChildBuilder = nullptr;
        OpenPageBuilder openPageBuilder = nullptr;
        Clip clip = Clip::none;
        OpenContainerTransition transition = OpenContainerTransition::zoom;
    };

    explicit OpenContainer(Params params, QWidget* parent = nullptr);
    ~OpenContainer() override;

    // Pushes the page on the navigator around this widget; the future yields its result.
    RouteFuture open();

    const Params& params() const { return params_; }
    // The closed child, wherever it is (here or in the open route).
    QWidget* closedChild() const { return closedChild_; }
    // While the page's route holds the closed child this widget is an empty box of that size.
    std::optional<QSize> placeholderSize() const { return placeholderSize_; }
    bool isClosedVisible() const { return closedVisible_; }
    // The zoom route while one is open from here.
    OpenContainerRoute* openRoute() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class OpenContainerRoute;
    void setPlaceholderSize(std::optional<QSize> size);
    void setClosedVisible(bool visible);
    // The closed child leaves for `host` / comes back here.
    void lendClosedChild(QWidget* host);
    void takeBackClosedChild();

    Params params_;
    Surface* surface_ = nullptr;
    QPointer<QWidget> closedChild_;
    std::optional<QSize> placeholderSize_;
    bool closedVisible_ = true;
    bool lent_ = false;
    // Focus policies taken from the closed child's widgets while it is lent (it takes no focus then).
    std::vector<std::pair<QPointer<QWidget>, Qt::FocusPolicy>> lentFocus_;
    QPointer<QObject> route_;
};

// The route of the zoom: a page that enters through the container transform, moves as a covered card
// when another page covers it, and is dismissed by a swipe in any direction (down or towards the
// trailing edge).
class OpenContainerRoute final
    : public CardRouteMixin<DeferredPushRouteMixin<DragBackRouteMixin<PageRoute>>> {
public:
    explicit OpenContainerRoute(OpenContainer* opener);
    ~OpenContainerRoute() override;

    OpenContainer* opener() const { return opener_; }
    // Pops this route (when it is current) with `returnValue`.
    void closeContainer(const QVariant& returnValue = {});

    // Where the closed child sat, in navigator coordinates, with the page below at rest.
    std::optional<QRectF> closedRect() const { return closedRect_; }
    bool closedInRoute() const { return closedInRoute_; }
    bool sourceRecedes() const { return sourceRecedes_; }
    QPointF dragOffset() const { return dragOffset_; }
    const open_container::DragDismissSimulation* dragDismiss() const { return dismiss_.get(); }
    // The two ends of the zoom for the current route value, in the view's coordinates.
    open_container::ZoomEnds ends() const;
    // The frame drawn now; none while the page is at rest.
    std::optional<open_container::ZoomFrame> frame() const;
    QWidget* transitionView() const;

    std::chrono::milliseconds transitionDuration() const override;
    std::chrono::milliseconds reverseTransitionDuration() const override;

    // Card motion.
    bool recedesBelow() const override { return true; }
    bool isOpenContainer() const override { return true; }
    bool cardDragging() const override { return isDraggingBack(); }
    std::optional<double> barItemsUncovering() const override;
    BarItemsState computeBarItems() const override;
    void settleTo(double target, std::optional<double> velocity = std::nullopt) override;
    void retakeSnapshot() override;

    // Swipe back.
    bool dragBackAnywhere() const override { return true; }
    double dragBackSlopOf(PointerDeviceKind, std::optional<double>) const override { return 10; }
    QPointF dragBackTargetOf(QPointF offset) const override;
    bool dragBackPops(QPointF offset, QPointF velocity) const override;
    const SpringDescription& dragBackFollowSpring(bool fromRest) const override;
    void didStartDragBack() override;
    void didEndDragBack() override;
    void didFollowDragBack(QPointF position) override;
    std::optional<RouteFuture> settleDragBack(bool pops, QPointF velocity) override;

protected:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;
    void install() override;
    void didPush() override;
    bool didPop(const QVariant& result) override;
    void dispose() override;

private:
    friend class OpenContainer;
    friend class OpenContainerView;
    void takeMeasurements(bool delayed);
    void measure();
    void liftClosedChild();
    // Back to the opener; the page below takes a fresh picture of itself when `retakeSource`.
    void returnClosedChild(bool retakeSource);
    void openerGone();
    void dismissFromDrag();
    void changed();
    // The swipe's progress: the offset along its axis over 0.6 of the page's extent.
    double dragProgress() const;
    double sourceCover() const;
    QWidget* buildClosedHost();

    QPointer<OpenContainer> opener_;
    BorderRadius closedRadius_;
    OpenContainer::OpenPageBuilder openBuilder_;
    QPointer<TransitionRoute> source_;
    bool sourceRecedes_ = false;
    QPointF dragOffset_;
    QPointF releaseVelocity_;
    std::shared_ptr<open_container::DragDismissSimulation> dismiss_;
    std::optional<QRectF> closedRect_;
    bool closedInRoute_ = false;
    QPointer<QWidget> view_;
    QPointer<QWidget> closedHost_;
};

} // namespace vessa
