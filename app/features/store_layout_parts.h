// What the Store tab's building blocks share among their files (not for use outside them): text
// conversion, colour mixing, a label in a store role, runs that wrap and a plain column.
#pragma once

#include "app/features/store_layout_widgets.h"

#include <QColor>
#include <QMargins>
#include <QString>

#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace vessa {
class Text;
} // namespace vessa

namespace orbelle {

// The colour with its alpha multiplied by `opacity`.
QColor storeAlpha(QColor color, double opacity);
// `over` laid on `base` at `opacity`, keeping the base's alpha.
QColor storeBlend(const QColor& base, const QColor& over, double opacity);
// The raised surface level's colour where `context` sits.
QColor storeRaisedColor(const QWidget* context);
vessa::Text* storeLabel(const QString& text, StoreText role, const QWidget* context, bool muted = false,
                        bool strong = false);
// Children in runs that wrap: `spacing` between items of a run, `runSpacing` between runs; each run
// centred vertically, its items at the start or spread apart to both ends (`spread`).
QWidget* storeWrap(const std::vector<QWidget*>& children, int spacing, int runSpacing, bool spread);
QVBoxLayout* storeColumn(QWidget* box, int spacing, QMargins margins = {});

} // namespace orbelle
