#pragma once
// Read-only accessors every kit control and screen uses on the widget it paints.
#include "vessa_ui/color_scheme.h"
#include "vessa_ui/text_style.h"

#include <chrono>

class QWidget;

namespace vessa {

const ColorScheme& colorScheme(const QWidget* context);
// Zero when the platform asks to disable animations.
std::chrono::milliseconds motionDuration(const QWidget* context, std::chrono::milliseconds duration);

TextStyle listTitleStyle(const QWidget* context);
TextStyle listSubtitleStyle(const QWidget* context);
TextStyle listCaptionStyle(const QWidget* context);

} // namespace vessa
