/*
 * Gives a label a tooltip whose message stays empty until the label reports itself cut, applying
 * only the last of several reports from a queued call.
 */
#include "vessa_ui/controls/tooltip_text.h"

#include "vessa_ui/text/text.h"

namespace vessa {

TooltipText::TooltipText(Text* text, QWidget* parent) : Tooltip(TooltipParams{}, text, parent), text_(text) {
    connect(text_, &Text::cutChanged, this, &TooltipText::handleCut);
}

void TooltipText::setText(const QString& text) {
    text_->setText(text);
    if (cut_) setParams(paramsFor(true));
}

TooltipParams TooltipText::paramsFor(bool cut) const {
    return {.message = cut ? text_->text() : QString(),
            .preferBelow = false,
            .excludeFromSemantics = false,
            .container = true};
}

void TooltipText::handleCut(bool cut) {
    const bool scheduled = pending_.has_value();
    pending_ = cut;
    // One application at a time: a later report replaces an earlier one.
    if (scheduled) return;
    QMetaObject::invokeMethod(this, &TooltipText::applyPending, Qt::QueuedConnection);
}

void TooltipText::applyPending() {
    // Emptied before setParams, so a report arriving from there on queues a new call.
    const std::optional<bool> value = std::exchange(pending_, std::nullopt);
    // If true then false arrive before this runs, only false is left; with cut_ still false,
    // nothing is set or emitted.
    if (!value || *value == cut_) return;
    cut_ = *value;
    setParams(paramsFor(cut_));
    Q_EMIT cutChanged(cut_);
}

TooltipLabel::TooltipLabel(const QString& text, QWidget* parent) : TooltipText(new Text(text), parent) {
    this->text()->setMaxLines(2);
    this->text()->setOverflow(TextOverflow::ellipsis);
}

} // namespace vessa
