/*
 * Turns taps, keys and focus on a card into press feedback, state reports and a handler call.
 * Parameters pass through rebuild(), which moves the look towards the new colours and border,
 * hands CardSurface its Config and refreshes the icon and text themes. A pointer down goes to the
 * tap recognizer, whose callbacks show, release or cancel the press by way of the shared press_
 * animation; activate() serves keys without a recognizer. The pressed report follows that
 * animation rather than the finger: it is cleared when the value is back at 0.
 */
#include "vessa_ui/controls/press_surface.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/press_sparkles.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/gesture_recognizers.h"
#include "vessa_ui/foundation/widget_state.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QKeyEvent>

namespace vessa {

using namespace std::chrono_literals;

namespace {
constexpr auto pressSurfaceDelay = 150ms;
constexpr auto pressSurfaceInkFade = 200ms;
constexpr auto pressSurfaceTintFade = 250ms;
constexpr auto pressSurfaceLookChange = 200ms;

QColor pressSurfaceLerp(const std::optional<QColor>& a, const std::optional<QColor>& b, double t) {
    // A missing colour fades through the transparent version of the other.
    const QColor to = b ? *b : withOpacity(a.value_or(Qt::transparent), 0);
    // Resolved after `to`, whose colour it borrows: from none to opaque red it becomes red with
    // alpha 0, so halfway is half-transparent red, not a darker shade. With both missing, both
    // ends are transparent.
    const QColor from = a ? *a : withOpacity(to, 0);
    return lerpColor(from, to, t);
}
} // namespace

// The framework tap, plus a hook when the arena takes its pointer away: a tint shown at the pointer
// down has no tap down to cancel, yet must go when a scroll wins.
class PressSurface::TapRecognizer final : public TapGestureRecognizer {
public:
    std::function<void()> onPrimaryRejected;
    void rejectGesture(int pointer) override {
        // Settled before the base call, which may reset the primary pointer; after it the code
        // touches just these two locals.
        const bool primary = pointer == primaryPointer();
        const std::function<void()> hook = onPrimaryRejected;
        TapGestureRecognizer::rejectGesture(pointer);
        if (primary && hook) hook();
    }
};

PressSurface::PressSurface(QWidget* parent) : PressSurface(PressSurfaceParams{}, parent) {}

PressSurface::PressSurface(const PressSurfaceParams& params, QWidget* parent)
    : CardSurface(parent), params_(params), states_(params.statesController),
      sparkles_(new PressSparkles(this)) {
    report(WidgetState::disabled, !isActive());
    rebuild();
}

PressSurface::~PressSurface() {
    // The recognizer leaves its arena silently; no callback reaches a half-destroyed surface.
    tap_.reset();
    // QObject would cut the connection in its own destructor, after this class's members are gone;
    // done here, a signal in between cannot reach rebuild().
    if (watchingKeys_) disconnect(&FocusMovedByKey::instance(), nullptr, this, nullptr);
}

void PressSurface::setParams(const PressSurfaceParams& next) {
    WidgetStatesController* oldController = params_.statesController;
    params_ = next;
    states_ = next.statesController;
    // A surface disabled mid-press drops its feedback, including a tint still waiting for its
    // delay.
    if (!isActive() && (pressTimer_.isActive() || pressValue() > 0)) cancelPress();
    if (next.statesController && next.statesController != oldController) {
        next.statesController->update(WidgetState::pressed, pressValue() > 0);
        next.statesController->update(WidgetState::focused, focused_);
    }
    report(WidgetState::disabled, !isActive());
    rebuild();
}

// Edits a copy and passes it to setParams(), so that changing one field also cancels, reports and
// rebuilds as needed; the setters below do the same.
void PressSurface::setOnPressed(std::function<void()> onPressed) {
    PressSurfaceParams p = params_;
    p.onPressed = std::move(onPressed);
    setParams(p);
}

void PressSurface::setFill(const QColor& fill) {
    PressSurfaceParams p = params_;
    p.fill = fill;
    setParams(p);
}

void PressSurface::setSelected(bool selected) {
    PressSurfaceParams p = params_;
    p.selected = selected;
    setParams(p);
}

void PressSurface::setInert(bool inert) {
    PressSurfaceParams p = params_;
    p.inert = inert;
    setParams(p);
}

double PressSurface::pressValue() const {
    return press_ ? press_->value() : 0.0;
}

void PressSurface::report(WidgetState state, bool on) {
    if (states_) states_->update(state, on);
}

// ---- building ----

bool PressSurface::canRequestFocus() const {
    // Under directional navigation a disabled surface keeps its focus policy, so it can still take
    // focus.
    return isActive() || MediaQuery::of(this).navigationMode == NavigationMode::directional;
}

bool PressSurface::showsFocusRing() const {
    return focused_ && (RemoteFocusAdapter::isEnabledOf(this) || FocusMovedByKey::instance().moved());
}

BorderSide PressSurface::sideOf() const {
    if (!showsFocusRing()) return params_.side;
    BorderSide ring = focusRingSide(colorScheme(this), params_.ringStandsOff);
    if (params_.ringColor) ring.color = *params_.ringColor;
    return ring;
}

// Blends start_ and target_ by the curve; with no curve yet, t is 1 and the target is returned.
// The foreground stays unset when neither end has one, so updateContent() imposes no colour.
PressSurface::Look PressSurface::lookOnScreen() const {
    if (!target_) return start_;
    const double t = curved_ ? curved_->value() : 1.0;
    return {lerpColor(start_.fill, target_->fill, t),
            target_->foreground || start_.foreground
                ? std::optional<QColor>(pressSurfaceLerp(start_.foreground, target_->foreground, t))
                : std::nullopt,
            BorderSide::lerp(start_.side, target_->side, t)};
}

void PressSurface::moveLook(const Look& next) {
    if (!target_) {
        target_ = next;
        start_ = next;
        return;
    }
    // rebuild() runs for focus, theme and press changes too; an unchanged target must not restart
    // a running transition.
    if (*target_ == next) return;
    if (!isVisible() || !painted_) {
        // Nothing on screen to move from: a surface configured before it shows (or restyled when it
        // shows in a new place, before its first paint there) starts in its look.
        target_ = next;
        start_ = next;
        if (transition_ && transition_->value() != 1.0) transition_->setValue(1.0);
        return;
    }
    // The new transition starts from what is on screen, not from the old target.
    start_ = lookOnScreen();
    // Replaced after the sampling because lookOnScreen() reads it: with the curve at 0.5 between
    // white and black, the next change sets out from mid grey.
    target_ = next;
    if (!transition_) {
        transition_ = new AnimationController(pressSurfaceLookChange, this);
        curved_ = new CurvedAnimation(transition_, cubic(0.4, 0, 0.2, 1));
        // CardSurface gets the curve through Config; the icon and text themes hold plain colours
        // and are set again on each tick.
        connect(transition_, &Animation::valueChanged, this, [this] { updateContent(); });
    }
    transition_->setDuration(motionDuration(this, pressSurfaceLookChange));
    transition_->forward(0.0);
}

void PressSurface::rebuild() {
    const ColorScheme& scheme = colorScheme(this);
    // Comes first: the Config below reads target_, start_ and curved_, which moveLook() fills or
    // creates.
    moveLook({params_.fill, params_.foregroundColor, sideOf()});
    const bool active = isActive();

    Config c;
    c.shape = params_.shape;
    c.fill = target_->fill;
    c.previousFill = start_.fill;
    c.side = target_->side;
    c.previousSide = start_.side;
    c.transition = curved_;
    c.pressed = press_;
    c.hover = params_.showsHover && params_.look != PressLook::none ? withOpacity(scheme.onSurface, 0.04)
                                                                    : QColor(Qt::transparent);
    c.sparkles = sparkles_;
    c.inkColor =
        withOpacity(params_.inkColor.value_or(params_.foregroundColor.value_or(scheme.onSurface)), 0.1);
    c.look = params_.look;
    c.brightness = scheme.brightness;
    c.padding = params_.padding;
    c.minimum = params_.minimum;
    c.tapTarget = params_.tapTarget;
    c.interactive = active;
    c.selected = params_.selected;
    c.childFills = params_.childFills;
    c.clipsChild = params_.clipsChild;
    c.onActivate = [this] { activate(); };
    if (active) c.onPointerDown = [this](const PointerEvent& e) { handlePointerDown(e); };
    // Set on a disabled surface too: when it was disabled mid-press, the end still has to clear
    // trackedPointer_, or later presses would be turned away.
    c.onPointerEnd = [this](const PointerEvent& e) { handlePointerEnd(e); };
    if (params_.reportsHover) c.onHover = [this](bool hovering) { handleHover(hovering); };
    setConfig(c);

    const Qt::FocusPolicy policy = canRequestFocus() ? Qt::TabFocus : Qt::NoFocus;
    if (focusPolicy() != policy) {
        setFocusPolicy(policy);
        // Focus already held survives a policy change, so it is given up here. That leads through
        // focusOutEvent() back into rebuild(), which finds the policy already changed and does not
        // loop.
        if (policy == Qt::NoFocus && hasFocus()) clearFocus();
    }
    updateContent();
}

void PressSurface::updateContent() {
    const bool themed = (target_ && target_->foreground) || params_.iconSize || params_.textStyle;
    if (!themed) {
        delete std::exchange(iconScope_, nullptr);
        delete std::exchange(textScope_, nullptr);
        return;
    }
    const std::optional<QColor> foreground = lookOnScreen().foreground;
    IconThemeData icon;
    icon.size = params_.iconSize;
    icon.color = foreground;
    if (!iconScope_)
        iconScope_ = new IconTheme(icon, this);
    else
        iconScope_->setData(icon);
    if (params_.textStyle) {
        DefaultTextStyleData text{.style = foreground ? params_.textStyle->withColor(*foreground)
                                                      : *params_.textStyle,
                                  .softWrap = true,
                                  .overflow = TextOverflow::clip,
                                  .widthBasis = TextWidthBasis::parent};
        if (!textScope_)
            textScope_ = new DefaultTextStyle(text, this);
        else
            textScope_->setData(text);
    } else {
        delete std::exchange(textScope_, nullptr);
    }
}

bool PressSurface::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Colours, focus policy and ring are looked up through this widget, so a new theme, new media
    // settings or a new parent can change them.
    if (type == Theme::changeEventType() || type == MediaQuery::changeEventType() ||
        type == QEvent::ParentChange)
        rebuild();
    return CardSurface::event(event);
}

