/*
 * Turns stock filled and icon buttons into quiet pills by wrapping them in a theme widget that
 * hands down styles and background builders, not by subclassing them. Settings travel down through
 * scope objects attached to the wrapping widgets, and a button's background builder looks up from
 * the button for the hover mark of its group. The buttons of a group report hover to that one
 * shared mark, whose two springs drive its position and its strength. Outer widgets must be in
 * place before the buttons go in, because styles are resolved from whatever lies above.
 * Reparenting, showing and theme changes make themes and groups decide again between plain, glass
 * and goo looks.
 */
#include "vessa_ui/controls/tonal_button.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/goo.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/foundation/spring.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointingDevice>

#include <algorithm>

namespace vessa {

// Which glass the tonal buttons below use, for groups and bars that draw their own pane.
class TonalGlassButtons : public ValueScope<TonalGlassButtons, bool> {
public:
    using ValueScope::ValueScope;
};

namespace {

// One child in a layout with no margins, so size hints pass through.
QHBoxLayout* tonalSingleLayout(QWidget* host) {
    auto* layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Swaps the one child that `slot` tracks; a null `child` empties the host, which must already have
// a layout. The old child is deleted unless it contains the new one or sits inside it. Rewrapping
// a button's content can pass such pairs, and deleting the old widget would then destroy the new
// one or part of it.
void tonalPlaceChild(QWidget* host, QWidget*& slot, QWidget* child) {
    QLayout* layout = host->layout();
    // The tracked child may have been moved elsewhere since, so parent and layout are checked
    // before the call counts as a repeat.
    if (child && child == slot && child->parentWidget() == host && layout->indexOf(child) >= 0) return;
    if (slot && slot != child) {
        layout->removeWidget(slot);
        if (!slot->isAncestorOf(child) && !(child && child->isAncestorOf(slot))) delete slot;
    }
    slot = child;
    if (!child) return;
    // A widget constructed with `host` as its parent is still not in the layout, as with the
    // FilledButton that TonalButton creates, so the parent alone does not settle it.
    if (child->parentWidget() != host || layout->indexOf(child) < 0) layout->addWidget(child);
    child->show();
    host->updateGeometry();
}

// The tonal pill: the raised surface colour of its place, behind its child.
class TonalPillSurface : public QWidget {
public:
    explicit TonalPillSurface(QWidget* child) {
        tonalSingleLayout(this);
        setChild(child);
    }
    void setChild(QWidget* child) { tonalPlaceChild(this, child_, child); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint and not stored, so a new scheme or a new place
        // needs no more than a repaint.
        painter.fillPath(AppShape::pill().outerPath(rect()),
                         colorOf(raisedSurfaceLevel(this), colorScheme(this)));
    }

private:
    QWidget* child_ = nullptr;
};

// Carries a group's mark down to its buttons. TonalButtonTheme::feedback() looks for this scope to
// choose between a hover slot and the elastic swell.
class TonalHoverMarkScope : public Scope {
public:
    TonalHoverMarkScope(TonalHoverMark* mark, QWidget* host) : Scope(host, scopeKind()), mark_(mark) {}
    TonalHoverMark* mark() const { return mark_; }
    static const void* scopeKind() { return ScopeIdentity<TonalHoverMarkScope>::kind(); }

private:
    TonalHoverMark* mark_;
};

// An event without a pointing device counts as not touch, so it still brings the mark.
bool tonalIsTouch(const QEnterEvent* event) {
    const QPointingDevice* device = event->pointingDevice();
    return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}

// One button's hover region in a group: the mouse entering it brings the mark.
class TonalHoverSlot : public QWidget {
public:
    explicit TonalHoverSlot(TonalHoverMark* mark) : mark_(mark) { tonalSingleLayout(this); }
    ~TonalHoverSlot() override {
        // Runs while the QWidget part is still alive, so the mark's guarded pointer still equals
        // `this` and the mark can fade from its last place.
        if (mark_) mark_->leave(this);
    }

    TonalHoverMark* mark() const { return mark_; }
    void setChild(QWidget* child) { tonalPlaceChild(this, child_, child); }
    void setSlotEnabled(bool enabled) {
        if (enabled == enabled_) return;
        enabled_ = enabled;
        // Disabling under the mouse takes the mark away at once. Enabling again does not bring it
        // back until the mouse enters anew.
        if (!enabled_ && mark_) mark_->leave(this);
    }

protected:
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        // A finger has no hover to end, so touch must not bring the mark. leaveEvent() needs no
        // such test, because the mark ignores a slot that is not its current one.
        if (enabled_ && mark_ && !tonalIsTouch(event)) mark_->enter(this);
    }
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        if (mark_) mark_->leave(this);
    }

private:
    // Guarded because the mark is a child of the stack and can be deleted before the slots when
    // the group is torn down.
    QPointer<TonalHoverMark> mark_;
    QWidget* child_ = nullptr;
    bool enabled_ = true;
};

// The group's row with the mark painted behind it.
class TonalHoverMarkStack : public QWidget {
public:
    // The mark is owned by the stack, and the scope hangs on the same widget so that every button
    // placed below it finds this mark.
    TonalHoverMarkStack() : mark_(new TonalHoverMark(this)) { new TonalHoverMarkScope(mark_, this); }
    TonalHoverMark* mark() const { return mark_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        mark_->paint(&painter, colorScheme(this).onSurface);
    }

private:
    TonalHoverMark* mark_;
};

SpringDescription tonalMarkSlide() {
    return {1, 2350, 92.10591729091024};
}

SpringDescription tonalMarkFade() {
    return SpringDescription::withDurationAndBounce(0.38, 0);
}

// Blends each edge on its own, so position and size change together: from x 2..34 to x 38..98, t =
// 0.5 gives 20..66.
QRectF tonalLerpRect(const QRectF& a, const QRectF& b, double t) {
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QRectF(QPointF(mix(a.left(), b.left()), mix(a.top(), b.top())),
                  QPointF(mix(a.right(), b.right()), mix(a.bottom(), b.bottom())));
}

// The background the button built last, below its surface, so state changes keep its hover.
template <class T> T* tonalReusedWrapper(QWidget* context) {
    auto* button = qobject_cast<StyledButton*>(context);
    QWidget* holder = button && button->surface() ? button->surface()->child() : nullptr;
    if (!holder) return nullptr;
    // Looks at direct children only. The wrappers here declare no Q_OBJECT, so dynamic_cast tells
    // them apart where qobject_cast could not.
    for (QObject* child : holder->children())
        if (auto* wrapper = dynamic_cast<T*>(child)) return wrapper;
    return nullptr;
}

} // namespace

