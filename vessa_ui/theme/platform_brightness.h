#pragma once
// Whether the desktop asks for a light or a dark look.
#include "vessa_ui/values/theme_mode.h"

namespace vessa {

// The desktop's brightness now: read from the application palette's window colour, which the
// platform theme sets to follow the desktop's colour scheme.
Brightness platformBrightness();

} // namespace vessa
