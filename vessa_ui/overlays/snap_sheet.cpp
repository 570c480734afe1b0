/*
 * Shows a page as a bottom sheet that rests at stops, follows finger and wheel, and sinks back
 * when another sheet covers it. The route builds the page and its SheetModel first, then a barrier
 * and a viewport over it. The viewport measures the content, lets the model settle on a height,
 * and turns that height with the presentation and cover animations into the card's geometry. Drags
 * inside scrollable content pass through a scroll position that shares the gesture between sheet
 * and content, while drags elsewhere on the card go straight to the model. Closing hands the
 * release velocity to the route's spring, which runs once the pop goes through.
 */
#include "vessa_ui/overlays/snap_sheet.h"
#include "vessa_ui/foundation/fill_host.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/primary_scroll_controller.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {
// At full depth a covered sheet shrinks to 1 - 0.0796 = 0.9204 of its size and its top edge rises
// by kSheetCoverRaise.
constexpr double kSheetCoverDepthScale = 0.0796;
constexpr double kSheetCoverRaise = 10;
constexpr std::chrono::milliseconds kSheetWheelQuiet{500};

// The barrier under a sheet: its colour follows the presentation linearly; a press closes.
class SnapSheetBarrier : public QWidget {
public:
    SnapSheetBarrier(SnapSheetRoute* route, QWidget* parent) : QWidget(parent), route_(route) {
        // The barrier repaints on each tick of the route's animation, because its opacity is
        // worked out in paintEvent and stored nowhere.
        setObjectName("sheet-barrier");
        setAccessibleName(route->barrierLabel());
        connect(route->animation(), &Animation::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!route_ || !route_->animation()) return;
        QColor c = route_->barrierColor();
        if (c.alpha() == 0) return;
        // The clamp keeps the alpha in range when the animation value lies outside 0 to 1. A
        // barrier of alpha 0.5 is painted at 0.25 when the sheet is half presented.
        c.setAlphaF(float(c.alphaF() * std::clamp(route_->animation()->value(), 0.0, 1.0)));
        QPainter(this).fillRect(rect(), c);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting the press stops Qt from passing it on to the parent widget, and the isActive
        // check keeps a route that is no longer active from being dismissed again.
        event->accept();
        if (route_ && route_->isActive()) route_->dismiss();
    }

private:
    QPointer<SnapSheetRoute> route_;
};

// A content drag inside the sheet: moves the sheet first where the rules say so, the content
// otherwise, and hands over between them within the same gesture.
class SheetContentDrag : public ScrollDrag {
public:
    SheetContentDrag(SheetScrollPosition* position, std::shared_ptr<ScrollDrag> inner, bool startedAtTop)
        : position_(position), inner_(std::move(inner)), startedAtTop_(startedAtTop) {}

    // Drag deltas are positive downwards while the model counts growth as positive, hence the
    // flipped `up`. A zero delta, a scrub or a lost model leaves the move to the content alone.
    void update(const DragUpdateDetails& details) override {
        SheetModel* model = position_ ? position_->model() : nullptr;
        const double d = details.primaryDelta.value_or(0.0);
        const double up = -d;
        if (!model || d == 0 || position_->isScrubbing()) {
            inner_->update(inContent(details));
            return;
        }
        if (up > 0) {
            // An upward move goes to the sheet while the content is at its leading edge and the
            // sheet is not fully open. Once the sheet has the gesture it keeps it until dragBy
            // leaves something over.
            if (sheetDragging_ || (!position_->contentScrolled() && !model->isOpen())) {
                sheetDragging_ = true;
                const double consumed = model->dragBy(up);
                // With a move of 30 of which the sheet takes 12, the remaining 18 reach the
                // content as a delta of -18, so the handover loses no distance. The epsilon stops
                // rounding residue from ending the sheet's hold.
                const double rest = up - consumed;
                if (rest > kSheetEpsilon) {
                    // The sheet reached its top stop: the rest of the same move scrolls the content.
                    sheetDragging_ = false;
                    DragUpdateDetails left = details;
                    left.delta = QPointF(0, -rest);
                    left.primaryDelta = -rest;
                    inner_->update(left);
                }
                return;
            }
            inner_->update(inContent(details));
            return;
        }
        // A drag that began with the content scrolled never pulls the sheet down.
        if (sheetDragging_ || (startedAtTop_ && !position_->contentScrolled())) {
            // Setting the flag here means a later upward move in the same gesture goes back to the
            // sheet first, before the content scrolls.
            sheetDragging_ = true;
            model->dragBy(up);
            return;
        }
        inner_->update(inContent(details));
    }

