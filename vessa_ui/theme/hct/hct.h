// The theme's colour science (vessa_ui/theme/hct/): HCT, tonal palettes, dynamic schemes and
// contrast, plain arithmetic that includes no other part of the kit.
#pragma once
// HCT: CAM16 hue and chroma with CIE L* as tone, and the solver from HCT back to sRGB.
#include "vessa_ui/theme/hct/color_utils.h"

namespace vessa {

// The one set of viewing conditions the kit uses: sRGB on a mid-grey background.
struct ViewingConditions {
    double n = 0, aw = 0, nbb = 0, ncb = 0, c = 0, nC = 0, fl = 0, z = 0;
    Vec3 rgbD{};

    static const ViewingConditions& sRgb();
};

namespace Cam16 {
struct HueChroma {
    double hue = 0;
    double chroma = 0;
};
// Forward model only; J and the other correlates are not needed by the kit.
HueChroma fromArgb(Argb argb);
} // namespace Cam16

namespace HctSolver {
Argb solveToInt(double hueDegrees, double chroma, double lstar);
}

class Hct {
public:
    static Hct from(double hue, double chroma, double tone);
    static Hct fromInt(Argb argb);

    Argb argb() const { return argb_; }
    Argb toInt() const { return argb_; }
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }

    bool operator==(const Hct& other) const { return argb_ == other.argb_; }

private:
    explicit Hct(Argb argb);
    Argb argb_;
    double hue_;
    double chroma_;
    double tone_;
};

} // namespace vessa
