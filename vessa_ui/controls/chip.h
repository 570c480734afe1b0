#pragma once
// The kit's chip: a selectable pill of section height (36) on the kit card, filled with the primary
// colour while selected; its one-line label ends in an ellipsis when space runs out.
#include "vessa_ui/controls/card.h"

namespace vessa {

class Text;

class Chip : public Card {
    Q_OBJECT
public:
    explicit Chip(const QString& label = QString(), std::function<void()> onPressed = nullptr,
                  bool selected = false, QWidget* parent = nullptr);

    Text* label() const { return label_; }
    void setLabel(const QString& label);
    void setChipSelected(bool selected);
    void setChipOnPressed(std::function<void()> onPressed);

protected:
    bool event(QEvent* event) override;

private:
    void rebuildChip();

    Text* label_;
    QString text_;
    bool selected_;
    std::function<void()> onPressed_;
};

} // namespace vessa
