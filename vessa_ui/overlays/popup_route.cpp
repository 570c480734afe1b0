/*
 * Opens a popup from an anchor widget, places it, and closes it again. A press recognizer decides
 * when a press counts, and the anchor then pushes a route whose page holds the menu and whose
 * layer positions it and takes presses outside it. The page is built before the layer, which hands
 * it to the morph. Route and menu share a link that carries the platter flag, picked actions and
 * the callbacks for a finger still sliding from the opening press. The trigger is photographed one
 * frame after the push, hidden while the popup shows its picture, and shown again on closing.
 */
#include "vessa_ui/overlays/popup_route.h"

#include "vessa_ui/controls/card_surface.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/effects/liquid_glass_style.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/popup_morph.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLineF>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vessa {

// Makes the popup's view transparent to the mouse for the length of one childAt() call, so the hit
// test finds what lies under it. A hit on bare window returns the window itself; a hit that still
// lands in the view returns null, which keeps a forwarded event from coming back to the popup.
QWidget* widgetBelowPopup(QWidget* window, QWidget* view, QPointF global) {
    if (!window || !view) return nullptr;
    view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* below = window->childAt(window->mapFromGlobal(global.toPoint()));
    view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (below && (below == view || view->isAncestorOf(below))) return nullptr;
    return below ? below : window;
}

// Only the local position is recomputed for the target; scene and global positions, buttons and
// modifiers go over unchanged. sendEvent() delivers before it returns, so the copy can live on the
// stack.
void forwardMouseEvent(QWidget* target, const QMouseEvent* event) {
    if (!target) return;
    QMouseEvent copy(event->type(), target->mapFromGlobal(event->globalPosition()), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                     event->pointingDevice());
    QCoreApplication::sendEvent(target, &copy);
}

// ---- placement ----

QPointF popupPosition(const PopupLayoutDelegate& delegate, QSizeF size, QSizeF child, PopupPin* pin) {
    // maxX and maxY are the largest left and top at which the whole child still fits inside the
    // insets. They turn smaller than the left or top inset when the child is too big.
    const QMarginsF insets = delegate.insets();
    const double maxX = size.width() - insets.right() - child.width();
    const double maxY = size.height() - insets.bottom() - child.height();
    const std::optional<QPointF> held = pin ? pin->topRightFor(delegate, size) : std::nullopt;
    double x = 0, y = 0;
    // A held corner fixes the top right, so a popup that changes width moves its left edge only.
    // With the corner at x = 350, a child 200 wide sits at 150 and one 240 wide at 110.
    if (held) {
        x = held->x() - child.width();
        y = held->y();
    } else {
        const QRectF& a = delegate.anchor;
        switch (delegate.placement) {
        case PopupPlacement::overAnchorEnd:
            x = a.right() - child.width();
            y = a.top() - 8;
            break;
        case PopupPlacement::overAnchorStart:
            x = a.left();
            y = a.top() - 8;
            break;
        case PopupPlacement::belowPoint: {
            x = a.left();
            std::optional<double> chosen;
            // The area to avoid is cleared by 8, above it first and then below. With its top at
            // 300 and a child 200 high the try above gives 92, taken if the top inset is no
            // larger. If neither side fits, the choice falls through to the anchor.
            if (delegate.avoid) {
                const double above = delegate.avoid->top() - 8 - child.height();
                const double below = delegate.avoid->bottom() + 8;
                if (above >= insets.top())
                    chosen = above;
                else if (below <= maxY)
                    chosen = below;
            }
            if (!chosen) {
                // Below the anchor is preferred, then above. With maxY at 480, a child 300 high
                // and an anchor from 460 to 500, below fails (500 > 480) and above gives 160. If
                // both fail it starts at the anchor's bottom and the clamp further down moves it
                // up over the anchor.
                if (a.bottom() <= maxY)
                    chosen = a.bottom();
                else if (a.top() - child.height() >= insets.top())
                    chosen = a.top() - child.height();
                else
                    chosen = a.bottom();
            }
            y = *chosen;
            break;
        }
        }
    }
    // std::clamp needs its lower bound not to exceed the upper one, hence the inner max. An area
    // 300 wide with insets of 10 and a child 320 wide gives maxX = -30; the upper bound becomes 10
    // and the popup starts at the left inset.
    x = std::clamp(x, insets.left(), std::max(insets.left(), maxX));
    if (delegate.placement == PopupPlacement::belowPoint)
        y = std::clamp(y, insets.top(), std::max(insets.top(), maxY));
    else
        // Never pushed upward to fit: its height is bounded instead.
        y = std::max(y, insets.top());
    // The corner is stored after clamping, so the pin holds the place really used and not the one
    // first wished for. Later calls that get it back skip the placement rules but are still
    // clamped.
    if (!held && pin) pin->hold(delegate, size, QPointF(x + child.width(), y));
    return QPointF(x, y);
}

