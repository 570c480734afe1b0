#include "app/widgets/wrenly_mascot.h"

#include "app/widgets/asset_image.h"
#include "app/widgets/brand_logo.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace orbelle {

using namespace std::chrono_literals;

namespace {

constexpr double kWrenlyPi = std::numbers::pi;

double wrenlyRadians(double degrees) {
    return degrees * kWrenlyPi / 180.0;
}

QColor wrenlyAlpha(QColor color, double alpha) {
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

const char* wrenlyPictureName(WrenlyMascotExpression e) {
    switch (e) {
    case WrenlyMascotExpression::guest:
        return "guest";
    case WrenlyMascotExpression::free:
        return "free";
    case WrenlyMascotExpression::paid:
        return "paid";
    case WrenlyMascotExpression::noPlan:
        return "none";
    case WrenlyMascotExpression::expired:
        return "expired";
    case WrenlyMascotExpression::exhausted:
        return "exhausted";
    case WrenlyMascotExpression::disconnected:
        return "disconnected";
    case WrenlyMascotExpression::connecting:
        return "connecting";
    case WrenlyMascotExpression::connected:
        return "connected";
    case WrenlyMascotExpression::failed:
        return "failed";
    }
    return "disconnected";
}

// ---- badge glyphs ----

using WrenlyV = std::vector<vessa::GlyphVertex>;

vessa::GlyphPtr wrenlyGlyph(std::vector<vessa::GlyphShapePtr> shapes) {
    auto glyph = std::make_shared<vessa::Glyph>();
    glyph->shapes = std::move(shapes);
    return glyph;
}

vessa::GlyphPtr wrenlySymbolGlyph(WrenlyMascotExpression e) {
    using vessa::GlyphCircle;
    using vessa::GlyphPolyline;
    using vessa::GlyphRole;
    switch (e) {
    case WrenlyMascotExpression::guest:
        return wrenlyGlyph({std::make_shared<vessa::GlyphPath>(
                                GlyphRole::line, "M7.6 7.3 C7.6 2.7 17 2.7 17 7.4 C17 11 12 10.4 12 14.1"),
                            std::make_shared<GlyphCircle>(GlyphRole::line, 12, 18.5, 1.1, true)});
    case WrenlyMascotExpression::paid:
        return wrenlyGlyph({std::make_shared<GlyphPolyline>(GlyphRole::body,
                                                            WrenlyV{{10, 6.4, 0.9},
                                                                    {11.48, 12.32, 3},
                                                                    {17.4, 13.8, 0.9},
                                                                    {11.48, 15.28, 3},
                                                                    {10, 21.2, 0.9},
                                                                    {8.52, 15.28, 3},
                                                                    {2.6, 13.8, 0.9},
                                                                    {8.52, 12.32, 3}},
                                                            true),
                            std::make_shared<GlyphPolyline>(GlyphRole::body,
                                                            WrenlyV{{17.8, 2.9, 0.6},
                                                                    {18.58, 5.42, 1.2},
                                                                    {21.1, 6.2, 0.6},
                                                                    {18.58, 6.98, 1.2},
                                                                    {17.8, 9.5, 0.6},
                                                                    {17.02, 6.98, 1.2},
                                                                    {14.5, 6.2, 0.6},
                                                                    {17.02, 5.42, 1.2}},
                                                            true)});
    case WrenlyMascotExpression::noPlan:
        return wrenlyGlyph(
            {std::make_shared<GlyphPolyline>(GlyphRole::body,
                                             WrenlyV{{12, 2.9, 0.8},
                                                     {20.3, 7.1, 0.8},
                                                     {20.3, 16.9, 0.8},
                                                     {12, 21.1, 0.8},
                                                     {3.7, 16.9, 0.8},
                                                     {3.7, 7.1, 0.8}},
                                             true),
             std::make_shared<GlyphPolyline>(GlyphRole::detail,
                                             WrenlyV{{4, 7.3, 0}, {12, 11.4, 0.5}, {20, 7.3, 0}}, false),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{12, 11.4, 0}, {12, 20.7, 0}},
                                             false)});
    case WrenlyMascotExpression::expired:
        return wrenlyGlyph(
            {std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(GlyphRole::detail,
                                             WrenlyV{{12, 7.2, 0}, {12, 12, 0.6}, {15.2, 14, 0}}, false)});
    case WrenlyMascotExpression::exhausted:
        return wrenlyGlyph(
            {std::make_shared<vessa::GlyphBox>(GlyphRole::body, 2.6, 6.4, 19.8, 17.6, 2.2),
             std::make_shared<GlyphPolyline>(GlyphRole::line, WrenlyV{{22, 10, 0}, {22, 14, 0}}, false),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{6, 9.9, 0}, {6, 14.1, 0}}, false)});
    case WrenlyMascotExpression::connecting:
        return wrenlyGlyph({std::make_shared<GlyphCircle>(GlyphRole::line, 12, 4.2, 1.65, true),
                            std::make_shared<GlyphCircle>(GlyphRole::line, 12, 12, 1.65, true),
                            std::make_shared<GlyphCircle>(GlyphRole::line, 12, 19.8, 1.65, true)});
    case WrenlyMascotExpression::connected:
        return wrenlyGlyph({std::make_shared<GlyphPolyline>(
            GlyphRole::line, WrenlyV{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)});
    case WrenlyMascotExpression::failed:
        return wrenlyGlyph(
            {std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{12, 7.3, 0}, {12, 12.2, 0}}, false),
             std::make_shared<GlyphCircle>(GlyphRole::detail, 12, 16.5, 1.4, true)});
    case WrenlyMascotExpression::free:
    case WrenlyMascotExpression::disconnected:
        return nullptr;
    }
    return nullptr;
}

