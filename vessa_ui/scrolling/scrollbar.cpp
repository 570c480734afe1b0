/*
 * Draws a thumb over the right edge of a host widget and turns scrubbing it into drags of the
 * scroll position. The geometry is not stored: painting and mouse handling work it out from the
 * position's metrics and the host's insets, in host coordinates. Scrolling fades the thumb in and
 * a timer fades it out, while a second factor hides it when a sheet is closed. Hovering and
 * scrubbing hold the timer back and drive the emphasis behind thickness and colour. Scrollbar
 * wraps a child and lays such a thumb over it.
 */
#include "vessa_ui/scrolling/scrollbar.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/velocity_tracker.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_behavior.h"
#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vessa {

namespace {
constexpr std::chrono::milliseconds kScrollbarEmphasisDuration{120};
constexpr std::chrono::milliseconds kScrollbarFadeDuration{250};
constexpr std::chrono::milliseconds kScrollbarTimeToFade{1200};
// The strip the thumb lives in: its widest thickness with the margin on both sides.
constexpr double kScrollbarStripWidth = kScrollbarHoverThickness + 2 * kScrollbarCrossAxisMargin;
} // namespace

double scrubRateFor(TargetPlatform platform, double sidewaysDistance) {
    if (!isTouchPlatform(platform)) return 1.0;
    static constexpr double rates[] = {1.0, 0.5, 0.25, 0.125};
    // Each 48 pixels sideways halves the rate, up to three times: 100 pixels give step 2 and a
    // rate of 0.25, and from 144 on it stays at 0.125.
    const int step = std::clamp(int(std::floor(std::abs(sidewaysDistance) / 48.0)), 0, 3);
    return rates[step];
}

double scrollbarClearance(std::optional<double> floatingBarHeight, double topPadding) {
    // A floating bar of 80 over a top padding of 24 leaves 56 still to clear; one lower than the
    // padding, or none, leaves 0.
    return std::max(0.0, floatingBarHeight.value_or(0.0) - topPadding);
}

