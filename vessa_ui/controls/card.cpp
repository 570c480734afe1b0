/*
 * Turns a card's parameters and the ambient theme into press surface parameters and into the
 * styles its content inherits. The content sits in a wrapper widget that stays in place when the
 * content is swapped, and the surface level, icon and text scopes are attached to that wrapper, so
 * they outlast any one content. Construction, new parameters and theme, level or parent changes
 * all lead to the same rebuild, which works everything out again from card_ and the surroundings.
 */
#include "vessa_ui/controls/card.h"

#include "vessa_ui/controls/surface.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/theme.h"

#include <QVBoxLayout>

namespace vessa {

Card::Card(QWidget* parent) : Card(CardParams{}, parent) {}

Card::Card(const CardParams& params, QWidget* parent)
    : PressSurface(parent), card_(params), wrapper_(new QWidget) {
    auto* layout = new QVBoxLayout(wrapper_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setChild(wrapper_);
    rebuildCard();
}

void Card::setCardParams(const CardParams& params) {
    card_ = params;
    rebuildCard();
}

void Card::setContent(QWidget* content) {
    // Without this check, passing the current content again would delete it and then put the
    // dangling pointer back in the layout.
    if (content == content_) return;
    delete content_;
    content_ = content;
    if (content_) {
        wrapper_->layout()->addWidget(content_);
        // Shown at once: a layout leaves hidden widgets out of its size, and the card measures its
        // content before the window first shows.
        content_->show();
    }
}

Card::ContentColors Card::contentColorsOf(const CardParams& p, const ColorScheme& s) {
    // Disabled comes first, so a destructive or selected card without a callback also fades its
    // content, while fillOf keeps its fill. A card made from default parameters counts as
    // disabled: it has no callback and is not inert.
    if (!p.onPressed && !p.inert) return {opacity38(s.onSurface), opacity38(s.onSurface)};
    if (p.destructive) return {s.onErrorContainer, s.onErrorContainer};
    if (p.selected && p.fillsSelected) return {s.onPrimary, s.onPrimary};
    return {s.primary, s.onSurfaceVariant};
}

QColor Card::fillOf(const CardParams& p, const ColorScheme& s, SurfaceLevel level) {
    if (p.destructive) return s.errorContainer;
    if (p.selected && p.fillsSelected) return s.primary;
    return colorOf(level, s);
}

// With an adjustment of (-8, -8), a padding of 12 on all sides becomes 12 left and right and 4
// above and below; a vertical padding of 4 stops at 0 instead of going negative.
QMarginsF Card::paddingOf(const VisualDensity& density, const QMarginsF& padding) {
    const QPointF d = density.baseSizeAdjustment();
    const double dx = std::max(0.0, d.x());
    return {std::max(0.0, padding.left() + dx), std::max(0.0, padding.top() + d.y()),
            std::max(0.0, padding.right() + dx), std::max(0.0, padding.bottom() + d.y())};
}

BoxConstraints Card::minimumOf(const VisualDensity& density) {
    return density.effectiveConstraints(
        BoxConstraints{64, BoxConstraints::infinity, 40, BoxConstraints::infinity});
}

QSizeF Card::tapTargetOf(const ThemeData& theme) {
    if (theme.tapTargetSize() != TapTargetSize::padded) return {0, 0};
    const QPointF d = theme.visualDensity().baseSizeAdjustment();
    // An adjustment of -8 on both axes gives a 40 by 40 target.
    return {48 + d.x(), 48 + d.y()};
}

void Card::rebuildCard() {
    const ThemeData& theme = Theme::of(this);
    const ColorScheme& scheme = theme.colorScheme();
    const SurfaceLevel level = raisedSurfaceLevel(this);
    const ContentColors colors = contentColorsOf(card_, scheme);
    const bool filledSelected = card_.selected && card_.fillsSelected;

    // Starts from fresh parameters on each rebuild, so a ring or ink colour set for a destructive
    // or filled card does not linger once the card is neither.
    PressSurfaceParams p;
    p.fill = fillOf(card_, scheme, level);
    p.shape = card_.shape ? *card_.shape : AppShape::all(card_.radius.value_or(16));
    p.look = PressLook::ink;
    p.side = BorderSide::none();
    if (card_.destructive) p.ringColor = scheme.error;
    p.ringStandsOff = false;
    if (filledSelected) p.inkColor = colors.text;
    p.padding = paddingOf(theme.visualDensity(), card_.padding.value_or(QMarginsF()));
    p.minimum = minimumOf(theme.visualDensity());
    p.tapTarget = tapTargetOf(theme);
    p.onPressed = card_.onPressed;
    p.inert = card_.inert;
    p.selected = card_.selected;
    p.statesController = card_.statesController;
    p.reportsHover = false;
    p.showsHover = true;
    p.childFills = card_.childFills;
    p.clipsChild = false;
    setParams(p);

    // The content stands one level up, with the card's icon and text styles.
    if (!level_)
        level_ = new SurfaceScope(level, wrapper_);
    else
        level_->setLevel(level);
    IconThemeData icons;
    icons.size = 20;
    icons.color = colors.icon;
    if (!icons_)
        icons_ = new IconTheme(icons, wrapper_);
    else
        icons_->setData(icons);
    const DefaultTextStyleData text{.style = AppTextStyle::subheadline.of(this, true).withColor(colors.text),
                                    .softWrap = true,
                                    .overflow = TextOverflow::clip,
                                    .widthBasis = TextWidthBasis::parent};
    if (!text_)
        text_ = new DefaultTextStyle(text, wrapper_);
    else
        text_->setData(text);
}

bool Card::event(QEvent* event) {
    const QEvent::Type type = event->type();
    // Theme and surface level come from the ancestors, so a new parent can change both. The
    // rebuild runs first, so the base class handles the event with the new parameters already set.
    if (type == Theme::changeEventType() || type == SurfaceScope::changeEventType() ||
        type == QEvent::ParentChange)
        rebuildCard();
    return PressSurface::event(event);
}

} // namespace vessa