// ---- pointer ----

bool PressSurface::inScrollView() const {
    for (Scrollable* s = Scrollable::maybeOf(this); s; s = Scrollable::maybeOf(s))
        if (Scrollable::canScroll(s)) return true;
    return false;
}

void PressSurface::handlePointerDown(const PointerEvent& event) {
    // One pointer at a time: a second finger is ignored until handlePointerEnd() sees the first
    // one end.
    if (trackedPointer_) return;
    if (!tap_) {
        tap_ = std::make_unique<TapRecognizer>();
        tap_->onTapDown = [this](const TapDownDetails& d) {
            handleTapDown({PointerEventType::down, 0, d.kind, d.globalPosition});
        };
        tap_->onTap = [this] {
            releasePress();
            invoke();
        };
        tap_->onTapCancel = [this] { cancelPress(); };
        tap_->onPrimaryRejected = [this] { cancelPress(); };
    }
    tap_->setTouchSlop(MediaQuery::of(this).touchSlop);
    // Tested before trackedPointer_ is set, so a refused pointer does not block the next one.
    if (!tap_->isPointerAllowed(event)) return;
    trackedPointer_ = event.pointer;
    tap_->addPointer(event);
    inkPress_ = params_.look == PressLook::ink;
    if (inkPress_) {
        // A mouse shows ink at once; touch waits for the tap down.
        if (event.kind == PointerDeviceKind::mouse) fadeInInk();
        return;
    }
    // PressLook::none comes this way too: the value goes to 1 so that pressed is still reported.
    if (inScrollView())
        pressTimer_.start(pressSurfaceDelay, [this] { showPress(); });
    else
        showPress();
}