// Must agree with popupPosition(): over an anchor the top is fixed at 8 above it, or at the inset,
// so only the room below that counts. With a height of 800, a bottom inset of 20 and the anchor's
// top at 500, the top is 492 and the limit 288. A popup below a point may move up and gets the
// full height between the insets.
double popupMaxHeight(const PopupLayoutDelegate& delegate, QSizeF size) {
    const QMarginsF insets = delegate.insets();
    if (delegate.placement == PopupPlacement::belowPoint)
        return std::max(0.0, size.height() - insets.top() - insets.bottom());
    const double top = std::max(insets.top(), delegate.anchor.top() - 8);
    return std::max(0.0, size.height() - insets.bottom() - top);
}

// ---- link ----

void PopupRouteLink::setPlatter(bool platter) {
    // The route calls this on every animation tick, so an unchanged value must not emit again.
    if (platter == platter_) return;
    platter_ = platter;
    Q_EMIT platterChanged(platter);
}

void PopupRouteLink::notifyUnfold() {
    // The flag only goes from false to true here, so listeners hear of the unfolding once however
    // often the menu reports it.
    if (unfolded_) return;
    unfolded_ = true;
    Q_EMIT unfoldedChanged();
}

PopupRouteLink* PopupScope::maybeOf(const QWidget* context) {
    auto* scope = nearestScope<PopupScope>(context);
    return scope ? scope->link() : nullptr;
}

// ---- route ----

namespace {

// The popup's page: sizes like its content, which fills it; tells the layer when the content's size
// changes.
class PopupRoutePage : public QWidget {
public:
    PopupRoutePage(QWidget* parent, std::function<void()> onResize)
        : QWidget(parent), onResize_(std::move(onResize)) {}
    void setChild(QWidget* child) {
        child_ = child;
        // Qt hides a widget when its parent changes, so show() has to come after setParent().
        child->setParent(this);
        child->installEventFilter(this);
        child->show();
    }
    QWidget* child() const { return child_; }
    QSize sizeHint() const override { return child_ ? child_->sizeHint() : QSize(); }

protected:
    // A child with its own layout gets the LayoutRequest itself, while one without a layout posts
    // it to its parent, so both this filter and event() below listen. Returning false lets the
    // child still handle the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == child_ && event->type() == QEvent::LayoutRequest && onResize_) onResize_();
        return false;
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && onResize_) onResize_();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override {
        if (child_) child_->setGeometry(rect());
    }

private:
    QPointer<QWidget> child_;
    std::function<void()> onResize_;
};

} // namespace

