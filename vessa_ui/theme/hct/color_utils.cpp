/*
 * Converts 32-bit colours through linear RGB and XYZ to L*a*b* or L*, and turns L* or linear RGB
 * back into a colour. Linear channels, XYZ and Y all run on a 0..100 scale, while the channels of
 * a packed colour are 0..255. The Lab curve and its inverse carry Y to L* and back, and the
 * contrast code works on those two values. Nothing here keeps mutable state.
 */
#include "vessa_ui/theme/hct/color_utils.h"

#include <algorithm>
#include <cmath>

namespace vessa {

namespace MathUtils {
Vec3 matrixMultiply(const Vec3& v, const Mat3& m) {
    return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2],
            v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
            v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

double sanitizeDegreesDouble(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0) degrees += 360.0;
    // fmod of a tiny negative value plus 360 can round to 360 itself.
    if (degrees >= 360.0) degrees = 0.0;
    return degrees;
}

// C++ keeps the sign of the dividend in a remainder, so -30 % 360 is -30 and the added turn makes
// it 330.
int sanitizeDegreesInt(int degrees) {
    degrees %= 360;
    if (degrees < 0) degrees += 360;
    return degrees;
}

double clampDouble(double min, double max, double v) {
    return v < min ? min : (v > max ? max : v);
}
int clampInt(int min, int max, int v) {
    return v < min ? min : (v > max ? max : v);
}
double signum(double v) {
    return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}
int roundToInt(double v) {
    return int(std::lround(v));
}
} // namespace MathUtils

namespace ColorUtils {
namespace {
// The middle row sums to 1, so equal linear channels give a Y of that same value; argbFromLstar
// relies on this to build greys.
constexpr Mat3 kSrgbToXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // The straight branch gives 16/116 at t = 0, which makes L* 0 for black.
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    // The cut-off e applies to t, so the cube is compared with it, not ft.
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}
} // namespace

const Mat3& srgbToXyz() {
    return kSrgbToXyz;
}
const Vec3& whitePointD65() {
    return kWhitePointD65;
}

Argb argbFromLinrgb(const Vec3& linrgb) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Vec3 xyzFromArgb(Argb argb) {
    const Vec3 lin{linearized(redFromArgb(argb)), linearized(greenFromArgb(argb)),
                   linearized(blueFromArgb(argb))};
    return MathUtils::matrixMultiply(lin, kSrgbToXyz);
}

Vec3 labFromArgb(Argb argb) {
    const Vec3 xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhitePointD65[0]);
    const double fy = labF(xyz[1] / kWhitePointD65[1]);
    const double fz = labF(xyz[2] / kWhitePointD65[2]);
    return {116.0 * fy - 16, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double lstarFromArgb(Argb argb) {
    return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0;
}

Argb argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}
double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

double linearized(int rgbComponent) {
    const double normalized = rgbComponent / 255.0;
    if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double rgbComponent) {
    const double normalized = rgbComponent / 100.0;
    // Negative input takes the linear branch, so pow is never given a negative base; the clamp
    // below then turns the result into 0.
    const double v =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return MathUtils::clampInt(0, 255, MathUtils::roundToInt(v * 255.0));
}
} // namespace ColorUtils

} // namespace vessa