void PressSurface::handlePointerEnd(const PointerEvent& event) {
    if (trackedPointer_ == event.pointer) trackedPointer_.reset();
}

// A tint was dealt with at the pointer down. After a mouse down the ink is already shown, so
// fadeInInk() returns at once and just the sparkles are new.
void PressSurface::handleTapDown(const PointerEvent& down) {
    if (!inkPress_) return;
    if (Theme::of(this).platform() == TargetPlatform::android)
        sparkles_->start(down.localPosition(this), motionDuration(this, kSparkleDuration));
    fadeInInk();
}

void PressSurface::handleHover(bool hovering) {
    report(WidgetState::hovered, hovering && isActive());
}

void PressSurface::ensurePressController(double value) {
    if (press_) return;
    press_ = new AnimationController(AnimationController::Options{.value = value}, this);
    connect(press_, &Animation::valueChanged, this, [this] { pressSettled(); });
    connect(press_, &Animation::statusChanged, this, [this] { pressSettled(); });
    rebuild();
}

// Reached from both signals and directly from releasePress(), which covers a release already
// finished by then. releasing_ makes the first settled call count once; a value other than 0
// leaves pressed as it is.
void PressSurface::pressSettled() {
    if (!releasing_ || press_->isRunning()) return;
    releasing_ = false;
    if (press_->value() == 0.0) report(WidgetState::pressed, false);
}

