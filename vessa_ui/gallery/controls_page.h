#pragma once
// Gallery page of the kit's small controls.
#include <QColor>
#include <QImage>

// Buttons, checkboxes, switches, chips, dividers and tooltips in their states; light and dark.
QImage renderControlsPage(const QColor& seed);
