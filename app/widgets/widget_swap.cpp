/*
 * Swaps a layout's widget, deferring the old one's deletion.
 */
#include "app/widgets/widget_swap.h"

#include <QLayout>

namespace orbelle {

void retireWidget(QWidget* old) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

void replaceInLayout(QWidget* host, QPointer<QWidget>& slot, QWidget* next) {
    if (slot) retireWidget(slot);
    slot = next;
    // The host must already have a layout; the old widget's position isn't passed on.
    host->layout()->addWidget(next);
}

} // namespace orbelle