    // Exactly one side receives the fling. When the sheet had the gesture, the content ends at
    // zero velocity and the model gets the speed with its sign flipped. Otherwise the content gets
    // the converted speed and the model is still told the drag ended, with 0.
    void end(const DragEndDetails& details) override {
        SheetModel* model = position_ ? position_->model() : nullptr;
        if (sheetDragging_) {
            inner_->end(DragEndDetails{QPointF(), 0.0});
            if (model) model->dragEnd(-details.primaryVelocity.value_or(0.0));
            return;
        }
        const double v = details.primaryVelocity.value_or(0.0);
        const double converted = model ? model->toContent(v) : v;
        inner_->end(DragEndDetails{QPointF(0, converted), converted});
        if (model) model->dragEnd(0);
    }

    void cancel() override {
        inner_->cancel();
        if (SheetModel* model = position_ ? position_->model() : nullptr) model->dragEnd(0);
    }

private:
    // Passes a content move through the model's toContent conversion. The original details are
    // returned untouched when there is no model, no primary delta or no difference, so a copy is
    // made only when the value changes.
    DragUpdateDetails inContent(const DragUpdateDetails& details) const {
        SheetModel* model = position_ ? position_->model() : nullptr;
        if (!model || !details.primaryDelta) return details;
        const double converted = model->toContent(*details.primaryDelta);
        if (converted == *details.primaryDelta) return details;
        DragUpdateDetails out = details;
        out.delta = QPointF(0, converted);
        out.primaryDelta = converted;
        return out;
    }

    QPointer<SheetScrollPosition> position_;
    std::shared_ptr<ScrollDrag> inner_;
    bool startedAtTop_;
    bool sheetDragging_ = false;
};

// The content's rest while the sheet around it settles: the sheet's moving height resizes the
// content every frame, and the content keeps its offset instead of settling against each size.
class SheetSettlingScrollActivity final : public ScrollActivity {
public:
    using ScrollActivity::ScrollActivity;
    // Reports itself as idle and not scrolling, so the content still takes presses and code that
    // asks about activity sees a view at rest. isSettling tells it apart from a plain idle by its
    // type.
    bool shouldIgnorePointer() const override { return false; }
    bool isScrolling() const override { return false; }
    bool isIdle() const override { return true; }
};
} // namespace

// Pure geometry, with the origin below the top safe area. With a height of 800, a laid height of
// 400 and no keyboard, float or cover, `top` runs from 800 at presentation 0 through 600 at 0.5 to
// 400 at 1.
SheetPlacement sheetPlacementOf(const SheetPlacementInput& in) {
    SheetPlacement out;
    const double p = in.presentation;
    // Until the sheet has been fully presented once, the float grows with the presentation.
    // Afterwards it stays at the model's value, even while the sheet closes.
    out.floatAmount = in.modelFloat * (in.presented ? 1.0 : std::clamp(p, 0.0, 1.0));
    const double depth = in.cover * in.coverReach * in.reach;
    // The float leaves 8 on each side: at width 400 and float 1 the scale is 1 - 16/400 = 0.96 and
    // `left` is 200 * 0.04 = 8. The width check avoids dividing by zero before the first layout.
    const double floatScale = in.modelWidth > 0 ? 1 - 16 * out.floatAmount / in.modelWidth : 1.0;
    out.scale = (1 - kSheetCoverDepthScale * depth) * floatScale;
    // The travel uses the larger of the laid height and the first stop, so a sheet laid shorter
    // than its first stop still starts completely below the bottom edge.
    out.top = in.size.height() - in.laid - in.keyboard +
              (1 - p) * (std::max(in.laid, in.firstStop) + in.keyboard) - kSheetCoverRaise * depth;
    out.left = in.size.width() / 2 * (1 - out.scale);
    // The height is divided by the scale because the caller multiplies it back. A laid height of
    // 400 at float 1 and scale 0.96 gives 392 / 0.96, drawn as 392, which leaves 8 below. The
    // raise is added here as well as taken from `top`, so a covered sheet's bottom edge stays put.
    out.clipHeight =
        std::max((in.laid + in.keyboard + kSheetCoverRaise * depth - 8 * out.floatAmount) / out.scale, 0.0);
    return out;
}

