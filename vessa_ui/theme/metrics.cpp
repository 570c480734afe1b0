/*
 * Derives paddings from the ambient text scale, at half its rate.
 */
#include "vessa_ui/theme/metrics.h"

#include "vessa_ui/theme/media_query.h"

#include <algorithm>

namespace vessa {

double adaptiveScaleFor(double textScaleFactor) {
    return 1.0 + (textScaleFactor - 1.0) * 0.5;
}

double adaptiveScaleOf(const QWidget* context) {
    return adaptiveScaleFor(MediaQuery::of(context).textScaleFactor);
}

double mAp(const QWidget* context) {
    // Text scale 0.8 gives 0.9, so a padding of 16 becomes 14.4; above 1.0 it stays 16.
    return std::min(1.0, adaptiveScaleOf(context));
}

QMarginsF listHeaderPaddingOf(const QWidget* context) {
    const double f = mAp(context);
    return {16 * f, 24 * f, 16 * f, 8 * f};
}

} // namespace vessa