QColor scrollbarThumbColor(const ColorScheme& scheme, double emphasis, double opacity) {
    const bool dark = scheme.isDark();
    const QColor resting = withOpacity(scheme.onSurface, dark ? 0.35 : 0.25);
    const QColor emphasised = withOpacity(scheme.onSurface, dark ? 0.65 : 0.5);
    const double e = std::clamp(emphasis, 0.0, 1.0);
    QColor c = QColor::fromRgbF(float(resting.redF() + (emphasised.redF() - resting.redF()) * e),
                                float(resting.greenF() + (emphasised.greenF() - resting.greenF()) * e),
                                float(resting.blueF() + (emphasised.blueF() - resting.blueF()) * e),
                                float(resting.alphaF() + (emphasised.alphaF() - resting.alphaF()) * e));
    c.setAlphaF(float(c.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return c;
}

ScrollbarGeometry scrollbarGeometryOf(QSizeF size, QMarginsF insets, const ScrollMetrics& m, double thickness,
                                      bool reversed) {
    ScrollbarGeometry g;
    const double x = size.width() - kScrollbarCrossAxisMargin - thickness;
    const double trackTop = insets.top();
    const double trackExtent = std::max(0.0, size.height() - insets.top() - insets.bottom());
    g.track = QRectF(size.width() - kScrollbarStripWidth, trackTop, kScrollbarStripWidth, trackExtent);
    const double scrollRange = m.maxScrollExtent - m.minScrollExtent;
    // With nothing to scroll the thumb stays a default, invalid rectangle, which callers test with
    // isValid. This also keeps scrollRange from being a zero divisor below.
    if (scrollRange <= 0 || trackExtent <= 0 || m.viewportDimension <= 0) return g;
    // Out of range, the visible share of the content shrinks the thumb (never below its minimum).
    const double overscroll =
        std::max(0.0, m.minScrollExtent - m.pixels) + std::max(0.0, m.pixels - m.maxScrollExtent);
    const double visible = std::max(0.0, m.viewportDimension - overscroll);
    // A 400 pixel view with a range of 600 shows 400 / 1000 = 0.4 of its content; pulled 100 past
    // an end, it counts as 300 / 1000 = 0.3.
    const double fraction = std::clamp(visible / (scrollRange + m.viewportDimension), 0.0, 1.0);
    // On a track shorter than the minimum length the thumb fills the track, and the clamp bounds
    // stay in order.
    const double minLength = std::min(kScrollbarMinThumbLength, trackExtent);
    const double length = std::clamp(trackExtent * fraction, minLength, trackExtent);
    double along = std::clamp((m.pixels - m.minScrollExtent) / scrollRange, 0.0, 1.0);
    if (reversed) along = 1.0 - along;
    // The thumb travels only the part of the track it leaves free: track 400, thumb 160 and along
    // 0.5 put its top 120 below the track's start.
    g.thumb = QRectF(x, trackTop + along * (trackExtent - length), thickness, length);
    return g;
}

// ---- thumb ----

ScrollbarThumb::ScrollbarThumb(ScrollController* controller, QWidget* host, QMarginsF padding)
    : QWidget(host), host_(host), padding_(padding), velocity_(std::make_unique<VelocityTracker>()) {
    setObjectName("scrollbar");
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    emphasis_ = std::make_unique<AnimationController>(kScrollbarEmphasisDuration);
    emphasisCurve_ = std::make_unique<CurvedAnimation>(emphasis_.get(), cubic(0, 0, 0.58, 1));
    presence_ = std::make_unique<AnimationController>(
        AnimationController::Options{.duration = kScrollbarFadeDuration, .value = 1.0});
    fade_ = std::make_unique<AnimationController>(kScrollbarFadeDuration);
    fadeTimer_ = std::make_unique<KitTimer>();
    for (Animation* a : {static_cast<Animation*>(emphasis_.get()), static_cast<Animation*>(presence_.get()),
                         static_cast<Animation*>(fade_.get())})
        connect(a, &Animation::valueChanged, this, [this] { update(); });
    host->installEventFilter(this);
    // Comes after the animations and the timer, since it ends in syncSheet, which sets presence_.
    setController(controller);
    place();
    raise();
    show();
}

ScrollbarThumb::~ScrollbarThumb() {
    endScrub(true);
    if (host_) host_->removeEventFilter(this);
}

void ScrollbarThumb::setController(ScrollController* controller) {
    if (controller == controller_ && controller) return;
    // Ended while controller_ is still the old one, because endScrub compares its position with
    // the scrubbed one.
    endScrub(true);
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller_) {
        connect(controller_, &ScrollController::changed, this, [this] { scrolled(); });
        connect(controller_, &QObject::destroyed, this, [this] { syncSheet(false); });
    }
    syncSheet(false);
    update();
}

void ScrollbarThumb::setPadding(QMarginsF padding) {
    if (padding == padding_) return;
    padding_ = padding;
    update();
}

ScrollPosition* ScrollbarThumb::onlyPosition() const {
    // A thumb can stand for one position only; with none or several attached, hovering fades
    // nothing in and presses are ignored.
    if (!controller_ || controller_->positions().size() != 1) return nullptr;
    return controller_->positions().front();
}

QMarginsF ScrollbarThumb::trackInsets() const {
    const MediaQueryData& media = MediaQuery::of(host_);
    const double clearance = scrollbarClearance(FloatingBarScope::of(host_), media.padding.top());
    // Padding and clearance add up to the larger of the top padding and the floating bar: 24 + 56
    // = 80 for a bar of 80.
    return QMarginsF(0, media.padding.top() + padding_.top() + clearance, 0,
                     media.padding.bottom() + padding_.bottom());
}

ScrollbarGeometry ScrollbarThumb::geometryInHost() const {
    ScrollPosition* p = onlyPosition();
    const QSizeF size = host_ ? QSizeF(host_->size()) : QSizeF();
    const ScrollMetrics m = p ? p->metrics() : ScrollMetrics{};
    return scrollbarGeometryOf(size, trackInsets(), m, thickness(), p && p->reversed());
}

double ScrollbarThumb::thickness() const {
    return scrollbarThickness(emphasisCurve_->value());
}

double ScrollbarThumb::presence() const {
    return presence_->value();
}

double ScrollbarThumb::visibility() const {
    return fade_->value() * presence_->value();
}

QColor ScrollbarThumb::color() const {
    return scrollbarThumbColor(colorScheme(this), emphasisCurve_->value(), visibility());
}

void ScrollbarThumb::place() {
    if (!host_) return;
    // The host's width is whole, so rounding the left edge down and the width up still ends at its
    // right edge: a strip of 12.5 in a host of 300 would run from 287 to 300.
    const QRect strip(int(std::floor(host_->width() - kScrollbarStripWidth)), 0,
                      int(std::ceil(kScrollbarStripWidth)), host_->height());
    if (geometry() != strip) setGeometry(strip);
    raise();
}

bool ScrollbarThumb::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // Rows added later stack above; the thumb stays on top.
            raise();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ScrollbarThumb::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) syncSheet(false);
    return QWidget::event(event);
}