// ---- scrolling ----

bool SheetContentPhysics::shouldAcceptUserOffset(const ScrollPosition& position) const {
    // During a content drag offsets are accepted even where the base physics would refuse them,
    // such as for content too short to scroll. The gesture can then still move the sheet.
    if (const auto* sheet = dynamic_cast<const SheetScrollPosition*>(&position);
        sheet && sheet->isContentDragged())
        return true;
    return ScrollPhysics::shouldAcceptUserOffset(position);
}

ScrollPhysicsPtr SheetContentPhysics::withParent(ScrollPhysicsPtr parent) const {
    return std::make_shared<SheetContentPhysics>(std::move(parent));
}

SheetScrollPosition::SheetScrollPosition(ScrollPhysicsPtr physics, ScrollContext* context,
                                         double initialPixels, SheetModel* model)
    : InitialPixelsInRange<ScrollPosition>(std::move(physics), context, initialPixels), model_(model) {
    if (!model) return;
    connect(model->moving(), &BoolNotifier::valueChanged, this, &SheetScrollPosition::movingChanged);
    // The sheet may already be moving when this position is created, and the signal for that has
    // passed, so the current state is applied by hand.
    if (model->moving()->value()) movingChanged(true);
}

bool SheetScrollPosition::contentScrolled() const {
    // Before the first layout there are no extents to compare with, so the content counts as being
    // at its leading edge and the sheet may take the drag.
    if (!hasContentDimensions()) return false;
    // The leading edge of a reversed view is its end.
    if (reversed()) return pixels() < maxScrollExtent() - kSheetEpsilon;
    return pixels() > minScrollExtent() + kSheetEpsilon;
}

bool SheetScrollPosition::isSettling() const {
    return dynamic_cast<const SheetSettlingScrollActivity*>(activity()) != nullptr;
}

// While the sheet moves, coming to rest means the settling activity. movingChanged replaces it
// with a real settle once the sheet stops.
void SheetScrollPosition::goIdle() {
    if (model_ && model_->moving()->value()) {
        beginActivity(std::make_unique<SheetSettlingScrollActivity>(this));
        return;
    }
    ScrollPosition::goIdle();
}

void SheetScrollPosition::movingChanged(bool moving) {
    if (moving) {
        // Resting content takes the settling rest; a drag or fling of the content goes on.
        if (activity() && activity()->isIdle() && !isSettling()) goIdle();
    } else if (isSettling()) {
        // At rest again: settle against the sheet's final size once (idle when nothing is out of range).
        goBallistic(0.0);
    }
}

bool SheetScrollPosition::correctForNewDimensions(const ScrollMetrics& oldPosition,
                                                  const ScrollMetrics& newPosition) {
    if (!reversed()) return ScrollPosition::correctForNewDimensions(oldPosition, newPosition);
    // A reversed view keeps what it shows at its far edge as the sheet changes its height.
    const double delta = newPosition.viewportDimension - oldPosition.viewportDimension;
    // Pixels plus viewport size stays constant: at offset 300, growing from 400 to 500 gives 200,
    // and both sums are 700. The inner max keeps the clamp's upper bound from falling below its
    // lower one, which std::clamp does not allow.
    ScrollMetrics shifted = newPosition;
    shifted.pixels = std::clamp(newPosition.pixels - delta, newPosition.minScrollExtent,
                                std::max(newPosition.minScrollExtent, newPosition.maxScrollExtent));
    const double adjusted = physics()->adjustPositionForNewDimensions(
        oldPosition, shifted, activity() && activity()->isScrolling(),
        activity() ? activity()->velocity() : 0.0);
    // True means the offset already fits. False reports that it was corrected here, so the layout
    // has to take the new offset into account.
    if (adjusted == newPosition.pixels) return true;
    correctPixels(adjusted);
    return false;
}

