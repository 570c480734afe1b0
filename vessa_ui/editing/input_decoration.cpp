/*
 * Works out how a text field looks around its text, then lays out and paints it. A decoration is
 * first completed from the nearest theme. Pure functions then turn the result, the colour scheme
 * and the focus, hover and enabled state into a border, colours and insets. InputDecorator keeps
 * both the given and the completed decoration. Its setters store a value and mostly go through
 * refresh(), which restarts animations, restyles the text painters and calls relayout() to place
 * the child widgets. paintEvent() draws fill, outline, hint, affix texts and error line from that
 * same state, so refresh() has to run before layout or painting can reflect a change.
 */
#include "vessa_ui/editing/input_decoration.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/theme.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vessa {

using namespace std::chrono_literals;

// ---- borders ----

BorderSide inputBorderSide(const InputBorder& border) {
    // std::get_if yields null when the variant holds the other alternative, so a NoInputBorder
    // reports BorderSide::none().
    if (const auto* app = std::get_if<AppInputBorder>(&border)) return app->borderSide();
    return BorderSide::none();
}

bool isAppInputBorder(const InputBorder& border) {
    return std::holds_alternative<AppInputBorder>(border);
}

InputBorder lerpInputBorder(const InputBorder& a, const InputBorder& b, double t) {
    const auto* from = std::get_if<AppInputBorder>(&a);
    const auto* to = std::get_if<AppInputBorder>(&b);
    if (from && to) return AppInputBorder::lerp(from, to, t);
    return t < 0.5 ? a : b;
}

// A NoInputBorder falls through without drawing.
void paintInputBorder(QPainter* painter, const QRectF& rect, const InputBorder& border) {
    if (const auto* app = std::get_if<AppInputBorder>(&border)) app->paint(painter, rect);
}

void paintInputInterior(QPainter* painter, const QRectF& rect, const InputBorder& border,
                        const QColor& color) {
    if (const auto* app = std::get_if<AppInputBorder>(&border)) {
        app->paintInterior(painter, rect, color);
        return;
    }
    painter->fillRect(rect, color);
}

// ---- decoration ----

InputDecoration InputDecoration::applyDefaults(const InputDecorationThemeData& theme) const {
    // Works on a copy, so the decoration the caller keeps still shows which fields it left unset.
    InputDecoration d = *this;
// One expansion serves both kinds of field. For a FIELD the theme's optional is copied and may
// itself be empty; for a SWITCH the theme holds a plain value, so isDense and isCollapsed are set
// afterwards. The variadic part swallows the fallback argument that a SWITCH carries.
#define VESSA_THEMED_DEFAULT(T, name, ...)                                                                   \
    if (!d.name) d.name = theme.name;
    VESSA_INPUT_THEMED_FIELDS(VESSA_THEMED_DEFAULT, VESSA_THEMED_DEFAULT)
#undef VESSA_THEMED_DEFAULT
    return d;
}

const InputDecorationThemeData& InputDecorationThemeData::fallback() {
    // Built on first use and kept for the life of the program, so handing out a reference is
    // valid.
    static const InputDecorationThemeData data = [] {
        InputDecorationThemeData d;
        d.border = AppInputBorder(BorderSide{}, BorderRadius::circular(16));
        return d;
    }();
    return data;
}

// Passing scopeKind() of this class means a subclass registers under the same kind, so of() finds
// a FilledInputTheme as well.
InputDecorationTheme::InputDecorationTheme(InputDecorationThemeData data, QWidget* host)
    : Scope(host, scopeKind()), data_(std::move(data)) {}

void InputDecorationTheme::setData(InputDecorationThemeData data) {
    // Equal data stops here, so dependents are notified of real changes and not of each
    // recomputation.
    if (data == data_) return;
    data_ = std::move(data);
    notifyRegisteredDependents(changeEventType());
}

// Reading the theme also subscribes: a non-null context is registered as a dependent and later
// receives changeEventType() when setData() stores something different. Without a scope the
// fallback is returned and nothing is registered. The result is a copy.
InputDecorationThemeData InputDecorationTheme::of(const QWidget* context) {
    // The cast relies on scopes of this kind being InputDecorationTheme objects, which the
    // constructor ensures by passing the same scopeKind().
    auto* scope = static_cast<InputDecorationTheme*>(Scope::nearest(context, scopeKind()));
    if (!scope) return InputDecorationThemeData::fallback();
    if (context) scope->addDependent(context);
    return scope->data();
}

// dataFor() is static because it runs here before the base class is constructed. The padding
// argument is kept as given, unset included, so later recomputations can look it up again.
FilledInputTheme::FilledInputTheme(QWidget* host, std::optional<QMarginsF> contentPadding)
    : InputDecorationTheme(dataFor(host, contentPadding), host), contentPadding_(contentPadding) {
    // The fill and focus colours follow the theme of the host.
    host->installEventFilter(this);
}