// The dismiss layer, the anchor tracker and the placement around the morph.
class AnchoredPopupRoute::Layer : public QWidget {
public:
    Layer(AnchoredPopupRoute* route, QWidget* parent) : QWidget(parent), route_(route) {
        setObjectName("popup-layer");
        morph_ = new PopupMorph(route->animation(), route->params_.sourceImage, this);
        // The link is held weakly because the morph may ask after it is gone; the morph then
        // paints the card body itself.
        morph_->setPlatter(
            [link = QPointer<PopupRouteLink>(route->link_)] { return link ? link->platter() : true; });
        morph_->setTopCard([this]() -> std::optional<QRectF> {
            if (!route_ || !route_->link_->topCardIn) return std::nullopt;
            return route_->link_->topCardIn(morph_);
        });
        anchor_ = route->params_.source ? route->params_.source().value_or(QRectF()) : QRectF();
        if (route->params_.modal) setAccessibleName(route->params_.barrierLabel);
        setMouseTracking(false);
    }
    PopupMorph* morph() const { return morph_; }

    // The route is built before it is placed: colours and glass are read where it sits.
    void restyle() {
        if (!route_) return;
        const ColorScheme& scheme = colorScheme(this);
        // Starts from the current parameters and replaces only colours, shadows and glass, so the
        // anchor written by relayout() survives. relayout() does the reverse and keeps the
        // colours.
        PopupMorphParams mp = morph_->params();
        mp.sourceColor = route_->params_.sourceColor;
        mp.bareSource = route_->params_.bareSource;
        mp.surfaceColor = colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
        mp.shadows = menuShadows(scheme);
        // Cleared first, so a layer that no longer sits in a glass scope goes back to the plain
        // surface colour.
        mp.glass.reset();
        if (LiquidGlassScope::of(this)) {
            mp.glass = PopupMorphGlass{LiquidGlassScope::qualityOf(this) == LiquidGlassQuality::standard,
                                       LiquidGlassStyle::regular(scheme),
                                       scheme.isDark() ? LiquidGlassRim{0.27, 0.1, 0.02, 0.22}
                                                       : LiquidGlassRim{0.25, 0.15, 0.09, 0.16},
                                       LiquidGlassStyle::menu(scheme)};
        }
        morph_->setParams(mp);
        if (level_) level_->setLevel(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card);
    }
    QPointer<SurfaceScope> level_;

    // Runs again whenever the size, the media data, the anchor or the content's size hint changes.
    // The child's size is capped before placement, because popupPosition() works with the final
    // size: an area 300 wide with insets of 10 on each side caps the width at 280.
    void relayout() {
        if (!route_ || !morph_->content()) return;
        const MediaQueryData& media = MediaQuery::of(this);
        PopupLayoutDelegate delegate{localAnchor(), media.padding + media.viewInsets,
                                     route_->params_.placement, route_->params_.avoid};
        const QSizeF area(size());
        QSizeF child(morph_->content()->sizeHint());
        child.setWidth(std::min(child.width(), std::max(0.0, area.width() - delegate.insets().left() -
                                                                 delegate.insets().right())));
        child.setHeight(std::min(child.height(), popupMaxHeight(delegate, area)));
        const QPointF at = popupPosition(delegate, area, child, &route_->pin_);
        morph_->setContentRect(QRectF(at, child));
        PopupMorphParams params = morph_->params();
        params.anchor = delegate.anchor;
        morph_->setParams(params);
    }

