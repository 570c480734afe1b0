#pragma once
// Gallery page of the kit's sheets: a bottom sheet at both stops, a side sheet, a form sheet and the
// sheet headers.
#include <QColor>
#include <QImage>

QImage renderSheetsGallery(const QColor& seed);
