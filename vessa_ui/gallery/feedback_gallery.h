#pragma once
// Gallery pages of the kit's feedback and list controls.
#include <QColor>
#include <QImage>

// Spinners (arc, relay, reduced motion), loading bars and progress bars.
QImage renderIndicatorsPage(const QColor& seed);
// Status views, the no-results status and the three illustration entrances.
QImage renderStatusPage(const QColor& seed);
// List rows in grouped sections: at rest, with a pressed row, right to left.
QImage renderListsPage(const QColor& seed);
// Banners of every level, stacked and one at a time, plain and on glass.
QImage renderBannersPage(const QColor& seed);