// ---- pose tables ----

struct WrenlyKeyframe {
    double t, dx, dy, rotateZDegrees, rotateXDegrees, scaleX, scaleY;
};

constexpr WrenlyKeyframe kWrenlySettle[] = {
    {0, 0, -10, 0, 0, 1, 1},
    {0.7, 0, 2, 0, 0, 1, 1},
    {1.0, 0, 0, 0, 0, 1, 1},
};
constexpr WrenlyKeyframe kWrenlyPop[] = {
    {0, 0, -36, 0, -8, 1.0, 0.94},
    {0.42, 0, 0, 0, 0, 1.08, 0.86},
    {0.66, 0, -4, 0, 0, 0.96, 1.06},
    {1.0, 0, 0, 0, 0, 1, 1},
};
constexpr WrenlyKeyframe kWrenlyShake[] = {
    {0, 0, 0, 0, 0, 1, 1},        {0.12, -8, 0, -2.5, 0, 1, 1}, {0.28, 7, 0, 2.2, 0, 1, 1},
    {0.44, -4, 0, -1.4, 0, 1, 1}, {0.62, 2, 0, 0.7, 0, 1, 1},   {0.8, -1, 0, 0, 0, 1, 1},
    {1.0, 0, 0, 0, 0, 1, 1},
};

const vessa::Cubic kWrenlyKeyframeEase(0.645, 0.045, 0.355, 1.0);
const vessa::Cubic kWrenlyRippleEase(0.215, 0.61, 0.355, 1.0);

WrenlyKeyframe wrenlySampleKeyframes(std::span<const WrenlyKeyframe> table, double t) {
    if (t <= table.front().t) return table.front();
    for (std::size_t i = 1; i < table.size(); ++i) {
        const WrenlyKeyframe& a = table[i - 1];
        const WrenlyKeyframe& b = table[i];
        if (b.t < t) continue;
        const double span = b.t - a.t;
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
    return QTransform(m[0], m[4], m[12], m[1], m[5], m[13], m[3], m[7], m[15]);
}

// ---- ring layer elements (origin at the ring centre) ----

// Circles about the horizontal axis tilted by 18°: a rotation without perspective squashes y.
void wrenlyTilt(QPainter& p) {
    p.scale(1.0, std::cos(kWrenlyPi / 10));
}

void wrenlyStrokeCircle(QPainter& p, double radius, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), radius, radius);
}

