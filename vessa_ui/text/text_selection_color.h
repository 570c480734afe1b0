#pragma once
// The colour of selected text on a scheme.
#include <QColor>

namespace vessa {

struct ColorScheme;

// The scheme's primary at 0.35 opacity on a dark scheme, 0.2 on a light one.
QColor textSelectionColorOf(const ColorScheme& scheme);

} // namespace vessa
