/*
 * Solves the colour of each tone once and serves repeated requests from the cache.
 */
#include "vessa_ui/theme/hct/tonal_palette.h"

namespace vessa {

Argb TonalPalette::get(int tone) const {
    if (auto it = cache_.find(tone); it != cache_.end()) return it->second;
    const Argb argb = Hct::from(hue_, chroma_, tone).argb();
    cache_.emplace(tone, argb);
    return argb;
}

} // namespace vessa
