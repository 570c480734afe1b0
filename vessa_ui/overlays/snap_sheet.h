#pragma once
// The bottom snap sheet on the screen: the route that presents it on a spring and dismisses it with
// the release velocity, the viewport that places it from its model as a floating or docked card and
// feeds it the drags, and the scroll controller through which scrolling content trades drags with it.
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/overlays/sheet_cover.h"
#include "vessa_ui/overlays/snap_sheet_model.h"
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/theme/media_query.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vessa {

class DoubleNotifier;
class DragGestureRecognizer;
class SnapSheetRoute;
class Surface;

// ---- placement ----

struct SheetPlacementInput {
    double presentation = 1;
    // The presentation has reached 1 once (latched).
    bool presented = true;
    // The height the sheet was laid out at, its first stop, the keyboard.
    double laid = 0;
    double firstStop = 0;
    double keyboard = 0;
    double modelFloat = 0;
    double modelWidth = 0;
    double reach = 0;
    // The cover of the route and the reach of the sheet above it.
    double cover = 0;
    double coverReach = 0;
    QSizeF size;
};

struct SheetPlacement {
    double floatAmount = 0;
    // In the sheet's own (unscaled) coordinates.
    double clipHeight = 0;
    double scale = 1;
    double top = 0;
    // Where the scaled sheet's left edge lies: it shrinks about its horizontal centre.
    double left = 0;
};
SheetPlacement sheetPlacementOf(const SheetPlacementInput& in);

// ---- scrolling ----

// Lets drags through to the sheet while a sheet content position is dragged, whatever the content.
class SheetContentPhysics : public ScrollPhysics {
public:
    using ScrollPhysics::ScrollPhysics;
    bool shouldAcceptUserOffset(const ScrollPosition& position) const override;

protected:
    ScrollPhysicsPtr withParent(ScrollPhysicsPtr parent) const override;
};

class SheetScrollPosition : public InitialPixelsInRange<ScrollPosition>, public ScrubbableScrollPosition {
    Q_OBJECT
public:
    SheetScrollPosition(ScrollPhysicsPtr physics, ScrollContext* context, double initialPixels,
                        SheetModel* model);
    SheetModel* model() const { return model_; }
    bool isContentDragged() const { return dragged_; }
    // Scrolled away from the leading edge; false while the extents are unknown.
    bool contentScrolled() const;

    // While the sheet settles the content rests in an idle activity of its own.
    bool isSettling() const;

    std::shared_ptr<ScrollDrag> drag(const DragStartDetails& details,
                                     std::function<void()> onDispose) override;
    void pointerScroll(double delta) override;
    void goIdle() override;
    bool correctForNewDimensions(const ScrollMetrics& oldPosition, const ScrollMetrics& newPosition) override;

private:
    void movingChanged(bool moving);

    QPointer<SheetModel> model_;
    bool dragged_ = false;
};

// The sheet's controller: its views hand drags to the sheet, and its scrollbar shows only while the
// sheet is fully open.
class SheetScrollController : public ScrollController {
    Q_OBJECT
public:
    SheetScrollController(SheetModel* model, double initialScrollOffset = 0.0, QObject* parent = nullptr);
    ScrollPosition* createScrollPosition(std::shared_ptr<const ScrollPhysics> physics,
                                         ScrollContext* context) override;
    BoolNotifier* sheetOpenNotifier() const override;
    SheetModel* model() const { return model_; }

private:
    QPointer<SheetModel> model_;
};

// ---- viewport ----

// Places the sheet from its model and presentation and turns drags and wheel bursts into its moves.
// Presses outside the card fall through to the barrier.
class SnapSheetViewport : public QWidget, public PointerParticipant, public KitAccessible {
    Q_OBJECT
public:
    SnapSheetViewport(SnapSheetRoute* route, QWidget* page, QWidget* parent = nullptr);
    ~SnapSheetViewport() override;

    Surface* sheet() const { return sheet_; }
    QWidget* page() const { return page_; }
    const SheetPlacement& placement() const { return placement_; }
    double sheetHeight() const { return sheetHeight_; }
    // Lays the sheet out and places it now.
    void layoutSheet();

    void handlePointerEvent(const PointerEvent& event, const PointerHit& hit) override;
    KitAccessibleInfo accessibleInfo() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    double naturalContentHeight(double width) const;
    double layoutContent(double width);
    void place();

    QPointer<SnapSheetRoute> route_;
    QPointer<QWidget> page_;
    Surface* sheet_ = nullptr;
    std::unique_ptr<DragGestureRecognizer> recognizer_;
    SheetPlacement placement_;
    double sheetHeight_ = 0;
    bool presented_ = false;
    bool inLayout_ = false;
    std::optional<FrameTime> lastWheel_;
};

// ---- route ----

using SnapSheetContentBuilder = std::function<QWidget*(QWidget* parent, ScrollController* controller)>;

class SnapSheetRoute : public DeferredPushRouteMixin<SheetCoverRouteMixin<PopupRoute>>,
                       public SnapSheetPresentation {
    Q_OBJECT
public:
    SnapSheetRoute(SnapSheetContentBuilder builder, QColor barrierColor, QString barrierLabel,
                   bool fitsContent = false);
    ~SnapSheetRoute() override;

    std::chrono::milliseconds transitionDuration() const override { return std::chrono::milliseconds(500); }
    bool barrierDismissible() const override { return true; }
    bool modalBarrier() const override { return false; }

    bool fitsContent() const { return fitsContent_; }
    const QString& barrierLabel() const { return barrierLabel_; }
    // Lighter above another sheet.
    QColor barrierColor() const;
    SheetModel* model() const { return model_; }
    SheetScrollController* scrollController() const { return scrollControllerView_; }
    SnapSheetViewport* viewport() const { return viewport_; }
    // The widget the content builder made.
    QWidget* content() const { return content_; }
    MediaQuery* withoutKeyboard() const { return withoutKeyboard_; }
    // The reach of the snap sheet directly above; 0 when the route above is none.
    DoubleNotifier* coverReach() const { return coverReach_; }
    SnapSheetRoute* previousSheet() const { return previousSheet_; }
    double dismissVelocity() const { return dismissVelocity_; }
    // A press on the barrier or a fling closed: asks the navigator, whose guards may refuse.
    void dismiss();

    // SnapSheetPresentation
    double presentationValue() const override;
    bool presentationReversing() const override;
    double dragPresentation(double value) override;
    void restorePresentation(double velocity) override;
    void closeSheet(double velocity) override;

protected:
    std::shared_ptr<const Simulation> createSimulation(bool forward) override;
    QWidget* buildPage(QWidget* parent) override;
    QWidget* buildTransitions(QWidget* view, QWidget* page) override;
    void handleStatusChanged() override;
    void didChangeNext(Route* nextRoute) override;
    void didChangePrevious(Route* previousRoute) override;
    void dispose() override;

private:
    std::shared_ptr<const Simulation> presentationSpring(double target, double velocity) const;

    SnapSheetContentBuilder builder_;
    QColor baseBarrierColor_;
    QString barrierLabel_;
    bool fitsContent_;
    DoubleNotifier* coverReach_;
    QPointer<SnapSheetRoute> previousSheet_;
    double dismissVelocity_ = 0;
    SheetModel* model_ = nullptr;
    std::unique_ptr<SheetScrollController> scrollController_;
    QPointer<SheetScrollController> scrollControllerView_;
    QPointer<SnapSheetViewport> viewport_;
    QPointer<QWidget> content_;
    QPointer<MediaQuery> withoutKeyboard_;
};

} // namespace vessa