TonalButtonMetrics tonalButtonMetrics(TonalButtonSize size) {
    switch (size) {
    case TonalButtonSize::bar:
        return {44, 24};
    case TonalButtonSize::docked:
        return {48, 24};
    case TonalButtonSize::section:
        return {36, 20};
    }
    return {36, 20};
}

// ---- TonalButtonTheme ----

TonalButtonTheme::TonalButtonTheme(bool contained, bool glass, TonalButtonSize size, QWidget* child,
                                   QWidget* parent)
    : QWidget(parent), contained_(contained), glass_(glass), size_(size) {
    tonalSingleLayout(this);
    // Styles and scopes come before the child, so the child already finds them when it is placed.
    apply(true);
    setChild(child);
}

TonalButtonTheme::~TonalButtonTheme() = default;

void TonalButtonTheme::setChild(QWidget* child) {
    tonalPlaceChild(this, child_, child);
}

QSize TonalButtonTheme::sizeHint() const {
    // Without a child this is an invalid size, which Qt layouts read as no recommendation.
    return child_ ? child_->sizeHint() : QSize();
}

QSize TonalButtonTheme::minimumSizeHint() const {
    return child_ ? child_->minimumSizeHint() : QSize();
}

void TonalButtonTheme::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
}

bool TonalButtonTheme::glassOf(const QWidget* context) {
    const TonalGlassButtons* scope = TonalGlassButtons::nearest(context);
    return scope && scope->value();
}