std::shared_ptr<ScrollDrag> SheetScrollPosition::drag(const DragStartDetails& details,
                                                      std::function<void()> onDispose) {
    // Whether the content was scrolled is read before the drag starts, since it decides for the
    // whole gesture if a downward pull may take the sheet. The dispose callback holds a guarded
    // pointer because it may run after this position is gone.
    const bool scrolled = contentScrolled();
    dragged_ = true;
    QPointer<SheetScrollPosition> self(this);
    std::shared_ptr<ScrollDrag> inner =
        InitialPixelsInRange<ScrollPosition>::drag(details, [self, onDispose = std::move(onDispose)] {
            if (self) self->dragged_ = false;
            if (onDispose) onDispose();
        });
    return std::make_shared<SheetContentDrag>(this, std::move(inner), !scrolled);
}

void SheetScrollPosition::pointerScroll(double delta) {
    SheetModel* model = model_;
    if (!model) {
        ScrollPosition::pointerScroll(delta);
        return;
    }
    // While the model settles with an index other than 1, the wheel step is dropped and moves
    // neither sheet nor content.
    if (const auto* settling = std::get_if<SheetModel::Settling>(&model->activity());
        settling && settling->index != 1)
        return;
    // Scrolled content keeps the wheel until it is back at its leading edge. From there a step
    // back moves the sheet, and a step forward scrolls the content only if the sheet is fully
    // open.
    if (isScrubbing() || contentScrolled()) {
        ScrollPosition::pointerScroll(delta);
        return;
    }
    // Towards the content's end, whichever way the view grows.
    const double d = reversed() ? -delta : delta;
    if (d < 0 || !model->isOpen()) {
        // At the content's top the sheet moves a stop first.
        model->settleTowards(d);
        return;
    }
    ScrollPosition::pointerScroll(delta);
}

SheetScrollController::SheetScrollController(SheetModel* model, double initialScrollOffset, QObject* parent)
    : ScrollController(initialScrollOffset, parent), model_(model) {}

ScrollPosition* SheetScrollController::createScrollPosition(std::shared_ptr<const ScrollPhysics> physics,
                                                            ScrollContext* context) {
    // The view's own physics stays in force as the parent, with clamping physics when it has none.
    // The wrapper only adds the rule about accepting offsets during a content drag.
    auto wrapped = std::make_shared<SheetContentPhysics>(physics ? std::move(physics)
                                                                 : std::make_shared<ClampingScrollPhysics>());
    return new SheetScrollPosition(std::move(wrapped), context, initialScrollOffset(), model_);
}

BoolNotifier* SheetScrollController::sheetOpenNotifier() const {
    return model_ ? model_->open() : nullptr;
}

// ---- viewport ----

SnapSheetViewport::SnapSheetViewport(SnapSheetRoute* route, QWidget* page, QWidget* parent)
    : QWidget(parent), route_(route), page_(page) {
    setObjectName("snap-sheet");
    attachPointerParticipant(this, this);
    installKitAccessibility();
    sheet_ = new Surface(this);
    sheet_->setObjectName("snap-sheet-card");
    sheet_->setClipBehavior(Clip::antiAlias);
    // Presses on the card go on to the viewport's drag; the mask keeps them from the barrier.
    sheet_->setAbsorbHits(false);
    if (page_) {
        page_->setParent(sheet_);
        page_->show();
    }
    // The content's own size changes relayout the sheet (a fitting sheet follows it).
    if (QWidget* content = route->content()) content->installEventFilter(this);
    // The route's buildPage must have run before this, as it creates the model. Model changes need
    // a full layout with measuring, whereas the animations and the cover reach only move the card,
    // so place is enough for them.
    SheetModel* model = route->model();
    connect(model, &SheetModel::changed, this, [this] { layoutSheet(); });
    connect(route->animation(), &Animation::valueChanged, this, [this] { place(); });
    Animation* cover = route->secondaryAnimation();
    connect(cover, &Animation::valueChanged, this, [this] { place(); });
    connect(route->coverReach(), &DoubleNotifier::valueChanged, this, [this] { place(); });
}