void wrenlyFillCircle(QPainter& p, QPointF centre, double radius, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

struct WrenlyCometStop {
    double at;
    QColor color;
};

// The sweep's colour `at` 0..1, interpolated with premultiplied alpha between its stops.
QColor wrenlyCometColor(const WrenlyCometStop (&stops)[6], double at) {
    for (int i = 1; i < 6; ++i) {
        if (at > stops[i].at) continue;
        const WrenlyCometStop& a = stops[i - 1];
        const WrenlyCometStop& b = stops[i];
        const double t = b.at > a.at ? (at - a.at) / (b.at - a.at) : 1.0;
        const double alpha = a.color.alphaF() + (b.color.alphaF() - a.color.alphaF()) * t;
        if (alpha <= 0) return QColor(0, 0, 0, 0);
        auto channel = [&](double x, double y) {
            return std::clamp(
                (x * a.color.alphaF() + (y * b.color.alphaF() - x * a.color.alphaF()) * t) / alpha, 0.0, 1.0);
        };
        return QColor::fromRgbF(float(channel(a.color.redF(), b.color.redF())),
                                float(channel(a.color.greenF(), b.color.greenF())),
                                float(channel(a.color.blueF(), b.color.blueF())), float(alpha));
    }
    return stops[5].color;
}

void wrenlyPaintComet(QPainter& p, const wrenly::RingsInput& in, double r) {
    p.save();
    wrenlyTilt(p);
    p.rotate(in.spin * 360.0);
    // A clockwise sweep over a full turn from 210°. Short arcs of one colour each stand in for a
    // sweep gradient, which the raster engine fills many times slower.
    const WrenlyCometStop stops[6] = {
        {0.0, wrenlyAlpha(in.accent, 0)},
        {0.16, wrenlyAlpha(in.accent, 0.28)},
        {0.56, in.accent},
        {0.8, QColor(0xFF, 0xB0, 0x7A)},
        {0.94, wrenlyAlpha(in.accent, 0)},
        {1.0, wrenlyAlpha(in.accent, 0)},
    };
    constexpr int kSegments = 90;
    constexpr double kStep = 360.0 / kSegments;
    const QRectF box(-r, -r, 2 * r, 2 * r);
    QPen pen(Qt::transparent, 2.5, Qt::SolidLine, Qt::FlatCap);
    for (int k = 0; k < kSegments; ++k) {
        const QColor color = wrenlyCometColor(stops, (k + 0.5) / kSegments);
        if (color.alpha() == 0) continue;
        pen.setColor(color);
        p.setPen(pen);
        // Clockwise angle 210° + k step is −(210° + k step) in Qt's counter-clockwise sixteenths.
        p.drawArc(box, int(std::lround(-(210.0 + k * kStep) * 16)), int(std::lround(-kStep * 16)));
    }
    wrenlyFillCircle(p, QPointF(r, 0), 9, wrenlyAlpha(in.accent, 0.22));
    wrenlyFillCircle(p, QPointF(r, 0), 4, QColor(0xFF, 0xF8, 0xF0));
    p.restore();
}

void wrenlyPaintLoadingDots(QPainter& p, const wrenly::RingsInput& in) {
    for (int i = 0; i < 3; ++i) {
        const double phase = std::fmod(in.loop + 0.33 * i, 1.0);
        const double w = 0.5 - 0.5 * std::cos(2 * kWrenlyPi * phase);
        wrenlyFillCircle(p, QPointF((i - 1) * 0.045 * in.size, 0), 0.012 * in.size * (0.78 + 0.22 * w),
                         wrenlyAlpha(in.accent, 0.3 + 0.65 * w));
    }
}

void wrenlyPaintDashedRing(QPainter& p, const wrenly::RingsInput& in, double r) {
    p.save();
    wrenlyTilt(p);
    p.rotate(-in.slowSpin * 360.0);
    const QPen pen(wrenlyAlpha(in.ringAccent, 0.45), 1.5);
    if (in.planRing) {
        wrenlyStrokeCircle(p, r, pen);
    } else {
        QPainterPath dashes;
        const QRectF box(-r, -r, 2 * r, 2 * r);
        // Qt's angles run counter-clockwise: each dash starts at −9° i and sweeps −4.95°.
        for (int i = 0; i < 40; ++i) {
            dashes.arcMoveTo(box, -9.0 * i);
            dashes.arcTo(box, -9.0 * i, -4.95);
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(dashes);
    }
    p.restore();
}

void wrenlyPaintFailedRing(QPainter& p, const wrenly::RingsInput& in, double r) {
    const double w = 0.5 - 0.5 * std::cos(2 * kWrenlyPi * in.loop);
    p.save();
    wrenlyTilt(p);
    wrenlyStrokeCircle(p, r, QPen(wrenlyAlpha(in.error, 0.55 + 0.35 * w), 2.0));
    p.restore();
}

void wrenlyPaintFailedDrops(QPainter& p, const wrenly::RingsInput& in, double r) {
    if (in.entry >= 1) return;
    const double t = std::clamp(in.entry, 0.0, 1.0);
    for (int i = 0; i < 3; ++i) {
        const double u = std::clamp((t - 0.08 * i) / (1 - 0.08 * i), 0.0, 1.0);
        if (u == 0) continue;
        wrenlyFillCircle(p, QPointF((i - 1) * 0.16 * r, 0.16 * r + 0.42 * r * u), (1 - 0.6 * u) * 2.4,
                         wrenlyAlpha(in.error, (1 - u) * 0.9));
    }
}

void wrenlyPaintRipples(QPainter& p, const wrenly::RingsInput& in, double r) {
    for (int i = 0; i < 2; ++i) {
        const std::optional<wrenly::Ripple> ripple = wrenly::rippleOf(i, in.entry);
        if (!ripple) continue;
        p.save();
        wrenlyTilt(p);
        wrenlyStrokeCircle(p, r * ripple->radius,
                           QPen(wrenlyAlpha(in.success, ripple->alpha), ripple->strokeWidth));
        p.restore();
    }
}

void wrenlyPaintRisingSparks(QPainter& p, const wrenly::RingsInput& in, double r) {
    const double a = in.ambient;
    if (a > 0.3) return;
    const double progress = a / 0.3;
    const double envelope = progress < 0.15 ? progress / 0.15 : 1 - (progress - 0.15) / 0.85;
    for (int i = 0; i < 3; ++i) {
        const double u = std::clamp(progress - 0.07 * i, 0.0, 1.0);
        if (u == 0) continue;
        wrenlyFillCircle(p, QPointF((i - 1) * 0.18 * r, 0.2 * r - 0.55 * r * u), 2.2,
                         wrenlyAlpha(QColor(0xFF, 0xC4, 0x8A), std::clamp(envelope, 0.0, 1.0) * 0.9));
    }
}

// The colour matrix of a picture whose expression follows an idle or disconnected state:
// 0.96 × (0.78 × identity + 0.22 × the Rec. 709 luma projection).
constexpr double kWrenlyDesaturate[3][3] = {
    {0.79370112, 0.15105024, 0.01524864},
    {0.04490112, 0.89985024, 0.01524864},
    {0.04490112, 0.15105024, 0.76404864},
};

QImage wrenlyDesaturated(const QImage& source) {
    // Premultiplied channels transform the same way: the matrix is linear and keeps alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const double c[3] = {double(qRed(px)), double(qGreen(px)), double(qBlue(px))};
            int out[3];
            for (int k = 0; k < 3; ++k) {
                const double v = kWrenlyDesaturate[k][0] * c[0] + kWrenlyDesaturate[k][1] * c[1] +
                                 kWrenlyDesaturate[k][2] * c[2];
                out[k] = std::clamp(int(std::lround(v)), 0, qAlpha(px));
            }
            line[x] = qRgba(out[0], out[1], out[2], qAlpha(px));
        }
    }
    return image;
}