ButtonBackgroundBuilder TonalButtonTheme::paneOf(bool glass,
                                                 std::function<bool(const WidgetStates&)> tinted) {
    // An empty builder, not one that returns the child unchanged, lets apply() and feedback() see
    // with a plain bool test that there is no pane.
    if (!glass) return nullptr;
    return [tinted = std::move(tinted)](QWidget* context, const WidgetStates& states,
                                        QWidget* child) -> QWidget* {
        // Scheme and tint are read anew for each build, so a state change such as selected picks
        // the other style the next time the button builds its background.
        const ColorScheme& cs = colorScheme(context);
        const LiquidGlassStyle style =
            tinted(states) ? LiquidGlassStyle::tinted(cs, cs.primary) : LiquidGlassStyle::regular(cs);
        auto build = LiquidGlass::buttonBackground<WidgetStates>(
            [style](const WidgetStates&) { return style; },
            [](const WidgetStates& s) { return s.contains(WidgetState::pressed); });
        return build(context, states, child);
    };
}

ButtonBackgroundBuilder TonalButtonTheme::feedback(ButtonBackgroundBuilder builder) {
    return [builder = std::move(builder)](QWidget* context, const WidgetStates& states,
                                          QWidget* child) -> QWidget* {
        QWidget* inner = builder ? builder(context, states, child) : child;
        // A builder may return nothing; the bare child then takes the pane's place, so the hover
        // wrapper is never left empty.
        if (!inner) inner = child;
        if (auto* scope = nearestScope<TonalHoverMarkScope>(context)) {
            auto* slot = tonalReusedWrapper<TonalHoverSlot>(context);
            // A slot keeps its mark for life. A button that moved to another group therefore needs
            // a new slot, or it would go on driving the old group's mark.
            if (!slot || slot->mark() != scope->mark()) slot = new TonalHoverSlot(scope->mark());
            // Updated on each build because the slot outlives state changes; a disabled button
            // must neither bring the mark nor keep it.
            slot->setSlotEnabled(!states.contains(WidgetState::disabled));
            slot->setChild(inner);
            return slot;
        }
        auto* hover = tonalReusedWrapper<ElasticHover>(context);
        if (!hover) hover = new ElasticHover;
        hover->setChild(inner);
        return hover;
    };
}