InputDecorationThemeData FilledInputTheme::dataFor(const QWidget* context,
                                                   std::optional<QMarginsF> contentPadding) {
    const ColorScheme& scheme = colorScheme(context);
    InputDecorationThemeData data;
    // The padding lookup starts at the parent of the host, so it reads the theme around this one
    // and not the data being built for the host itself.
    const QWidget* above = context ? context->parentWidget() : nullptr;
    // An explicit padding wins, otherwise the surrounding theme's is inherited. If that is unset
    // too, inputDecoratorGeometry() picks one from the kind of border.
    data.contentPadding = contentPadding ? contentPadding : InputDecorationTheme::of(above).contentPadding;
    data.isDense = false;
    data.isCollapsed = false;
    data.filled = true;
    data.fillColor = colorOf(raisedSurfaceLevel(context), scheme);
    data.hoverColor = QColor(Qt::transparent);
    // All six borders are filled in, so resolveInputBorder() finds a state border and derives no
    // colours from this data. A field under this theme that sets just its own border still shows
    // the theme's state borders, because those are looked at first; to change the look it must set
    // the state borders themselves.
    const AppInputBorder plain(BorderSide::none(), BorderRadius::circular(16));
    data.border = plain;
    data.enabledBorder = plain;
    data.disabledBorder = plain;
    data.errorBorder = plain;
    data.focusedBorder =
        plain.copyWith(BorderSide{scheme.primary, 2, BorderStyle::solid, BorderSide::strokeAlignInside});
    data.focusedErrorBorder =
        plain.copyWith(BorderSide{scheme.error, 2, BorderStyle::solid, BorderSide::strokeAlignInside});
    return data;
}

// Recomputes from the host when the colours, the surface level or the host's parent change. A new
// parent matters because both inherited padding and colours may come from above. Returning false
// lets the host handle the event as well.
bool FilledInputTheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host() &&
        (event->type() == Theme::changeEventType() || event->type() == SurfaceScope::changeEventType() ||
         event->type() == QEvent::ParentChange))
        setDataFromSubclass(dataFor(host(), contentPadding_));
    return false;
}

// ---- resolution ----

InputBorder resolveInputBorder(const InputDecoration& d, const ColorScheme& scheme,
                               const InputFieldState& state) {
    const bool error = d.errorText.has_value();
    // A disabled field counts as unfocused, even if it still holds the focus.
    const bool focused = state.focused && state.enabled;
    // Picks one of five state borders. Disabled is tested first and has no error variant of its
    // own, so a disabled field in error uses errorBorder, the same as an enabled unfocused one.
    const std::optional<InputBorder>* stateBorder = nullptr;
    if (!state.enabled)
        stateBorder = error ? &d.errorBorder : &d.disabledBorder;
    else if (focused)
        stateBorder = error ? &d.focusedErrorBorder : &d.focusedBorder;
    else
        stateBorder = error ? &d.errorBorder : &d.enabledBorder;
    // A border given for the state is returned untouched: hover, width and scheme colours below
    // apply just to a border derived from the general one.
    if (stateBorder->has_value()) return **stateBorder;

    const InputBorder base =
        d.border ? *d.border : InputBorder(AppInputBorder(BorderSide{}, BorderRadius::circular(16)));
    // A general border without an outline stays that way in each state, so focusing such a field
    // adds no line.
    if (inputBorderSide(base).style == BorderStyle::none) return base;

    const bool filled = d.filled.value_or(false);
    QColor color;
    // Disabled comes before error, so a disabled field in error gets the faint neutral colour.
    // Hover darkens an error outline just while unfocused; with focus it stays scheme.error.
    if (!state.enabled)
        color = withOpacity(scheme.onSurface, filled ? 0.38 : 0.12);
    else if (error)
        color = state.hovering && !focused ? scheme.onErrorContainer : scheme.error;
    else if (focused)
        color = scheme.primary;
    else if (state.hovering)
        color = scheme.onSurface;
    else
        color = filled ? scheme.onSurfaceVariant : scheme.outline;
    // Only the side is replaced, so the radius of the base border survives. The stroke lies inside
    // the edge, so growing from 1 to 2 on focus does not reach beyond the container.
    const BorderSide side{color, focused ? 2.0 : 1.0, BorderStyle::solid, BorderSide::strokeAlignInside};
    if (const auto* app = std::get_if<AppInputBorder>(&base)) return app->copyWith(side);
    return NoInputBorder{};
}