void PressSurface::showPress() {
    pressTimer_.cancel();
    releasing_ = false;
    if (!press_)
        ensurePressController(1.0);
    else
        press_->setValue(1.0);
    report(WidgetState::pressed, true);
}

void PressSurface::fadeInInk() {
    if (inkShown_) return;
    inkShown_ = true;
    releasing_ = false;
    ensurePressController(0.0);
    // Starts from the present value, so a press during a release at 0.4 rises from 0.4 instead of
    // dropping to 0.
    press_->animateTo(1.0, motionDuration(this, pressSurfaceInkFade));
    report(WidgetState::pressed, true);
}

void PressSurface::releasePress() {
    inkShown_ = false;
    pressTimer_.cancel();
    if (!press_ || press_->value() == 0.0) {
        // A quick tap inside a scroll view: the delayed tint never showed.
        if (press_) press_->stop();
        releasing_ = false;
        report(WidgetState::pressed, false);
        return;
    }
    if (params_.look == PressLook::none) {
        cancelPress();
        return;
    }
    // Set before animateTo(), whose signals can reach pressSettled() at once.
    releasing_ = true;
    if (inkPress_)
        press_->animateTo(0.0, motionDuration(this, pressSurfaceInkFade), Curves::linear());
    else
        press_->animateTo(0.0, motionDuration(this, pressSurfaceTintFade), Curves::easeInOut());
    pressSettled();
}

// Cancelled ink fades out like a release, while a tint drops to 0 at once and pressed is cleared
// in the same call.
void PressSurface::cancelPress() {
    if (inkPress_) {
        releasePress();
        return;
    }
    pressTimer_.cancel();
    releasing_ = false;
    if (press_) press_->setValue(0.0);
    report(WidgetState::pressed, false);
}

void PressSurface::invoke() {
    // Tested again because the handler may have been removed between the pointer down and the tap.
    if (!isActive()) return;
    // A copy: the handler may replace the parameters or hide the surface.
    const std::function<void()> pressed = params_.onPressed;
    pressed();
}

// No pointer position exists here. Android ink shows sparkles without an origin and leaves the
// press value alone; otherwise the value jumps to 1 and is released in the same call.
void PressSurface::activate() {
    if (!isActive()) return;
    if (params_.look == PressLook::ink && Theme::of(this).platform() == TargetPlatform::android) {
        sparkles_->start(std::nullopt, motionDuration(this, kSparkleDuration));
    } else {
        // No pointer down has set it, and releasePress() picks its fade by it.
        inkPress_ = params_.look == PressLook::ink;
        showPress();
        releasePress();
    }
    invoke();
}

// ---- keyboard and focus ----

void PressSurface::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool activates =
        key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
    if (!activates || !isActive() || (event->modifiers() & ~Qt::KeypadModifier)) {
        CardSurface::keyPressEvent(event);
        return;
    }
    // A held key counts once.
    if (!event->isAutoRepeat()) activate();
    event->accept();
}

// The key-focus signal is watched just while focused, so a change rebuilds the focused surface and
// not its siblings; watchingKeys_ keeps connect and disconnect in pairs.
void PressSurface::handleFocusChange(bool focused) {
    report(WidgetState::focused, focused);
    if (focused && !watchingKeys_) {
        watchingKeys_ = true;
        connect(&FocusMovedByKey::instance(), &FocusMovedByKey::movedChanged, this, [this] { rebuild(); });
    } else if (!focused && watchingKeys_) {
        watchingKeys_ = false;
        disconnect(&FocusMovedByKey::instance(), nullptr, this, nullptr);
    }
    // Must precede rebuild(), whose sideOf() decides on the ring by it.
    focused_ = focused;
    rebuild();
}

void PressSurface::focusInEvent(QFocusEvent* event) {
    CardSurface::focusInEvent(event);
    handleFocusChange(true);
}

void PressSurface::focusOutEvent(QFocusEvent* event) {
    CardSurface::focusOutEvent(event);
    handleFocusChange(false);
}

void PressSurface::hideEvent(QHideEvent* event) {
    CardSurface::hideEvent(event);
    // Hidden surfaces' tickers are muted: their sparkles end.
    sparkles_->clear();
    // From here until the next paint moveLook() adopts a new look without animating.
    painted_ = false;
}

void PressSurface::paintEvent(QPaintEvent* event) {
    painted_ = true;
    CardSurface::paintEvent(event);
}

} // namespace vessa
