/*
 * Turns taps, drags and keys into requests for the opposite value, and paints the track and thumb
 * from two animations: one for the on-ness, one for the press. A request does not change the
 * stored value; that happens in setValue, which then runs the thumb to its new end. During a drag
 * the finger writes the toggle animation directly, with linear curves so that thumb and finger
 * move alike. The animations are created on first need, and until then the getters answer from the
 * stored value.
 */
#include "vessa_ui/controls/switch.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr auto switchToggleDuration = 300ms;
constexpr auto switchPressDuration = 150ms;
constexpr auto switchLiftDuration = 200ms;
// The thumb's centre stays 16 from either end of the 52 wide track, which leaves 52 - 2 * 16 = 20
// to travel.
constexpr double switchTravel = 20;
const QSizeF switchTrackSize(52, 32);

const CurvePtr& switchOvershoot() {
    static const CurvePtr curve = cubic(0.175, 0.885, 0.32, 1.275);
    return curve;
}
const CurvePtr& switchOvershootFlipped() {
    static const CurvePtr curve = std::make_shared<FlippedCurve>(switchOvershoot());
    return curve;
}

double switchLerp(double a, double b, double t) {
    return a + (b - a) * t;
}
} // namespace

// `t` shapes the thumb and `position` places it. Only `t` is clamped, so an overshooting position
// can carry the thumb past its end without distorting it. At rest it is 24 × 24, pressed 40 × 40;
// half way, where the sine is 1, these become 34 × 22 and 50 × 38. `p` blends between the two
// sizes: at either end, p = 0.5 gives 32 × 32.
SwitchGeometry SwitchGeometry::of(QSizeF box, double t, double position, double p, bool rtl) {
    t = std::clamp(t, 0.0, 1.0);
    const QRectF track(
        QPointF((box.width() - switchTrackSize.width()) / 2, (box.height() - switchTrackSize.height()) / 2),
        switchTrackSize);
    const double w = std::sin(std::numbers::pi * t);
    const QSizeF rest(switchLerp(24, 34, w), switchLerp(24, 22, w));
    const QSizeF pressed(40 + 10 * w, 40 - 2 * w);
    const QSizeF size(switchLerp(rest.width(), pressed.width(), p),
                      switchLerp(rest.height(), pressed.height(), p));
    const double cx =
        rtl ? track.right() - 16 - switchTravel * position : track.left() + 16 + switchTravel * position;
    const QPointF centre(cx, track.center().y());
    return {track, QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                          size.height())};
}

Switch::Switch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)) {
    attachPointerParticipant(this, this);
    installKitAccessibility();
    // The focus ring depends on how focus last moved, which can change while this switch keeps the
    // focus.
    connect(&FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this, [this] {
        if (hasFocus()) update();
    });
    // Tab reaches the switch, but a click does not give it focus.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool Switch::showsLens() const {
    // False at rest, so the glass scope is looked up only during a press.
    return pressValue() > 0 && LiquidGlassScope::of(this);
}

Switch::~Switch() {
    if (lens_) lens_->dispose();
    // The recognizers' callbacks capture this switch, so they go first, while its other members
    // still exist.
    tap_.reset();
    drag_.reset();
}

QSize Switch::sizeHint() const {
    // Just holds the pressed thumb: in a box 60 wide the track starts at 4, the thumb of an off
    // switch is centred at 20, and its 40 wide pressed form reaches exactly to 0. The height of 40
    // fits it likewise.
    return {60, Theme::of(this).tapTargetSize() == TapTargetSize::padded ? 48 : 40};
}