    // Polls the anchor after a frame (the navigator resized, the media changed).
    void scheduleMeasure() {
        if (measureScheduled_) return;
        measureScheduled_ = true;
        QPointer<Layer> self(this);
        FrameClock::instance().addPostFrameCallback([self] {
            if (!self) return;
            // Reset before the early return, otherwise a missing source would block later
            // measurements for good.
            self->measureScheduled_ = false;
            if (!self->route_ || !self->route_->params_.source) return;
            const std::optional<QRectF> rect = self->route_->params_.source();
            // A source that can't be measured now gives no rectangle, and the last known anchor
            // stays in use.
            if (rect && *rect != self->anchor_) {
                self->anchor_ = *rect;
                self->relayout();
            }
        });
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == MediaQuery::changeEventType()) {
            relayout();
            scheduleMeasure();
        }
        if (event->type() == QEvent::Show || event->type() == Theme::changeEventType() ||
            event->type() == LiquidGlassScope::changeEventType())
            restyle();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override {
        morph_->setGeometry(rect());
        relayout();
        scheduleMeasure();
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (!route_) return;
        if (route_->params_.modal) {
            route_->dismiss();
            return;
        }
        // Not modal: the press closes the popup and still reaches what lies below.
        passTarget_ = widgetBelow(event->globalPosition());
        // The target is found and served before dismiss(), while the route still has its view. It
        // is remembered until the release, so the moves and the release of the same press reach
        // the same widget even when the pointer has left it.
        forward(event);
        route_->dismiss();
    }
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        forward(event);
        passTarget_ = nullptr;
    }
    void wheelEvent(QWheelEvent* event) override {
        event->accept();
        if (!route_) return;
        // A modal popup swallows the wheel event and one that is not modal passes it on; both
        // close.
        if (!route_->params_.modal) {
            if (QWidget* below = widgetBelow(event->globalPosition())) {
                QWheelEvent copy(below->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                                 event->pixelDelta(), event->angleDelta(), event->buttons(),
                                 event->modifiers(), event->phase(), event->inverted(), event->source(),
                                 event->pointingDevice());
                QCoreApplication::sendEvent(below, &copy);
            }
        }
        route_->dismiss();
    }

private:
    // The source reports navigator coordinates, while placement works in the layer's. Mapping the
    // navigator's origin into the layer gives the offset: a layer at (10, 20) yields (-10, -20),
    // which is added to the anchor.
    QRectF localAnchor() const {
        Navigator* navigator = route_ ? route_->navigator() : nullptr;
        if (!navigator) return anchor_;
        return anchor_.translated(QPointF(mapFrom(navigator, QPoint(0, 0))));
    }
    QWidget* widgetBelow(QPointF global) const {
        return widgetBelowPopup(window(), route_ ? route_->view() : nullptr, global);
    }
    void forward(QMouseEvent* event) { forwardMouseEvent(passTarget_, event); }

    QPointer<AnchoredPopupRoute> route_;
    PopupMorph* morph_;
    QRectF anchor_;
    bool measureScheduled_ = false;
    QPointer<QWidget> passTarget_;
};

AnchoredPopupRoute::AnchoredPopupRoute(AnchoredPopupParams params)
    : params_(std::move(params)), link_(new PopupRouteLink(this)) {
    link_->runPicked = [this](std::function<void()> action) { runPicked(std::move(action)); };
    link_->takesFocus = params_.modal;
}

void AnchoredPopupRoute::didPush() {
    // A popup that is not modal leaves the focus where it was (the text field it serves).
    QPointer<QWidget> focused = params_.modal ? nullptr : QApplication::focusWidget();
    // The focused widget is read before the base class call and gets the focus back after it,
    // since pushing may move the focus. The pointer is weak in case the widget is destroyed
    // meanwhile.
    PopupRoute::didPush();
    if (focused) focused->setFocus(Qt::OtherFocusReason);
}

AnchoredPopupRoute::~AnchoredPopupRoute() = default;

// Without a picture there is no shrink to wait for and the action runs at once. Otherwise it is
// queued until dispose(). An empty action is ignored.
void AnchoredPopupRoute::runPicked(std::function<void()> action) {
    if (!action) return;
    if (!params_.sourceImage) {
        action();
        return;
    }
    // After the shrink back into the anchor, so what the action changes is not seen in the popup.
    picked_.push_back(std::move(action));
}

// Does nothing unless the route is the current one, so a second press during the close can't pop
// the route beneath.
void AnchoredPopupRoute::dismiss() {
    if (isCurrent() && navigator()) navigator()->pop();
}

QWidget* AnchoredPopupRoute::buildPage(QWidget* parent) {
    QPointer<AnchoredPopupRoute> self(this);
    // Size changes that arrive while the page is being built are dropped, because morph_ is not
    // set until buildTransitions(). After that the morph's parent is the layer.
    auto* page = new PopupRoutePage(parent, [self] {
        if (self && self->morph_)
            if (auto* layer = dynamic_cast<Layer*>(self->morph_->parentWidget())) layer->relayout();
    });
    page->setObjectName("popup-page");
    pageLevel_ = new SurfaceScope(SurfaceLevel::card, page);
    new PopupScope(link_, page);
    if (params_.builder) page->setChild(params_.builder(page));
    return page;
}

