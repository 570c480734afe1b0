#pragma once
// The kit's colour roles and the small colour helpers every control reads them through.
#include <QColor>
#include <QString>

#include "vessa_ui/values/theme_mode.h"

#include <cstddef>

namespace vessa {

// Every role in its fixed order.
// clang-format off
#define VESSA_COLOR_ROLES(X)                                                                                   \
    X(primary) X(onPrimary) X(primaryContainer) X(onPrimaryContainer) X(primaryFixed) X(primaryFixedDim)       \
    X(onPrimaryFixed) X(onPrimaryFixedVariant) X(secondary) X(onSecondary) X(secondaryContainer)               \
    X(onSecondaryContainer) X(secondaryFixed) X(secondaryFixedDim) X(onSecondaryFixed)                         \
    X(onSecondaryFixedVariant) X(tertiary) X(onTertiary) X(tertiaryContainer) X(onTertiaryContainer)           \
    X(tertiaryFixed) X(tertiaryFixedDim) X(onTertiaryFixed) X(onTertiaryFixedVariant) X(error) X(onError)      \
    X(errorContainer) X(onErrorContainer) X(surface) X(onSurface) X(surfaceDim) X(surfaceBright)               \
    X(surfaceContainerLowest) X(surfaceContainerLow) X(surfaceContainer) X(surfaceContainerHigh)               \
    X(surfaceContainerHighest) X(onSurfaceVariant) X(outline) X(outlineVariant) X(shadow) X(scrim)             \
    X(inverseSurface) X(onInverseSurface) X(inversePrimary) X(surfaceTint)
// clang-format on

// Value type: copy it and assign roles to derive a variant.
struct ColorScheme {
    Brightness brightness = Brightness::light;
// clang-format off
#define VESSA_DECLARE_ROLE(name) QColor name;
    VESSA_COLOR_ROLES(VESSA_DECLARE_ROLE)
// clang-format on
#undef VESSA_DECLARE_ROLE

    bool operator==(const ColorScheme&) const = default;

    bool isDark() const {
        return brightness == Brightness::dark;
    }
    // Black surfaces for OLED screens; light schemes are returned unchanged.
    ColorScheme toPureBlack(bool pureBlack) const;
    // "ColorScheme(brightness: dark, primary: #FF6750A4, ...)"
    QString toString() const;
};

constexpr int kColorRoleCount = 46;

std::size_t qHash(const ColorScheme& scheme, std::size_t seed = 0);

// Roles derived on every read, never stored; the seed of the scheme does not affect them.
QColor success(const ColorScheme& scheme);
QColor successContainer(const ColorScheme& scheme);
QColor onSuccessContainer(const ColorScheme& scheme);
QColor warning(const ColorScheme& scheme);
QColor warningContainer(const ColorScheme& scheme);
QColor onWarningContainer(const ColorScheme& scheme);
QColor destructive(const ColorScheme& scheme);
QColor alertScrim(const ColorScheme& scheme);

// Colour helpers: alpha is set, not multiplied.
QColor withOpacity(const QColor& color, double opacity);
inline QColor opacity0(const QColor& c) {
    return withOpacity(c, 0.0);
}
inline QColor opacity30(const QColor& c) {
    return withOpacity(c, 0.3);
}
inline QColor opacity38(const QColor& c) {
    return withOpacity(c, 0.38);
}
inline QColor opacity60(const QColor& c) {
    return withOpacity(c, 0.6);
}
inline QColor opacity80(const QColor& c) {
    return withOpacity(c, 0.8);
}
// Each channel (alpha included) moved from `a` to `b` by `t`.
QColor lerpColor(const QColor& a, const QColor& b, double t);
// `foreground` painted over `background` (source-over).
QColor alphaBlend(const QColor& foreground, const QColor& background);
// HCT tone (L*) of a colour.
double tone(const QColor& color);
// The colour re-solved at its own hue and chroma with the tone moved by `delta`, opaque.
QColor shiftTone(const QColor& color, double delta);

// ARGB at the boundary of the colour science.
inline QColor colorFromArgb(unsigned argb) {
    return QColor::fromRgba(argb);
}
inline unsigned argbOf(const QColor& color) {
    return color.rgba();
}

} // namespace vessa
