/*
 * Resolves colour roles to tones that aim at a contrast target in a given scheme, and defines the
 * roles themselves. getHct asks getTone for the tone, picks that tone from the role's palette and
 * caches the result per scheme. getTone starts from the role's own tone, resolves the background
 * role by recursion, and corrects for contrast, for a gap to a partner role, or for a second
 * background. The recursion ends at roles without a background, such as the surfaces, so
 * background links must never form a cycle.
 */
#include "vessa_ui/theme/hct/dynamic_color.h"

#include "vessa_ui/theme/hct/contrast.h"

#include <algorithm>
#include <cmath>

namespace vessa {

// Results are keyed by the scheme's id, and a hit skips the whole tone resolution. A list of five
// entries is emptied before a new one goes in, so it never grows beyond five and the linear scan
// stays short.
Hct DynamicColor::getHct(const DynamicScheme& scheme) const {
    for (const auto& [id, hct] : cache_)
        if (id == scheme.id()) return hct;
    const Hct answer = palette(scheme).getHct(getTone(scheme));
    if (cache_.size() > 4) cache_.clear();
    cache_.emplace_back(scheme.id(), answer);
    return answer;
}

// The tone is rounded first, so 59.4 still prefers a light foreground while 59.5 counts as 60 and
// does not.
bool DynamicColor::tonePrefersLightForeground(double tone) {
    return MathUtils::roundToInt(tone) < 60;
}

double DynamicColor::foregroundTone(double bgTone, double ratio) {
    const double lighterTone = Contrast::lighterUnsafe(bgTone, ratio);
    const double darkerTone = Contrast::darkerUnsafe(bgTone, ratio);
    const double lighterRatio = Contrast::ratioOfTones(lighterTone, bgTone);
    const double darkerRatio = Contrast::ratioOfTones(darkerTone, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        const bool negligibleDifference =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighterTone
                                                                                            : darkerTone;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darkerTone : lighterTone;
}

double DynamicColor::getTone(const DynamicScheme& scheme) const {
    const bool dark = scheme.isDark();
    if (spec_.toneDeltaPair) {
        const ToneDeltaPair pair = spec_.toneDeltaPair(scheme);
        // A role with a pair must also name a background, since it is called here without a check.
        // Both partners are measured against this role's background, so the two must name the same
        // one to arrive at the same pair of tones.
        const double bgTone = spec_.background(scheme).getTone(scheme);
        // With polarity lighter, roleA is the nearer one only in a light scheme. For primaryFixed
        // (90) and primaryFixedDim (80), a light scheme puts 90 nearer the surface, and a dark one
        // puts 80 nearer.
        const bool aIsNearer = pair.polarity == TonePolarity::nearer || !dark;
        const DynamicColor& nearer = aIsNearer ? *pair.roleA : *pair.roleB;
        const DynamicColor& farther = aIsNearer ? *pair.roleB : *pair.roleA;
        // Identity is decided by address, so each role must exist as one object; a role that is
        // not the nearer one is given the farther tone.
        const bool amNearer = this == &nearer;
        // Sign of a step away from the surface; multiplying a tone difference by it makes a gap in
        // the right order positive.
        const double direction = dark ? 1.0 : -1.0;
        const double delta = pair.delta;

        // Keeps a partner's own tone if it already meets that partner's contrast target. It reads
        // tone() and not getTone(), because getTone() on a partner would evaluate this same pair
        // again and recurse without end.
        auto resolved = [&](const DynamicColor& role) {
            const double own = role.tone(scheme);
            const double wanted = role.spec_.contrast.value_or(1.0);
            return Contrast::ratioOfTones(bgTone, own) >= wanted ? own : foregroundTone(bgTone, wanted);
        };
        double nTone = resolved(nearer);
        double fTone = resolved(farther);

        // The farther tone gives way first, and the nearer one moves only if the 0..100 limit cut
        // that move short. In a dark scheme with delta 10, tones 95 and 96 become 95 and 100, then
        // 90 and 100.
        if ((fTone - nTone) * direction < delta) {
            fTone = MathUtils::clampDouble(0, 100, nTone + delta * direction);
            if ((fTone - nTone) * direction < delta)
                nTone = MathUtils::clampDouble(0, 100, fTone - delta * direction);
        }

        // Takes both tones out of the band from 50 up to 60 with the gap intact. For a delta of
        // 10, a dark scheme puts the nearer at 60 and the farther at 70 or more, a light one at 49
        // and at 39 or less.
        auto moveBoth = [&] {
            if (direction > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * direction);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * direction);
            }
        };
        if (50 <= nTone && nTone < 60) {
            moveBoth();
        } else if (50 <= fTone && fTone < 60) {
            // Only the farther tone is in the band. With 45 and 55 in a dark scheme, stayTogether
            // gives 60 and 70; without it the nearer stays at 45 and the farther moves to 60. That
            // single move goes outward, so the gap can only grow.
            if (pair.stayTogether)
                moveBoth();
            else
                fTone = direction > 0 ? 60 : 49;
        }
        return amNearer ? nTone : fTone;
    }

