// The mascot's motion: the pose tables and their sampling, the loop and entry timings, and the
// character's perspective transform.
#include "app/widgets/wrenly_mascot.h"

#include "app/widgets/wrenly_mascot_layers.h"

#include "vessa_ui/foundation/curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace orbelle {

using namespace std::chrono_literals;

namespace {

// ---- pose tables ----

struct WrenlyKeyframe {
    // `t` is the share of the motion that has passed, 0..1, and must rise from row to row. Angles
    // are in degrees here; samplePose converts them to radians.
    double t, dx, dy, rotateZDegrees, rotateXDegrees, scaleX, scaleY;
};

// Drops from 10 above the resting place, overshoots by 2 and comes back. samplePose reads only dy
// from this table, so changes to the other columns have no effect.
constexpr WrenlyKeyframe kWrenlySettle[] = {
    {0, 0, -10, 0, 0, 1, 1},
    {0.7, 0, 2, 0, 0, 1, 1},
    {1.0, 0, 0, 0, 0, 1, 1},
};
// Falls from 36 above, is squashed on landing (1.08 wide, 0.86 high), stretches in a small
// rebound, then rests at scale 1.
constexpr WrenlyKeyframe kWrenlyPop[] = {
    {0, 0, -36, 0, -8, 1.0, 0.94},
    {0.42, 0, 0, 0, 0, 1.08, 0.86},
    {0.66, 0, -4, 0, 0, 0.96, 1.06},
    {1.0, 0, 0, 0, 0, 1, 1},
};
// Swings to alternate sides with shrinking reach: 8, 7, 4, 2, 1. samplePose reads only dx and
// rotateZDegrees here.
constexpr WrenlyKeyframe kWrenlyShake[] = {
    {0, 0, 0, 0, 0, 1, 1},        {0.12, -8, 0, -2.5, 0, 1, 1}, {0.28, 7, 0, 2.2, 0, 1, 1},
    {0.44, -4, 0, -1.4, 0, 1, 1}, {0.62, 2, 0, 0.7, 0, 1, 1},   {0.8, -1, 0, 0, 0, 1, 1},
    {1.0, 0, 0, 0, 0, 1, 1},
};

// Applied to each stretch between two rows and not to the whole motion, so the pose slows down at
// every keyframe.
const vessa::Cubic kWrenlyKeyframeEase(0.645, 0.045, 0.355, 1.0);
const vessa::Cubic kWrenlyRippleEase(0.215, 0.61, 0.355, 1.0);

// The table must not be empty and must be sorted by `t`. Times outside it hold the first or the
// last row.
WrenlyKeyframe wrenlySampleKeyframes(std::span<const WrenlyKeyframe> table, double t) {
    if (t <= table.front().t) return table.front();
    for (std::size_t i = 1; i < table.size(); ++i) {
        const WrenlyKeyframe& a = table[i - 1];
        const WrenlyKeyframe& b = table[i];
        // Stops at the first row at or after `t`; the row before it starts the stretch to blend.
        if (b.t < t) continue;
        const double span = b.t - a.t;
        // Two rows with the same time would divide by zero, so such a stretch counts as finished.
        const double u = std::clamp(span <= 0 ? 1.0 : (t - a.t) / span, 0.0, 1.0);
        const double e = kWrenlyKeyframeEase.transform(u);
        auto mix = [e](double x, double y) { return x + (y - x) * e; };
        return {t,
                mix(a.dx, b.dx),
                mix(a.dy, b.dy),
                mix(a.rotateZDegrees, b.rotateZDegrees),
                mix(a.rotateXDegrees, b.rotateXDegrees),
                mix(a.scaleX, b.scaleX),
                mix(a.scaleY, b.scaleY)};
    }
    return table.back();
}

// ---- 4 × 4 matrices, row-major, column vectors ----

using WrenlyMatrix = std::array<double, 16>;

WrenlyMatrix wrenlyIdentity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// With column vectors, `b` acts on a point first and `a` second.
WrenlyMatrix wrenlyMultiply(const WrenlyMatrix& a, const WrenlyMatrix& b) {
    WrenlyMatrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[r * 4 + k] * b[k * 4 + c];
            m[r * 4 + c] = s;
        }
    return m;
}

WrenlyMatrix wrenlyTranslation(double x, double y) {
    WrenlyMatrix m = wrenlyIdentity();
    m[3] = x;
    m[7] = y;
    return m;
}

WrenlyMatrix wrenlyRotationX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
}

WrenlyMatrix wrenlyRotationY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
}

WrenlyMatrix wrenlyRotationZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

WrenlyMatrix wrenlyScale(double x, double y) {
    WrenlyMatrix m = wrenlyIdentity();
    m[0] = x;
    m[5] = y;
    return m;
}

