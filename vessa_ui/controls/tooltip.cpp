/*
 * Shows a small text box near a wrapped control after mouse hover or a long press, and takes it
 * away again with a fade. Each trigger ends in showing, hiding after a delay or dismissing, and
 * these share one timer, one fade and one shown flag. The box is a separate top-level window
 * created at the first show and then kept, so its owner places it in screen coordinates and
 * deletes it. While the tip is up, an application-wide event filter watches for presses and for
 * movement of the control, and it is removed as soon as the tip is dismissed.
 */
#include "vessa_ui/controls/tooltip.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr auto tooltipFadeIn = 150ms;
constexpr auto tooltipFadeOut = 75ms;
constexpr auto tooltipExitDelay = 100ms;
// Counted from the lifting of the finger, not from the moment the tip appears.
constexpr auto tooltipTouchShowDuration = 1500ms;
// Measured from the control's centre, not its edge: under a control 36 high the box starts 6 below
// the bottom edge.
constexpr double tooltipVerticalOffset = 24;
constexpr double tooltipMargin = 10;
constexpr double tooltipMinHeight = 24;
const QMarginsF tooltipPadding(8, 4, 8, 4);
} // namespace

// Places the box in coordinates local to `area`. `preferBelow` decides only when both sides fit or
// neither does. With an area of 800 by 600, a box of 100 by 24, offset 24, margin 10 and target
// (400, 580), below would end at 628, past 590, so the box goes above at y = 532 and x = 350.
QPointF tooltipPosition(QSizeF area, QSizeF size, QPointF target, double verticalOffset, bool preferBelow,
                        double margin) {
    const bool fitsBelow = target.y() + verticalOffset + size.height() <= area.height() - margin;
    const bool fitsAbove = target.y() - verticalOffset - size.height() >= margin;
    const bool below = fitsAbove == fitsBelow ? preferBelow : fitsBelow;
    const double y = below ? std::min(target.y() + verticalOffset, area.height() - margin)
                           : std::max(target.y() - verticalOffset - size.height(), margin);
    const double room = area.width() - size.width();
    // A box too wide to keep both margins is centred; otherwise it is centred on the target and
    // pushed inside. In the example above, a target x of 20 would give -30 and becomes 10.
    const double x =
        room <= 2 * margin ? room / 2 : std::clamp(target.x() - size.width() / 2, margin, room - margin);
    return {x, y};
}

// The painted box: a window of its own above everything, never taking input or focus.
class Tooltip::Box final : public QWidget {
public:
    explicit Box(Tooltip* owner)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          owner_(owner) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("kit-tooltip");
    }

    // Lays the message out for `context`'s theme, no wider than `maxWidth`.
    void configure(const QWidget* context, const QString& message, double maxWidth) {
        const bool dark = colorScheme(context).brightness == Brightness::dark;
        TextStyle style = AppTextStyle::subheadline.of(context);
        style.fontSize = 12;
        style.color = dark ? QColor(Qt::black) : QColor(Qt::white);
        fill_ = dark ? QColor(255, 255, 255, 230) : QColor(97, 97, 97, 230);
        text_.setText(message);
        text_.setStyle(style);
        text_.setTextAlign(TextAlign::center);
        text_.setSoftWrap(true);
        text_.setOverflow(TextOverflow::clip);
        // As wide as the longest line, then laid out again at that width so that centred lines sit
        // in the box.
        text_.setWidthBasis(TextWidthBasis::longestLine);
        text_.layout(0, std::max(0.0, maxWidth - tooltipPadding.left() - tooltipPadding.right()));
        text_.setWidthBasis(TextWidthBasis::parent);
        text_.layout(0, text_.size().width());
        const QSizeF textSize = text_.size();
        const QSizeF size(
            textSize.width() + tooltipPadding.left() + tooltipPadding.right(),
            std::max(tooltipMinHeight, textSize.height() + tooltipPadding.top() + tooltipPadding.bottom()));
        // Rounded up so that fractional text sizes are not cut: text of 50.4 by 15 needs 66.4 by
        // 23, and the box becomes 67 by 24 because of the minimum height.
        resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(owner_->opacity());
        p.fillPath(roundedSuperellipsePath(QRectF(rect()), BorderRadius::circular(4)), fill_);
        const QSizeF textSize = text_.size();
        // Centred by the real text size, since rounding and the minimum height can make the box
        // larger than text plus padding.
        text_.paint(&p, QPointF((width() - textSize.width()) / 2, (height() - textSize.height()) / 2));
    }

private:
    Tooltip* owner_;
    TextPainter text_;
    QColor fill_;
};

Tooltip::Tooltip(const TooltipParams& params, QWidget* child, QWidget* parent)
    : QWidget(parent), params_(params), child_(child) {
    attachPointerParticipant(this, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
        // Counted by the layout from now on, not only once the window shows.
        child->show();
    }
    applySemantics();
}

Tooltip::~Tooltip() {
    watchPresses(false);
    longPress_.reset();
    // The box has no parent widget, so nothing else would delete it.
    delete box_;
}

QWidget* Tooltip::wrap(const TooltipParams& params, QWidget* child) {
    // The caller gets the bare child back, so a message that may arrive later needs a Tooltip
    // constructed directly.
    if (params.message.isEmpty()) return child;
    return new Tooltip(params, child);
}

// A shown tip is laid out and placed again at once, while one that is already fading out keeps its
// old text until it is gone.
void Tooltip::setParams(const TooltipParams& params) {
    params_ = params;
    if (params_.message.isEmpty())
        dismiss();
    else if (box_ && shown_)
        placeBox();
    applySemantics();
}

