/*
 * Turns presses, wheel turns and layout changes into motion of a scroll position, and places the
 * content to match. Scrollable holds one position at a time, made by and attached to a controller
 * that was set explicitly, inherited from a primary controller or owned by the view. Drags and
 * wheel steps go to the position, whose pixelsChanged signal comes back through applyPixels.
 * Changing the controller replaces the position and posts a LayoutRequest, on which ScrollView
 * measures its content again and gives the new position its viewport and extents.
 */
#include "vessa_ui/scrolling/scroll_view.h"

#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/scrolling/primary_scroll_controller.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/scrolling/scrollbar.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QWheelEvent>

#include <cmath>

namespace vessa {

Scrollable::Scrollable(Axis axis, QWidget* parent) : QWidget(parent), axis_(axis) {
    attachPointerParticipant(this, this);
    ownController_ = std::make_unique<ScrollController>();
    controller_ = ownController_.get();
    createPosition();
    // Built inside a primary controller's scope: take it at once (the scrollbar comes on show).
    if (parent && !explicitController_)
        if (ScrollController* inherited =
                PrimaryScrollController::inheritedBy(this, axis_, Theme::of(this).platform())) {
            // The old position goes first because dropPosition detaches it through controller_,
            // which still points at the own controller freed on the next line.
            dropPosition();
            ownController_.reset();
            controller_ = inherited;
            createPosition();
        }
}

Scrollable::~Scrollable() {
    // The recogniser's handlers use position_, so it is destroyed before the position.
    // dropPosition then also detaches from a controller that may outlive this view.
    recognizer_.reset();
    dropPosition();
}

void Scrollable::createPosition() {
    position_.reset(controller_->createScrollPosition(physics_, this));
    controller_->attach(position_.get());
    // Connected last, so nothing emitted while the position is created or attached reaches
    // applyPixels, which is still pure virtual when the constructor calls this.
    connect(position_.get(), &ScrollPosition::pixelsChanged, this,
            [this] { applyPixels(position_->pixels()); });
}

void Scrollable::dropPosition() {
    if (!position_) return;
    endGestures();
    controller_->detach(position_.get());
    position_.reset();
}

void Scrollable::setController(ScrollController* controller) {
    explicitController_ = controller != nullptr;
    if (controller) {
        useController(controller);
        return;
    }
    useController(nullptr);
    updateInheritedController();
}

void Scrollable::useController(ScrollController* controller) {
    if (controller && controller == controller_) return;
    if (!controller && controller_ == ownController_.get()) return;
    dropPosition();
    if (controller) {
        ownController_.reset();
        controller_ = controller;
    } else {
        ownController_ = std::make_unique<ScrollController>();
        controller_ = ownController_.get();
    }
    createPosition();
    if (bar_) bar_->setController(controller_);
    updateKitScrollbar();
    updateGeometry();
    // The new position still has to learn the view's size and the content's extents;
    // ScrollView::event does that once the posted request arrives.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void Scrollable::updateInheritedController() {
    if (explicitController_) return;
    ScrollController* inherited =
        PrimaryScrollController::inheritedBy(this, axis_, Theme::of(this).platform());
    // None inherited: back to a controller of the view's own.
    useController(inherited);
}

void Scrollable::setReverse(bool reverse) {
    if (reverse == reverse_) return;
    reverse_ = reverse;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

ScrollbarThumb* Scrollable::kitScrollbar() const {
    return bar_;
}

void Scrollable::updateKitScrollbar() {
    const bool wants = ScrollConfiguration::of(this)->wantsScrollbar(this, axis_, controller_);
    if (wants && !bar_) {
        bar_ = new ScrollbarThumb(controller_, this);
    } else if (!wants && bar_) {
        delete bar_.data();
    }
}

bool Scrollable::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Show ||
        type == ScrollConfiguration::changeEventType() || type == Theme::changeEventType()) {
        // The controller is settled first, because updateKitScrollbar asks about whichever one
        // controller_ then names.
        if (type != ScrollConfiguration::changeEventType()) updateInheritedController();
        updateKitScrollbar();
    }
    return QWidget::event(event);
}

