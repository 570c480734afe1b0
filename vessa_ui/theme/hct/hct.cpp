/*
 * Converts both ways between 8-bit sRGB and hue, chroma and tone. Hct::from passes a request to
 * solveToInt, which first lets findResultByJ look for a colour of that chroma and otherwise falls
 * back to bisectToLimit, which gives up chroma to keep hue and luminance. The Hct constructor then
 * measures the resulting colour through Cam16::fromArgb, so the stored values describe the colour
 * produced and not the one requested. Both directions share the constants of
 * ViewingConditions::sRgb, and the solver also uses solverTables; each is computed on first use
 * and only read afterwards.
 */
#include "vessa_ui/theme/hct/hct.h"

#include <cmath>
#include <numbers>

namespace vessa {

namespace {
constexpr double kPi = std::numbers::pi;

constexpr Mat3 kXyzToCam16Rgb{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// With surround at 2.0, f is 1.0 and c comes out at 0.69. The background's L* of 50 is a luminance
// of about 18.4, which makes n about 0.184.
ViewingConditions makeSrgbConditions() {
    const Vec3& wp = ColorUtils::whitePointD65();
    const double adaptingLuminance = 200.0 / kPi * ColorUtils::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const Vec3 rgbW = MathUtils::matrixMultiply(wp, kXyzToCam16Rgb);
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = MathUtils::clampDouble(0.0, 1.0, d);
    const double nc = f;
    // Blends per channel between full discounting of the light (d = 1 scales the white's response
    // to 100) and none (d = 0 leaves a factor of 1).
    const Vec3 rgbD{d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                    d * (100.0 / rgbW[2]) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = ColorUtils::yFromLstar(backgroundLstar) / wp[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    Vec3 rgbA{};
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;

    ViewingConditions vc;
    vc.n = n;
    vc.aw = aw;
    vc.nbb = nbb;
    vc.ncb = ncb;
    vc.c = c;
    vc.nC = nc;
    vc.fl = fl;
    vc.z = z;
    vc.rgbD = rgbD;
    return vc;
}

// Linear sRGB (0..100) straight to the discounted, luminance-scaled cone responses, and back.
struct SolverTables {
    Mat3 scaledDiscountFromLinrgb{};
    Mat3 linrgbFromScaledDiscount{};
    std::array<double, 255> criticalPlanes{};
};

// The product applies b first and then a to a column vector. r has to start at zero because the
// loop adds into it.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Adjugate over determinant, so the matrix must not be singular.
Mat3 inverse(const Mat3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Mat3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

// The initialiser reads ViewingConditions::sRgb, so makeSrgbConditions must not call back here:
// re-entering a static's own initialisation is undefined.
const SolverTables& solverTables() {
    static const SolverTables tables = [] {
        const ViewingConditions& vc = ViewingConditions::sRgb();
        SolverTables t;
        Mat3 cone = multiply(kXyzToCam16Rgb, ColorUtils::srgbToXyz());
        // With fl, the discount and the division by 100 folded into the rows, chromaticAdaptation
        // can raise the product straight to 0.42; Cam16::fromArgb applies these factors one by
        // one.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                cone[i][j] *= vc.fl * vc.rgbD[i] / 100.0;
        t.scaledDiscountFromLinrgb = cone;
        t.linrgbFromScaledDiscount = inverse(cone);
        for (int i = 0; i < 255; ++i) {
            // The linear value halfway between two adjacent 8-bit channel values.
            const double normalized = (i + 0.5) / 255.0;
            // Entry i marks where rounding switches from i to i + 1. Entry 127 stands at 127.5 /
            // 255 = 0.5, about 21.4 in linear light.
            t.criticalPlanes[i] = normalized <= 0.040449936
                                      ? normalized / 12.92 * 100.0
                                      : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return t;
    }();
    return tables;
}

constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// Maps into 0 to 2 pi. fmod keeps the sign of its argument, so 8 pi is added first: -pi/2 becomes
// 7.5 pi and then 1.5 pi.
double sanitizeRadians(double angle) {
    return std::fmod(angle + kPi * 8.0, kPi * 2.0);
}

// Stays unrounded on the 0..255 scale, since the fraction decides which critical planes lie on
// either side.
double trueDelinearized(double rgbComponent) {
    const double normalized = rgbComponent / 100.0;
    const double d =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

// The power takes the magnitude and the sign is put back afterwards; a negative base with a
// fractional exponent would give NaN.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return MathUtils::signum(component) * 400.0 * af / (af + 27.13);
}

double hueOf(const Vec3& linrgb) {
    const Vec3 sd = MathUtils::matrixMultiply(linrgb, solverTables().scaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, turning upwards from a, b is met before c. For a = 6, b = 0.1 and c = 1 the distances
// are about 0.38 and 1.28, so it holds across the wrap. If a equals c it is false for every b.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) {
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The two ends must differ on this axis, or intercept divides by zero.
Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) {
    return 0.0 <= x && x <= 100.0;
}

// Vertex n of the intersection of the plane of luminance y with the RGB cube, or (-1, -1, -1).
Vec3 nthVertex(double y, int n) {
    // Each group of four n solves for one channel and sets the other two to cube corners. For y =
    // 50, n = 4 fixes r and b at 0 and gives g = 50 / 0.7152, about 69.9; n = 0 would need r of
    // about 235 and is rejected.
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB, r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double b = coordA, r = coordB, g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
    }
    const double r = coordA, g = coordB, b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : Vec3{-1, -1, -1};
}

std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1, -1, -1};
    Vec3 right = left;
    double leftHue = 0, rightHue = 0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        if (mid[0] < 0) continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // While both ends are still the first vertex, areInCyclicOrder would refuse every other
        // one, so uncut lets the second in. From then on only vertices inside the current arc can
        // narrow it around targetHue.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Plane k sits at k + 0.5 on the 0..255 scale, so 10.2 lies between planes 9 and 10. A channel at
// 0 gives -1 here, just outside the table.
int criticalPlaneBelow(double x) {
    return int(std::floor(x - 0.5));
}
int criticalPlaneAbove(double x) {
    return int(std::ceil(x - 0.5));
}

// Shrinks the segment channel by channel until its ends lie between neighbouring critical planes,
// within one 8-bit step, and takes the middle. Both ends lie on the plane of luminance y, so every
// point between them keeps that luminance.
Vec3 bisectToLimit(double y, double targetHue) {
    const auto segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    const auto& planes = solverTables().criticalPlanes;
    for (int axis = 0; axis < 3; ++axis) {
        // Nothing to cut on this axis, and setCoordinate would divide by zero.
        if (left[axis] == right[axis]) continue;
        int lPlane, rPlane;
        // Planes are rounded outwards so that they enclose the whole segment, whichever end is
        // higher.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // The ends are at most 256 planes apart, so eight halvings reach neighbours. mPlane lies
        // strictly between them and stays in 0..254 even when they start at -1 and 255.
        for (int i = 0; i < 8; ++i) {
            if (std::abs(rPlane - lPlane) <= 1) break;
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, planes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return midpoint(left, right);
}

// Undoes chromaticAdaptation. A response beyond 400 in size makes the quotient negative, and max
// turns that into 0 before the fractional power.
double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return MathUtils::signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Newton's method on J; 0 when the colour of that hue and chroma is not displayable.
Argb findResultByJ(double hueRadians, double chroma, double y) {
    double j = std::sqrt(y) * 11.0;
    const ViewingConditions& vc = ViewingConditions::sRgb();
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nC * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // From here to ac, the last steps of Cam16::fromArgb are inverted, where chroma is alpha
        // times sqrt(J / 100).
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves the forward model's p2, a and b for the three cone responses.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = MathUtils::matrixMultiply(scaled, solverTables().linrgbFromScaledDiscount);
        // A negative channel ends the search at once, while channels above 100 are tested only on
        // the accepted result, because earlier guesses may overshoot.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
        const double fnj =
            kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) return 0;
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
            return ColorUtils::argbFromLinrgb(linrgb);
        }
        // Luminance grows roughly with the square of J, so the slope is taken as 2 * fnj / j. With
        // fnj 10 % above y, j drops by about 4.5 %. The step equals j / 2 * (1 + y / fnj), so j
        // stays positive.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}
} // namespace

const ViewingConditions& ViewingConditions::sRgb() {
    static const ViewingConditions conditions = makeSrgbConditions();
    return conditions;
}

namespace Cam16 {
HueChroma fromArgb(Argb argb) {
    const ViewingConditions& vc = ViewingConditions::sRgb();
    const Vec3 xyz = ColorUtils::xyzFromArgb(argb);
    const Vec3 cone = MathUtils::matrixMultiply(xyz, kXyzToCam16Rgb);
    Vec3 adapted{};
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * cone[i];
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        adapted[i] = MathUtils::signum(d) * 400.0 * af / (af + 27.13);
    }
    const double rA = adapted[0], gA = adapted[1], bA = adapted[2];
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double hue = MathUtils::sanitizeDegreesDouble(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nC * vc.ncb;
    // Black has zero responses; the 0.305 keeps the divisor above zero and chroma comes out as 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0)};
}
} // namespace Cam16

namespace HctSolver {
Argb solveToInt(double hueDegrees, double chroma, double lstar) {
    // For greys and the ends of the tone scale the tone alone decides, and hue is ignored.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return ColorUtils::argbFromLstar(lstar);
    hueDegrees = MathUtils::sanitizeDegreesDouble(hueDegrees);
    const double hueRadians = hueDegrees / 180.0 * kPi;
    const double y = ColorUtils::yFromLstar(lstar);
    if (const Argb exact = findResultByJ(hueRadians, chroma, y); exact != 0) return exact;
    return ColorUtils::argbFromLinrgb(bisectToLimit(y, hueRadians));
}
} // namespace HctSolver

Hct::Hct(Argb argb) : argb_(argb) {
    const Cam16::HueChroma hc = Cam16::fromArgb(argb);
    hue_ = hc.hue;
    chroma_ = hc.chroma;
    tone_ = ColorUtils::lstarFromArgb(argb);
}

// A request beyond the sRGB gamut comes back with less chroma, and 8-bit rounding shifts the
// values, so the getters need not return the arguments.
Hct Hct::from(double hue, double chroma, double tone) {
    return Hct(HctSolver::solveToInt(hue, chroma, tone));
}
Hct Hct::fromInt(Argb argb) {
    return Hct(argb);
}

} // namespace vessa
