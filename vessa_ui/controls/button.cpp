#include "vessa_ui/controls/button.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

namespace vessa {

namespace {

QMarginsF buttonLerpMargins(const QMarginsF& a, const QMarginsF& b, double t) {
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return {l(a.left(), b.left()), l(a.top(), b.top()), l(a.right(), b.right()), l(a.bottom(), b.bottom())};
}

QVBoxLayout* buttonBareLayout(QWidget* host) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

const QSizeF buttonUnbounded(qInf(), qInf());

// The theme a button last resolved its look under. A page built before it joins its window gets
// no event of its own when an ancestor is moved under the window's theme; its first show tells.
constexpr const char* buttonBuiltThemeKey = "_vessaButtonTheme";

quintptr buttonThemeIdentity(const QWidget* button) {
    return reinterpret_cast<quintptr>(&Theme::of(button));
}

} // namespace

QMarginsF labelButtonPadding(ButtonKind kind, bool withIcon, double s, bool rightToLeft) {
    QMarginsF p1, p2, p3;
    switch (kind) {
    case ButtonKind::text:
        if (withIcon) {
            p1 = {12, 8, 16, 8}; // start, top, end, bottom
            p2 = {4, 0, 4, 0};
            p3 = {4, 0, 4, 0};
        } else {
            p1 = {12, 8, 12, 8};
            p2 = {8, 0, 8, 0};
            p3 = {4, 0, 4, 0};
        }
        break;
    case ButtonKind::filled:
    case ButtonKind::outlined:
        if (withIcon) {
            p1 = {16, 0, 24, 0};
            p2 = {8, 0, 12, 0};
            p3 = {4, 0, 6, 0};
        } else {
            p1 = {24, 0, 24, 0};
            p2 = {12, 0, 12, 0};
            p3 = {6, 0, 6, 0};
        }
        break;
    case ButtonKind::icon:
        return {8, 8, 8, 8};
    }
    QMarginsF p;
    if (s <= 1)
        p = p1;
    else if (s < 2)
        p = buttonLerpMargins(p1, p2, s - 1);
    else if (s < 3)
        p = buttonLerpMargins(p2, p3, s - 2);
    else
        p = p3;
    // The directional rows put their start on the right in right-to-left text.
    return rightToLeft ? QMarginsF(p.right(), p.top(), p.left(), p.bottom()) : p;
}

double labelButtonIconGap(double r) {
    r = std::isnan(r) ? 2.0 : std::clamp(r, 1.0, 2.0);
    return 8 + (4 - 8) * (r - 1);
}

BoxConstraints styledButtonConstraints(QSizeF minimumSize, QSizeF maximumSize, const VisualDensity& density,
                                       std::optional<QSizeF> fixedSize) {
    BoxConstraints c = density.effectiveConstraints(
        {minimumSize.width(), maximumSize.width(), minimumSize.height(), maximumSize.height()});
    if (fixedSize) {
        const QSizeF size = c.constrain(*fixedSize);
        if (std::isfinite(size.width())) c.minWidth = c.maxWidth = size.width();
        if (std::isfinite(size.height())) c.minHeight = c.maxHeight = size.height();
    }
    return c;
}

QColor styledButtonFill(std::optional<QColor> background, std::optional<QColor> overlay) {
    const QColor base = background.value_or(QColor(Qt::transparent));
    if (!overlay || overlay->alpha() == 0) return base;
    return alphaBlend(*overlay, base);
}

// ---- core ----

StyledButton::StyledButton(ButtonKind kind, QWidget* parent)
    : QWidget(parent), kind_(kind), states_(std::make_unique<WidgetStatesController>()),
      surface_(new PressSurface(this)) {
    setFocusProxy(surface_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* holder = new QWidget;
    buttonBareLayout(holder);
    surface_->setChild(holder);
    padded_ = new QWidget;
    buttonBareLayout(padded_);
    holder->layout()->addWidget(padded_);
    // Shown now, not when the window first shows: a layout leaves hidden widgets out of its size,
    // and the surface measures its content before that.
    padded_->show();
    connect(states_.get(), &WidgetStatesController::changed, this, [this] { rebuild(); });
}

StyledButton::~StyledButton() {
    // The surface reports to the controller until it goes; nothing of this button may answer then.
    disconnect(states_.get(), nullptr, this, nullptr);
    delete surface_;
}

const WidgetStates& StyledButton::states() const {
    return states_->value();
}

void StyledButton::setButtonStyle(std::optional<ButtonStyle> style) {
    style_ = std::move(style);
    rebuild();
}

void StyledButton::setOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    rebuild();
}

void StyledButton::setSelected(bool selected) {
    selected_ = selected;
    rebuild();
}

void StyledButton::setTooltip(std::optional<QString> tooltip) {
    if (tooltip == tooltip_) return;
    tooltip_ = std::move(tooltip);
    rebuild();
}

void StyledButton::setContent(QWidget* content) {
    if (content == content_) return;
    delete content_;
    content_ = content;
    remeasure_ = true;
    if (content_) {
        static_cast<QVBoxLayout*>(padded_->layout())->addWidget(content_, 0, Qt::AlignCenter);
        content_->show();
    }
    rebuild();
}

void StyledButton::syncStates() {
    states_->update(WidgetState::disabled, !isActive());
    states_->update(WidgetState::selected, selected_);
    if (!isActive()) states_->update(WidgetState::pressed, false);
}

std::optional<ButtonStyle> StyledButton::themeStyleOf() const {
    return std::nullopt;
}

ResolvedButtonStyle StyledButton::resolved() const {
    const ButtonStyle defaults = defaultsOf();
    const std::optional<ButtonStyle> theme = themeStyleOf();
    return resolveButtonStyle(style_ ? &*style_ : nullptr, theme ? &*theme : nullptr, defaults,
                              states_->value());
}

void StyledButton::rebuild() {
    // The surface reports states while it is configured; those changes run one more pass.
    if (rebuilding_) return;
    rebuilding_ = true;
    setProperty(buttonBuiltThemeKey, QVariant::fromValue(buttonThemeIdentity(this)));
    syncStates();
    const WidgetStates states = states_->value();
    const ButtonStyle defaults = defaultsOf();
    const std::optional<ButtonStyle> theme = themeStyleOf();
    const ButtonStyle* own = style_ ? &*style_ : nullptr;
    const ButtonStyle* themed = theme ? &*theme : nullptr;
    const ResolvedButtonStyle r = resolveButtonStyle(own, themed, defaults, states);

    const QPointF d = r.visualDensity.baseSizeAdjustment();
    const double dx = std::max(0.0, d.x());
    const QMarginsF padding(std::max(0.0, r.padding.left() + dx), std::max(0.0, r.padding.top() + d.y()),
                            std::max(0.0, r.padding.right() + dx), std::max(0.0, r.padding.bottom() + d.y()));
    WidgetStates hovered = states;
    hovered.add(WidgetState::hovered);
    const std::optional<QColor> hoverOverlay =
        resolveButtonStyle(own, themed, defaults, hovered).overlayColor;
    const bool stylesHover = hoverOverlay && hoverOverlay->alpha() > 0;

    PressSurfaceParams p;
#define VESSA_BUTTON_TO_SURFACE(T, name, ...) __VA_OPT__(p.__VA_ARGS__ = r.name;)
#define VESSA_BUTTON_TO_SURFACE_AFTER(T, name, third, ...) __VA_OPT__(p.__VA_ARGS__ = r.name;)
#define VESSA_BUTTON_SKIP(...)
    VESSA_BUTTON_STYLE_FIELDS(VESSA_BUTTON_TO_SURFACE, VESSA_BUTTON_TO_SURFACE_AFTER,
                              VESSA_BUTTON_TO_SURFACE_AFTER, VESSA_BUTTON_SKIP, VESSA_BUTTON_TO_SURFACE,
                              VESSA_BUTTON_TO_SURFACE_AFTER)
#undef VESSA_BUTTON_TO_SURFACE
#undef VESSA_BUTTON_TO_SURFACE_AFTER
#undef VESSA_BUTTON_SKIP
    p.fill = styledButtonFill(r.backgroundColor, r.overlayColor);
    p.side = r.side.value_or(BorderSide::none());
    p.minimum = styledButtonConstraints(r.minimumSize, r.maximumSize, r.visualDensity, r.fixedSize);
    p.tapTarget = r.tapTargetSize == TapTargetSize::padded ? QSizeF(48 + d.x(), 48 + d.y()) : QSizeF();
    p.onPressed = onPressed_;
    p.selected = selected_;
    p.statesController = states_.get();
    p.reportsHover = true;
    p.showsHover = !stylesHover;
    p.childFills = true;
    p.clipsChild = bool(r.backgroundBuilder);

    padded_->setContentsMargins(int(std::lround(padding.left())), int(std::lround(padding.top())),
                                int(std::lround(padding.right())), int(std::lround(padding.bottom())));

    // The chain inside the surface: [background] → [tooltip] → padded content.
    QWidget* holder = surface_->child();
    const bool wantsTooltip = tooltip_ && !tooltip_->isEmpty();
    if (wantsTooltip && !tooltipBox_) {
        padded_->setParent(nullptr);
        tooltipBox_ = new Tooltip({.message = *tooltip_, .preferBelow = true}, padded_);
        remeasure_ = true;
    } else if (wantsTooltip) {
        tooltipBox_->setMessage(*tooltip_);
    } else if (tooltipBox_) {
        padded_->setParent(nullptr);
        delete std::exchange(tooltipBox_, nullptr);
        remeasure_ = true;
    }
    QWidget* top = tooltipBox_ ? static_cast<QWidget*>(tooltipBox_) : padded_;
    QWidget* placed = top;
    if (r.backgroundBuilder) {
        // The builder takes the content from where it is: a builder that hands back the background it
        // made before keeps it in place (detaching it first would churn the focus chain, and crashed
        // when a focus change rebuilt a button while its window was being torn down).
        QWidget* old = std::exchange(background_, nullptr);
        background_ = r.backgroundBuilder(this, states, top);
        if (old && old != background_) {
            if (old->isAncestorOf(top)) top->setParent(nullptr);
            delete old;
        }
        placed = background_ ? background_ : top;
    } else if (background_) {
        top->setParent(nullptr);
        delete std::exchange(background_, nullptr);
    }
    if (placed->parentWidget() != holder) {
        holder->layout()->addWidget(placed);
        remeasure_ = true;
    }
    // A reparented widget is hidden until shown again, and a layout counts hidden widgets as empty.
    padded_->show();
    top->show();
    placed->show();

    surface_->setParams(p);
    // Every box between the content and the surface measures again: a wrapper a background builder
    // made before the content arrived keeps its old size in the holder's layout otherwise (a hidden
    // widget's change reaches no parent).
    if (std::exchange(remeasure_, false))
        for (QWidget* w = content_ ? content_ : padded_; w && w != surface_; w = w->parentWidget())
            w->updateGeometry();
    updateGeometry();
    relayoutSurface();
    rebuilding_ = false;
    // States reported while configuring (a disabled surface drops its press) take effect now.
    if (states_->value() != states) rebuild();
}

bool StyledButton::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // The surface has no layout of ours to tell: a label that grew says so to the button's own place.
    if (type == QEvent::LayoutRequest) updateGeometry();
    const bool handled = QWidget::event(event);
    if (type == Theme::changeEventType() || type == ButtonTheme::changeEventType() ||
        type == IconTheme::changeEventType() || type == MediaQuery::changeEventType() ||
        type == QEvent::ParentChange || type == QEvent::LayoutDirectionChange)
        rebuild();
    return handled;
}