void ScrollbarThumb::scrolled() {
    update();
    if (!onlyPosition()) return;
    // Scrolling shows the bar; it fades once scrolling has stopped for a while.
    if (fade_->status() != AnimationStatus::forward && fade_->value() < 1.0) fade_->forward();
    // Cancelled on each change and started again below, so the countdown runs from the last
    // movement; while hovered or scrubbed it stays off.
    fadeTimer_->cancel();
    if (!hovered_ && !scrubbing_)
        fadeTimer_->start(kScrollbarTimeToFade, [this] {
            if (!hovered_ && !scrubbing_) fade_->reverse();
        });
}

void ScrollbarThumb::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    if (hovered) {
        fadeTimer_->cancel();
        if (onlyPosition() && geometryInHost().thumb.isValid() && fade_->value() < 1.0 &&
            fade_->status() != AnimationStatus::forward)
            fade_->forward();
    } else if (!scrubbing_) {
        fadeTimer_->start(kScrollbarTimeToFade, [this] {
            if (!hovered_ && !scrubbing_) fade_->reverse();
        });
    }
    updateEmphasis();
}

void ScrollbarThumb::updateEmphasis() {
    const bool on = hovered_ || scrubbing_;
    if (on && emphasis_->status() != AnimationStatus::forward && emphasis_->value() < 1.0)
        emphasis_->forward();
    if (!on && emphasis_->status() != AnimationStatus::reverse && emphasis_->value() > 0.0)
        emphasis_->reverse();
}

void ScrollbarThumb::syncSheet(bool animate) {
    BoolNotifier* notifier = controller_ ? controller_->sheetOpenNotifier() : nullptr;
    // A different notifier may describe a different sheet, so its state is taken over at once,
    // without animating from the old one.
    if (notifier != sheetOpen_) {
        disconnect(sheetConnection_);
        sheetOpen_ = notifier;
        if (notifier)
            sheetConnection_ =
                connect(notifier, &BoolNotifier::valueChanged, this, [this] { syncSheet(true); });
        animate = false;
    }
    // The thumb must not vanish under the pointer; endScrub calls again once scrubbing_ is false
    // and catches up.
    if (scrubbing_) return;
    // No notifier counts as an open sheet, so the thumb of an ordinary view is present.
    const double target = !sheetOpen_ || sheetOpen_->value() ? 1.0 : 0.0;
    if (!animate) {
        presence_->setValue(target);
    } else if (presence_->value() != target) {
        presence_->animateTo(target);
    }
    update();
}

double ScrollbarThumb::trackToScroll() const {
    ScrollPosition* p = onlyPosition();
    if (!p) return 0;
    const ScrollbarGeometry g = geometryInHost();
    const double free = g.track.height() - g.thumb.height();
    if (free <= 0) return 0;
    // Content pixels per track pixel: a range of 600 over 400 - 160 = 240 free pixels gives 2.5.
    return (p->maxScrollExtent() - p->minScrollExtent()) / free;
}

void ScrollbarThumb::mousePressEvent(QMouseEvent* event) {
    ScrollPosition* p = onlyPosition();
    const ScrollbarGeometry g = geometryInHost();
    // The thumb's geometry is in host coordinates, and the host is this widget's parent.
    const QPointF inHost = mapToParent(event->position());
    if (!p || event->button() != Qt::LeftButton || !g.thumb.isValid() || visibility() <= 0 ||
        !g.thumb.adjusted(-kScrollbarCrossAxisMargin, 0, kScrollbarCrossAxisMargin, 0).contains(inHost)) {
        // Beside the thumb the press belongs to the view below.
        event->ignore();
        return;
    }
    event->accept();
    // Told before the drag starts, so the position knows that the coming moves are a scrub.
    // Positions not of this type are simply dragged.
    if (auto* scrubbable = dynamic_cast<ScrubbableScrollPosition*>(p)) scrubbable->setScrubbing(true);
    scrubbed_ = p;
    scrubbing_ = true;
    // origin_ is the fixed reference for the sideways distance, last_ the previous pointer place,
    // and virtual_ the place the pointer would have reached at the scaled rate.
    origin_ = last_ = virtual_ = inHost;
    rate_ = 1.0;
    fadeTimer_->cancel();
    updateEmphasis();
    velocity_->clear();
    const FrameTime now = FrameClock::instance().now();
    velocity_->addPosition(now, virtual_);
    // The callback clears drag_ when the drag is over, after which further moves no longer scroll.
    drag_ = p->drag(DragStartDetails{event->globalPosition(), PointerDeviceKind::mouse, now},
                    [this] { drag_.reset(); });
}

