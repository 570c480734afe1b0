/*
 * Measures contrast between two tones and solves for the tone that reaches a wanted ratio. Tones
 * are turned into Y, the ratio (lighter + 5) / (darker + 5) is computed or rearranged there, and a
 * solved Y goes back to a tone.
 */
#include "vessa_ui/theme/hct/contrast.h"

#include "vessa_ui/theme/hct/color_utils.h"

#include <algorithm>
#include <cmath>

namespace vessa::Contrast {

namespace {
constexpr double kTolerance = 0.04;
// Moves a solved tone this much further from the input, so the result lands slightly beyond the
// requested ratio.
constexpr double kAdjustment = 0.4;
} // namespace

double ratioOfYs(double y1, double y2) {
    const double lighterY = std::max(y1, y2);
    const double darkerY = lighterY == y2 ? y1 : y2;
    return (lighterY + 5.0) / (darkerY + 5.0);
}

double ratioOfTones(double toneA, double toneB) {
    toneA = MathUtils::clampDouble(0.0, 100.0, toneA);
    toneB = MathUtils::clampDouble(0.0, 100.0, toneB);
    return ratioOfYs(ColorUtils::yFromLstar(toneA), ColorUtils::yFromLstar(toneB));
}

// Tone 50 has a Y of about 18.4, so ratio 3 needs Y 65.3, which is tone 84.6 and is returned as
// 85.0.
double lighter(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) return -1.0;
    const double darkY = ColorUtils::yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > kTolerance) return -1.0;
    const double value = ColorUtils::lstarFromY(lightY) + kAdjustment;
    if (value < 0 || value > 100) return -1.0;
    return value;
}

double darker(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) return -1.0;
    const double lightY = ColorUtils::yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    const double delta = std::abs(realContrast - ratio);
    if (realContrast < ratio && delta > kTolerance) return -1.0;
    const double value = ColorUtils::lstarFromY(darkY) - kAdjustment;
    // A ratio that is out of reach makes darkY negative, which gives a negative tone here.
    if (value < 0 || value > 100) return -1.0;
    return value;
}

double lighterUnsafe(double tone, double ratio) {
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio) {
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace vessa::Contrast
