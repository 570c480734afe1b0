/*
 * Builds immutable theme values and hands them down the widget tree. The ThemeData constructor
 * fills each value left out of its arguments, and copyWith goes back through that constructor with
 * the current values filled in. Theme holds one such value for a host's subtree; lookups walk to
 * the nearest Theme and end at a shared default. Replacing the value is detected by pointer, not
 * by content.
 */
#include "vessa_ui/theme/theme.h"

#include "vessa_ui/foundation/box_constraints.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/surface_level.h"

#include <algorithm>
#include <map>

namespace vessa {

const VisualDensity VisualDensity::standard{0, 0};
const VisualDensity VisualDensity::compact{-2, -2};

// One density unit is 4 pixels, so compact takes 8 off each minimum: 48 becomes 40, and 6 stops at
// 0. Maximums stay as they are and cap the result, so they must not be negative.
BoxConstraints VisualDensity::effectiveConstraints(const BoxConstraints& c) const {
    const QPointF adjustment = baseSizeAdjustment();
    BoxConstraints out = c;
    out.minWidth = std::clamp(c.minWidth + adjustment.x(), 0.0, c.maxWidth);
    out.minHeight = std::clamp(c.minHeight + adjustment.y(), 0.0, c.maxHeight);
    return out;
}

const ColorScheme& defaultColorScheme(Brightness brightness) {
    // Map nodes do not move on insertion, so references returned earlier stay valid when the other
    // brightness is added.
    static std::map<Brightness, ColorScheme> schemes;
    auto it = schemes.find(brightness);
    if (it == schemes.end())
        it = schemes
                 .emplace(brightness,
                          seededColorScheme(brightness, QColor::fromRgba(0xFF6750A4), ColorStyle::soft))
                 .first;
    return it->second;
}

// Members are initialised in declaration order: the platform must come before the density and tap
// target defaults, and the scheme before the page background, since those defaults read them.
ThemeData::ThemeData(const Args& args)
    : colorScheme_(args.colorScheme ? *args.colorScheme : defaultColorScheme(args.brightness)),
      platform_(args.platform.value_or(defaultTargetPlatform())), fontFamily_(args.fontFamily),
      fontFamilyFallback_(args.fontFamilyFallback),
      visualDensity_(args.visualDensity.value_or(isDesktopPlatform(platform_) ? VisualDensity::compact
                                                                              : VisualDensity::standard)),
      tapTargetSize_(args.tapTargetSize.value_or(isDesktopPlatform(platform_) ? TapTargetSize::shrinkWrap
                                                                              : TapTargetSize::padded)),
      scaffoldBackgroundColor_(args.scaffoldBackgroundColor ? *args.scaffoldBackgroundColor
                                                            : colorOf(SurfaceLevel::page, colorScheme_)),
      elevatedColorScheme_(args.elevatedColorScheme) {}

// Brightness is left out because the scheme is always set here, and brightness matters only
// without one.
ThemeData::Args ThemeData::argsForCopy() const {
    Args args;
    args.colorScheme = colorScheme_;
    args.platform = platform_;
    args.fontFamily = fontFamily_;
    args.fontFamilyFallback = fontFamilyFallback_;
    args.visualDensity = visualDensity_;
    args.tapTargetSize = tapTargetSize_;
    args.scaffoldBackgroundColor = scaffoldBackgroundColor_;
    args.elevatedColorScheme = elevatedColorScheme_;
    return args;
}

ThemeDataPtr ThemeData::copyWith(const std::optional<ColorScheme>& colorScheme,
                                 const std::optional<QColor>& scaffoldBackgroundColor,
                                 const std::optional<VisualDensity>& visualDensity) const {
    Args args = argsForCopy();
    if (colorScheme) {
        args.colorScheme = *colorScheme;
        // Clearing the old background makes the constructor derive it from the new scheme. A
        // background passed by the caller is applied afterwards and so wins over this.
        args.scaffoldBackgroundColor.reset();
    }
    if (scaffoldBackgroundColor) args.scaffoldBackgroundColor = *scaffoldBackgroundColor;
    if (visualDensity) args.visualDensity = *visualDensity;
    return create(args);
}

IconThemeData ThemeData::iconTheme() const {
    // Both values carry alpha in the top byte: opaque white on dark, black at 0xDD of 0xFF, about
    // 87%, on light.
    return IconThemeData{QColor::fromRgba(colorScheme_.isDark() ? 0xFFFFFFFF : 0xDD000000)};
}

TextStyle ThemeData::baseTextStyle(bool display) const {
    const SystemFont system = systemFontOf(platform_, display);
    TextStyle style;
    // With inherit off, merging this style over another returns it whole instead of mixing the
    // two.
    style.inherit = false;
    style.color = colorScheme_.onSurface;
    style.decorationColor = colorScheme_.onSurface;
    style.fontFamily = fontFamily_ ? *fontFamily_ : system.family;
    // A theme that sets a family but no fallback list still gets the system's fallbacks.
    if (fontFamilyFallback_)
        style.fontFamilyFallback = *fontFamilyFallback_;
    else if (system.fallback)
        style.fontFamilyFallback = *system.fallback;
    style.textBaseline = TextBaseline::alphabetic;
    style.leadingDistribution = TextLeadingDistribution::even;
    style.decoration = TextDecoration::none;
    return style;
}

const TextStyle& ThemeData::displayTextStyle() const {
    // The cached style cannot go stale, since the scheme, fonts and platform it is built from are
    // set in the constructor alone.
    if (!displayTextStyle_) displayTextStyle_ = baseTextStyle(true);
    return *displayTextStyle_;
}

const TextStyle& ThemeData::bodyTextStyle() const {
    if (!bodyTextStyle_) bodyTextStyle_ = baseTextStyle(false);
    return *bodyTextStyle_;
}

namespace {
const ThemeDataPtr& fallbackTheme() {
    static const ThemeDataPtr theme = ThemeData::create();
    return theme;
}
} // namespace

Theme::Theme(ThemeDataPtr data, QWidget* host) : Scope(host, scopeKind()), data_(std::move(data)) {
    Q_ASSERT(data_);
}

void Theme::setData(ThemeDataPtr data) {
    Q_ASSERT(data);
    // A new object with equal values still counts as a change. The signal before the swap lets
    // listeners see the old look, and `changed` comes after the dependents were notified.
    if (data == data_) return;
    Q_EMIT aboutToChange();
    data_ = std::move(data);
    notifyDependents(changeEventType());
    Q_EMIT changed();
}

ThemeDataPtr Theme::dataOf(const QWidget* context) {
    if (Theme* theme = nearestScope<Theme>(context)) return theme->data();
    return fallbackTheme();
}

// The reference is not an owner: it may dangle once setData replaces the theme, so hold the
// pointer from dataOf to keep one longer.
const ThemeData& Theme::of(const QWidget* context) {
    if (Theme* theme = nearestScope<Theme>(context)) return *theme->data();
    return *fallbackTheme();
}

} // namespace vessa