SnapSheetViewport::~SnapSheetViewport() = default;

KitAccessibleInfo SnapSheetViewport::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Dialog;
    return info;
}

double SnapSheetViewport::naturalContentHeight(double width) const {
    QWidget* content = route_ ? route_->content() : nullptr;
    if (!content) return 0;
    const int w = int(std::lround(width));
    // Content whose height depends on its width is asked for exactly this width. Qt reports an
    // invalid size hint as -1, which the max turns into 0.
    if (content->hasHeightForWidth()) return std::max(0, content->heightForWidth(w));
    return std::max(0, content->sizeHint().height());
}

bool SnapSheetViewport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && route_ && watched == route_->content()) layoutSheet();
    return QWidget::eventFilter(watched, event);
}

// Measures the content and tells the model its height. With a limit of 600 and a slack of 20, a
// fitting sheet gives content of natural height 300 its 300 and content of 900 gets 620, while a
// sheet that does not fit its content gets 620 in both cases. The returned limit excludes the
// slack.
double SnapSheetViewport::layoutContent(double width) {
    SheetModel* model = route_->model();
    const double limit = model->layoutLimit() + model->slackFor(model->layoutLimit());
    const double natural = naturalContentHeight(width);
    // When the model asks for a measurement at a given height, it gets the natural height capped
    // at that height: content of 300 probed at 500 reports 300, content of 900 reports 500.
    if (std::optional<double> probe = model->takeMeasureAt())
        model->measured(std::min(natural, *probe), *probe);
    model->setContentHeight(route_->fitsContent() ? std::min(natural, limit) : limit);
    return model->layoutLimit();
}

void SnapSheetViewport::layoutSheet() {
    // The model can signal a change during the calls below, which would lead straight back here.
    // The flag breaks that loop and also holds off place until the heights are final.
    if (inLayout_ || !route_ || !route_->model()) return;
    inLayout_ = true;
    SheetModel* model = route_->model();
    const MediaQueryData& media = MediaQuery::of(this);
    const double keyboard = media.viewInsets.bottom();
    if (MediaQuery* inner = route_->withoutKeyboard()) {
        MediaQueryData data = media;
        // The content sees the same media data with the keyboard inset removed, refreshed on every
        // layout so that its other values stay current.
        data.viewInsets.setBottom(0);
        inner->setData(data);
    }
    const double viewportHeight = std::max(0.0, height() - media.padding.top());
    const double width = this->width();
    const double target = model->beginLayout(viewportHeight, width, keyboard);
    double limit = layoutContent(width);
    (void)target;
    double h = model->height();
    sheetHeight_ = h;
    // A true result means the limit has changed, so the content is laid out again under the new
    // one before its height is used.
    if (model->releaseLimit()) limit = layoutContent(width);
    if (route_->fitsContent()) {
        model->fitContent();
        const double h2 = model->height();
        // The fitted height is adopted only if the content was laid out with room for it. With a
        // limit of 500, a change from 300 to 420 is taken at once, while 560 leaves 300 in place
        // for this pass.
        if (h2 != h && limit >= h2) sheetHeight_ = h2;
    }
    model->endLayout();
    // The sheet underneath sinks as far as this one reaches. Its viewport listens to this notifier
    // and places itself again.
    if (SnapSheetRoute* previous = route_->previousSheet()) previous->coverReach()->setValue(model->reach());
    // The flag has to be cleared before place, which returns early while it is set.
    inLayout_ = false;
    place();
}