// Drops the z row and column: points of the z = 0 plane map the same way.
QTransform wrenlyFlatten(const WrenlyMatrix& m) {
    // QTransform multiplies row vectors, so the matrix goes in transposed: its translation m[3],
    // m[7] lands in the third row.
    return QTransform(m[0], m[4], m[12], m[1], m[5], m[13], m[3], m[7], m[15]);
}

} // namespace

namespace wrenly {

Pose samplePose(WrenlyMascotState state, double progress) {
    switch (state) {
    case WrenlyMascotState::connecting:
        return {0, 0, 0, 0, 1.011, 1.011};
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected: {
        const WrenlyKeyframe k = wrenlySampleKeyframes(kWrenlySettle, progress);
        // The table's offset is added to a resting place 12 below the centre: dy starts at 2,
        // reaches 14 at progress 0.7 and ends at 12.
        return {0, k.dy + 12, wrenlyRadians(5), 0, 0.94, 0.94};
    }
    case WrenlyMascotState::connected: {
        // The pop ends at 720 ms of the 900 ms entry.
        const WrenlyKeyframe k =
            wrenlySampleKeyframes(kWrenlyPop, std::clamp(progress * 900 / 720, 0.0, 1.0));
        // The 900 used for this sampling must stay equal to entryDurationOf for connected. The
        // landing row at 0.42 is then reached after about 302 ms.
        return {0, k.dy, wrenlyRadians(k.rotateXDegrees), 0, k.scaleX, k.scaleY};
    }
    case WrenlyMascotState::failed: {
        const WrenlyKeyframe k = wrenlySampleKeyframes(kWrenlyShake, progress);
        return {k.dx, 6, wrenlyRadians(2), wrenlyRadians(k.rotateZDegrees), 0.96, 0.96};
    }
    }
    return {};
}

std::chrono::milliseconds loopDurationOf(WrenlyMascotState state) {
    switch (state) {
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected:
        return 4600ms;
    case WrenlyMascotState::connecting:
        return 2400ms;
    case WrenlyMascotState::connected:
        return 3400ms;
    case WrenlyMascotState::failed:
        return 3000ms;
    }
    return 4600ms;
}

std::chrono::milliseconds entryDurationOf(WrenlyMascotState state) {
    switch (state) {
    case WrenlyMascotState::connecting:
        return 300ms;
    case WrenlyMascotState::connected:
        return 900ms;
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected:
    case WrenlyMascotState::failed:
        return 460ms;
    }
    return 460ms;
}

double swayAmplitudeOf(WrenlyMascotState state) {
    switch (state) {
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected:
        return wrenlyRadians(1);
    case WrenlyMascotState::connecting:
        return wrenlyRadians(5);
    case WrenlyMascotState::connected:
        return wrenlyRadians(1.5);
    case WrenlyMascotState::failed:
        return wrenlyRadians(2.5);
    }
    return wrenlyRadians(1);
}

// Ring 1 starts 0.1556 of the entry after ring 0, which is 140 ms of 900. For ring 0 at entry
// 0.45, u is 0.5, giving a stroke width of 1.6 and an alpha of 0.275.
std::optional<Ripple> rippleOf(int index, double entry) {
    const double u = std::clamp((entry - 0.1556 * index) / 0.9, 0.0, 1.0);
    // A ripple that has not started or has ended gives nothing, and the painter skips it.
    if (u == 0 || u == 1) return std::nullopt;
    const double eased = kWrenlyRippleEase.transform(u);
    return Ripple{u, 0.7 + 1.2 * eased, (1 - 0.4 * u) * 2, (1 - u) * 0.55};
}

QTransform actorTransform(const Pose& pose, double bob, double sway, bool swayAboutY, QPointF stageCentre) {
    WrenlyMatrix m = wrenlyIdentity();
    // Makes w = 1 + 0.0011 z. With a 5° tilt about x, a point 100 below the centre gets z of about
    // 8.7 and is drawn about 1 % smaller. It has to stay leftmost in the product, so that it sees
    // the z the rotations produce.
    m[14] = 0.0011; // row 3, column 2: perspective
    m = wrenlyMultiply(m, wrenlyTranslation(pose.dx, pose.dy + bob));
    m = wrenlyMultiply(m, wrenlyRotationX(pose.rotateX));
    // A sway about y replaces the z rotation entirely, so pose.rotateZ is ignored in that case.
    m = wrenlyMultiply(m, swayAboutY ? wrenlyRotationY(sway) : wrenlyRotationZ(pose.rotateZ + sway));
    // Multiplied in last, so it acts on the picture first, before the rotations and the move.
    m = wrenlyMultiply(m, wrenlyScale(pose.scaleX, pose.scaleY));
    // About the stage centre.
    return QTransform::fromTranslate(-stageCentre.x(), -stageCentre.y()) * wrenlyFlatten(m) *
           QTransform::fromTranslate(stageCentre.x(), stageCentre.y());
}

} // namespace wrenly

} // namespace orbelle
