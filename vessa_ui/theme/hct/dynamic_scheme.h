#pragma once
// The palettes of one scheme variant for a source colour and a brightness.
#include "vessa_ui/theme/hct/tonal_palette.h"

#include <cstdint>
#include <memory>

namespace vessa {

enum class Variant { tonalSpot, content, monochrome };

using PalettePtr = std::shared_ptr<const TonalPalette>;

class DynamicScheme {
public:
    DynamicScheme(const Hct& sourceColorHct, Variant variant, bool isDark, PalettePtr primaryPalette,
                  PalettePtr secondaryPalette, PalettePtr tertiaryPalette, PalettePtr neutralPalette,
                  PalettePtr neutralVariantPalette);

    static DynamicScheme tonalSpot(const Hct& source, bool isDark);
    static DynamicScheme content(const Hct& source, bool isDark);
    static DynamicScheme monochrome(const Hct& source, bool isDark);

    Argb sourceColorArgb() const { return sourceColorHct_.argb(); }
    const Hct& sourceColorHct() const { return sourceColorHct_; }
    Variant variant() const { return variant_; }
    bool isDark() const { return isDark_; }

    const TonalPalette& primaryPalette() const { return *primary_; }
    const TonalPalette& secondaryPalette() const { return *secondary_; }
    const TonalPalette& tertiaryPalette() const { return *tertiary_; }
    const TonalPalette& neutralPalette() const { return *neutral_; }
    const TonalPalette& neutralVariantPalette() const { return *neutralVariant_; }
    const TonalPalette& errorPalette() const { return *error_; }

    const PalettePtr& primaryPalettePtr() const { return primary_; }
    const PalettePtr& secondaryPalettePtr() const { return secondary_; }
    const PalettePtr& tertiaryPalettePtr() const { return tertiary_; }
    const PalettePtr& neutralPalettePtr() const { return neutral_; }
    const PalettePtr& neutralVariantPalettePtr() const { return neutralVariant_; }

    // Identity of this scheme for the role caches (addresses could be reused).
    std::uint64_t id() const { return id_; }

private:
    Hct sourceColorHct_;
    Variant variant_;
    bool isDark_;
    PalettePtr primary_, secondary_, tertiary_, neutral_, neutralVariant_, error_;
    std::uint64_t id_;
};

// Yellow-greens of low tone read as bile; lift them to tone 70.
Hct fixIfDisliked(const Hct& hct);

// The colour the content variant's tertiary palette starts from: the first hue, walking up from the
// source's, that is one sixth of the full temperature circuit away.
Hct contentAnalogue(const Hct& source);

} // namespace vessa