// Starts the toggle at the stored value, so it must run before that value changes; otherwise the
// thumb would begin at the new end and have nothing to animate.
void Switch::ensureControllers() {
    if (toggle_) return;
    toggle_ = new AnimationController(AnimationController::Options{.value = value_ ? 1.0 : 0.0}, this);
    position_ = new CurvedAnimation(toggle_, switchOvershoot(), switchOvershootFlipped());
    pressController_ = new AnimationController(AnimationController::Options{}, this);
    press_ = new CurvedAnimation(pressController_, Curves::easeOutCubic());
    applyDurations();
    connect(toggle_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(pressController_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Called before each press and settle, and on media query changes, so that the durations follow
// the current motion settings.
void Switch::applyDurations() {
    if (!toggle_) return;
    toggle_->setDuration(motionDuration(this, switchToggleDuration));
    pressController_->setDuration(motionDuration(this, switchPressDuration));
}

double Switch::toggleValue() const {
    return toggle_ ? toggle_->value() : (value_ ? 1.0 : 0.0);
}
double Switch::positionValue() const {
    return position_ ? position_->value() : (value_ ? 1.0 : 0.0);
}
double Switch::pressValue() const {
    return press_ ? press_->value() : 0.0;
}

SwitchGeometry Switch::geometryNow() const {
    return SwitchGeometry::of(QSizeF(size()), toggleValue(), positionValue(), pressValue(), rightToLeft());
}

// ---- motion ----

void Switch::useLinearCurves(bool linear) {
    // Needs the controllers to exist. Both directions change together because a drag may move the
    // toggle either way.
    position_->setCurve(linear ? Curves::linear() : switchOvershoot());
    position_->setReverseCurve(linear ? Curves::linear() : switchOvershootFlipped());
}

// Only asks: if the parent does not answer with setValue, the stored value stays as it was.
void Switch::flip() {
    // A copy: the handler may replace the callback or delete the switch.
    const std::function<void(bool)> changed = onChanged_;
    if (changed) changed(!value_);
}

void Switch::press() {
    ensureControllers();
    applyDurations();
    // A lift still pending from an earlier flip would otherwise end this press early.
    liftTimer_.cancel();
    pressController_->forward();
}

void Switch::unpress() {
    if (pressController_) pressController_->reverse();
}

// A press that ends by itself: the thumb swells for 150 ms, and at 200 ms it starts to shrink
// again.
void Switch::lift() {
    press();
    liftTimer_.start(motionDuration(this, switchLiftDuration), [this] { unpress(); });
}

void Switch::settle() {
    ensureControllers();
    applyDurations();
    if (value_)
        toggle_->forward();
    else
        toggle_->reverse();
}

void Switch::release() {
    if (!dragging_) {
        flip();
        lift();
        return;
    }
    unpress();
    dragging_ = false;
    // An off switch dragged by 8 stands at 0.4 and slides back; dragged by 12 it stands at 0.6 and
    // asks for on.
    const bool on = toggle_->value() >= 0.5;
    if (on == value_) {
        settle();
        return;
    }
    flip();
    // The parent answers with the new value first; then the thumb goes where the value is.
    settleTimer_.start(0ms, [this] { settle(); });
}

void Switch::cancel() {
    unpress();
    // Without a drag the finger has not moved the toggle, so undoing the press is enough.
    if (dragging_) {
        dragging_ = false;
        settle();
    }
}

void Switch::setValue(bool value) {
    if (value == value_) return;
    ensureControllers(); // from the old value
    value_ = value;
    const AnimationStatus status = toggle_->status();
    // Brings the overshoot back after a drag, but only at an end of the travel, where both curves
    // give the same position. A swap in mid-travel would make the thumb jump.
    if (status == AnimationStatus::completed || status == AnimationStatus::dismissed) useLinearCurves(false);
    // From rest the distance is 1, so the thumb swells on its way. After a drag past half way, say
    // to 0.6, only 0.4 remains and it just slides home.
    if (std::abs(toggle_->value() - (value ? 1.0 : 0.0)) > 0.5) lift();
    settle();
    update();
}

// ---- input ----

void Switch::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown()) return;
    if (!tap_) {
        tap_ = std::make_unique<TapGestureRecognizer>();
        tap_->onTapDown = [this](const TapDownDetails&) { press(); };
        tap_->onTap = [this] {
            // release() would take a tap during a drag for the end of that drag.
            if (!dragging_) release();
        };
        tap_->onTapCancel = [this] { cancel(); };
        drag_ = std::make_unique<DragGestureRecognizer>(DragAxis::horizontal);
        // The whole movement counts, slop included: the thumb follows the finger from where it went down.
        drag_->dragStartBehavior = DragStartBehavior::down;
        drag_->onStart = [this](const DragStartDetails&) {
            // Comes first because it creates the controllers that the linear curves and the
            // updates below use.
            press();
            dragging_ = true;
            useLinearCurves(true);
        };
        drag_->onUpdate = [this](const DragUpdateDetails& d) {
            // In a right-to-left layout the on end is at the left, so the sign turns. A move of 5
            // towards it adds 5 / 20 = 0.25.
            const double delta = d.primaryDelta.value_or(d.delta.x()) * (rightToLeft() ? -1 : 1);
            toggle_->setValue(toggle_->value() + delta / switchTravel);
        };
        drag_->onEnd = [this](const DragEndDetails&) { release(); };
        drag_->onCancel = [this] { cancel(); };
    }
    // Read again on each press, since the recognizers are kept from one press to the next.
    const std::optional<double> slop = MediaQuery::of(this).touchSlop;
    tap_->setTouchSlop(slop);
    drag_->setTouchSlop(slop);
    tap_->addPointer(event);
    drag_->addPointer(event);
}

void Switch::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates =
        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
    // Enter on the number pad carries the keypad modifier, so that one is let through; any other
    // modifier passes the key on.
    if (!activates || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key flips once, and its repeats are still consumed.
    if (!event->isAutoRepeat()) flip();
    event->accept();
}

void Switch::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void Switch::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

bool Switch::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // The size hint depends on the theme's tap target size, so the layout has to ask for it again.
    if (type == Theme::changeEventType() || type == QEvent::ParentChange) updateGeometry();
    if (type == MediaQuery::changeEventType() || type == QEvent::ParentChange) applyDurations();
    return QWidget::event(event);
}