// The glow's radial gradient at full strength: opaque accent in the middle, clear from 66 % of the
// radius. It is smooth, so a small texture scaled up looks the same as painting it at full size.
QImage wrenlyGlowDisc(const QColor& accent) {
    constexpr int kSide = 96;
    QImage disc(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    disc.fill(Qt::transparent);
    QPainter p(&disc);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kSide / 2.0, kSide / 2.0);
    QRadialGradient gradient(centre, kSide / 2.0);
    gradient.setColorAt(0, wrenlyAlpha(accent, 1));
    gradient.setColorAt(0.66, wrenlyAlpha(accent, 0));
    gradient.setColorAt(1.0, wrenlyAlpha(accent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(centre, kSide / 2.0, kSide / 2.0);
    return disc;
}

// The picture fitted (contain) into `box`, aligned bottom-centre.
QRectF wrenlyBottomCentre(QSizeF picture, const QRectF& box) {
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {QPointF(box.center().x() - fitted.width() / 2, box.bottom() - fitted.height()), fitted};
}

} // namespace

// ---- tables ----

QString imageAsset(WrenlyMascotExpression expression) {
    return QStringLiteral("assets/images/wrenly-expressions/%1.webp").arg(wrenlyPictureName(expression));
}

QColor colorOf(WrenlyMascotExpression expression, const vessa::ColorScheme& scheme) {
    switch (expression) {
    case WrenlyMascotExpression::connected:
        return vessa::success(scheme);
    case WrenlyMascotExpression::exhausted:
    case WrenlyMascotExpression::failed:
        return scheme.error;
    case WrenlyMascotExpression::free:
    case WrenlyMascotExpression::paid:
    case WrenlyMascotExpression::expired:
    case WrenlyMascotExpression::connecting:
        return vessa::warning(scheme);
    case WrenlyMascotExpression::guest:
    case WrenlyMascotExpression::noPlan:
    case WrenlyMascotExpression::disconnected:
        return scheme.onSurfaceVariant;
    }
    return scheme.onSurfaceVariant;
}

QColor colorOf(WrenlyMascotExpression expression, const QWidget* context) {
    return colorOf(expression, vessa::colorScheme(context));
}

vessa::GlyphPtr symbol(WrenlyMascotExpression expression) {
    // Built once: glyphs compare by identity, so every badge of an expression shares one.
    static const std::array<vessa::GlyphPtr, 10> glyphs = [] {
        std::array<vessa::GlyphPtr, 10> all;
        for (int i = 0; i < 10; ++i)
            all[i] = wrenlySymbolGlyph(WrenlyMascotExpression(i));
        return all;
    }();
    return glyphs[std::size_t(expression)];
}

namespace wrenly {

WrenlyMascotExpression expressionOf(WrenlyMascotState state, std::optional<WrenlyMascotExpression> given) {
    if (given) return *given;
    switch (state) {
    case WrenlyMascotState::connecting:
        return WrenlyMascotExpression::connecting;
    case WrenlyMascotState::connected:
        return WrenlyMascotExpression::connected;
    case WrenlyMascotState::failed:
        return WrenlyMascotExpression::failed;
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected:
        return WrenlyMascotExpression::disconnected;
    }
    return WrenlyMascotExpression::disconnected;
}

Pose samplePose(WrenlyMascotState state, double progress) {
    switch (state) {
    case WrenlyMascotState::connecting:
        return {0, 0, 0, 0, 1.011, 1.011};
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected: {
        const WrenlyKeyframe k = wrenlySampleKeyframes(kWrenlySettle, progress);
        return {0, k.dy + 12, wrenlyRadians(5), 0, 0.94, 0.94};
    }
    case WrenlyMascotState::connected: {
        // The pop ends at 720 ms of the 900 ms entry.
        const WrenlyKeyframe k =
            wrenlySampleKeyframes(kWrenlyPop, std::clamp(progress * 900 / 720, 0.0, 1.0));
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

double glowOpacityOf(WrenlyMascotState state, WrenlyMascotTheme theme) {
    double base = 0.18;
    switch (state) {
    case WrenlyMascotState::connecting:
        base = 0.42;
        break;
    case WrenlyMascotState::connected:
        base = 0.32;
        break;
    case WrenlyMascotState::failed:
        base = 0.34;
        break;
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected:
        break;
    }
    return std::clamp(base * (theme == WrenlyMascotTheme::dark ? 1.35 : 1.0), 0.0, 1.0);
}

ShadowLook shadowOf(WrenlyMascotState state, WrenlyMascotTheme theme) {
    const QColor base =
        theme == WrenlyMascotTheme::dark ? QColor::fromRgba(0xFF000000) : QColor::fromRgba(0xFF33241F);
    switch (state) {
    case WrenlyMascotState::connected:
        return {1.02, 0.55, base};
    case WrenlyMascotState::connecting:
        return {0.96, 0.42, base};
    case WrenlyMascotState::failed:
        return {0.90, 0.40, base};
    case WrenlyMascotState::idle:
    case WrenlyMascotState::disconnected:
        break;
    }
    return {0.88, 0.32, base};
}

std::optional<Ripple> rippleOf(int index, double entry) {
    const double u = std::clamp((entry - 0.1556 * index) / 0.9, 0.0, 1.0);
    if (u == 0 || u == 1) return std::nullopt;
    const double eased = kWrenlyRippleEase.transform(u);
    return Ripple{u, 0.7 + 1.2 * eased, (1 - 0.4 * u) * 2, (1 - u) * 0.55};
}

QTransform actorTransform(const Pose& pose, double bob, double sway, bool swayAboutY, QPointF stageCentre) {
    WrenlyMatrix m = wrenlyIdentity();
    m[14] = 0.0011; // row 3, column 2: perspective
    m = wrenlyMultiply(m, wrenlyTranslation(pose.dx, pose.dy + bob));
    m = wrenlyMultiply(m, wrenlyRotationX(pose.rotateX));
    m = wrenlyMultiply(m, swayAboutY ? wrenlyRotationY(sway) : wrenlyRotationZ(pose.rotateZ + sway));
    m = wrenlyMultiply(m, wrenlyScale(pose.scaleX, pose.scaleY));
    // About the stage centre.
    return QTransform::fromTranslate(-stageCentre.x(), -stageCentre.y()) * wrenlyFlatten(m) *
           QTransform::fromTranslate(stageCentre.x(), stageCentre.y());
}

void paintRings(QPainter& p, QSizeF area, const RingsInput& in) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.width() / 2, area.height() * 0.52);
    const double r = in.size * 0.52;
    const bool idleRing = in.state == WrenlyMascotState::idle || in.state == WrenlyMascotState::disconnected;
    if (in.front) {
        // Only the lower half of the ring passes in front of the character.
        p.setClipRect(QRectF(QPointF(-1.3 * r, 0), QPointF(1.3 * r, 1.3 * r)), Qt::IntersectClip);
        if (in.state == WrenlyMascotState::connecting)
            wrenlyPaintComet(p, in, r);
        else if (idleRing)
            wrenlyPaintDashedRing(p, in, r);
        else if (in.state == WrenlyMascotState::failed)
            wrenlyPaintFailedRing(p, in, r);
    } else if (in.state == WrenlyMascotState::connecting) {
        wrenlyPaintComet(p, in, r);
        wrenlyPaintLoadingDots(p, in);
    } else if (in.state == WrenlyMascotState::connected) {
        wrenlyStrokeCircle(p, r, QPen(wrenlyAlpha(in.success, 0.8), 1.5));
        wrenlyPaintRipples(p, in, r);
        wrenlyPaintRisingSparks(p, in, r);
    } else if (idleRing) {
        wrenlyPaintDashedRing(p, in, r);
    } else {
        wrenlyPaintFailedRing(p, in, r);
        wrenlyPaintFailedDrops(p, in, r);
    }
    p.restore();
}

} // namespace wrenly

// ---- badge ----

WrenlyBadge::WrenlyBadge(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void WrenlyBadge::setLook(vessa::GlyphPtr glyph, QColor color, bool quarterTurn) {
    if (glyph == glyph_ && color == color_ && quarterTurn == quarterTurn_) return;
    glyph_ = std::move(glyph);
    color_ = color;
    quarterTurn_ = quarterTurn;
    update();
}

void WrenlyBadge::place(const QRectF& square) {
    square_ = square;
    setGeometry(square.toAlignedRect());
    update();
}

void WrenlyBadge::paintEvent(QPaintEvent*) {
    if (!glyph_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = square_.width();
    // The square's fractional position inside this widget's whole-pixel box.
    p.translate(square_.topLeft() - QPointF(pos()));
    if (quarterTurn_) {
        p.translate(side / 2, side / 2);
        p.rotate(90);
        p.translate(-side / 2, -side / 2);
    }
    vessa::GlyphPainter(glyph_, 0.0, color_).paint(&p, QSizeF(side, side));
}

// ---- mascot ----

class WrenlyMascot::Overflow final : public QWidget {
public:
    explicit Overflow(WrenlyMascot* mascot) : QWidget(mascot->parentWidget()), mascot_(mascot) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    void follow() {
        const int m = mascot_->overflowMargin();
        setGeometry(mascot_->geometry().adjusted(-m, -m, m, m));
        stackUnder(mascot_);
        setVisible(mascot_->isVisibleTo(parentWidget()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int m = mascot_->overflowMargin();
        p.translate(m, m);
        mascot_->paintStage(p);
    }

private:
    WrenlyMascot* mascot_;
};

WrenlyMascot::WrenlyMascot(const WrenlyMascotConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    vessa::installKitAccessibility();
    setAccessibleName(config_.semanticLabel.value_or(QString()));
    drivers_[loop] = new vessa::AnimationController(vessa::AnimationController::Options{}, this);
    drivers_[entry] = new vessa::AnimationController(vessa::AnimationController::Options{}, this);
    drivers_[spin] = new vessa::AnimationController(3200ms, this);
    drivers_[slowSpin] = new vessa::AnimationController(12000ms, this);
    drivers_[ambient] = new vessa::AnimationController(4500ms, this);
    for (vessa::AnimationController* d : drivers_)
        connect(d, &vessa::Animation::valueChanged, this, &WrenlyMascot::repaintStage);
    badge_ = new WrenlyBadge(this);
    badge_->setObjectName(QStringLiteral("wrenly-mascot-symbol"));
    vessa::watchScope<vessa::MediaQuery>(this, [this] {
        readMotionPreference();
        refreshPicture();
    });
    vessa::watchScope<vessa::PageActivityScope>(this, [this] { syncDrivers(); });
    vessa::watchScope<vessa::Theme>(this, [this] { refreshBadge(); });
    reduceMotion_ = vessa::MediaQuery::of(this).disableAnimations;
    resize(sizeHint());
    refreshPicture();
    refreshBadge();
    applyState(false);
}

WrenlyMascot::~WrenlyMascot() {
    delete overflow_.data();
}

int WrenlyMascot::overflowMargin() const {
    // The last ripple spreads to 1.9 times the ring radius (0.52 × size) about a point near the
    // stage's centre.
    return int(std::ceil(0.5 * config_.size));
}

void WrenlyMascot::repaintStage() {
    if (overflow_)
        overflow_->update();
    else
        update();
}

void WrenlyMascot::followOverflow() {
    if (!parentWidget()) {
        delete overflow_.data();
        update();
        return;
    }
    if (!overflow_ || overflow_->parentWidget() != parentWidget()) {
        delete overflow_.data();
        overflow_ = new Overflow(this);
    }
    overflow_->follow();
}

void WrenlyMascot::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (overflow_) overflow_->follow();
}

void WrenlyMascot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (overflow_) overflow_->follow();
}

void WrenlyMascot::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) followOverflow();
}

QSize WrenlyMascot::sizeHint() const {
    return {int(std::ceil(config_.size)), int(std::ceil(config_.size * 1.02))};
}

vessa::KitAccessibleInfo WrenlyMascot::accessibleInfo() const {
    return {.role = QAccessible::Graphic};
}

void WrenlyMascot::setConfig(const WrenlyMascotConfig& next) {
    if (next == config_) return;
    const bool replay =
        next.state != config_.state || next.expression != config_.expression || next.theme != config_.theme;
    const bool resized = next.size != config_.size;
    config_ = next;
    setAccessibleName(config_.semanticLabel.value_or(QString()));
    if (resized) {
        updateGeometry();
        resize(sizeHint());
    }
    refreshPicture();
    refreshBadge();
    if (replay) applyState(true);
    repaintStage();
}

WrenlyMascotExpression WrenlyMascot::currentExpression() const {
    return wrenly::expressionOf(config_.state, config_.expression);
}

bool WrenlyMascot::isAnimating() const {
    return std::any_of(drivers_.begin(), drivers_.end(), [](auto* d) { return d->isRunning(); });
}

double WrenlyMascot::entryValue() const {
    return driver(entry).value();
}

double WrenlyMascot::loopValue() const {
    return driver(loop).value();
}

wrenly::Pose WrenlyMascot::currentPose() const {
    return wrenly::samplePose(config_.state, reduceMotion_ ? 1.0 : driver(entry).value());
}

void WrenlyMascot::readMotionPreference() {
    const bool reduce = vessa::MediaQuery::of(this).disableAnimations;
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    applyState(false);
}

void WrenlyMascot::applyState(bool animate) {
    for (vessa::AnimationController* d : drivers_)
        d->stop();
    running_ = false;
    if (reduceMotion_) {
        driver(loop).setValue(0.35);
        driver(spin).setValue(0);
        driver(slowSpin).setValue(0);
        driver(ambient).setValue(1);
        driver(entry).setValue(1);
        repaintStage();
        return;
    }
    driver(loop).setDuration(wrenly::loopDurationOf(config_.state));
    driver(entry).setDuration(wrenly::entryDurationOf(config_.state));
    driver(entry).setValue(animate ? 0.0 : 1.0);
    syncDrivers();
    repaintStage();
}

bool WrenlyMascot::driversMayRun() const {
    const bool pageActive = vessa::PageActivityScope::isActiveOf(this);
    return pageActive && !reduceMotion_ && isVisible();
}

void WrenlyMascot::syncDrivers() {
    const bool run = driversMayRun();
    if (run == running_) return;
    running_ = run;
    if (!run) {
        // Parked where they are; they go on from there once shown again.
        for (vessa::AnimationController* d : drivers_)
            d->stop();
        return;
    }
    driver(spin).repeat();
    driver(slowSpin).repeat();
    driver(ambient).repeat();
    driver(loop).repeat();
    if (driver(entry).value() < 1.0) driver(entry).forward();
}

void WrenlyMascot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followOverflow();
    syncDrivers();
}

void WrenlyMascot::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (overflow_ && !isVisibleTo(parentWidget())) overflow_->hide();
    syncDrivers();
}