InputDecoratorGeometry inputDecoratorGeometry(const InputDecoration& d, const InputBorder& border,
                                              double densityAdjustment,
                                              std::optional<TextAlignVertical> alignment, bool hasPrefixIcon,
                                              bool hasSuffixIcon) {
    InputDecoratorGeometry g;
    const bool collapsed = d.isCollapsed.value_or(false);
    const bool dense = d.isDense.value_or(false);
    const bool filled = d.filled.value_or(false);
    const bool appBorder = isAppInputBorder(border);
    // Extra room at both ends for fields with a visible container, whether outlined or filled.
    // Collapsed fields get none.
    g.affixInset = !collapsed && (appBorder || filled) ? 4 : 0;
    // An explicit padding wins even over collapsed. Otherwise collapsed means zero, a kit border
    // gets roomy insets, and a field without one gets small vertical insets, with horizontal ones
    // just when filled.
    if (d.contentPadding)
        g.contentPadding = *d.contentPadding;
    else if (collapsed)
        g.contentPadding = QMarginsF();
    else if (appBorder)
        g.contentPadding = QMarginsF(12, dense ? 16 : 20, 12, dense ? 8 : 12);
    else {
        const double v = dense ? 4 : 8, h = filled ? 12 : 0;
        g.contentPadding = QMarginsF(h, v, h, v);
    }
    // The density change is spread over top and bottom together; a collapsed field ignores it.
    const double a = collapsed ? 0 : densityAdjustment;
    const TextAlignVertical align =
        alignment.value_or(appBorder ? TextAlignVertical::center : TextAlignVertical::top);
    // Centring evens out the two insets but keeps their sum. The padding 20 above and 12 below
    // becomes 16 and 16, while the other alignments keep 20 and 12; a 22 high editor makes the
    // field 54 high either way. A density adjustment of -8 gives 12 and 12 when centred.
    if (align == TextAlignVertical::center) {
        g.top = g.bottom = (g.contentPadding.top() + g.contentPadding.bottom() + a) / 2;
    } else {
        g.top = g.contentPadding.top() + a / 2;
        g.bottom = g.contentPadding.bottom() + a / 2;
    }
    // A strongly negative density could push an inset below zero, which would make the text
    // overlap the container edge.
    g.top = std::max(0.0, g.top);
    g.bottom = std::max(0.0, g.bottom);
    // Next to an icon the box already brings its own space, so a fixed 4 replaces the padding.
    // Without an icon the default is 12 + 4 = 16.
    g.startInset = hasPrefixIcon ? 4 : g.contentPadding.left() + g.affixInset;
    g.endInset = hasSuffixIcon ? 4 : g.contentPadding.right() + g.affixInset;
    // The floor of 48 is dropped for dense and collapsed fields, which may shrink to their
    // content.
    g.minHeight = collapsed || dense ? 0 : 48;
    // The error line starts at the padding that applies without icons, so it does not move when a
    // prefix icon is added.
    g.errorPadding =
        QMarginsF(g.contentPadding.left() + g.affixInset, 4, g.contentPadding.right() + g.affixInset, 0);
    return g;
}

std::optional<QColor> inputFillColor(const InputDecoration& d, const ColorScheme& scheme) {
    if (!d.filled.value_or(false)) return std::nullopt;
    return d.fillColor.value_or(scheme.surfaceContainerHighest);
}

// A hover tint exists just on top of a fill, so an unfilled or disabled field yields none. A
// transparent hoverColor still counts as set and suppresses the default 8 percent tint.
std::optional<QColor> inputHoverColor(const InputDecoration& d, const ColorScheme& scheme, bool hovering) {
    if (!d.filled.value_or(false) || !hovering || !d.enabled) return std::nullopt;
    return d.hoverColor.value_or(withOpacity(scheme.onSurface, 0.08));
}

// ---- the decorator ----

namespace {

// Shared by the border, affix and error motions, whose controllers run linearly. The hint fade
// uses its controller value directly.
const CurvePtr& inputDecoratorCurve() {
    static const CurvePtr curve = cubic(0.4, 0, 0.2, 1);
    return curve;
}

// Holds an icon in its box: the box has the basic cursor and centres the icon.
class InputIconBox : public QWidget {
public:
    // The icon becomes a child of this box, so deleting the box deletes the icon too. The box
    // carries its own IconTheme, through which colour and size reach the icon.
    InputIconBox(QWidget* icon, std::optional<BoxConstraints> constraints, QWidget* parent)
        : QWidget(parent), icon_(icon), constraints_(constraints) {
        setCursor(Qt::ArrowCursor);
        icon->setParent(this);
        icon->show();
        iconTheme_ = new IconTheme(IconThemeData{.size = 24.0}, this);
    }
    void setIconColor(const QColor& color) {
        // Copies the current data and changes the colour alone, so the size of 24 is kept.
        IconThemeData data = iconTheme_->data();
        data.color = color;
        iconTheme_->setData(data);
    }
    void setConstraints(std::optional<BoxConstraints> constraints, const VisualDensity& density) {
        constraints_ = constraints;
        density_ = density;
        updateGeometry();
    }
    // Given constraints are used as they are; the default minimum of 48 by 48 is adapted to the
    // density. With no density adjustment a 24 by 24 icon gets a 48 by 48 box.
    QSize sizeHint() const override {
        // An icon without a layout or hint of its own reports a size of -1, which expandedTo()
        // lifts to 0 before the constraints are applied.
        const QSize own = icon_ ? icon_->sizeHint().expandedTo(QSize(0, 0)) : QSize();
        BoxConstraints c = constraints_ ? *constraints_
                                        : density_.effectiveConstraints(BoxConstraints{
                                              48, BoxConstraints::infinity, 48, BoxConstraints::infinity});
        const QSizeF s = c.constrain(QSizeF(own));
        return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
    }
    // The height the box takes in a row of `height`.
    int heightIn(double height) const {
        const QSize hint = sizeHint();
        // Constraints with no minimum and no maximum height mean the box fills the row: in a 54
        // high field it returns 54 even if the icon needs 24. Otherwise the box keeps its hinted
        // height and the caller centres it.
        if (constraints_ && !std::isfinite(constraints_->maxHeight) && constraints_->minHeight == 0)
            return std::max(hint.height(), int(std::ceil(height)));
        return hint.height();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (!icon_) return;
        // The icon is cut down to the box when larger and centred otherwise: 24 in 48 starts at
        // 12.
        const QSize own = icon_->sizeHint().boundedTo(size());
        icon_->setGeometry(QRect(QPoint((width() - own.width()) / 2, (height() - own.height()) / 2), own));
    }

private:
    QPointer<QWidget> icon_;
    std::optional<BoxConstraints> constraints_;
    VisualDensity density_;
    IconTheme* iconTheme_;
};

} // namespace

