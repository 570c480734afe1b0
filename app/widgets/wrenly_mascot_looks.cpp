// The mascot's tables: pictures, colours, badges, glow and shadow of each state and expression.
#include "app/widgets/wrenly_mascot.h"

#include "app/widgets/wrenly_mascot_layers.h"

#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <algorithm>
#include <array>

namespace orbelle {

namespace {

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

vessa::GlyphPtr wrenlySymbolGlyph(WrenlyMascotExpression e) {
    using vessa::GlyphCircle;
    using vessa::GlyphPolyline;
    using vessa::GlyphRole;
    switch (e) {
    case WrenlyMascotExpression::guest:
        return vessa::glyphOf({std::make_shared<vessa::GlyphPath>(
                                   GlyphRole::line, "M7.6 7.3 C7.6 2.7 17 2.7 17 7.4 C17 11 12 10.4 12 14.1"),
                               std::make_shared<GlyphCircle>(GlyphRole::line, 12, 18.5, 1.1, true)});
    case WrenlyMascotExpression::paid:
        return vessa::glyphOf({std::make_shared<GlyphPolyline>(GlyphRole::body,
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
        return vessa::glyphOf(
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
        return vessa::glyphOf(
            {std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(GlyphRole::detail,
                                             WrenlyV{{12, 7.2, 0}, {12, 12, 0.6}, {15.2, 14, 0}}, false)});
    case WrenlyMascotExpression::exhausted:
        return vessa::glyphOf(
            {std::make_shared<vessa::GlyphBox>(GlyphRole::body, 2.6, 6.4, 19.8, 17.6, 2.2),
             std::make_shared<GlyphPolyline>(GlyphRole::line, WrenlyV{{22, 10, 0}, {22, 14, 0}}, false),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{6, 9.9, 0}, {6, 14.1, 0}}, false)});
    case WrenlyMascotExpression::connecting:
        return vessa::glyphOf({std::make_shared<GlyphCircle>(GlyphRole::line, 12, 4.2, 1.65, true),
                               std::make_shared<GlyphCircle>(GlyphRole::line, 12, 12, 1.65, true),
                               std::make_shared<GlyphCircle>(GlyphRole::line, 12, 19.8, 1.65, true)});
    case WrenlyMascotExpression::connected:
        return vessa::glyphOf({std::make_shared<GlyphPolyline>(
            GlyphRole::line, WrenlyV{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)});
    case WrenlyMascotExpression::failed:
        return vessa::glyphOf(
            {std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{12, 7.3, 0}, {12, 12.2, 0}}, false),
             std::make_shared<GlyphCircle>(GlyphRole::detail, 12, 16.5, 1.4, true)});
    case WrenlyMascotExpression::free:
    case WrenlyMascotExpression::disconnected:
        return nullptr;
    }
    return nullptr;
}

} // namespace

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

} // namespace wrenly

} // namespace orbelle