void WrenlyMascot::refreshPicture() {
    const QString asset = imageAsset(currentExpression());
    const int width = assetDecodeWidth(0.76 * config_.size, pictureDevicePixelRatio(this));
    // Only an expression derived from an idle or disconnected state is shown muted.
    const bool desaturate = !config_.expression && (config_.state == WrenlyMascotState::idle ||
                                                    config_.state == WrenlyMascotState::disconnected);
    if (asset == pictureAsset_ && desaturate == desaturated_ && !picture_.isNull() &&
        picture_.width() == width)
        return;
    const QImage decoded = assetImage(asset, width);
    // The previous picture stays until the new one exists.
    if (decoded.isNull() && !picture_.isNull()) return;
    picture_ = desaturate && !decoded.isNull() ? wrenlyDesaturated(decoded) : decoded;
    pictureAsset_ = asset;
    desaturated_ = desaturate;
    repaintStage();
}

void WrenlyMascot::refreshBadge() {
    const WrenlyMascotExpression expression = currentExpression();
    vessa::GlyphPtr glyph = symbol(expression);
    badge_->setVisible(glyph != nullptr);
    badge_->setLook(glyph, colorOf(expression, this), expression == WrenlyMascotExpression::connecting);
    const double s = config_.size;
    badge_->place(QRectF(s - 0.03 * s - 0.15 * s, 0.1 * s, 0.15 * s, 0.15 * s));
}