void SnapSheetViewport::place() {
    if (!route_ || !route_->model() || inLayout_) return;
    SheetModel* model = route_->model();
    const MediaQueryData& media = MediaQuery::of(this);
    const double p = route_->animation()->value();
    // This latches on the first full presentation and is not cleared here, so dragging the sheet
    // down or closing it later does not shrink its float.
    if (p >= 1) presented_ = true;
    SheetPlacementInput in;
    in.presentation = p;
    in.presented = presented_;
    in.laid = sheetHeight_;
    in.firstStop = model->minHeight();
    in.keyboard = media.viewInsets.bottom();
    in.modelFloat = model->floatAmount();
    in.modelWidth = model->viewportWidth();
    in.reach = model->reach();
    in.cover = route_->secondaryAnimation()->value();
    in.coverReach = route_->coverReach()->value();
    // The top safe area is left out of the area here and added back to the card's y below. Both
    // must change together.
    in.size = QSizeF(width(), std::max(0.0, height() - media.padding.top()));
    placement_ = sheetPlacementOf(in);
    const double w = width() * placement_.scale;
    const QRect card(int(std::lround(placement_.left)),
                     int(std::lround(media.padding.top() + placement_.top)), int(std::lround(w)),
                     int(std::lround(placement_.clipHeight * placement_.scale)));
    // The card is inside the sheet's elevated theme.
    sheet_->setColor(
        colorOf(SurfaceLevel::page, colorScheme(page_ ? page_.data() : static_cast<QWidget*>(this))));
    sheet_->setShape(AppShape::of(floatingSheetRadius(media.displayCornerRadii, placement_.floatAmount)));
    if (sheet_->geometry() != card) sheet_->setGeometry(card);
    if (page_) {
        // The page is at least as tall as the card, so no gap opens under short content, and it
        // may be taller, in which case the card clips it.
        const int contentHeight = int(std::lround(std::max(model->contentHeight(), double(card.height()))));
        const QRect pageRect(0, 0, card.width(), contentHeight);
        if (page_->geometry() != pageRect) page_->setGeometry(pageRect);
    }
    // Only the card takes presses; beside it they reach the barrier.
    const QRegion region = card.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(card);
    // An empty card gets a 1 by 1 region because a null region means no mask in Qt, and the
    // viewport would then take every press meant for the barrier.
    if (mask() != region) setMask(region);
}

bool SnapSheetViewport::event(QEvent* event) {
    // These events change the insets, the colours or whether the sheet is visible at all, and none
    // of them has to come with a resize.
    if (event->type() == QEvent::Show || event->type() == MediaQuery::changeEventType() ||
        event->type() == Theme::changeEventType())
        layoutSheet();
    return QWidget::event(event);
}

void SnapSheetViewport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSheet();
}

void SnapSheetViewport::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown() || !route_ || !route_->model()) return;
    // The model hears of the press at once, before the recognizer has decided whether it becomes a
    // drag.
    route_->model()->fingerDown();
    // One recognizer serves all presses and is built on the first. Its callbacks flip the sign, as
    // the model counts upwards as positive, and a cancelled drag ends with no velocity. The touch
    // slop is read anew for each press because the media data can change.
    if (!recognizer_) {
        recognizer_ = std::make_unique<DragGestureRecognizer>(DragAxis::vertical);
        recognizer_->onUpdate = [this](const DragUpdateDetails& d) {
            if (route_ && route_->model()) route_->model()->dragBy(-d.primaryDelta.value_or(0.0), true);
        };
        recognizer_->onEnd = [this](const DragEndDetails& d) {
            if (route_ && route_->model()) route_->model()->dragEnd(-d.primaryVelocity.value_or(0.0));
        };
        recognizer_->onCancel = [this] {
            if (route_ && route_->model()) route_->model()->dragEnd(0);
        };
    }
    recognizer_->setTouchSlop(MediaQuery::of(this).touchSlop);
    recognizer_->addPointer(event);
}