    double answer = tone(scheme);
    if (!spec_.background) return answer;
    const double bgTone = spec_.background(scheme).getTone(scheme);
    const double desired = spec_.contrast.value_or(1.0);
    // A ratio is never below 1, so a role with the default target of 1.0 keeps its own tone.
    if (Contrast::ratioOfTones(bgTone, answer) < desired) answer = foregroundTone(bgTone, desired);
    if (spec_.isBackground && 50 <= answer && answer < 60)
        answer = Contrast::ratioOfTones(49, bgTone) >= desired ? 49 : 60;
    if (!spec_.secondBackground) return answer;

    const double bgTone1 = bgTone;
    const double bgTone2 = spec_.secondBackground(scheme).getTone(scheme);
    const double upper = std::max(bgTone1, bgTone2);
    const double lower = std::min(bgTone1, bgTone2);
    if (Contrast::ratioOfTones(upper, answer) >= desired && Contrast::ratioOfTones(lower, answer) >= desired)
        return answer;
    // A tone that contrasts enough above the upper background contrasts at least as much with the
    // lower one, and the reverse holds for the dark option, so one solution per side covers both
    // backgrounds.
    const double lightOption = Contrast::lighter(upper, desired);
    const double darkOption = Contrast::darker(lower, desired);
    if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2))
        return lightOption < 0 ? 100 : lightOption;
    // Reached when both backgrounds prefer dark foregrounds. A sole available option is taken
    // whichever side it is on; with both available the dark one wins, and with none the result
    // falls back to 0.
    const int available = (lightOption != -1 ? 1 : 0) + (darkOption != -1 ? 1 : 0);
    if (available == 1) return lightOption != -1 ? lightOption : darkOption;
    return darkOption < 0 ? 0 : darkOption;
}

namespace MaterialDynamicColors {
namespace {
using S = const DynamicScheme&;

bool isMono(S s) {
    return s.variant() == Variant::monochrome;
}
bool isContent(S s) {
    return s.variant() == Variant::content;
}

const TonalPalette& neutral(S s) {
    return s.neutralPalette();
}
const TonalPalette& neutralVariant(S s) {
    return s.neutralVariantPalette();
}
const TonalPalette& primaryP(S s) {
    return s.primaryPalette();
}
const TonalPalette& secondaryP(S s) {
    return s.secondaryPalette();
}
const TonalPalette& tertiaryP(S s) {
    return s.tertiaryPalette();
}
const TonalPalette& errorP(S s) {
    return s.errorPalette();
}
const DynamicColor& high(S s) {
    return highestSurface(s);
}

// Steps the tone away from the surface until the palette's chroma is (nearly) reached.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
    // answer is stepped before each probe, so the tone returned is the last one tried and not
    // necessarily that of closest, which only steers the loop.
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double chromaPeak = closest.chroma();
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct potential = Hct::from(hue, chroma, answer);
            // Chroma has started to fall, so the search is past a peak and gives up on getting
            // closer.
            if (chromaPeak > potential.chroma()) break;
            if (std::abs(potential.chroma() - chroma) < 0.4) break;
            if (std::abs(potential.chroma() - chroma) < std::abs(closest.chroma() - chroma))
                closest = potential;
            chromaPeak = std::max(chromaPeak, potential.chroma());
        }
    }
    return answer;
}

// The pair keeps addresses, which stay valid because the role objects are function-local statics.
ToneDeltaPair pairOf(const DynamicColor& a, const DynamicColor& b, TonePolarity polarity, bool stayTogether) {
    return ToneDeltaPair{&a, &b, 10.0, polarity, stayTogether};
}
} // namespace

// Each role is a function-local static built on its first call. Spec callbacks run only later,
// during resolution, so primary and primaryContainer can name each other without recursion at
// construction. Fields are passed as designated initialisers, which C++20 requires in the order
// Spec declares them; those left out keep their defaults.
#define VESSA_ROLE(name, ...)                                                                                \
    const DynamicColor& name() {                                                                             \
        static const DynamicColor color(DynamicColor::Spec{__VA_ARGS__});                                    \
        return color;                                                                                        \
    }

