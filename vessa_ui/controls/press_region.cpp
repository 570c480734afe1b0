/*
 * Gathers press, hover and focus changes into one set of widget states and lets the overlay colour
 * follow that set. Input handlers go through setState(), which retargets the overlay when the set
 * has changed; the fade then repaints the region as it runs. New parameters go through apply(),
 * which brings focus policy, cursor and states back in line. Taps, activation keys and the
 * accessibility press meet in activate(). ActivateBox shares the layout helper and takes over its
 * child in the same way.
 */
#include "vessa_ui/controls/press_region.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/surface_level.h"
#include "vessa_ui/theme/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr auto pressRegionFade = 50ms;

QVBoxLayout* pressRegionLayout(QWidget* host) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// KeypadModifier is masked out, so Enter on the number pad still counts, while Ctrl+Enter or
// Shift+Space leaves a bit set and is turned away.
bool pressRegionActivates(const QKeyEvent* event) {
    const int key = event->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select) &&
           !(event->modifiers() & ~Qt::KeypadModifier);
}
} // namespace

PressRegion::PressRegion(QWidget* parent) : PressRegion(PressRegionParams{}, parent) {}

PressRegion::PressRegion(const PressRegionParams& params, QWidget* parent)
    : QWidget(parent), params_(params) {
    attachPointerParticipant(this, this);
    installKitAccessibility();
    pressRegionLayout(this);
    apply();
}

PressRegion::~PressRegion() {
    tap_.reset();
}

void PressRegion::setParams(const PressRegionParams& params) {
    params_ = params;
    apply();
}

void PressRegion::setChild(QWidget* child) {
    // Returns early for the same child, which the next line would otherwise delete. If the old
    // child was destroyed elsewhere, the QPointer is null and the delete does nothing.
    if (child == child_) return;
    delete child_.data();
    child_ = child;
    if (child_) layout()->addWidget(child_);
}

void PressRegion::apply() {
    const bool active = isActive();
    const Qt::FocusPolicy policy = active && params_.focusable ? Qt::TabFocus : Qt::NoFocus;
    if (focusPolicy() != policy) {
        setFocusPolicy(policy);
        // Changing the policy does not take away focus already held, and a disabled region would
        // go on receiving keys.
        if (policy == Qt::NoFocus && hasFocus()) clearFocus();
    }
    if (params_.cursor)
        setCursor(*params_.cursor);
    else if (active)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (!active) {
        // No press without a callback: a press in progress ends here, silently.
        tap_.reset();
        states_.remove(WidgetState::pressed);
    }
    states_.set(WidgetState::focused, active && hasFocus());
    states_.set(WidgetState::hovered, active && hovering_);
    retargetOverlay();
    // Needed even when the overlay target stays the same, as the fill or the shape may be new.
    update();
}

void PressRegion::activate() {
    if (!isActive()) return;
    // A copy: the callback may replace the parameters.
    const std::function<void()> pressed = params_.onPressed;
    pressed();
}

// A state that is already as asked ends here, so repeated events do not restart the fade.
void PressRegion::setState(WidgetState state, bool on) {
    if (!states_.set(state, on)) return;
    if (params_.overlay) retargetOverlay();
}

// With StateOverlay, focus outranks hover and the two do not add up: a region both focused and
// hovered gets 31/255, not 41/255. Pressed alone gives no colour.
std::optional<QColor> PressRegion::overlayTarget() const {
    if (!params_.overlay) return std::nullopt;
    if (const auto* resolve = std::get_if<StateColor>(&*params_.overlay))
        return *resolve ? (*resolve)(states_) : std::nullopt;
    const auto& overlay = std::get<StateOverlay>(*params_.overlay);
    const bool dark = Theme::brightnessOf(this) == Brightness::dark;
    const QColor base = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    if (states_.contains(WidgetState::focused)) return withOpacity(base, 31 / 255.0);
    if (overlay.showsHover && states_.contains(WidgetState::hovered)) return withOpacity(base, 10 / 255.0);
    return std::nullopt;
}

QColor PressRegion::overlayOnScreen() const {
    if (!fade_) return fadeTo_;
    return lerpColor(fadeFrom_, fadeTo_, fade_->value());
}