void SnapSheetViewport::wheelEvent(QWheelEvent* event) {
    // Precise pixel deltas from trackpads are preferred, with wheel angles as the fallback. Only
    // the sign matters in the end, since the sheet moves by stops.
    const double dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y();
    // Towards the end of the content (wheel towards the user) grows the sheet.
    const double delta = -dy;
    if (delta == 0 || !route_ || !route_->model()) {
        event->ignore();
        return;
    }
    event->accept();
    const FrameTime now = FrameClock::instance().now();
    // The time is stored for skipped events too, so the pause counts from the latest one. Events
    // at 0, 300 and 600 ms move the sheet once, and the next at 1200 ms moves it again.
    const bool inBurst = lastWheel_ && now - *lastWheel_ < kSheetWheelQuiet;
    lastWheel_ = now;
    // A continuous wheel or trackpad scroll moves the sheet one stop, until it pauses.
    if (inBurst) return;
    route_->model()->settleTowards(delta);
}

// ---- route ----

SnapSheetRoute::SnapSheetRoute(SnapSheetContentBuilder builder, QColor barrierColor, QString barrierLabel,
                               bool fitsContent)
    : builder_(std::move(builder)), baseBarrierColor_(barrierColor), barrierLabel_(std::move(barrierLabel)),
      fitsContent_(fitsContent) {
    // Created with the route rather than with the page, so that neighbouring routes and the
    // viewport can use it at once.
    coverReach_ = new DoubleNotifier(0.0, this);
}

SnapSheetRoute::~SnapSheetRoute() = default;

QColor SnapSheetRoute::barrierColor() const {
    if (!previousSheet_) return baseBarrierColor_;
    QColor c = baseBarrierColor_;
    // Stacked sheets darken less.
    c.setAlphaF(float(c.alphaF() * 0.6));
    return c;
}

double SnapSheetRoute::presentationValue() const {
    return controller() ? controller()->value() : 0.0;
}

bool SnapSheetRoute::presentationReversing() const {
    return controller() && controller()->status() == AnimationStatus::reverse;
}

// Sets the presentation directly and returns the value read back from the controller, so the
// caller works with what was really applied. The controller must exist by then.
double SnapSheetRoute::dragPresentation(double value) {
    controller()->setValue(value);
    return controller()->value();
}

void SnapSheetRoute::restorePresentation(double velocity) {
    controller()->animateWith(presentationSpring(1, velocity));
}

void SnapSheetRoute::closeSheet(double velocity) {
    // Heads back to fully shown first, so a refused pop leaves the sheet up.
    restorePresentation(0);
    // The velocity has to be stored before dismiss, since createSimulation picks it up when the
    // pop starts the closing animation. If the pop is refused, the callback clears it after the
    // frame, and a later close does not start with an old speed.
    dismissVelocity_ = velocity;
    QPointer<SnapSheetRoute> self(this);
    FrameClock::instance().addPostFrameCallback([self] {
        if (self) self->dismissVelocity_ = 0;
    });
    dismiss();
}

void SnapSheetRoute::dismiss() {
    if (Navigator* navigator = this->navigator()) navigator->maybePop();
}

// Springs from wherever the presentation is now, so a reversal midway does not jump. Closing from
// 0.8 passes a distance of -0.8 to sheetLaunch and starts the spring at an offset of 0.8 from its
// target 0.
std::shared_ptr<const Simulation> SnapSheetRoute::presentationSpring(double target, double velocity) const {
    const double c = presentationValue();
    const SheetLaunch launch = sheetLaunch(target - c, velocity, false);
    return std::make_shared<SheetSpring>(target, c - target, launch.velocity, launch.damping,
                                         Tolerance{0.001, 0.001, 0.02});
}

std::shared_ptr<const Simulation> SnapSheetRoute::createSimulation(bool forward) {
    // Taking the velocity also resets it, so it serves one animation only. Opening discards it and
    // starts from rest.
    const double velocity = std::exchange(dismissVelocity_, 0.0);
    return forward ? presentationSpring(1, 0) : presentationSpring(0, velocity);
}

