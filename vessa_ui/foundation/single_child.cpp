/*
 * Swaps the widget held in a slot; the old one is deleted first, and offering the held child again
 * changes nothing.
 */
#include "vessa_ui/foundation/single_child.h"

#include <QWidget>

namespace vessa {

void adoptFillingChild(QWidget* parent, QWidget*& slot, QWidget* child) {
    if (child == slot) return;
    delete slot;
    slot = child;
    if (!slot) return;
    slot->setParent(parent);
    slot->setGeometry(parent->rect());
    slot->show();
}

} // namespace vessa
