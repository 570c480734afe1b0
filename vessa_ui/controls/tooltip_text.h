#pragma once
// Labels that offer their full string as a tooltip only while they are cut (ellipsized, stopped at
// their line limit or clipped). The label reports a change of its cut state when it lays out; the
// tooltip follows once the event under way is done, so a burst of reports costs one change.
#include "vessa_ui/controls/tooltip.h"

#include <optional>

namespace vessa {

class Text;

class TooltipText : public Tooltip {
    Q_OBJECT
public:
    // Takes over `text`.
    explicit TooltipText(Text* text, QWidget* parent = nullptr);

    Text* text() const { return text_; }
    // Sets the label's string (and the tooltip's, while cut).
    void setText(const QString& text);
    // Whether the tooltip is offered (the label was last found cut).
    bool isCut() const { return cut_; }

Q_SIGNALS:
    // The tooltip came or went.
    void cutChanged(bool cut);

private:
    void handleCut(bool cut);
    void applyPending();
    TooltipParams paramsFor(bool cut) const;

    Text* text_;
    bool cut_ = false;
    std::optional<bool> pending_;
};

// The form rows' title: the ambient text style, at most two lines, then an ellipsis.
class TooltipLabel : public TooltipText {
    Q_OBJECT
public:
    explicit TooltipLabel(const QString& text = QString(), QWidget* parent = nullptr);
};

} // namespace vessa