QWidget* AnchoredPopupRoute::buildTransitions(QWidget* view, QWidget* page) {
    auto* layer = new Layer(this, view);
    if (params_.elevated) new ElevatedSurfaceTheme(layer);
    morph_ = layer->morph();
    // Has to be set before restyle(), which also puts the page's surface level right: the page
    // starts as a card and becomes a block in a dark scheme.
    layer->level_ = pageLevel_;
    layer->restyle();
    page->setParent(nullptr);
    morph_->setContent(page);
    connect(animation(), &Animation::valueChanged, this, [this] { updatePlatter(); });
    connect(animation(), &Animation::statusChanged, this, [this] { updatePlatter(); });
    connect(link_, &PopupRouteLink::unfoldedChanged, this, [this] { updatePlatter(); });
    updatePlatter();
    return layer;
}

// The morph paints the card body while the popup opens, until the menu has unfolded or the
// animation completes; then the cards paint themselves. On the way back the morph takes over
// again, but only with a picture. Without one the flag stays as it was, since that close just
// scales and fades what is there.
void AnchoredPopupRoute::updatePlatter() {
    Animation* a = animation();
    if (!a) return;
    if (a->status() == AnimationStatus::reverse) {
        if (params_.sourceImage) link_->setPlatter(true);
        return;
    }
    link_->setPlatter(a->isCompleted() ? false : !link_->unfolded());
}

bool AnchoredPopupRoute::didPop(const QVariant& result) {
    if (AnimationController* c = controller()) {
        // A popup dismissed halfway through opening still takes the full close.
        const double value = std::max(c->value(), 0.001);
        // Dividing by the progress stretches the duration for the shorter way back: a duration of
        // 500 at value 0.5 is set as 1000, so the remaining half takes about 500. The floor of
        // 0.001 avoids a division by zero for a popup popped before its first tick.
        c->setReverseDuration(
            std::chrono::milliseconds(std::lround(reverseTransitionDuration().count() / value)));
    }
    return PopupRoute::didPop(result);
}

void AnchoredPopupRoute::dispose() {
    // The actions move to a local list, so the loop touches no member after the base class has
    // disposed the route, whatever an action does. They run in the order they were picked.
    std::vector<std::function<void()>> picked = std::move(picked_);
    picked_.clear();
    PopupRoute::dispose();
    for (auto& action : picked)
        action();
}

// ---- press recognizer ----

PopupPressRecognizer::PopupPressRecognizer() : timer_(std::make_unique<KitTimer>()) {}
PopupPressRecognizer::~PopupPressRecognizer() = default;

bool PopupPressRecognizer::isPointerAllowed(const PointerEvent& down) const {
    // Takes one press at a time, and only with the left button alone; a second button held down
    // refuses it.
    return !down_ && down.buttons == Qt::LeftButton && GestureRecognizer::isPointerAllowed(down);
}

void PopupPressRecognizer::addAllowedPointer(const PointerEvent& down) {
    // Asked before tracking starts. A refusal leaves down_ empty, so the rest of that pointer's
    // events are not taken as a press.
    if (!canOpen || !canOpen()) return;
    down_ = down;
    pressed_ = false;
    GestureRecognizer::addAllowedPointer(down);
    // Without a delay the press fires inside the down event, which is why the pointer is
    // registered with the base class first.
    if (delay.count() <= 0)
        press();
    else
        timer_->start(std::chrono::duration_cast<std::chrono::microseconds>(delay), [this] { press(); });
}