void ScrollbarThumb::mouseMoveEvent(QMouseEvent* event) {
    const QPointF inHost = mapToParent(event->position());
    if (!scrubbing_) {
        setHovered(rect().contains(event->position().toPoint()) && geometryInHost().thumb.isValid());
        return;
    }
    const TargetPlatform platform = ScrollConfiguration::of(this)->platformOf(this);
    rate_ = scrubRateFor(platform, inHost.x() - origin_.x());
    // The rate applies to each step and not to the whole distance, so moving sideways changes the
    // speed without making the content jump.
    const double step = (inHost.y() - last_.y()) * rate_;
    last_ = inHost;
    virtual_ = QPointF(inHost.x(), virtual_.y() + step);
    const FrameTime now = FrameClock::instance().now();
    velocity_->addPosition(now, virtual_);
    // On a touch platform, 10 pixels down at 100 sideways are a step of 2.5; with a ratio of 2.5
    // the content scrolls 6.25.
    const double scroll = step * trackToScroll();
    // The content moves against a drag: a thumb moved down scrolls towards the end.
    if (std::shared_ptr<ScrollDrag> drag = drag_)
        drag->update(DragUpdateDetails{QPointF(0, -scroll), -scroll, event->globalPosition(), now});
}

void ScrollbarThumb::mouseReleaseEvent(QMouseEvent* event) {
    if (!scrubbing_) {
        event->ignore();
        return;
    }
    endScrub(false);
}

void ScrollbarThumb::endScrub(bool cancelled) {
    if (!scrubbing_) return;
    // Taken out of the member first: the drag's callback resets drag_, and this copy keeps the
    // drag alive through end or cancel.
    std::shared_ptr<ScrollDrag> drag = std::exchange(drag_, nullptr);
    if (drag) {
        if (cancelled) {
            drag->cancel();
        } else {
            // No fling after a fine scrub: the thumb was placed, not thrown.
            const double v = rate_ < 1.0 ? 0.0 : -velocity_->estimate().pixelsPerSecond.y() * trackToScroll();
            // Thrown down at 400 pixels a second with a ratio of 2.5, v is -1000, opposed to the
            // thumb like the deltas in mouseMoveEvent.
            drag->end(DragEndDetails{QPointF(0, v), v});
        }
    }
    // The scrubbed position may have been replaced since the press, so it is followed only if it
    // is still the controller's single position.
    if (onlyPosition() == scrubbed_)
        if (auto* scrubbable = dynamic_cast<ScrubbableScrollPosition*>(scrubbed_))
            scrubbable->setScrubbing(false);
    scrubbed_ = nullptr;
    scrubbing_ = false;
    rate_ = 1.0;
    updateEmphasis();
    if (!hovered_)
        fadeTimer_->start(kScrollbarTimeToFade, [this] {
            if (!hovered_ && !scrubbing_) fade_->reverse();
        });
    // Catches up on sheet changes held back during the scrub, which needs scrubbing_ to be false
    // already.
    syncSheet(true);
}

void ScrollbarThumb::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!scrubbing_) setHovered(false);
}

void ScrollbarThumb::paintEvent(QPaintEvent*) {
    const ScrollbarGeometry g = geometryInHost();
    const QColor c = color();
    if (!g.thumb.isValid() || c.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF thumb = g.thumb.translated(-QPointF(pos()));
    painter.fillPath(roundedSuperellipsePath(thumb, BorderRadius::circular(1000)), c);
}

// ---- wrapper ----

Scrollbar::Scrollbar(ScrollbarArgs args, QWidget* parent) : QWidget(parent), child_(args.child) {
    ScrollController* controller = args.controller;
    if (auto* scrollable = qobject_cast<Scrollable*>(args.child); scrollable && !controller)
        controller = scrollable->controller();
    // Installed before the child is taken in, so that a Scrollable child, which checks its
    // scrollbar on ParentChange, can already find it. The new behaviour wraps the surrounding one,
    // which is looked up before the new configuration exists.
    if (args.ownBar) {
        // The views inside scroll through the same controller: they must not draw a second bar.
        new ScrollConfiguration(
            std::make_shared<OwnBarScrollBehavior>(ScrollConfiguration::of(this), controller), this);
    }
    if (child_) {
        child_->setParent(this);
        child_->show();
    }
    // Made after the child, so it stacks above it and gets the mouse along the edge.
    thumb_ = new ScrollbarThumb(controller, this, args.padding);
}

Scrollbar::~Scrollbar() = default;

void Scrollbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

QSize Scrollbar::sizeHint() const {
    return child_ ? child_->sizeHint() : QSize();
}

QSize Scrollbar::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize();
}

int scrollbarThumbCount(const QWidget* root) {
    if (!root) return 0;
    // findChildren searches all levels below root but not root itself, so root is counted
    // separately. Thumbs that are faded out count too.
    int count = qobject_cast<const ScrollbarThumb*>(root) ? 1 : 0;
    return count + int(root->findChildren<ScrollbarThumb*>().size());
}

} // namespace vessa