// The motion and text state behind InputDecorator. It does not delete the controllers it points
// to.
struct InputDecorator::Parts {
    // Runs from 0 at borderFrom to 1 at borderTo. A value of 1 means at rest.
    AnimationController* border = nullptr;
    InputBorder borderFrom = NoInputBorder{};
    InputBorder borderTo = NoInputBorder{};
    // False until the first refresh(), so the first border is taken over without animating from
    // NoInputBorder.
    bool hasBorder = false;
    AnimationController* hint = nullptr;
    AnimationController* affix = nullptr;
    AnimationController* error = nullptr;
    // The error text refresh() last saw. Comparing it with the new one tells appearing, changing
    // and clearing apart, and its presence reserves the height of the error line.
    std::optional<QString> shownError;
    // Besides the hint text, its style supplies the font and colour of the prefix and suffix
    // texts.
    TextPainter hintPainter;
    TextPainter errorPainter;
};

InputDecorator::InputDecorator(QWidget* parent) : QWidget(parent), d(std::make_unique<Parts>()) {
    // The starting values match the initial state: border at rest, field empty, so the hint is at
    // 1 and the affixes are at 0. All four controllers must exist before refresh() at the end of
    // the constructor uses them.
    d->border = new AnimationController(167ms, this);
    d->border->setValue(1);
    d->hint = new AnimationController(20ms, this);
    d->hint->setValue(1);
    d->affix = new AnimationController(167ms, this);
    d->error = new AnimationController(167ms, this);
    for (AnimationController* c : {d->border, d->hint, d->affix, d->error})
        connect(c, &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(d->error, &Animation::valueChanged, this, &InputDecorator::relayout);
    connect(d->hint, &Animation::valueChanged, this, &InputDecorator::applyHintOpacity);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh(false);
}

// Defined here because Parts is incomplete in the header, and unique_ptr needs the full type to
// delete it.
InputDecorator::~InputDecorator() = default;

// The address of the slot tells prefix from suffix and so selects the box, the constraints and the
// object name. The same icon again is a no-op, which lets setDecoration() run repeatedly without
// rebuilding boxes.
void InputDecorator::adoptIcon(QPointer<QWidget>& slot, QWidget* icon) {
    if (slot.data() == icon) return;
    QWidget*& box = &slot == &prefixIcon_ ? prefixBox_ : suffixBox_;
    if (box) {
        // The old icon may be the button that is handling this very click.
        box->hide();
        box->deleteLater();
        box = nullptr;
    }
    slot = icon;
    if (icon) {
        const auto& constraints =
            &slot == &prefixIcon_ ? decoration_.prefixIconConstraints : decoration_.suffixIconConstraints;
        auto* holder = new InputIconBox(icon, constraints, this);
        holder->setObjectName(&slot == &prefixIcon_ ? "input-prefix-icon" : "input-suffix-icon");
        holder->show();
        box = holder;
    }
}

void InputDecorator::adoptHint(QWidget* hint) {
    if (hint_.data() == hint) return;
    // The old hint is deleted just while it is still a child here; one that was moved to another
    // parent is left alone.
    if (hint_ && hint_->parent() == this) {
        hint_->hide();
        hint_->deleteLater();
    }
    hint_ = hint;
    if (!hint) return;
    hint->setParent(this);
    // Presses go through to the editor under it.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->setFocusPolicy(Qt::NoFocus);
    hint->setGraphicsEffect(new QGraphicsOpacityEffect(hint));
    // Siblings paint in stacking order, so the hint has to lie below the editor for caret and text
    // to show on top. setChild() does the same when the editor arrives after the hint.
    if (editor_) hint->stackUnder(editor_);
    applyHintOpacity();
}

// Runs on each step of the hint motion. At 1 the effect is switched off, in between it blends, and
// at 0 the widget is hidden.
void InputDecorator::applyHintOpacity() {
    if (!hint_) return;
    const double opacity = d->hint->value();
    // The effect only renders through an image while the hint fades.
    if (auto* effect = static_cast<QGraphicsOpacityEffect*>(hint_->graphicsEffect())) {
        effect->setOpacity(opacity);
        effect->setEnabled(opacity < 1);
    }
    hint_->setVisible(opacity > 0);
}

void InputDecorator::setDecoration(const InputDecoration& decoration) {
    // Stored first, because adoptIcon() reads the icon constraints from decoration_. The widgets
    // are taken over before refresh(), which colours their boxes and measures them.
    decoration_ = decoration;
    adoptHint(decoration.hint);
    adoptIcon(prefixIcon_, decoration.prefixIcon);
    adoptIcon(suffixIcon_, decoration.suffixIcon);
    refresh(true);
}

void InputDecorator::setBaseStyle(const TextStyle& style) {
    if (style == baseStyle_) return;
    baseStyle_ = style;
    refresh(true);
}

// Alignment enters just the geometry, so no colours, texts or animations need refreshing.
void InputDecorator::setTextAlignVertical(std::optional<TextAlignVertical> alignment) {
    alignment_ = alignment;
    relayout();
}

void InputDecorator::setFocused(bool focused) {
    // Repeated calls with the same value return early and so do not restyle the field for nothing.
    if (focused == focused_) return;
    focused_ = focused;
    refresh(true);
}

void InputDecorator::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    refresh(true);
}

