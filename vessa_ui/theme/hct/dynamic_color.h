/*
 * Describes a colour role as a set of callbacks that read a scheme, and turns it into a concrete
 * colour on request. A role's tone can depend on other roles, namely its backgrounds and an
 * optional partner, which it reaches through those callbacks instead of storing them. getArgb goes
 * through getHct, which caches per scheme, whereas getTone works the tone out afresh on every
 * call.
 */
#pragma once
// Colour roles that resolve to a tone with a guaranteed contrast against their background.
#include "vessa_ui/theme/hct/dynamic_scheme.h"

#include <optional>
#include <utility>
#include <vector>

namespace vessa {

class DynamicColor;

// nearer puts roleA closer to the surface in both modes; lighter makes roleA the lighter tone, so
// it is the nearer one in light schemes only.
enum class TonePolarity { nearer, lighter };

// Two roles whose tones are kept at least delta apart. The pointers are not owned, and both must
// be set before getTone uses the pair.
struct ToneDeltaPair {
    const DynamicColor* roleA = nullptr;
    const DynamicColor* roleB = nullptr;
    double delta = 10.0;
    TonePolarity polarity = TonePolarity::nearer;
    bool stayTogether = false;
};

class DynamicColor {
public:
    using PaletteFn = const TonalPalette& (*)(const DynamicScheme&);
    using ToneFn = double (*)(const DynamicScheme&);
    using BackgroundFn = const DynamicColor& (*)(const DynamicScheme&);
    using PairFn = ToneDeltaPair (*)(const DynamicScheme&);

    // palette and tone are called unchecked, so both are required, and toneDeltaPair needs
    // background as well. Plain function pointers accept only lambdas without captures.
    struct Spec {
        PaletteFn palette = nullptr;
        ToneFn tone = nullptr;
        bool isBackground = false;
        BackgroundFn background = nullptr;
        BackgroundFn secondBackground = nullptr;
        // An empty value counts as 1.0, a ratio that any two tones meet.
        std::optional<double> contrast = std::nullopt;
        PairFn toneDeltaPair = nullptr;
    };

    explicit DynamicColor(const Spec& spec) : spec_(spec) {}
    // A copy would have a new address, and getTone tells a role from its partner by address.
    DynamicColor(const DynamicColor&) = delete;
    DynamicColor& operator=(const DynamicColor&) = delete;

    const TonalPalette& palette(const DynamicScheme& s) const { return spec_.palette(s); }
    // The role's own tone before any contrast resolution.
    double tone(const DynamicScheme& s) const { return spec_.tone(s); }
    bool isBackground() const { return spec_.isBackground; }

    Argb getArgb(const DynamicScheme& scheme) const { return getHct(scheme).argb(); }
    Hct getHct(const DynamicScheme& scheme) const;
    double getTone(const DynamicScheme& scheme) const;
    std::size_t cacheSize() const { return cache_.size(); }

    static double foregroundTone(double bgTone, double ratio);
    static bool tonePrefersLightForeground(double tone);

private:
    Spec spec_;
    // Being mutable lets the const getHct fill it; the key is the scheme id.
    mutable std::vector<std::pair<std::uint64_t, Hct>> cache_;
};

// The kit's 44 role colours.
namespace MaterialDynamicColors {
const DynamicColor& highestSurface(const DynamicScheme& s);

const DynamicColor& surface();
const DynamicColor& surfaceDim();
const DynamicColor& surfaceBright();
const DynamicColor& surfaceContainerLowest();
const DynamicColor& surfaceContainerLow();
const DynamicColor& surfaceContainer();
const DynamicColor& surfaceContainerHigh();
const DynamicColor& surfaceContainerHighest();
const DynamicColor& onSurface();
const DynamicColor& onSurfaceVariant();
const DynamicColor& outline();
const DynamicColor& outlineVariant();
const DynamicColor& inverseSurface();
const DynamicColor& inverseOnSurface();
const DynamicColor& shadow();
const DynamicColor& scrim();
const DynamicColor& primary();
const DynamicColor& onPrimary();
const DynamicColor& primaryContainer();
const DynamicColor& inversePrimary();
const DynamicColor& primaryFixed();
const DynamicColor& primaryFixedDim();
const DynamicColor& onPrimaryFixed();
const DynamicColor& onPrimaryFixedVariant();
const DynamicColor& secondary();
const DynamicColor& onSecondary();
const DynamicColor& secondaryContainer();
const DynamicColor& onSecondaryContainer();
const DynamicColor& secondaryFixed();
const DynamicColor& secondaryFixedDim();
const DynamicColor& onSecondaryFixed();
const DynamicColor& onSecondaryFixedVariant();
const DynamicColor& tertiary();
const DynamicColor& onTertiary();
const DynamicColor& tertiaryContainer();
const DynamicColor& onTertiaryContainer();
const DynamicColor& tertiaryFixed();
const DynamicColor& tertiaryFixedDim();
const DynamicColor& onTertiaryFixed();
const DynamicColor& onTertiaryFixedVariant();
const DynamicColor& error();
const DynamicColor& onError();
const DynamicColor& errorContainer();
const DynamicColor& onErrorContainer();
} // namespace MaterialDynamicColors

} // namespace vessa