void TonalButtonTheme::apply(bool force) {
    // Creating or updating the scopes below can send change events back to this widget, and
    // event() would then call apply() in the middle of its own run.
    if (applying_) return;
    const QWidget* above = parentWidget();
    const ColorScheme& cs = colorScheme(this);
    const TonalButtonMetrics m = tonalButtonMetrics(size_);
    // Goo wins over glass, and a contained theme uses neither, since the enclosing pill or group
    // draws the surface.
    const bool goo = !contained_ && GooSurface::of(above);
    const bool glass = glass_ && !contained_ && !goo;
    const QColor bg =
        contained_ || glass || goo ? QColor(Qt::transparent) : colorOf(raisedSurfaceLevel(this), cs);
    // A widget learns nothing when an ancestor moves, so this runs again on every show: only a real
    // change restyles the buttons.
    const AppliedKey key{goo, glass, bg.rgba(), cs.onSurface.rgba(), cs.onPrimary.rgba(), cs.primary.rgba()};
    if (!force && applied_ == key) return;
    applied_ = key;
    applying_ = true;
    usesGlass_ = glass;
    const QColor faded = withOpacity(cs.onSurface, 0.38);

    ButtonBackgroundBuilder iconBuilder =
        goo ? ButtonBackgroundBuilder(
                  [](QWidget* context, const WidgetStates& states, QWidget* child) -> QWidget* {
                      return GooSurface::buttonBackground(context, states, child);
                  })
            : paneOf(usesGlass_, [](const WidgetStates& s) { return s.contains(WidgetState::selected); });
    ButtonBackgroundBuilder labelBuilder =
        paneOf(usesGlass_, [](const WidgetStates& s) { return !s.contains(WidgetState::disabled); });

    // Fixed and minimum size are both the height, so an icon button is square: 44 by 44 in a bar,
    // with a 24 icon. The disabled background equals the normal one, which leaves the faded icon
    // as the sign of being disabled.
    iconStyle_ = ButtonStyle::from({
        .backgroundBuilder = feedback(iconBuilder),
        .backgroundColor = bg,
        .disabledBackgroundColor = bg,
        .disabledForegroundColor = faded,
        .fixedSize = QSizeF(m.height, m.height),
        .foregroundColor = cs.onSurface,
        .iconSize = m.iconSize,
        .minimumSize = QSizeF(m.height, m.height),
        .padding = QMarginsF(),
        .pressLook = PressLook::none,
        .ringStandsOff = usesGlass_,
        .tapTargetSize = TapTargetSize::shrinkWrap,
        .visualDensity = VisualDensity{0, 0},
    });

    // Left unset when neither contained nor glass, so this style then says nothing about the
    // background. With glass it must be transparent, or a fill would cover the pane.
    std::optional<QColor> labelBackground;
    if (contained_ || labelBuilder) labelBackground = QColor(Qt::transparent);
    std::optional<QColor> labelForeground;
    // Contained labels sit on a raised surface and use onSurface. Glass labels sit on a pane
    // tinted with primary and need onPrimary.
    if (contained_)
        labelForeground = cs.onSurface;
    else if (usesGlass_)
        labelForeground = cs.onPrimary;
    labelStyle_ = ButtonStyle::from({
        .backgroundBuilder = feedback(labelBuilder),
        .backgroundColor = labelBackground,
        .disabledBackgroundColor = labelBackground,
        .disabledForegroundColor = contained_ ? std::optional<QColor>(faded) : std::nullopt,
        .foregroundColor = labelForeground,
        .minimumSize = QSizeF(m.height, m.height),
        .padding = QMarginsF(14, 0, 14, 0),
        .pressLook = PressLook::none,
        .ringStandsOff = !contained_,
        .tapTargetSize = TapTargetSize::shrinkWrap,
        .visualDensity = VisualDensity{0, 0},
    });

    // Starts from the enclosing theme and replaces just the filled and icon styles, so styles for
    // other kinds of button pass through.
    const ButtonThemeData enclosing = above ? ButtonTheme::of(above) : ButtonThemeData();
    auto data = std::make_shared<const ButtonThemeData>(
        enclosing.copyWith({.filled = labelStyle_, .icon = iconStyle_}));
    if (!iconTheme_) iconTheme_ = new IconTheme(IconThemeData{.fill = 1.0}, this, true);
    if (!glassScope_)
        glassScope_ = new TonalGlassButtons(usesGlass_, this);
    else
        glassScope_->setValue(usesGlass_);
    if (!buttonTheme_)
        buttonTheme_ = new ButtonTheme(std::move(data), this);
    else
        buttonTheme_->setData(std::move(data));
    applying_ = false;
}

bool TonalButtonTheme::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Show || type == Theme::changeEventType() ||
        type == MediaQuery::changeEventType()) {
        apply(false);
    } else if (type == ButtonTheme::changeEventType()) {
        // Our own theme's change reaches us too; only the enclosing theme's matters here.
        if (static_cast<ScopeChangeEvent*>(event)->scope() != buttonTheme_) apply(true);
    }
    return handled;
}

// ---- TonalButton ----

TonalButton::TonalButton(const Params& params, QWidget* parent)
    : QWidget(parent), press_(new ElasticPress(nullptr, this)) {
    press_->setPressEnabled(bool(params.onPressed));
    press_->setOutsideOnly(false);
    press_->setSwell(16);
    // Built from the outside in, so the button finds its theme when it is placed.
    auto* pill = new TonalPillSurface(nullptr);
    press_->setChild(pill);
    // Contained, because the pill around it already paints the surface; the button itself stays
    // transparent.
    auto* theme = new TonalButtonTheme(true, false, params.size);
    pill->setChild(theme);
    QWidget* icon = nullptr;
    if (params.glyph) {
        auto* glyph = new GlyphIcon(params.glyph);
        glyph->setFill(1.0);
        icon = glyph;
    }
    button_ = new FilledButton(params.label, params.onPressed, std::nullopt, icon, theme);
    theme->setChild(button_);
}