void StyledButton::relayoutSurface() {
    // A button set to expand draws its shape across the room it is given, not around its label.
    if (surface_->sizePolicy() != sizePolicy()) surface_->setSizePolicy(sizePolicy());
    // The content's size may have changed with the new look: the surface measures it again now,
    // not only when its posted layout request comes round.
    surface_->setGeometry(rect());
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(surface_, &request);
}

void StyledButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutSurface();
    // The height asked for follows the width given (see sizeHint). A layout swallows what its
    // children report while it places them, so it is asked again once it is done.
    if (event->size().width() != event->oldSize().width() && hasHeightForWidth() &&
        sizeHint().height() != height())
        QMetaObject::invokeMethod(this, &QWidget::updateGeometry, Qt::QueuedConnection);
}

void StyledButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (property(buttonBuiltThemeKey).value<quintptr>() != buttonThemeIdentity(this)) rebuild();
    relayoutSurface();
}

QSize StyledButton::sizeHint() const {
    QSize hint = surface_->sizeHint();
    // A box layout never makes an item of a fixed vertical policy taller than its size hint, so a
    // label that wraps at the width it was given asks for the height of all its lines here.
    const int given = width();
    if (given > 0 && given < hint.width() && hasHeightForWidth())
        hint.setHeight(std::max(hint.height(), heightForWidth(given)));
    return hint;
}

