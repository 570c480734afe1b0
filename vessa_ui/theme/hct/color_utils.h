#pragma once
// Colour conversions between 32-bit ARGB, linear RGB, XYZ, L*a*b* and L*.
#include <array>
#include <cstdint>

namespace vessa {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

namespace MathUtils {
// Row-vector convention of the colour code: result[i] = row i of `m` dotted with `v`.
Vec3 matrixMultiply(const Vec3& v, const Mat3& m);
double sanitizeDegreesDouble(double degrees);
int sanitizeDegreesInt(int degrees);
double clampDouble(double min, double max, double v);
int clampInt(int min, int max, int v);
double signum(double v);
// Half away from zero, as the colour code rounds everywhere.
int roundToInt(double v);
} // namespace MathUtils

namespace ColorUtils {
constexpr Argb argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (Argb(r & 255) << 16) | (Argb(g & 255) << 8) | Argb(b & 255);
}
constexpr int alphaFromArgb(Argb argb) {
    return int((argb >> 24) & 255);
}
constexpr int redFromArgb(Argb argb) {
    return int((argb >> 16) & 255);
}
constexpr int greenFromArgb(Argb argb) {
    return int((argb >> 8) & 255);
}
constexpr int blueFromArgb(Argb argb) {
    return int(argb & 255);
}

const Mat3& srgbToXyz();
const Vec3& whitePointD65();

Argb argbFromLinrgb(const Vec3& linrgb);
Vec3 xyzFromArgb(Argb argb);
Vec3 labFromArgb(Argb argb);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);
double yFromLstar(double lstar);
double lstarFromY(double y);
// 8-bit channel -> linear 0..100.
double linearized(int rgbComponent);
// Linear 0..100 -> 8-bit channel, rounded and clamped.
int delinearized(double rgbComponent);
} // namespace ColorUtils

} // namespace vessa