QSize TonalButton::sizeHint() const {
    return press_->sizeHint();
}

void TonalButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages `press_`, so it has to be given the full area by hand on each resize.
    press_->setGeometry(rect());
}

// ---- hover mark ----

TonalHoverMark::TonalHoverMark(QWidget* stack)
    : QObject(stack), stack_(stack), slide_(new Spring(1, 0.001, this)), fade_(new Spring(0, 0.001, this)) {
    connect(slide_, &Spring::changed, this, &TonalHoverMark::moved);
    connect(fade_, &Spring::changed, this, &TonalHoverMark::moved);
}

TonalHoverMark::~TonalHoverMark() = default;

double TonalHoverMark::slideValue() const {
    return slide_->value();
}

double TonalHoverMark::fadeValue() const {
    return fade_->value();
}

bool TonalHoverMark::isMoving() const {
    return slide_->isMoving() || fade_->isMoving();
}

void TonalHoverMark::enter(QWidget* slot) {
    slot_ = slot;
    if (fade_->value() >= 0.01) {
        // Visible: slide over from where it was painted.
        start_ = last_;
        // `start_` is taken before the slide goes back to 0, because rect() rewrites `last_` from
        // the slide value whenever it runs. Entering a third slot in mid-slide thus continues from
        // the place reached.
        slide_->jumpTo(0);
        slide_->springTo(1, tonalMarkSlide());
    } else {
        // Hidden: there is no place to slide from, so the mark fades in directly on the new slot.
        start_.reset();
        slide_->jumpTo(1);
    }
    fade_->springTo(1, tonalMarkFade());
}

void TonalHoverMark::leave(QWidget* slot) {
    // When the next slot's enter comes before the old slot's leave, the late leave no longer
    // matches and must not fade the mark out.
    if (!slot || slot != slot_) return;
    slot_ = nullptr;
    // With no slot left, rect() falls back to `start_`, which holds the mark still while it fades.
    start_ = last_;
    fade_->springTo(0, tonalMarkFade());
}

std::optional<QRectF> TonalHoverMark::slotRect() const {
    // mapTo() needs a real ancestor, so a slot that has been moved out of the stack gives no
    // target.
    if (!slot_ || !stack_ || !stack_->isAncestorOf(slot_)) return std::nullopt;
    QRectF r(QPointF(slot_->mapTo(stack_, QPoint())), QSizeF(slot_->size()));
    // Cut to what the widgets between show of it.
    for (QWidget* w = slot_->parentWidget(); w && w != stack_; w = w->parentWidget())
        r &= QRectF(QPointF(w->mapTo(stack_, QPoint())), QSizeF(w->size()));
    // A 36 by 36 slot at (36, 0) gives (38, 4) with size 32 by 28. A slot cut away completely ends
    // with a negative width and height, which paint() skips.
    return r.adjusted(2, 4, -2, -4);
}

std::optional<QRectF> TonalHoverMark::rect() {
    if (fade_->value() < 0.01) {
        // Forgetting the last place here means that the next appearance cannot slide in from a
        // stale one.
        last_.reset();
        return std::nullopt;
    }
    const std::optional<QRectF> target = slotRect();
    std::optional<QRectF> r;
    if (!target)
        r = start_;
    else if (!start_)
        r = target;
    else
        r = tonalLerpRect(*start_, *target, slide_->value());
    // Remembered on every call, since enter() and leave() start from it.
    last_ = r;
    return r;
}

void TonalHoverMark::paint(QPainter* painter, const QColor& color) {
    const std::optional<QRectF> r = rect();
    // The fade is capped at 1, so the strongest mark has opacity 0.08; half faded in, it has 0.04.
    const double fade = std::min(fade_->value(), 1.0);
    if (!r || r->width() <= 0 || r->height() <= 0 || fade <= 0) return;
    painter->fillPath(AppShape::pill().outerPath(*r), withOpacity(color, 0.08 * fade));
}

