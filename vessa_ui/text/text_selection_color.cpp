/*
 * Copies the scheme's primary and replaces its alpha by brightness; the scheme itself stays
 * unchanged.
 */
#include "vessa_ui/text/text_selection_color.h"

#include "vessa_ui/theme/color_scheme.h"

namespace vessa {

QColor textSelectionColorOf(const ColorScheme& scheme) {
    QColor color = scheme.primary;
    color.setAlphaF(scheme.brightness == Brightness::dark ? 0.35f : 0.2f);
    return color;
}

} // namespace vessa
