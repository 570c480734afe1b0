// Swapping a shown widget for a new one while the old one may still be running the tap or the
// signal that caused the swap.
#pragma once

#include <QPointer>
#include <QWidget>

namespace orbelle {

// Takes `old` out of sight and out of its parent at once and deletes it on the next turn.
void retireWidget(QWidget* old);

// Adds `next` to `host`'s layout in place of the widget in `slot`, which is retired.
void replaceInLayout(QWidget* host, QPointer<QWidget>& slot, QWidget* next);

} // namespace orbelle