void InputDecorator::setEmpty(bool empty) {
    if (empty == empty_) return;
    empty_ = empty;
    refresh(true);
}

// baselineOf maps the editor's height to the distance of its baseline from its top. When it is
// empty, painting falls back on the baseline of the hint text.
void InputDecorator::setChild(QWidget* editor, std::function<double(double)> baselineOf) {
    editor_ = editor;
    baselineOf_ = std::move(baselineOf);
    if (editor) {
        editor->setParent(this);
        editor->show();
        if (hint_) hint_->stackUnder(editor);
    }
    relayout();
}

InputBorder InputDecorator::targetBorder() const {
    return resolveInputBorder(effective_, colorScheme(this), {focused_, hovering_, effective_.enabled});
}

// Both the outline and the fill shape are painted from this. At rest the target is returned
// directly, without interpolation.
InputBorder InputDecorator::currentBorder() const {
    if (d->border->value() >= 1) return d->borderTo;
    return lerpInputBorder(d->borderFrom, d->borderTo, inputDecoratorCurve()->transform(d->border->value()));
}

bool InputDecorator::isAnimatingBorder() const {
    return d->border->isAnimating();
}

double InputDecorator::hintOpacity() const {
    return d->hint->value();
}

double InputDecorator::prefixOpacity() const {
    return inputDecoratorCurve()->transform(d->affix->value());
}

double InputDecorator::errorProgress() const {
    return d->shownError ? inputDecoratorCurve()->transform(d->error->value()) : 0.0;
}

// Uses the target border and not the one in motion, so the insets take their final value at once
// and the text does not creep while the outline animates.
InputDecoratorGeometry InputDecorator::geometry() const {
    return inputDecoratorGeometry(effective_, targetBorder(),
                                  Theme::of(this).visualDensity().baseSizeAdjustment().y(), alignment_,
                                  prefixBox_ != nullptr, suffixBox_ != nullptr);
}

