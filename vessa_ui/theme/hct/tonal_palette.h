#pragma once
// A hue and chroma with every tone on demand; tones are cached per integer tone.
#include "vessa_ui/theme/hct/hct.h"

#include <unordered_map>

namespace vessa {

class TonalPalette {
public:
    static TonalPalette of(double hue, double chroma) { return TonalPalette(hue, chroma); }
    static TonalPalette fromHct(const Hct& hct) { return TonalPalette(hct.hue(), hct.chroma()); }

    double hue() const { return hue_; }
    double chroma() const { return chroma_; }

    Argb get(int tone) const;
    Hct getHct(double tone) const { return Hct::from(hue_, chroma_, tone); }
    std::size_t cachedToneCount() const { return cache_.size(); }

private:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    double hue_;
    double chroma_;
    mutable std::unordered_map<int, Argb> cache_;
};

} // namespace vessa