void Tooltip::setMessage(const QString& message) {
    if (message == params_.message) return;
    TooltipParams p = params_;
    p.message = message;
    setParams(p);
}

QWidget* Tooltip::box() const {
    return box_;
}

bool Tooltip::isShowing() const {
    return shown_;
}

double Tooltip::opacity() const {
    return curved_ ? curved_->value() : 0.0;
}

void Tooltip::applySemantics() {
    // The description goes on the child, the widget that assistive tools meet as the control.
    // Without a message it is set to empty, which clears an earlier one.
    QWidget* target = child_ ? child_.data() : this;
    const bool described = !params_.excludeFromSemantics && !params_.message.isEmpty();
    target->setAccessibleDescription(described ? params_.message : QString());
}

// ---- triggers ----

void Tooltip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    const QPointingDevice* device = event->pointingDevice();
    const bool touch = device && device->type() == QInputDevice::DeviceType::TouchScreen;
    // Touch is left to the long press; otherwise a mere tap could open the tip.
    if (params_.message.isEmpty() || touch) return;
    hideTimer_.cancel();
    showTip(false);
}

void Tooltip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The short delay lets the mouse slip out and back without flicker, because enterEvent()
    // cancels the timer.
    if (shown_) hideAfter(tooltipExitDelay);
}

void Tooltip::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown() || event.kind == PointerDeviceKind::mouse || params_.message.isEmpty()) return;
    if (!longPress_) {
        longPress_ = std::make_unique<LongPressGestureRecognizer>();
        longPress_->onLongPress = [this] { showTip(true); };
        longPress_->onLongPressUp = [this] { hideAfter(tooltipTouchShowDuration); };
    }
    // Read again for each press, as the surrounding settings may have changed since the recognizer
    // was made.
    longPress_->setTouchSlop(MediaQuery::of(this).touchSlop);
    longPress_->addPointer(event);
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
    // Any press anywhere dismisses a shown tooltip.
    const QEvent::Type type = event->type();
    if (shown_ && (type == QEvent::MouseButtonPress || type == QEvent::TouchBegin)) dismiss();
    // A box left where its control was would point at something else: the control, or anything
    // that carries it (a scrolled page, the resized window), moving takes it away.
    if (shown_ && (type == QEvent::Move || type == QEvent::Resize) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // The box's own move and resize pass through here too, but it is a separate window and no
        // ancestor of the control, so placing it does not dismiss it.
        if (widget == this || widget->isAncestorOf(this)) dismiss();
    }
    // The event is not consumed, so the press that dismisses the tip still reaches its target.
    return QWidget::eventFilter(watched, event);
}

void Tooltip::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A control that goes away takes its tooltip along at once.
    hideTimer_.cancel();
    shown_ = false;
    watchPresses(false);
    if (fade_) fade_->setValue(0);
    if (box_) box_->hide();
}

// ---- showing ----

void Tooltip::showTip(bool byTouch) {
    (void)byTouch; // a long press's platform feedback is a no-op on Linux
    hideTimer_.cancel();
    if (!box_) box_ = new Box(this);
    if (!fade_) {
        fade_ = new AnimationController(tooltipFadeIn, this);
        curved_ = new CurvedAnimation(fade_, cubic(0.4, 0.0, 0.2, 1.0));
        connect(fade_, &Animation::valueChanged, this, [this] {
            if (box_) box_->update();
        });
        connect(fade_, &Animation::statusChanged, this, [this](AnimationStatus status) {
            if (status == AnimationStatus::dismissed && box_) box_->hide();
        });
    }
    // Set on every show, so the durations follow the motion settings in force at that moment.
    fade_->setDuration(motionDuration(this, tooltipFadeIn));
    fade_->setReverseDuration(motionDuration(this, tooltipFadeOut));
    shown_ = true;
    watchPresses(true);
    // Placed before it is shown, so that it does not appear first at an old position.
    placeBox();
    box_->show();
    fade_->forward();
}

void Tooltip::hideAfter(std::chrono::milliseconds delay) {
    hideTimer_.start(delay, [this] { dismiss(); });
}

void Tooltip::dismiss() {
    hideTimer_.cancel();
    // `shown_` is set only in showTip(), after the fade exists, so `fade_` is not null past this
    // point.
    if (!shown_) return;
    shown_ = false;
    watchPresses(false);
    fade_->reverse();
    // If the fade is already back at its start when reverse() returns, the box is hidden here
    // without waiting for a later status change.
    if (fade_->status() == AnimationStatus::dismissed && box_) box_->hide();
}

// Needs an existing box; both callers make sure of that. The window's area is preferred to the
// screen's, so the tip stays within its own window.
void Tooltip::placeBox() {
    QWidget* top = window();
    QRectF area = top->isWindow() ? QRectF(top->geometry()) : QRectF();
    if (area.isEmpty() && screen()) area = screen()->availableGeometry();
    box_->configure(this, params_.message, area.width() - 2 * tooltipMargin);
    // Made local to the area and shifted back afterwards: with a window at (100, 50), a control
    // centred at (300, 90) on screen has its target at (200, 40).
    const QPointF target = mapToGlobal(QPointF(width() / 2.0, height() / 2.0)) - area.topLeft();
    const QPointF at = tooltipPosition(area.size(), QSizeF(box_->size()), target, tooltipVerticalOffset,
                                       params_.preferBelow, tooltipMargin) +
                       area.topLeft();
    box_->move(at.toPoint());
}

// The filter sees the events of the whole application, so it is installed only while a tip is
// shown, and the flag keeps installing and removing paired.
void Tooltip::watchPresses(bool on) {
    if (on == watchingPresses_) return;
    watchingPresses_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

} // namespace vessa