void Scrollable::setPhysics(ScrollPhysicsPtr physics) {
    // Kept as well as passed on, so that positions created after a controller change get the same
    // physics.
    physics_ = std::move(physics);
    position_->setPhysics(physics_);
}

Scrollable* Scrollable::maybeOf(const QWidget* context) {
    for (QWidget* w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* scrollable = qobject_cast<Scrollable*>(w)) return scrollable;
    return nullptr;
}

bool Scrollable::canScroll(const Scrollable* scrollable) {
    const ScrollPosition* p = scrollable ? scrollable->position() : nullptr;
    return p && p->hasContentDimensions() && p->physics()->shouldAcceptUserOffset(*p);
}

void Scrollable::setCanDrag(bool canDrag) {
    if (canDrag == canDrag_) return;
    canDrag_ = canDrag;
    if (!canDrag) {
        // The content became short enough to fit: any drag of it ends here.
        recognizer_.reset();
        endGestures();
    }
}

void Scrollable::endGestures() {
    // Both members are emptied before the cancel call, so the end callbacks and any re-entry find
    // them null; the local shared_ptr keeps the drag alive until cancel returns.
    if (ScrollHold* hold = std::exchange(hold_, nullptr)) hold->cancel();
    if (std::shared_ptr<ScrollDrag> drag = std::exchange(drag_, nullptr)) drag->cancel();
}

// Built on the first press that may drag and kept until setCanDrag(false) or destruction. The
// handlers look up position_ when they run, so the recogniser stays usable after a controller
// change has replaced the position.
void Scrollable::ensureRecognizer() {
    if (recognizer_) return;
    recognizer_ = std::make_unique<DragGestureRecognizer>(axis_ == Axis::vertical ? DragAxis::vertical
                                                                                  : DragAxis::horizontal);
    recognizer_->onDown = [this](const DragDownDetails&) {
        hold_ = position_->hold([this] { hold_ = nullptr; });
    };
    recognizer_->onStart = [this](const DragStartDetails& details) {
        drag_ = position_->drag(details, [this] { drag_.reset(); });
    };
    recognizer_->onUpdate = [this](const DragUpdateDetails& details) {
        // The copy keeps the drag alive if its end callback resets drag_ during this call.
        if (std::shared_ptr<ScrollDrag> drag = drag_) drag->update(details);
    };
    recognizer_->onEnd = [this](const DragEndDetails& details) {
        if (std::shared_ptr<ScrollDrag> drag = drag_) drag->end(details);
    };
    recognizer_->onCancel = [this] { endGestures(); };
}

void Scrollable::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown() || !canDrag_) return;
    ensureRecognizer();
    recognizer_->setTouchSlop(MediaQuery::of(this).touchSlop);
    recognizer_->addPointer(event);
}

void Scrollable::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    QPointF delta;
    if (!pixels.isNull()) {
        delta = QPointF(pixels);
    } else {
        // One notch (15 degrees) scrolls the platform's lines of 20 pixels.
        const double perNotch = QApplication::wheelScrollLines() * 20.0;
        // With 3 lines per notch, an angle delta of 120 gives 60 pixels and one of 40 gives 20.
        delta = QPointF(event->angleDelta()) / 120.0 * perNotch;
    }
    double along = axis_ == Axis::vertical ? delta.y() : (delta.x() != 0 ? delta.x() : delta.y());
    // Wheel away from the user scrolls towards the start, which a reversed view shows at its end.
    if (!reverse_) along = -along;
    ScrollPosition* p = position_.get();
    // Used only to see whether anything would move: at offset 0, a step of -60 clamps back to 0
    // and the event is passed on. The inner max keeps the upper bound of the clamp from falling
    // below the lower one.
    const double target = std::clamp(p->pixels() + along, p->minScrollExtent(),
                                     std::max(p->minScrollExtent(), p->maxScrollExtent()));
    if (along == 0 || !p->physics()->shouldAcceptUserOffset(*p) || target == p->pixels()) {
        // Nothing to scroll here: an enclosing view may take it.
        event->ignore();
        return;
    }
    p->pointerScroll(along);
    event->accept();
}