// Reached from the down event, the timer or the release, whichever comes first; pressed_ makes the
// later ones do nothing. The flag is set and the event copied before any callback, since a
// callback may reset the recognizer.
void PopupPressRecognizer::press() {
    timer_->cancel();
    if (!down_ || pressed_) return;
    pressed_ = true;
    const PointerEvent down = *down_;
    resolve(GestureDisposition::accepted);
    if (onPress) onPress(down);
}

void PopupPressRecognizer::handleEvent(const PointerEvent& event) {
    if (!down_ || event.pointer != down_->pointer) {
        stopTrackingIfPointerNoLongerDown(event);
        return;
    }
    if (event.isMove()) {
        if (pressed_) {
            if (onMove) onMove(event);
            return;
        }
        // Moving too far before the press has fired gives the gesture up, so a scroll view around
        // the anchor can take it. Once pressed, movement of any length goes to onMove instead.
        if (QLineF(down_->position, event.position).length() > computeHitSlop(down_->kind, touchSlop())) {
            resolve(GestureDisposition::rejected);
            reset();
        }
        return;
    }
    if (event.isUp()) {
        // A quick tap opens even before the delay ran out.
        press();
        reset();
        if (onUp) onUp(event);
        return;
    }
    if (event.isCancel()) {
        // Read before resolve() and reset(), because reset() clears it. onCancel is reported only
        // for a press that onPress had announced.
        const bool was = pressed_;
        if (!was) resolve(GestureDisposition::rejected);
        reset();
        if (was && onCancel) onCancel();
    }
}

// Winning the arena does not open the popup: the timer or the release still decides, through
// press().
void PopupPressRecognizer::acceptGesture(int) {}

void PopupPressRecognizer::rejectGesture(int pointer) {
    if (!down_ || down_->pointer != pointer) return;
    const bool was = pressed_;
    reset();
    if (was && onCancel) onCancel();
}

void PopupPressRecognizer::didStopTrackingLastPointer(int) {}

// down_ is cleared before tracking stops, so a call that comes back in from there finds no press
// and returns. Calling it twice does no harm.
void PopupPressRecognizer::reset() {
    timer_->cancel();
    if (down_) {
        const int pointer = down_->pointer;
        down_.reset();
        stopTrackingPointer(pointer);
    }
    pressed_ = false;
}

// ---- anchor ----

namespace {
// The box whose picture the popup grows from; hidden (painted at opacity 0) while the popup shows it.
class PopupAnchorBoundary : public QWidget {
public:
    explicit PopupAnchorBoundary(QWidget* parent) : QWidget(parent) {}
    QWidget* child = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (child) child->setGeometry(rect());
    }
};
} // namespace

PopupAnchor::PopupAnchor(PopupAnchorParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), recognizer_(std::make_unique<PopupPressRecognizer>()) {
    setObjectName("popup-anchor");
    auto* boundary = new PopupAnchorBoundary(this);
    if (params_.builder) {
        // The trigger also gets a callback that opens the popup directly, without a pointer press.
        // It sits in the boundary, not in the anchor itself, so picture and hiding cover exactly
        // the trigger.
        trigger_ = params_.builder(boundary, [this] { open(); });
        if (trigger_) {
            trigger_->setParent(boundary);
            boundary->child = trigger_;
            trigger_->show();
        }
    }
    recognizer_->canOpen = [this] { return canOpen(); };
    recognizer_->onPress = [this](const PointerEvent& down) { handlePress(down); };
    recognizer_->onMove = [this](const PointerEvent& e) { handlePointerMove(e); };
    recognizer_->onUp = [this](const PointerEvent& e) { handlePointerUp(e); };
    recognizer_->onCancel = [this] { handlePressCancel(); };
    attachPointerParticipant(this, this);
}

PopupAnchor::~PopupAnchor() {
    if (image_) image_->deleteLater();
}

bool PopupAnchor::holdsSourceImage() const {
    return image_ && image_->hasImage();
}

QSize PopupAnchor::sizeHint() const {
    return trigger_ ? trigger_->sizeHint() : QSize();
}