void TonalHoverMark::moved() {
    // Called for its side effect: `last_` keeps up with the springs even when no paint happens
    // between two steps.
    rect();
    if (stack_) stack_->update();
}

// ---- TonalButtonGroup ----

TonalButtonGroup::TonalButtonGroup(TonalButtonSize size, std::vector<QWidget*> children, QWidget* parent)
    : QWidget(parent), press_(new ElasticPress(nullptr, this)),
      theme_(new TonalButtonTheme(true, false, size)) {
    press_->setPressEnabled(true);
    press_->setOutsideOnly(false);
    press_->setSwell(16);
    applyBacking();
    // The row goes in after its themes are in place, so every button resolves against them.
    QWidget* row;
    // A single child gets no mark, as there is nothing to slide to. `mark_` then stays null, and
    // this group offers no hover mark scope to the button.
    if (children.size() > 1) {
        auto* stack = new TonalHoverMarkStack;
        mark_ = stack->mark();
        row = stack;
    } else {
        row = new QWidget;
    }
    theme_->setChild(row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Keeps the row from being squeezed below the minimum size of its buttons.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    for (QWidget* child : children)
        layout->addWidget(child, 0, Qt::AlignVCenter);
    attachPointerParticipant(this, this);
}

TonalButtonGroup::~TonalButtonGroup() = default;

LiquidGlass* TonalButtonGroup::glassPane() const {
    // The cast is valid only for the glass backing; with the others `background_` is a widget of a
    // different type.
    return backing_ == Backing::glass ? static_cast<LiquidGlass*>(background_) : nullptr;
}

// Chooses what is painted behind the row and rebuilds it only when the kind changes. `none` is
// never chosen, so the first call always builds.
void TonalButtonGroup::applyBacking() {
    const Backing next = GooSurface::of(this)              ? Backing::goo
                         : TonalButtonTheme::glassOf(this) ? Backing::glass
                                                           : Backing::pill;
    if (next == backing_) return;
    backing_ = next;
    // A new pane has seen no press, so a pointer held on the old one must not count for it.
    held_.reset();
    // Taken out first, so that replacing the old background cannot delete the theme and the
    // buttons in it.
    theme_->setParent(nullptr);
    QWidget* background = nullptr;
    switch (next) {
    case Backing::goo:
        background = new GooPane(theme_);
        break;
    case Backing::glass: {
        auto* glass = new LiquidGlass(LiquidGlassStyle::regular(colorScheme(this)));
        glass->setChild(theme_);
        background = glass;
        break;
    }
    default:
        background = new TonalPillSurface(theme_);
        break;
    }
    background_ = background;
    press_->setChild(background);
    // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
    theme_->show();
    updateGeometry();
}

void TonalButtonGroup::handlePointerEvent(const PointerEvent& event, const PointerHit&) {
    LiquidGlass* glass = glassPane();
    if (!glass) return;
    if (event.isDown()) {
        // A second finger does not take over the pane.
        if (held_ || !(event.buttons & Qt::LeftButton)) return;
        held_ = event.pointer;
        glass->setPressed(true);
    } else if ((event.isUp() || event.isCancel()) && held_ == event.pointer) {
        // Only the pointer that pressed the pane releases it; lifting a second finger changes
        // nothing.
        held_.reset();
        glass->setPressed(false);
    }
}

QSize TonalButtonGroup::sizeHint() const {
    return theme_->sizeHint();
}

bool TonalButtonGroup::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::ParentChange || type == QEvent::Show ||
        type == TonalGlassButtons::changeEventType() || type == Theme::changeEventType()) {
        applyBacking();
        // applyBacking() returns early when the kind stays the same, so a glass pane gets the
        // colours of a new scheme here.
        if (LiquidGlass* glass = glassPane())
            glass->setGlassStyle(LiquidGlassStyle::regular(colorScheme(this)));
    }
    return handled;
}

void TonalButtonGroup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    press_->setGeometry(rect());
}

} // namespace vessa