QSize StyledButton::minimumSizeHint() const {
    return surface_->minimumSizeHint();
}

// A label that wraps on a narrow window makes the button taller instead of being cut.
bool StyledButton::hasHeightForWidth() const {
    return surface_->hasHeightForWidth();
}

int StyledButton::heightForWidth(int width) const {
    return surface_->heightForWidth(width);
}

// ---- label buttons ----

LabelButton::LabelButton(ButtonKind kind, QWidget* label, std::function<void()> onPressed,
                         std::optional<ButtonStyle> style, QWidget* icon, QWidget* parent)
    : StyledButton(kind, parent) {
    setButtonStyle(std::move(style));
    setOnPressed(std::move(onPressed));
    setLabel(label, icon);
}

void LabelButton::setLabel(QWidget* label, QWidget* icon) {
    label_ = label;
    icon_ = icon;
    row_ = new QWidget;
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* part : {icon_, label_}) {
        if (!part) continue;
        layout->addWidget(part, part == label_ ? 1 : 0, Qt::AlignVCenter);
        part->show();
    }
    if (auto* text = qobject_cast<Text*>(label_)) surface()->setAccessibleName(text->text());
    relayoutContent();
    setContent(row_);
}

void LabelButton::relayoutContent() {
    if (!row_) return;
    // The gap follows the caller's own text size (14 when it sets none), not the kind's.
    const double size = buttonStyle() && buttonStyle()->textStyle && buttonStyle()->textStyle->fontSize
                            ? *buttonStyle()->textStyle->fontSize
                            : 14;
    const double r = MediaQuery::of(this).textScaleFactor * size / 14;
    row_->layout()->setSpacing(int(std::lround(labelButtonIconGap(r))));
}