QSize PopupAnchor::minimumSizeHint() const {
    return trigger_ ? trigger_->minimumSizeHint() : QSize();
}

void PopupAnchor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* boundary = trigger_ ? trigger_->parentWidget() : nullptr) boundary->setGeometry(rect());
}

void PopupAnchor::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown()) return;
    // Inside a scroll view the press waits 100 ms, which leaves time for a drag to show itself as
    // scrolling; elsewhere it opens on the down event.
    recognizer_->delay =
        Scrollable::maybeOf(this) ? std::chrono::milliseconds(100) : std::chrono::milliseconds(0);
    recognizer_->setTouchSlop(MediaQuery::of(this).touchSlop);
    recognizer_->addPointer(event);
}

bool PopupAnchor::targetEnabled() const {
    if (!trigger_) return false;
    // The first press surface or press region, depth first.
    std::vector<QWidget*> stack{trigger_};
    while (!stack.empty()) {
        QWidget* w = stack.back();
        stack.pop_back();
        if (auto* s = qobject_cast<PressSurface*>(w)) return s->isActive();
        if (auto* r = qobject_cast<PressRegion*>(w)) return r->isActive();
        const QObjectList& children = w->children();
        // Children go on the stack in reverse, so the first child is popped first and the search
        // follows child order. The first press surface or region found decides, even if a later
        // one is active; with none at all the anchor does not open.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (auto* c = qobject_cast<QWidget*>(*it)) stack.push_back(c);
    }
    return false;
}

bool PopupAnchor::canOpen() const {
    return !pointer_ && !route_ && targetEnabled();
}

// The boundary's rectangle in navigator coordinates, or none while it is empty or not below the
// navigator.
std::optional<QRectF> PopupAnchor::sourceRect() const {
    Navigator* navigator = Navigator::maybeOf(this);
    QWidget* boundary = trigger_ ? trigger_->parentWidget() : nullptr;
    if (!navigator || !boundary || boundary->size().isEmpty() || !navigator->isAncestorOf(boundary))
        return std::nullopt;
    return QRectF(QPointF(boundary->mapTo(navigator, QPoint(0, 0))), QSizeF(boundary->size()));
}

QColor PopupAnchor::sourceColor() const {
    std::vector<QWidget*> stack;
    if (trigger_) stack.push_back(trigger_);
    while (!stack.empty()) {
        QWidget* w = stack.back();
        stack.pop_back();
        std::optional<QColor> found;
        if (auto* card = qobject_cast<CardSurface*>(w))
            found = card->config().fill;
        else if (auto* surface = qobject_cast<Surface*>(w))
            found = surface->color().value_or(QColor(Qt::transparent));
        if (found) {
            // The first surface found ends the search. If its fill is fully transparent, the
            // colour comes from the fallback below and not from a surface further in.
            if (found->alpha() != 0) return *found;
            break;
        }
        const QObjectList& children = w->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (auto* c = qobject_cast<QWidget*>(*it)) stack.push_back(c);
    }
    if (LiquidGlassScope::of(this)) return Qt::transparent;
    const ColorScheme& scheme = colorScheme(this);
    return colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
}

void PopupAnchor::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    QWidget* boundary = trigger_ ? trigger_->parentWidget() : nullptr;
    if (!boundary) return;
    if (hidden) {
        // An opacity of 0 keeps the boundary's geometry, so sourceRect() can still measure it for
        // the way back. The boundary owns the effect, and setting a null effect deletes it.
        auto* effect = new QGraphicsOpacityEffect(boundary);
        effect->setOpacity(0);
        boundary->setGraphicsEffect(effect);
    } else {
        boundary->setGraphicsEffect(nullptr);
    }
}