void PressRegion::retargetOverlay() {
    const QColor target = overlayTarget().value_or(QColor(Qt::transparent));
    // Compared with the goal, not with the colour on screen, so a fade already heading there runs
    // on. Below, the visible colour is sampled before fadeTo_ changes because overlayOnScreen()
    // reads both: halfway from alpha 0 to 31, a return to 0 starts from about 15.
    if (target == fadeTo_) return;
    // A new colour takes over from the colour on screen.
    fadeFrom_ = overlayOnScreen();
    fadeTo_ = target;
    if (!fade_) {
        fade_ = new AnimationController(pressRegionFade, this);
        connect(fade_, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    fade_->setDuration(motionDuration(this, pressRegionFade));
    fade_->forward(0.0);
    update();
}

void PressRegion::paintEvent(QPaintEvent*) {
    const bool overlay = params_.overlay.has_value();
    if (!params_.color && !overlay && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = params_.shape.value_or(AppShape()).outerPath(QRectF(rect()));
    if (params_.color) p.fillPath(path, *params_.color);
    if (overlay) {
        const QColor color = overlayOnScreen();
        if (color.alpha() > 0) p.fillPath(path, color);
    }
    // Reached by keyboard: the kit's ring, as every focusable control shows it (a tint alone reads
    // as a hover).
    if (hasFocus() && FocusMovedByKey::instance().moved()) {
        const BorderSide ring = focusRingSide(colorScheme(this));
        // A pen straddles its path; pulling the outline in by half the width keeps the whole
        // stroke inside the widget, so a ring 2 wide is inset by 1.
        const double inset = ring.width / 2;
        p.strokePath(params_.shape.value_or(AppShape())
                         .outerPath(QRectF(rect()).adjusted(inset, inset, -inset, -inset)),
                     QPen(ring.color, ring.width));
    }
}

bool PressRegion::event(QEvent* event) {
    if (event->type() == Theme::changeEventType()) retargetOverlay();
    return QWidget::event(event);
}

// The recognizer gets the pointer at the down and reports back through its callbacks, so other
// events are dropped here. It is built on the first press, and again after apply() has dropped it.
void PressRegion::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    if (!event.isDown() || !isActive()) return;
    if (!tap_) {
        tap_ = std::make_unique<TapGestureRecognizer>();
        tap_->onTapDown = [this](const TapDownDetails&) { setState(WidgetState::pressed, true); };
        tap_->onTapUp = [this](const TapUpDetails&) { setState(WidgetState::pressed, false); };
        tap_->onTapCancel = [this] { setState(WidgetState::pressed, false); };
        tap_->onTap = [this] { activate(); };
    }
    tap_->setTouchSlop(MediaQuery::of(this).touchSlop);
    tap_->addPointer(event);
}

KitAccessibleInfo PressRegion::accessibleInfo() const {
    KitAccessibleInfo info;
    info.role = QAccessible::Button;
    info.enabled = isActive();
    info.hasPress = isActive() && !params_.excludeTapSemantics;
    info.focusable = focusPolicy() != Qt::NoFocus;
    return info;
}

void PressRegion::accessiblePress() {
    if (!params_.excludeTapSemantics) activate();
}

void PressRegion::keyPressEvent(QKeyEvent* event) {
    if (!isActive() || !pressRegionActivates(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeats are accepted but do nothing: a held key activates once and its repeats do not
    // reach the parent.
    if (!event->isAutoRepeat()) activate();
    event->accept();
}

void PressRegion::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    setState(WidgetState::focused, isActive());
}

void PressRegion::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    setState(WidgetState::focused, false);
}

void PressRegion::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Remembered while disabled too, so apply() can show hover at once when the region is enabled
    // under a resting pointer.
    hovering_ = true;
    setState(WidgetState::hovered, isActive());
}

void PressRegion::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    setState(WidgetState::hovered, false);
}

ActivateBox::ActivateBox(QWidget* child, bool active, QWidget* parent) : QWidget(parent) {
    pressRegionLayout(this);
    // setChild() relies on layout(), so the layout has to exist first; PressRegion's constructor
    // prepares its layout for the same reason.
    setChild(child);
    setActive(active);
}

void ActivateBox::setActive(bool active) {
    active_ = active;
    // A widget transparent for the mouse hides its whole subtree from hit testing (touch included).
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
}

void ActivateBox::setChild(QWidget* child) {
    if (child == child_) return;
    delete child_.data();
    child_ = child;
    if (child_) layout()->addWidget(child_);
}

} // namespace vessa