// ---- single content ----

ScrollView::ScrollView(Axis axis, QWidget* parent) : Scrollable(axis, parent) {}

void ScrollView::setContent(QWidget* content) {
    if (content == content_) return;
    delete content_.data();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->show();
    }
    updateGeometry();
    relayout();
}

double ScrollView::contentExtent() const {
    if (!content_ || content_->isHidden()) return 0;
    if (axis() == Axis::vertical) {
        // The height may depend on the view's width; a negative value means there is no such
        // height, and the size hint is used.
        int h = content_->hasHeightForWidth() ? content_->heightForWidth(width()) : -1;
        if (h < 0) h = content_->sizeHint().height();
        h = std::max(h, content_->minimumSizeHint().height());
        return std::clamp(h, content_->minimumHeight(), content_->maximumHeight());
    }
    const int w = std::max(content_->sizeHint().width(), content_->minimumSizeHint().width());
    return std::clamp(w, content_->minimumWidth(), content_->maximumWidth());
}

// For a 400 pixel view, 1000 pixels of content give a range of 0 to 600, and 300 pixels give 0 to
// 0. The pass count is capped so that a position that keeps correcting itself can't loop forever.
void ScrollView::relayout() {
    ScrollPosition* p = position();
    const double viewport = axis() == Axis::vertical ? height() : width();
    extent_ = contentExtent();
    p->applyViewportDimension(viewport);
    // A corrected position (the content shrank under it) asks for another pass.
    for (int pass = 0; pass < 4; ++pass)
        if (p->applyContentDimensions(0.0, std::max(0.0, extent_ - viewport))) break;
    // Placed here too, because the content's size or the view's width may have changed with no
    // change of offset and so no signal.
    applyPixels(p->pixels());
}

// With 1000 pixels of content in a 400 pixel view, offset 150 places it at -150. Reversed, offset
// 0 gives 400 - 1000 = -600, and offset 600 brings the start to 0.
void ScrollView::applyPixels(double pixels) {
    if (!content_) return;
    const int extent = int(std::ceil(extent_));
    const bool vertical = axis() == Axis::vertical;
    // Reversed, offset 0 puts the content's end at the view's end.
    const int start = reversed() ? (vertical ? height() : width()) - extent + int(std::lround(pixels))
                                 : -int(std::lround(pixels));
    const QRect r = vertical ? QRect(0, start, width(), extent) : QRect(start, 0, extent, height());
    if (content_->geometry() != r) content_->setGeometry(r);
}

bool ScrollView::event(QEvent* event) {
    // Qt sends this when the content's size hint changes; Scrollable posts it too after a change
    // of controller or direction.
    if (event->type() == QEvent::LayoutRequest) relayout();
    return Scrollable::event(event);
}

void ScrollView::resizeEvent(QResizeEvent* event) {
    Scrollable::resizeEvent(event);
    relayout();
}

QSize ScrollView::sizeHint() const {
    return content_ ? content_->sizeHint() : QSize(0, 0);
}

QSize ScrollView::minimumSizeHint() const {
    if (!content_) return {0, 0};
    const QSize m = content_->minimumSizeHint();
    // No minimum along the axis, so a layout can make the view shorter than its content; across it
    // the content's minimum holds.
    return axis() == Axis::vertical ? QSize(std::max(0, m.width()), 0) : QSize(0, std::max(0, m.height()));
}

} // namespace vessa