KitAccessibleInfo Switch::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::CheckBox;
    info.enabled = true;
    info.focusable = true;
    // The stored value, not where the thumb stands during a drag or an animation.
    info.checked = value_;
    info.hasToggle = true;
    info.hasPress = true;
    return info;
}

// ---- paint ----

void Switch::paintEvent(QPaintEvent*) {
    const ColorScheme& cs = colorScheme(this);
    const double t = std::clamp(toggleValue(), 0.0, 1.0);
    const double p = pressValue();
    const SwitchGeometry g = geometryNow();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppShape pill = AppShape::pill();

    painter.fillPath(pill.outerPath(g.track), lerpColor(cs.surfaceContainerHighest, cs.primary, t));

    const QColor c = lerpColor(cs.outline, cs.onPrimary, t);
    // One soft shadow, offset (0, 2), blur 6, while pressed.
    const BoxShadow shadow{withOpacity(cs.shadow, cs.shadow.alphaF() * 0.2 * p), QPointF(0, 2), 6};
    if (showsLens()) {
        // The thumb dissolves into a glass lens as the press grows; the pane carries the shadow.
        if (!lens_) lens_ = std::make_unique<LiquidGlassPane>(this);
        LiquidGlassPaintOptions options;
        options.shadows = std::span<const BoxShadow>(&shadow, 1);
        lens_->paint(&painter, g.thumb, LiquidGlassCorners::circular(g.thumb.height() / 2),
                     LiquidGlassStyle::lens(cs).scale(p), options);
        // The solid thumb fades as the lens grows: at p = 0.25 it keeps 75 % of its alpha, at p =
        // 1 nothing.
        painter.fillPath(pill.outerPath(g.thumb), withOpacity(c, c.alphaF() * (1 - p)));
    } else {
        // The pane is cleared but kept, so the next press under glass reuses it.
        if (lens_) lens_->clear();
        if (p > 0) {
            // Rings fading outwards stand in for the blur.
            const QRectF base = g.thumb.translated(shadow.offset);
            // Six stacked fills, reaching from 3 down to 0.5 beyond the thumb, each with a sixth
            // of the shadow's alpha. A point 2.2 outside lies under two of them, one just beside
            // the thumb under all six.
            for (int i = 6; i >= 1; --i) {
                const double grow = i * 0.5;
                painter.fillPath(pill.outerPath(base.adjusted(-grow, -grow, grow, grow)),
                                 withOpacity(shadow.color, shadow.color.alphaF() / 6.0));
            }
        }
        // Pressed without glass: the thumb turns towards opaque white.
        painter.fillPath(pill.outerPath(g.thumb), lerpColor(c, QColor(255, 255, 255), p));
    }

    // The ring shows while focus was last moved by a key.
    if (hasFocus() && (FocusMovedByKey::instance().moved() || RemoteFocusAdapter::isEnabledOf(this))) {
        // Drawn around the track, not the larger widget box. With the remote focus adapter enabled
        // it shows however focus arrived.
        const BorderSide ring = focusRingSide(cs, true);
        paintBorderSide(&painter, g.track, BorderRadius::circular(1000), ring);
    }
}

} // namespace vessa