void InputDecorator::refresh(bool animate) {
    // Reading the theme here also registers this widget as a dependent, which is what later brings
    // the change events to event().
    effective_ = decoration_.applyDefaults(InputDecorationTheme::of(this));
    const ColorScheme& scheme = colorScheme(this);
    // Changes made without animation, or while the widget is hidden, get a duration of zero.
    const auto duration = [&](std::chrono::milliseconds ms) {
        return animate && isVisible() ? motionDuration(this, ms) : 0ms;
    };

    const InputBorder target = targetBorder();
    if (!d->hasBorder) {
        d->borderFrom = d->borderTo = target;
        d->hasBorder = true;
    } else if (!(target == d->borderTo)) {
        // The blended border must be read before borderTo and the controller are overwritten,
        // since currentBorder() depends on both. If focus is lost halfway through the focus
        // motion, the way back starts from that half-blended outline instead of jumping.
        d->borderFrom = currentBorder();
        d->borderTo = target;
        d->border->setValue(0);
        d->border->animateTo(1, duration(167ms));
    }

    // Hint and affixes run opposite ways: an empty field shows its hint, one with text shows its
    // prefix and suffix.
    d->hint->animateTo(empty_ ? 1 : 0, duration(20ms));
    d->affix->animateTo(empty_ ? 0 : 1, duration(167ms));

    if (effective_.errorText != d->shownError) {
        // Just the step from no error to an error plays the motion. Replacing one message by
        // another keeps the progress, and clearing resets it to 0 so that the next error starts
        // afresh.
        const bool appearing = !d->shownError && effective_.errorText;
        d->shownError = effective_.errorText;
        if (appearing) {
            d->error->setValue(0);
            d->error->animateTo(1, duration(167ms));
        } else if (!effective_.errorText) {
            d->error->setValue(0);
        }
    }

    const bool enabled = effective_.enabled;
    const QColor iconColor = enabled ? scheme.onSurfaceVariant : withOpacity(scheme.onSurface, 0.38);
    // The box members are plain QWidget pointers because InputIconBox is local to the .cpp;
    // adoptIcon() is what assigns them, with InputIconBox objects.
    if (auto* box = static_cast<InputIconBox*>(prefixBox_)) box->setIconColor(iconColor);
    // The suffix icon turns to the error colour with the field, the prefix icon does not. A
    // disabled field keeps the faded colour for both.
    if (auto* box = static_cast<InputIconBox*>(suffixBox_))
        box->setIconColor(enabled && effective_.errorText ? scheme.error : iconColor);
    const VisualDensity density = Theme::of(this).visualDensity();
    if (auto* box = static_cast<InputIconBox*>(prefixBox_))
        box->setConstraints(decoration_.prefixIconConstraints, density);
    if (auto* box = static_cast<InputIconBox*>(suffixBox_))
        box->setConstraints(decoration_.suffixIconConstraints, density);
    setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);

    const TextStyle body = AppTextStyle::body.of(this);
    // Later merges win: body, then the base style, then the hint style. The colour is handled
    // apart, so a colour in the base style does not carry over to the hint, while one in hintStyle
    // does, even when disabled.
    TextStyle hintStyle = body.merge(baseStyle_);
    if (effective_.hintStyle) hintStyle = hintStyle.merge(*effective_.hintStyle);
    hintStyle.color = enabled ? scheme.onSurfaceVariant : withOpacity(scheme.onSurface, 0.38);
    if (effective_.hintStyle && effective_.hintStyle->color) hintStyle.color = effective_.hintStyle->color;
    d->hintPainter.setStyle(hintStyle);
    d->hintPainter.setText(effective_.hintText.value_or(QString()));
    d->hintPainter.setMaxLines(effective_.hintMaxLines);
    d->hintPainter.setOverflow(TextOverflow::ellipsis);
    // An unset line limit counts as one line and does not wrap; a limit of 3 turns wrapping on.
    d->hintPainter.setSoftWrap(effective_.hintMaxLines.value_or(1) != 1);
    d->errorPainter.setStyle(AppTextStyle::footnote.of(this).withColor(scheme.error));
    d->errorPainter.setText(effective_.errorText.value_or(QString()));
    d->errorPainter.setOverflow(TextOverflow::ellipsis);
    updateGeometry();
    relayout();
    update();
}

double InputDecorator::editorOwnHeight() const {
    if (editor_) return editor_->sizeHint().height();
    // Without an editor the line height of the text style stands in, or 22 if the style has none,
    // so the field still has a plausible height.
    return AppTextStyle::body.of(this).merge(baseStyle_).lineHeight().value_or(22);
}

double InputDecorator::editorHeight() const {
    double h = editorOwnHeight();
    // The hint counts even while it is hidden, so a field does not shrink when typing starts. A 44
    // high hint over a 22 high editor gives a stack of 44.
    if (hint_) {
        const int width = editor_ ? editor_->width() : 0;
        h = std::max<double>(h, hint_->hasHeightForWidth() && width > 0 ? hint_->heightForWidth(width)
                                                                        : hint_->sizeHint().height());
    }
    return h;
}

// Takes the largest of the minimum, the padded text and the icon boxes, and applies the explicit
// constraints last so they win. A dense field of 12 + 22 + 12 = 46 grows to 48 beside a 48 high
// icon box. The width has no influence.
double InputDecorator::fieldHeightFor(double) const {
    const InputDecoratorGeometry g = geometry();
    double h = std::max(g.minHeight, g.top + editorHeight() + g.bottom);
    for (QWidget* box : {prefixBox_, suffixBox_})
        if (box) h = std::max(h, double(box->sizeHint().height()));
    if (effective_.constraints) h = effective_.constraints->constrainHeight(h);
    return h;
}

double InputDecorator::errorHeightFor(double width) const {
    // The full height is reserved as soon as an error is set, not in step with its fade, so the
    // widgets below move once.
    if (!d->shownError) return 0;
    const InputDecoratorGeometry g = geometry();
    d->errorPainter.layout(0, std::max(0.0, width - g.errorPadding.left() - g.errorPadding.right()));
    return g.errorPadding.top() + d->errorPainter.size().height();
}