void PopupAnchor::open() {
    if (route_) return;
    Navigator* navigator = Navigator::maybeOf(this);
    if (!navigator) return;
    auto* image = new PopupSourceImage(this);
    image_ = image;
    AnchoredPopupParams p;
    // The route's callbacks can run after the anchor has been destroyed, so they hold it weakly;
    // the source then gives no rectangle and the builder an empty widget.
    QPointer<PopupAnchor> self(this);
    p.source = [self]() -> std::optional<QRectF> { return self ? self->sourceRect() : std::nullopt; };
    p.barrierLabel = UiLocalizations::of(this).close();
    p.builder = [self](QWidget* parent) -> QWidget* {
        return self && self->params_.menuBuilder ? self->params_.menuBuilder(parent) : new QWidget(parent);
    };
    p.elevated = ElevatedSurfaceTheme::isIn(this);
    p.placement = params_.placement;
    p.bareSource = params_.bareSource;
    p.sourceColor = params_.bareSource ? QColor(Qt::transparent) : sourceColor();
    p.sourceImage = image;
    auto route = std::make_unique<AnchoredPopupRoute>(std::move(p));
    AnchoredPopupRoute* r = route.get();
    route_ = r;
    // Covers every way the route can end. The trigger is shown here as well as on the dismissed
    // status, and setHidden() ignores the second call.
    connect(r, &Route::disposed, this, [this, r, image] {
        if (route_ == r) route_ = nullptr;
        setHidden(false);
        image->release();
        image->deleteLater();
    });
    navigator->push(std::move(route));
    if (r->animation())
        connect(r->animation(), &Animation::statusChanged, this, [this](AnimationStatus status) {
            if (status == AnimationStatus::dismissed) setHidden(false);
        });
    // The route pointer is only compared in this callback, not followed, so a popup that closed
    // before the frame is simply skipped.
    FrameClock::instance().addPostFrameCallback([self, r] {
        if (self && self->route_ == r) self->captureSource();
    });
}

void PopupAnchor::captureSource() {
    if (!route_ || !route_->isActive() || !image_) return;
    QWidget* boundary = trigger_ ? trigger_->parentWidget() : nullptr;
    if (!boundary || boundary->size().isEmpty()) return;
    QImage picture;
    // The picture is taken before the trigger is hidden, as grabbing afterwards would give an
    // image at opacity 0. If the grab fails, the trigger stays visible.
    LiquidGlass::withoutPanes([&] { picture = boundary->grab().toImage(); });
    if (picture.isNull()) return;
    image_->setImage(std::move(picture));
    setHidden(true);
}

void PopupAnchor::handlePress(const PointerEvent& down) {
    pointer_ = down.pointer;
    origin_ = down.position;
    kind_ = down.kind;
    moved_ = false;
    open();
    QPointer<PopupAnchor> self(this);
    GestureArena::instance().defer([self] {
        // A squashed trigger springs back.
        if (self)
            if (ElasticPress* press = ElasticPress::maybeOf(self->parentWidget())) press->release();
    });
}

void PopupAnchor::handlePointerMove(const PointerEvent& event) {
    if (!pointer_ || event.pointer != *pointer_) return;
    // Once the pointer has left the slop, moved_ stays set for the rest of the press, so coming
    // back to the start still counts as a slide.
    if (!moved_ &&
        QLineF(origin_, event.position).length() > computeHitSlop(kind_, MediaQuery::of(this).touchSlop))
        moved_ = true;
    if (moved_ && route_ && route_->link()->carried.onSlide) route_->link()->carried.onSlide(event.position);
}

void PopupAnchor::handlePointerUp(const PointerEvent& event) {
    if (!pointer_ || event.pointer != *pointer_) return;
    // Cleared even when the popup stays open, because canOpen() refuses new presses as long as a
    // pointer is held.
    pointer_.reset();
    // A release without movement leaves the popup open for taps.
    if (moved_ && route_ && route_->link()->carried.onRelease)
        route_->link()->carried.onRelease(event.position);
}

void PopupAnchor::handlePressCancel() {
    if (!pointer_) return;
    pointer_.reset();
    if (route_ && route_->link()->carried.onCancel) route_->link()->carried.onCancel();
}

} // namespace vessa
