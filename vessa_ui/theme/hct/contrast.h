#pragma once
// WCAG-style contrast ratios between tones (L*).
namespace vessa::Contrast {

double ratioOfYs(double y1, double y2);
double ratioOfTones(double toneA, double toneB);
// A tone at least `ratio` lighter / darker than `tone`, or -1 when none exists.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
// As above, but 100 / 0 instead of -1.
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);

} // namespace vessa::Contrast
