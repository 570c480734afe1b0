#pragma once
// Read-only accessors every kit control and screen uses on the widget it paints.
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/text_style.h"

#include <chrono>

class QWidget;

namespace vessa {

const ColorScheme& colorScheme(const QWidget* context);
// Zero when the platform asks to disable animations.
std::chrono::milliseconds motionDuration(const QWidget* context, std::chrono::milliseconds duration);

// Whether the nearest sheet is a bottom sheet or a form sheet; false outside sheets.
bool isInCompactSheet(const QWidget* context);
// The floating bar's inset when one is above; else 68 inside a compact sheet; else the top safe area + 72.
double appBarInset(const QWidget* context);
// The top-inset scope's value when one is above; else 68 inside a compact sheet; else appBarInset + 12.
double contentTopPadding(const QWidget* context);
// contentTopPadding less the list header's top padding, at least 0.
double sectionsTopPadding(const QWidget* context);
// The extra bottom inset of the scopes above plus the bottom safe area.
double bottomInset(const QWidget* context);

TextStyle listTitleStyle(const QWidget* context);
TextStyle listSubtitleStyle(const QWidget* context);
TextStyle listCaptionStyle(const QWidget* context);

} // namespace vessa