QWidget* SnapSheetRoute::buildPage(QWidget* parent) {
    // A surface of its own: the content's text style follows the sheet's elevated theme.
    auto* page = new Surface(parent);
    page->setObjectName("snap-sheet-page");
    page->setColor(std::nullopt);
    page->setAbsorbHits(false);
    // A scaffold in the sheet takes the sheet's page colour for its background.
    new ElevatedSurfaceTheme(page, true);
    // The model comes first because the scroll controllers and scopes below refer to it. All the
    // scopes are attached to the page before the builder runs, so the content can find them while
    // it is being built.
    model_ = new SheetModel(this, fitsContent_, this);
    scrollController_ = std::make_unique<SheetScrollController>(model_);
    scrollControllerView_ = scrollController_.get();
    // The viewport already lifts the sheet over the keyboard: the content must not pad for it again.
    withoutKeyboard_ = new MediaQuery(MediaQueryData(), page);
    new SheetProvider(SheetType::bottomSheet, page);
    new SheetOverhangScope(SheetOverhang{model_->lift(), fitsContent_}, page);
    QPointer<SheetModel> model(model_);
    new SheetScrollScope(
        [model](double offset) -> std::unique_ptr<ScrollController> {
            return std::make_unique<SheetScrollController>(model, offset);
        },
        page);
    // A fitting sheet's plain vertical list scrolls through the sheet's controller on every platform.
    if (fitsContent_) new PrimaryScrollController(scrollController_.get(), page, Axis::vertical, true);
    // With the model as the connection's context, Qt drops the connection when the model is
    // destroyed, before the lambda could use it.
    connect(controller(), &Animation::valueChanged, model_, [this] { model_->presentationChanged(); });
    if (QWidget* content = builder_ ? builder_(page, scrollController_.get()) : nullptr) {
        // Views of the content hold the controller until they go: it goes with the content, after them.
        scrollController_.release()->setParent(content);
        content->setParent(page);
        content->show();
        keepFillingHost(page, content);
        content_ = content;
    }
    return page;
}

QWidget* SnapSheetRoute::buildTransitions(QWidget* view, QWidget* page) {
    // Qt stacks later siblings on top, so the barrier must be created before the viewport to lie
    // beneath the card.
    new SnapSheetBarrier(this, view);
    viewport_ = new SnapSheetViewport(this, page, view);
    return viewport_;
}

void SnapSheetRoute::handleStatusChanged() {
    DeferredPushRouteMixin<SheetCoverRouteMixin<PopupRoute>>::handleStatusChanged();
    // Closing: the sheet keeps its height while it leaves.
    if (controller() && controller()->status() == AnimationStatus::reverse && model_) model_->stop();
}

void SnapSheetRoute::didChangeNext(Route* nextRoute) {
    DeferredPushRouteMixin<SheetCoverRouteMixin<PopupRoute>>::didChangeNext(nextRoute);
    // With a reach of 0 the depth is 0 whatever the cover animation does, so this sheet does not
    // sink under other kinds of route. A snap sheet on top sets the value itself during its
    // layout.
    if (!dynamic_cast<SnapSheetRoute*>(nextRoute)) coverReach_->setValue(0);
}

void SnapSheetRoute::didChangePrevious(Route* previousRoute) {
    DeferredPushRouteMixin<SheetCoverRouteMixin<PopupRoute>>::didChangePrevious(previousRoute);
    // The cast gives null when the route below is not a snap sheet. The barrier then keeps its
    // full alpha and layoutSheet has no reach to report.
    previousSheet_ = dynamic_cast<SnapSheetRoute*>(previousRoute);
}

void SnapSheetRoute::dispose() {
    // The model is disposed before the base class, while the rest of the route is still in place.
    if (model_) model_->dispose();
    DeferredPushRouteMixin<SheetCoverRouteMixin<PopupRoute>>::dispose();
}

} // namespace vessa