// Picks the surface that is hardest to stand out from: 24 is the lightest surface tone in dark
// schemes, and 87 the darkest in light ones. A foreground lighter than 24 in dark, or darker than
// 87 in light, gets at least as much contrast on the other surfaces, so checking this one is
// enough.
const DynamicColor& highestSurface(S s) {
    return s.isDark() ? surfaceBright() : surfaceDim();
}

VESSA_ROLE(
    surface, .palette = neutral, .tone = [](S s) { return s.isDark() ? 6.0 : 98.0; }, .isBackground = true)
VESSA_ROLE(
    surfaceDim, .palette = neutral, .tone = [](S s) { return s.isDark() ? 6.0 : 87.0; }, .isBackground = true)
VESSA_ROLE(
    surfaceBright, .palette = neutral, .tone = [](S s) { return s.isDark() ? 24.0 : 98.0; },
    .isBackground = true)
VESSA_ROLE(
    surfaceContainerLowest, .palette = neutral, .tone = [](S s) { return s.isDark() ? 4.0 : 100.0; },
    .isBackground = true)
VESSA_ROLE(
    surfaceContainerLow, .palette = neutral, .tone = [](S s) { return s.isDark() ? 10.0 : 96.0; },
    .isBackground = true)
VESSA_ROLE(
    surfaceContainer, .palette = neutral, .tone = [](S s) { return s.isDark() ? 12.0 : 94.0; },
    .isBackground = true)
VESSA_ROLE(
    surfaceContainerHigh, .palette = neutral, .tone = [](S s) { return s.isDark() ? 17.0 : 92.0; },
    .isBackground = true)
VESSA_ROLE(
    surfaceContainerHighest, .palette = neutral, .tone = [](S s) { return s.isDark() ? 22.0 : 90.0; },
    .isBackground = true)

VESSA_ROLE(
    onSurface, .palette = neutral, .tone = [](S s) { return s.isDark() ? 90.0 : 10.0; }, .background = high,
    .contrast = 7.0)
VESSA_ROLE(
    onSurfaceVariant, .palette = neutralVariant, .tone = [](S s) { return s.isDark() ? 80.0 : 30.0; },
    .background = high, .contrast = 4.5)
VESSA_ROLE(
    outline, .palette = neutralVariant, .tone = [](S s) { return s.isDark() ? 60.0 : 50.0; },
    .background = high, .contrast = 3.0)
VESSA_ROLE(
    outlineVariant, .palette = neutralVariant, .tone = [](S s) { return s.isDark() ? 30.0 : 80.0; },
    .background = high, .contrast = 1.0)
VESSA_ROLE(
    inverseSurface, .palette = neutral, .tone = [](S s) { return s.isDark() ? 90.0 : 20.0; })
VESSA_ROLE(
    inverseOnSurface, .palette = neutral, .tone = [](S s) { return s.isDark() ? 20.0 : 95.0; },
    .background = [](S) -> const DynamicColor& { return inverseSurface(); }, .contrast = 7.0)
VESSA_ROLE(
    shadow, .palette = neutral, .tone = [](S) { return 0.0; })
VESSA_ROLE(
    scrim, .palette = neutral, .tone = [](S) { return 0.0; })

