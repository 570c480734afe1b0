/*
 * Resolves colours, durations and list text styles through the given widget on every call and
 * caches nothing, so a style or duration kept by a caller does not follow later theme changes.
 */
#include "vessa_ui/context.h"

#include "vessa_ui/app_text_style.h"
#include "vessa_ui/media_query.h"
#include "vessa_ui/theme.h"

namespace vessa {

const ColorScheme& colorScheme(const QWidget* context) { return Theme::of(context).colorScheme(); }

std::chrono::milliseconds motionDuration(const QWidget* context, std::chrono::milliseconds duration) {
    return MediaQuery::of(context).disableAnimations ? std::chrono::milliseconds(0) : duration;
}

TextStyle listTitleStyle(const QWidget* context) {
    return AppTextStyle::body.of(context).withColor(colorScheme(context).onSurface);
}

TextStyle listSubtitleStyle(const QWidget* context) {
    // Takes the softer onSurfaceVariant, as the caption does; only the title uses onSurface.
    return AppTextStyle::subheadline.of(context).withColor(colorScheme(context).onSurfaceVariant);
}

TextStyle listCaptionStyle(const QWidget* context) {
    return AppTextStyle::footnote.of(context).withColor(colorScheme(context).onSurfaceVariant);
}

} // namespace vessa
