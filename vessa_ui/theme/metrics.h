#pragma once
// Metrics that follow the text size: paddings shrink with small text and never grow.
#include <QMarginsF>

class QWidget;

namespace vessa {

// 1 + (textScale - 1) * 0.5: text 30 % larger makes kit metrics 15 % larger.
double adaptiveScaleFor(double textScaleFactor);
double adaptiveScaleOf(const QWidget* context);
// min(1, adaptiveScaleOf(context)).
double mAp(const QWidget* context);
// (16, 24, 16, 8) times mAp, as left, top, right, bottom.
QMarginsF listHeaderPaddingOf(const QWidget* context);

} // namespace vessa
