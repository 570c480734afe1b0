/*
 * Answers colour, text, motion and inset questions for a widget from its surroundings: theme,
 * media query, nearest sheet and inset scopes. The top insets build on one another:
 * sectionsTopPadding starts from contentTopPadding, which may fall back to appBarInset. No result
 * is cached here, so each call looks its sources up again.
 */
#include "vessa_ui/theme/context.h"

#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/metrics.h"
#include "vessa_ui/theme/theme.h"

#include <algorithm>

namespace vessa {

const ColorScheme& colorScheme(const QWidget* context) {
    return Theme::of(context).colorScheme();
}

std::chrono::milliseconds motionDuration(const QWidget* context, std::chrono::milliseconds duration) {
    return MediaQuery::of(context).disableAnimations ? std::chrono::milliseconds(0) : duration;
}

namespace {
// Compact sheets carry no window header, so their content starts at one fixed inset.
constexpr double compactSheetInset = 68;
} // namespace

bool isInCompactSheet(const QWidget* context) {
    const SheetProvider* sheet = SheetProvider::of(context);
    return sheet && (sheet->type() == SheetType::bottomSheet || sheet->type() == SheetType::formSheet);
}

double appBarInset(const QWidget* context) {
    // The order is the precedence: an explicit bar wins even inside a compact sheet. With neither,
    // a safe area of 24 gives 96.
    if (const std::optional<double> bar = FloatingBarScope::of(context)) return *bar;
    if (isInCompactSheet(context)) return compactSheetInset;
    return MediaQuery::of(context).padding.top() + 72;
}

double contentTopPadding(const QWidget* context) {
    if (const std::optional<double> top = TopInsetScope::of(context)) return *top;
    // Returns before the extra 12 is added, so a compact sheet yields 68 even under a floating
    // bar.
    if (isInCompactSheet(context)) return compactSheetInset;
    return appBarInset(context) + 12;
}

double sectionsTopPadding(const QWidget* context) {
    // The list header brings its own top padding, so it is taken off here to avoid counting it
    // twice.
    return std::max(0.0, contentTopPadding(context) - listHeaderPaddingOf(context).top());
}

double bottomInset(const QWidget* context) {
    return BottomInsetScope::of(context) + MediaQuery::of(context).padding.bottom();
}

TextStyle listTitleStyle(const QWidget* context) {
    return AppTextStyle::body.of(context).withColor(colorScheme(context).onSurface);
}

TextStyle listSubtitleStyle(const QWidget* context) {
    return AppTextStyle::subheadline.of(context).withColor(colorScheme(context).onSurfaceVariant);
}

TextStyle listCaptionStyle(const QWidget* context) {
    return AppTextStyle::footnote.of(context).withColor(colorScheme(context).onSurfaceVariant);
}

} // namespace vessa