void WrenlyMascot::paintEvent(QPaintEvent*) {
    if (overflow_) return;
    QPainter p(this);
    paintStage(p);
}

void WrenlyMascot::paintStage(QPainter& p) {
    const double size = config_.size;
    const QSizeF stage(size, size * 1.02);
    const QPointF centre(stage.width() / 2, stage.height() / 2);
    const WrenlyMascotState state = config_.state;
    const double e = reduceMotion_ ? 1.0 : driver(entry).value();
    const double loopValue = driver(loop).value();
    const wrenly::Pose pose = wrenly::samplePose(state, e);
    const double w = 0.5 - 0.5 * std::cos(2 * kWrenlyPi * loopValue);
    const double bob = reduceMotion_ ? 0.0 : -7 * w;
    const double sway = -std::cos(2 * kWrenlyPi * loopValue) * wrenly::swayAmplitudeOf(state);
    const double breath = reduceMotion_ ? 1.0 : 1 + 0.014 * w;
    const QColor accent = colorOf(currentExpression(), this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // Floor shadow: a soft pill under the feet.
    {
        const wrenly::ShadowLook look = wrenly::shadowOf(state, config_.theme);
        const QRectF box(QPointF(0.23 * size, stage.height() - 0.07 * size - 0.085 * size),
                         QPointF(size - 0.23 * size, stage.height() - 0.07 * size));
        p.save();
        p.translate(box.center());
        p.scale(look.widthScale, look.widthScale);
        // The gradient spans the box in both directions.
        p.scale(box.width() / 2, box.height() / 2);
        QRadialGradient gradient(QPointF(0, 0), 1.0);
        gradient.setColorAt(0, wrenlyAlpha(look.color, look.opacity));
        gradient.setColorAt(0.55, wrenlyAlpha(look.color, look.opacity * 0.42));
        gradient.setColorAt(0.78, wrenlyAlpha(look.color, 0));
        gradient.setColorAt(1.0, wrenlyAlpha(look.color, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(QPointF(0, 0), 1.0, 1.0);
        p.restore();
    }
    // Glow behind the character: one soft disc, redrawn only when its colour or size changes.
    {
        const double pulse = reduceMotion_ ? 1.0 : 0.82 + 0.18 * std::sin(2 * kWrenlyPi * loopValue);
        const double alpha = std::clamp(wrenly::glowOpacityOf(state, config_.theme) * pulse, 0.0, 1.0);
        const double radius = 1.04 * size / 2;
        if (glow_.isNull() || glowColor_ != accent.rgb()) {
            glow_ = wrenlyGlowDisc(accent);
            glowColor_ = accent.rgb();
        }
        p.save();
        p.setOpacity(alpha);
        p.drawImage(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), glow_);
        p.restore();
    }
    wrenly::RingsInput rings{.state = state,
                             .spin = reduceMotion_ ? 0.0 : driver(spin).value(),
                             .slowSpin = reduceMotion_ ? 0.0 : driver(slowSpin).value(),
                             .loop = loopValue,
                             .entry = e,
                             .ambient = reduceMotion_ ? 1.0 : driver(ambient).value(),
                             .size = size,
                             .accent = accent,
                             .ringAccent = accent,
                             .error = vessa::colorScheme(this).error,
                             .success = vessa::success(vessa::colorScheme(this)),
                             .planRing = currentExpression() == WrenlyMascotExpression::free ||
                                         currentExpression() == WrenlyMascotExpression::paid ||
                                         currentExpression() == WrenlyMascotExpression::expired,
                             .front = false};
    wrenly::paintRings(p, stage, rings);
    // The character.
    if (!picture_.isNull()) {
        const QRectF padded(QPointF(0.12 * size, 0.04 * size),
                            QPointF(size - 0.12 * size, stage.height() - 0.05 * size));
        const QSizeF logical(picture_.width(), picture_.height());
        const QRectF target = wrenlyBottomCentre(logical, padded);
        const QPointF breathAt(stage.width() / 2, stage.height() * 0.86);
        const QTransform breathing = QTransform::fromTranslate(-breathAt.x(), -breathAt.y()) *
                                     QTransform::fromScale(breath, breath) *
                                     QTransform::fromTranslate(breathAt.x(), breathAt.y());
        const QTransform actor =
            wrenly::actorTransform(pose, bob, sway, state == WrenlyMascotState::connecting, centre);
        p.save();
        p.setTransform(breathing * actor * p.transform());
        p.drawImage(target, picture_);
        p.restore();
    }
    rings.front = true;
    wrenly::paintRings(p, stage, rings);
}

// ---- static icon ----

namespace {
constexpr double kWrenlyIconSize = 112;
constexpr double kWrenlyIconBadge = 33.6;
constexpr double kWrenlyIconOverhang = 8.96;
} // namespace

WrenlyExpressionIcon::WrenlyExpressionIcon(WrenlyMascotExpression expression, QWidget* parent)
    : QWidget(parent), expression_(expression) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    badge_ = new WrenlyBadge(this);
    badge_->setObjectName(QStringLiteral("wrenly-mascot-symbol"));
    vessa::watchScope<vessa::MediaQuery>(this, [this] { refresh(); });
    vessa::watchScope<vessa::Theme>(this, [this] { refresh(); });
    resize(sizeHint());
    refresh();
}

QSize WrenlyExpressionIcon::sizeHint() const {
    return {int(std::ceil(kWrenlyIconSize + kWrenlyIconOverhang)), int(kWrenlyIconSize)};
}

void WrenlyExpressionIcon::refresh() {
    const int width = assetDecodeWidth(kWrenlyIconSize, pictureDevicePixelRatio(this));
    if (picture_.isNull() || picture_.width() != width) {
        const QImage decoded = assetImage(imageAsset(expression_), width);
        if (!decoded.isNull() || picture_.isNull()) picture_ = decoded;
    }
    vessa::GlyphPtr glyph = symbol(expression_);
    badge_->setVisible(glyph != nullptr);
    badge_->setLook(glyph, colorOf(expression_, this), expression_ == WrenlyMascotExpression::connecting);
    badge_->place(QRectF(kWrenlyIconSize + kWrenlyIconOverhang - kWrenlyIconBadge, 0, kWrenlyIconBadge,
                         kWrenlyIconBadge));
    update();
}

void WrenlyExpressionIcon::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) refresh();
}

void WrenlyExpressionIcon::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, kWrenlyIconSize, kWrenlyIconSize);
    const QSizeF fitted = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture_);
}

} // namespace orbelle