bool LabelButton::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == MediaQuery::changeEventType() || type == QEvent::ParentChange) relayoutContent();
    return StyledButton::event(event);
}

ButtonStyle LabelButton::defaultsOf() const {
    const ColorScheme& cs = colorScheme(this);
    const ThemeData& theme = Theme::of(this);
    const TextStyle text = AppTextStyle::subheadline.of(this, true);
    const double s = MediaQuery::of(this).textScaleFactor * text.fontSize.value_or(14) / 14;
    const QColor disabled = opacity38(cs.onSurface);
    auto disabledOr = [disabled](QColor c) {
        return WidgetStateProperty<QColor>::firstOf({{{WidgetState::disabled}, disabled}, {{}, c}});
    };

    ButtonStyle d;
    d.textStyle = text;
    d.shape = AppShape::pill();
    d.minimumSize = QSizeF(64, 40);
    d.maximumSize = buttonUnbounded;
    d.iconSize = 18;
    d.visualDensity = theme.visualDensity();
    d.tapTargetSize = theme.tapTargetSize();
    d.pressLook = PressLook::tint;
    d.padding = labelButtonPadding(kind(), icon_ != nullptr, s, layoutDirection() == Qt::RightToLeft);
    d.ringStandsOff = false;
    d.backgroundColor = WidgetStateProperty<QColor>::all(QColor(Qt::transparent));
    switch (kind()) {
    case ButtonKind::filled:
        d.foregroundColor = disabledOr(cs.onPrimary);
        d.backgroundColor = WidgetStateProperty<QColor>::firstOf(
            {{{WidgetState::disabled}, withOpacity(cs.onSurface, 0.12)}, {{}, cs.primary}});
        d.ringStandsOff = true;
        break;
    case ButtonKind::outlined: {
        d.foregroundColor = disabledOr(cs.primary);
        const BorderSide base{cs.outline, 1, BorderStyle::solid, BorderSide::strokeAlignInside};
        BorderSide off = base;
        off.color = withOpacity(cs.onSurface, 0.12);
        d.side = WidgetStateProperty<BorderSide>::firstOf({{{WidgetState::disabled}, off}, {{}, base}});
        break;
    }
    case ButtonKind::text:
    case ButtonKind::icon:
        d.foregroundColor = disabledOr(cs.primary);
        break;
    }
    return d;
}

std::optional<ButtonStyle> LabelButton::themeStyleOf() const {
    const ButtonThemeData data = ButtonTheme::of(this);
    switch (kind()) {
    case ButtonKind::text:
        return data.text;
    case ButtonKind::filled:
        return data.filled;
    case ButtonKind::outlined:
        return data.outlined;
    case ButtonKind::icon:
        return data.icon;
    }
    return std::nullopt;
}

TextButton::TextButton(const QString& text, std::function<void()> onPressed, std::optional<ButtonStyle> style,
                       QWidget* icon, QWidget* parent)
    : LabelButton(ButtonKind::text, new Text(text), std::move(onPressed), std::move(style), icon, parent) {}