QRectF InputDecorator::containerRect() const {
    return QRectF(0, 0, width(), fieldHeightFor(width()));
}

QRect InputDecorator::inputRect() const {
    return editor_ ? editor_->geometry() : QRect();
}

void InputDecorator::relayout() {
    const double w = width();
    const double h = fieldHeightFor(w);
    const InputDecoratorGeometry g = geometry();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Takes a distance from the start side and mirrors it for right-to-left: in a 300 wide field a
    // 48 wide box at start 0 lands at x = 252.
    const auto place = [&](QWidget* widget, double start, double top, double width, double height) {
        const double x = rtl ? w - start - width : start;
        widget->setGeometry(
            QRect(int(std::round(x)), int(std::round(top)), int(std::round(width)), int(std::round(height))));
    };
    double start = 0, end = w;
    if (auto* box = static_cast<InputIconBox*>(prefixBox_)) {
        const QSize hint = box->sizeHint();
        // The box is kept within the field, which explicit constraints may have made lower than
        // the icon wants.
        const double bh = std::min<double>(box->heightIn(h), h);
        place(box, 0, (h - bh) / 2, hint.width(), bh);
        start = hint.width();
    }
    if (auto* box = static_cast<InputIconBox*>(suffixBox_)) {
        const QSize hint = box->sizeHint();
        const double bh = std::min<double>(box->heightIn(h), h);
        place(box, w - hint.width(), (h - bh) / 2, hint.width(), bh);
        end = w - hint.width();
    }
    if (!editor_) return;
    const QFontMetricsF metrics(d->hintPainter.style().toFont());
    // The affixes keep their space even while they are faded out, so the text does not shift when
    // they appear. The rounding up matches the positions used in paintEvent().
    const double prefixWidth =
        effective_.prefixText ? std::ceil(metrics.horizontalAdvance(*effective_.prefixText)) : 0;
    const double suffixWidth =
        effective_.suffixText ? std::ceil(metrics.horizontalAdvance(*effective_.suffixText)) : 0;
    const double stack = editorHeight();
    const double inputHeight = g.top + stack + g.bottom;
    // Height beyond the padded text is split evenly above and below. With insets of 16 and a stack
    // of 22, a field forced to 80 puts the text at (80 - 54) / 2 + 16 = 29.
    const double top = (h - inputHeight) / 2 + g.top;
    const double left = start + g.startInset + prefixWidth;
    const double right = end - g.endInset - suffixWidth;
    // In a 300 wide field with a 48 wide prefix box, left is 48 + 4 = 52 and right is 300 - 16 =
    // 284, so the input is 232 wide. A field too narrow for its insets gets 0 rather than a
    // negative width.
    const double inputWidth = std::max(0.0, right - left);
    // The hint and the editor are stacked from the top start of the input.
    place(editor_, left, top, inputWidth, editorOwnHeight());
    if (hint_) {
        const double hh = hint_->hasHeightForWidth() ? hint_->heightForWidth(int(std::round(inputWidth)))
                                                     : hint_->sizeHint().height();
        place(hint_, left, top, inputWidth, std::min(hh, stack));
    }
    update();
}

QSize InputDecorator::sizeHint() const {
    double width = 200;
    if (effective_.constraints) width = effective_.constraints->constrainWidth(width);
    return QSize(int(width), heightForWidth(int(width)));
}

QSize InputDecorator::minimumSizeHint() const {
    // The width may shrink to nothing, but the height is that needed at the current width, or at
    // 200 before the widget has been laid out.
    return QSize(0, heightForWidth(width() > 0 ? width() : 200));
}

int InputDecorator::heightForWidth(int width) const {
    // Rounded up, so a fractional text height is not cut off at the bottom.
    return int(std::ceil(fieldHeightFor(width) + errorHeightFor(width)));
}

bool InputDecorator::event(QEvent* event) {
    // Changes from the surroundings apply without animation. The event still goes on to QWidget.
    if (event->type() == Theme::changeEventType() ||
        event->type() == InputDecorationTheme::changeEventType() ||
        event->type() == QEvent::LayoutDirectionChange)
        refresh(false);
    return QWidget::event(event);
}

