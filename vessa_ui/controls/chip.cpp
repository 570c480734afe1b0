/*
 * Builds a selectable pill on top of a card: the card takes the shape, padding and press callback,
 * and the text inside it shows the label. Changes of selection, callback, theme or parent all end
 * in one rebuild, which hands the card a full set of parameters and recolours the label to match.
 */
#include "vessa_ui/controls/chip.h"

#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

namespace vessa {

namespace {
constexpr int chipHeight = 36;
}

Chip::Chip(const QString& label, std::function<void()> onPressed, bool selected, QWidget* parent)
    : Card(parent), label_(new Text(label)), text_(label), selected_(selected),
      onPressed_(std::move(onPressed)) {
    label_->setMaxLines(1);
    label_->setSoftWrap(false);
    label_->setOverflow(TextOverflow::ellipsis);
    setContent(label_);
    setFixedHeight(chipHeight);
    // Tight on the height: the pill is 36 high whatever the card's minimum says.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    rebuildChip();
}

void Chip::setLabel(const QString& label) {
    if (label == text_) return;
    text_ = label;
    label_->setText(label);
    updateGeometry();
}

void Chip::setChipSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    rebuildChip();
}

// A std::function cannot be compared with another, so there is no early return as in the other
// setters and each call rebuilds.
void Chip::setChipOnPressed(std::function<void()> onPressed) {
    onPressed_ = std::move(onPressed);
    rebuildChip();
}

void Chip::rebuildChip() {
    setCardParams({.onPressed = onPressed_,
                   .inert = false,
                   .selected = selected_,
                   .fillsSelected = true,
                   .destructive = false,
                   .padding = QMarginsF(16, 0, 16, 0),
                   .shape = AppShape::pill()});
    const ColorScheme& scheme = colorScheme(this);
    label_->setStyle(
        AppTextStyle::subheadline.of(this, true).withColor(selected_ ? scheme.onPrimary : scheme.onSurface));
}

// The card handles the event first. The rebuild then looks the colours up again, because a new
// theme or parent can change what the lookup from this widget finds.
bool Chip::event(QEvent* event) {
    const bool ours = event->type() == Theme::changeEventType() || event->type() == QEvent::ParentChange;
    const bool handled = Card::event(event);
    if (ours && label_) rebuildChip();
    return handled;
}

} // namespace vessa