FilledButton::FilledButton(const QString& text, std::function<void()> onPressed,
                           std::optional<ButtonStyle> style, QWidget* icon, QWidget* parent)
    : LabelButton(ButtonKind::filled, new Text(text), std::move(onPressed), std::move(style), icon, parent) {}

OutlinedButton::OutlinedButton(const QString& text, std::function<void()> onPressed,
                               std::optional<ButtonStyle> style, QWidget* icon, QWidget* parent)
    : LabelButton(ButtonKind::outlined, new Text(text), std::move(onPressed), std::move(style), icon,
                  parent) {}

// ---- icon button ----

IconButton::IconButton(const Params& params, QWidget* parent)
    : StyledButton(ButtonKind::icon, parent), params_(params),
      glyph_(params.content ? nullptr : new GlyphIcon(params.icon)) {
    setContent(params.content ? params.content : glyph_);
    params_.content = nullptr;
    setButtonStyle(params_.style);
    setTooltip(params_.tooltip);
    if (params_.tooltip) surface()->setAccessibleName(*params_.tooltip);
    setSelected(params_.isSelected.value_or(false));
    setOnPressed(params_.onPressed);
    applyGlyph();
}

void IconButton::setSelectedState(std::optional<bool> isSelected) {
    params_.isSelected = isSelected;
    applyGlyph();
    setSelected(isSelected.value_or(false));
}

GlyphPtr IconButton::shownGlyph() const {
    return params_.isSelected.value_or(false) && params_.selectedIcon ? params_.selectedIcon : params_.icon;
}

void IconButton::applyGlyph() {
    if (glyph_) glyph_->setGlyph(shownGlyph());
}

ButtonStyle IconButton::defaultsOf() const {
    const ColorScheme& cs = colorScheme(this);
    ButtonStyle d;
    d.foregroundColor =
        WidgetStateProperty<QColor>::firstOf({{{WidgetState::disabled}, opacity38(cs.onSurface)},
                                              {{WidgetState::selected}, cs.primary},
                                              {{}, cs.onSurfaceVariant}});
    d.backgroundColor = WidgetStateProperty<QColor>::all(QColor(Qt::transparent));
    d.shape = AppShape::pill();
    d.padding = QMarginsF(8, 8, 8, 8);
    d.minimumSize = QSizeF(40, 40);
    d.maximumSize = buttonUnbounded;
    d.iconSize = 24;
    d.visualDensity = VisualDensity::standard;
    d.tapTargetSize = Theme::of(this).tapTargetSize();
    d.pressLook = PressLook::tint;
    d.ringStandsOff = false;
    return d;
}

std::optional<ButtonStyle> IconButton::themeStyleAt(const QWidget* context) {
    const IconThemeData icons = IconTheme::of(context);
    const bool dark = colorScheme(context).isDark();
    const QColor brightnessDefault = QColor::fromRgba(dark ? 0xFFFFFFFF : 0xDD000000);
    std::optional<QColor> color = icons.color;
    if (color && color->rgba() == brightnessDefault.rgba()) color.reset();
    std::optional<double> size = icons.size;
    if (size && *size == 24) size.reset();
    const ButtonStyle fromIcons = ButtonStyle::from({.foregroundColor = color, .iconSize = size});
    const std::optional<ButtonStyle> themed = ButtonTheme::of(context).icon;
    return themed ? themed->merge(&fromIcons) : fromIcons;
}

// ---- record ----

QString IconButtonData::toString() const {
    const QString glyphText =
        glyph ? QStringLiteral("Glyph(0x%1)").arg(quintptr(glyph.get()), 0, 16) : QStringLiteral("null");
    return QStringLiteral("IconButtonData(glyph: ") + glyphText + QStringLiteral(", onPressed: ") +
           (onPressed ? QStringLiteral("Closure") : QStringLiteral("null")) + QStringLiteral(", tooltip: ") +
           (tooltip ? *tooltip : QStringLiteral("null")) + QStringLiteral(", isLoading: ") +
           (isLoading ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", isSelected: ") +
           (isSelected ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

std::size_t qHash(const IconButtonData& data, std::size_t seed) {
    return qHashMulti(seed, quintptr(data.glyph.get()), quintptr(data.onPressed.get()),
                      data.tooltip.value_or(QString()), data.tooltip.has_value(), data.isLoading,
                      data.isSelected);
}

} // namespace vessa