void InputDecorator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void InputDecorator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = colorScheme(this);
    const QRectF container = containerRect();
    const InputBorder border = currentBorder();
    // The fill goes first so that the outline lies over it. The hover tint is blended into one
    // colour beforehand, so the interior is painted once.
    if (const std::optional<QColor> fill = inputFillColor(effective_, scheme)) {
        QColor color = *fill;
        if (const auto hover = inputHoverColor(effective_, scheme, hovering_))
            color = alphaBlend(*hover, color);
        paintInputInterior(&p, container, border, color);
    }
    paintInputBorder(&p, container, border);

    if (editor_) {
        const QRect input = editor_->geometry();
        // One baseline for hint and affixes, in the coordinates of this widget, so they line up
        // with the text of the editor.
        const double baseline =
            input.top() + (baselineOf_ ? baselineOf_(input.height()) : d->hintPainter.firstBaseline());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The painted hint stands in just when there is no hint widget.
        if (!hint_ && effective_.hintText && d->hint->value() > 0) {
            p.save();
            p.setOpacity(d->hint->value());
            p.setClipRect(QRectF(input.left(), 0, input.width(), container.height()));
            d->hintPainter.setRightToLeft(rtl);
            d->hintPainter.layout(0, input.width());
            // QRect::right() is one less than left plus width: for left 16 and width 168 it is
            // 183, so 1 is added to reach the true edge at 184.
            const double x = rtl ? input.right() + 1 - d->hintPainter.size().width() - 2 : input.left() + 2;
            d->hintPainter.paint(&p, QPointF(x, baseline - d->hintPainter.firstBaseline()));
            p.restore();
        }
        const double affix = prefixOpacity();
        if (affix > 0 && (effective_.prefixText || effective_.suffixText)) {
            p.save();
            p.setOpacity(affix);
            p.setFont(d->hintPainter.style().toFont());
            p.setPen(d->hintPainter.style().color.value_or(scheme.onSurfaceVariant));
            const QFontMetricsF metrics(p.font());
            if (effective_.prefixText) {
                const double w = metrics.horizontalAdvance(*effective_.prefixText);
                // The prefix fills the gap relayout() left on the start side of the editor: it
                // ends at the left edge in left-to-right layout and begins at the right edge
                // otherwise. The suffix mirrors this.
                const double x = rtl ? input.right() + 1 : input.left() - std::ceil(w);
                p.drawText(QPointF(x, baseline), *effective_.prefixText);
            }
            if (effective_.suffixText) {
                const double w = metrics.horizontalAdvance(*effective_.suffixText);
                const double x = rtl ? input.left() - std::ceil(w) : input.right() + 1;
                p.drawText(QPointF(x, baseline), *effective_.suffixText);
            }
            p.restore();
        }
    }

    if (d->shownError) {
        const double v = errorProgress();
        const InputDecoratorGeometry g = geometry();
        const double width =
            std::max(0.0, double(this->width()) - g.errorPadding.left() - g.errorPadding.right());
        d->errorPainter.setRightToLeft(layoutDirection() == Qt::RightToLeft);
        d->errorPainter.layout(0, width);
        const double lineHeight = d->errorPainter.size().height();
        p.save();
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        // The error padding is directional, so in right-to-left layout its left value is measured
        // from the right edge.
        const double x = layoutDirection() == Qt::RightToLeft
                             ? this->width() - g.errorPadding.left() - d->errorPainter.size().width()
                             : g.errorPadding.left();
        // Slides down into place from a quarter of its height above.
        const double y = container.height() + g.errorPadding.top() - (1 - v) * 0.25 * lineHeight;
        d->errorPainter.paint(&p, QPointF(x, y));
        p.restore();
    }
}

void InputDecorator::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void InputDecorator::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void InputDecorator::forwardMouse(QMouseEvent* event) {
    if (!editor_ || !effective_.enabled) {
        // An ignored mouse event is passed on by Qt to the parent widget.
        event->ignore();
        return;
    }
    // Presses on the padding place the caret as if they landed on the nearest point of the text.
    const QRect input = editor_->geometry();
    // With the editor at (16, 16) and 168 by 22 in size, a press at (5, 60) is clamped to (16, 37)
    // and reaches the editor as (0, 21).
    const QPointF inside(std::clamp(event->position().x(), double(input.left()), double(input.right())),
                         std::clamp(event->position().y(), double(input.top()), double(input.bottom())));
    // Qt gives click focus to the widget that was hit, which here is the decorator, so the editor
    // has to be focused by hand, and before it receives the press.
    if (event->type() == QEvent::MouseButtonPress && editor_->focusPolicy() != Qt::NoFocus)
        editor_->setFocus(Qt::MouseFocusReason);
    QMouseEvent copy(event->type(), inside - QPointF(input.topLeft()), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                     event->pointingDevice());
    QCoreApplication::sendEvent(editor_, &copy);
    // The editor decides whether the event counts as handled.
    event->setAccepted(copy.isAccepted());
}

void InputDecorator::mousePressEvent(QMouseEvent* event) {
    forwardMouse(event);
}

void InputDecorator::mouseMoveEvent(QMouseEvent* event) {
    // Moves without a button are plain hovering and stay here; drags go to the editor, so a
    // selection begun on the padding can be extended.
    if (event->buttons() == Qt::NoButton) return QWidget::mouseMoveEvent(event);
    forwardMouse(event);
}

void InputDecorator::mouseReleaseEvent(QMouseEvent* event) {
    forwardMouse(event);
}

void InputDecorator::mouseDoubleClickEvent(QMouseEvent* event) {
    forwardMouse(event);
}

} // namespace vessa