VESSA_ROLE(
    primary, .palette = primaryP,
    .tone = [](S s) { return isMono(s) ? (s.isDark() ? 100.0 : 0.0) : (s.isDark() ? 80.0 : 40.0); },
    .isBackground = true, .background = high, .contrast = 4.5,
    .toneDeltaPair = [](S) { return pairOf(primaryContainer(), primary(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onPrimary, .palette = primaryP,
    .tone = [](S s) { return isMono(s) ? (s.isDark() ? 10.0 : 90.0) : (s.isDark() ? 20.0 : 100.0); },
    .background = [](S) -> const DynamicColor& { return primary(); }, .contrast = 7.0)
VESSA_ROLE(
    primaryContainer, .palette = primaryP,
    .tone =
        [](S s) {
            // The source tone is only a starting point, as the pair rule still applies. In a dark
            // scheme with source tone 80, primary also starts at 80 and is pushed out to 90 to
            // keep the gap of 10.
            if (isContent(s)) return s.sourceColorHct().tone();
            if (isMono(s)) return s.isDark() ? 85.0 : 25.0;
            return s.isDark() ? 30.0 : 90.0;
        },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair = [](S) { return pairOf(primaryContainer(), primary(), TonePolarity::nearer, false); })
VESSA_ROLE(
    inversePrimary, .palette = primaryP, .tone = [](S s) { return s.isDark() ? 40.0 : 80.0; },
    .background = [](S) -> const DynamicColor& { return inverseSurface(); }, .contrast = 4.5)
VESSA_ROLE(
    primaryFixed, .palette = primaryP, .tone = [](S s) { return isMono(s) ? 40.0 : 90.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair = [](S) { return pairOf(primaryFixed(), primaryFixedDim(), TonePolarity::lighter, true); })
VESSA_ROLE(
    primaryFixedDim, .palette = primaryP, .tone = [](S s) { return isMono(s) ? 30.0 : 80.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair = [](S) { return pairOf(primaryFixed(), primaryFixedDim(), TonePolarity::lighter, true); })
VESSA_ROLE(
    onPrimaryFixed, .palette = primaryP, .tone = [](S s) { return isMono(s) ? 100.0 : 10.0; },
    .background = [](S) -> const DynamicColor& { return primaryFixedDim(); },
    .secondBackground = [](S) -> const DynamicColor& { return primaryFixed(); }, .contrast = 7.0)
VESSA_ROLE(
    onPrimaryFixedVariant, .palette = primaryP, .tone = [](S s) { return isMono(s) ? 90.0 : 30.0; },
    .background = [](S) -> const DynamicColor& { return primaryFixedDim(); },
    .secondBackground = [](S) -> const DynamicColor& { return primaryFixed(); }, .contrast = 4.5)

VESSA_ROLE(
    secondary, .palette = secondaryP, .tone = [](S s) { return s.isDark() ? 80.0 : 40.0; },
    .isBackground = true, .background = high, .contrast = 4.5,
    .toneDeltaPair = [](S) { return pairOf(secondaryContainer(), secondary(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onSecondary, .palette = secondaryP,
    .tone = [](S s) { return isMono(s) ? (s.isDark() ? 10.0 : 100.0) : (s.isDark() ? 20.0 : 100.0); },
    .background = [](S) -> const DynamicColor& { return secondary(); }, .contrast = 7.0)
VESSA_ROLE(
    secondaryContainer, .palette = secondaryP,
    .tone =
        [](S s) {
            const double initial = s.isDark() ? 30.0 : 90.0;
            if (isMono(s)) return s.isDark() ? 30.0 : 85.0;
            if (!isContent(s)) return initial;
            return findDesiredChromaByTone(s.secondaryPalette().hue(), s.secondaryPalette().chroma(), initial,
                                           !s.isDark());
        },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair = [](S) { return pairOf(secondaryContainer(), secondary(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onSecondaryContainer, .palette = secondaryP,
    .tone =
        [](S s) {
            if (isMono(s)) return s.isDark() ? 90.0 : 10.0;
            if (!isContent(s)) return s.isDark() ? 90.0 : 30.0;
            // Uses the container's tone before its pair and contrast adjustments. getTone then
            // checks the result against the adjusted container and replaces it if 4.5 no longer
            // holds.
            return DynamicColor::foregroundTone(secondaryContainer().tone(s), 4.5);
        },
    .background = [](S) -> const DynamicColor& { return secondaryContainer(); }, .contrast = 4.5)
VESSA_ROLE(
    secondaryFixed, .palette = secondaryP, .tone = [](S s) { return isMono(s) ? 80.0 : 90.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair =
        [](S) { return pairOf(secondaryFixed(), secondaryFixedDim(), TonePolarity::lighter, true); })
VESSA_ROLE(
    secondaryFixedDim, .palette = secondaryP, .tone = [](S s) { return isMono(s) ? 70.0 : 80.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair =
        [](S) { return pairOf(secondaryFixed(), secondaryFixedDim(), TonePolarity::lighter, true); })
VESSA_ROLE(
    onSecondaryFixed, .palette = secondaryP, .tone = [](S) { return 10.0; },
    .background = [](S) -> const DynamicColor& { return secondaryFixedDim(); },
    .secondBackground = [](S) -> const DynamicColor& { return secondaryFixed(); }, .contrast = 7.0)
VESSA_ROLE(
    onSecondaryFixedVariant, .palette = secondaryP, .tone = [](S s) { return isMono(s) ? 25.0 : 30.0; },
    .background = [](S) -> const DynamicColor& { return secondaryFixedDim(); },
    .secondBackground = [](S) -> const DynamicColor& { return secondaryFixed(); }, .contrast = 4.5)

VESSA_ROLE(
    tertiary, .palette = tertiaryP,
    .tone = [](S s) { return isMono(s) ? (s.isDark() ? 90.0 : 25.0) : (s.isDark() ? 80.0 : 40.0); },
    .isBackground = true, .background = high, .contrast = 4.5,
    .toneDeltaPair = [](S) { return pairOf(tertiaryContainer(), tertiary(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onTertiary, .palette = tertiaryP,
    .tone = [](S s) { return isMono(s) ? (s.isDark() ? 10.0 : 90.0) : (s.isDark() ? 20.0 : 100.0); },
    .background = [](S) -> const DynamicColor& { return tertiary(); }, .contrast = 7.0)
VESSA_ROLE(
    tertiaryContainer, .palette = tertiaryP,
    .tone =
        [](S s) {
            // 60 and 49 lie just outside the band that getTone moves paired tones out of, so they
            // pass through unchanged.
            if (isMono(s)) return s.isDark() ? 60.0 : 49.0;
            if (!isContent(s)) return s.isDark() ? 30.0 : 90.0;
            return fixIfDisliked(s.tertiaryPalette().getHct(s.sourceColorHct().tone())).tone();
        },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair = [](S) { return pairOf(tertiaryContainer(), tertiary(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onTertiaryContainer, .palette = tertiaryP,
    .tone =
        [](S s) {
            // Black on 60 gives a ratio of about 6.6 and white on 49 about 4.65, so both meet the
            // 4.5 target as they are.
            if (isMono(s)) return s.isDark() ? 0.0 : 100.0;
            if (!isContent(s)) return s.isDark() ? 90.0 : 30.0;
            return DynamicColor::foregroundTone(tertiaryContainer().tone(s), 4.5);
        },
    .background = [](S) -> const DynamicColor& { return tertiaryContainer(); }, .contrast = 4.5)
VESSA_ROLE(
    tertiaryFixed, .palette = tertiaryP, .tone = [](S s) { return isMono(s) ? 40.0 : 90.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair =
        [](S) { return pairOf(tertiaryFixed(), tertiaryFixedDim(), TonePolarity::lighter, true); })
VESSA_ROLE(
    tertiaryFixedDim, .palette = tertiaryP, .tone = [](S s) { return isMono(s) ? 30.0 : 80.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair =
        [](S) { return pairOf(tertiaryFixed(), tertiaryFixedDim(), TonePolarity::lighter, true); })
VESSA_ROLE(
    onTertiaryFixed, .palette = tertiaryP, .tone = [](S s) { return isMono(s) ? 100.0 : 10.0; },
    .background = [](S) -> const DynamicColor& { return tertiaryFixedDim(); },
    .secondBackground = [](S) -> const DynamicColor& { return tertiaryFixed(); }, .contrast = 7.0)
VESSA_ROLE(
    onTertiaryFixedVariant, .palette = tertiaryP, .tone = [](S s) { return isMono(s) ? 90.0 : 30.0; },
    .background = [](S) -> const DynamicColor& { return tertiaryFixedDim(); },
    .secondBackground = [](S) -> const DynamicColor& { return tertiaryFixed(); }, .contrast = 4.5)

VESSA_ROLE(
    error, .palette = errorP, .tone = [](S s) { return s.isDark() ? 80.0 : 40.0; }, .isBackground = true,
    .background = high, .contrast = 4.5,
    .toneDeltaPair = [](S) { return pairOf(errorContainer(), error(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onError, .palette = errorP, .tone = [](S s) { return s.isDark() ? 20.0 : 100.0; },
    .background = [](S) -> const DynamicColor& { return error(); }, .contrast = 7.0)
VESSA_ROLE(
    errorContainer, .palette = errorP, .tone = [](S s) { return s.isDark() ? 30.0 : 90.0; },
    .isBackground = true, .background = high, .contrast = 1.0,
    .toneDeltaPair = [](S) { return pairOf(errorContainer(), error(), TonePolarity::nearer, false); })
VESSA_ROLE(
    onErrorContainer, .palette = errorP,
    .tone = [](S s) { return isMono(s) ? (s.isDark() ? 90.0 : 10.0) : (s.isDark() ? 90.0 : 30.0); },
    .background = [](S) -> const DynamicColor& { return errorContainer(); }, .contrast = 4.5)

#undef VESSA_ROLE
} // namespace MaterialDynamicColors

} // namespace vessa
