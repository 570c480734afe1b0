// The mascot's tables: pictures, colours, badges, glow and shadow of each state and expression.
#include "app/widgets/wrenly_mascot.h"

#include "app/widgets/enum_rows.h"
#include "app/widgets/wrenly_mascot_layers.h"

#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <algorithm>
#include <array>

namespace orbelle {

namespace {

// The colour an expression's badge and glow take.
enum class WrenlyTone { muted, warning, error, success };

// What each expression shows, one row per expression in the order of the enumeration.
struct ExpressionLook {
    // Has to match the row's position in the table, because lookOf indexes by the enumerator's
    // value and does not search for it.
    WrenlyMascotExpression expression;
    // File name stem that imageAsset puts before ".webp". It need not equal the enumerator's name:
    // noPlan uses "none".
    const char* picture;
    // Kept as a tone and not as a colour, so that colorOf can resolve it against whichever colour
    // scheme it is given.
    WrenlyTone tone;
};

constexpr ExpressionLook kExpressionLooks[] = {
    {WrenlyMascotExpression::guest, "guest", WrenlyTone::muted},
    {WrenlyMascotExpression::free, "free", WrenlyTone::warning},
    {WrenlyMascotExpression::paid, "paid", WrenlyTone::warning},
    {WrenlyMascotExpression::noPlan, "none", WrenlyTone::muted},
    {WrenlyMascotExpression::expired, "expired", WrenlyTone::warning},
    {WrenlyMascotExpression::exhausted, "exhausted", WrenlyTone::error},
    {WrenlyMascotExpression::disconnected, "disconnected", WrenlyTone::muted},
    {WrenlyMascotExpression::connecting, "connecting", WrenlyTone::warning},
    {WrenlyMascotExpression::connected, "connected", WrenlyTone::success},
    {WrenlyMascotExpression::failed, "failed", WrenlyTone::error},
};

// What each state looks like, one row per state in the order of the enumeration.
struct StateLook {
    WrenlyMascotState state;
    // Used only when the caller gives no expression of its own; see expressionOf.
    WrenlyMascotExpression expression;
    // The glow's opacity before the dark theme's boost.
    double glow;
    // shadowOf passes this and the opacity on unchanged in both themes. Only the shadow's colour
    // depends on the theme.
    double shadowWidthScale;
    double shadowOpacity;
};

constexpr StateLook kStateLooks[] = {
    {WrenlyMascotState::idle, WrenlyMascotExpression::disconnected, 0.18, 0.88, 0.32},
    {WrenlyMascotState::connecting, WrenlyMascotExpression::connecting, 0.42, 0.96, 0.42},
    {WrenlyMascotState::connected, WrenlyMascotExpression::connected, 0.32, 1.02, 0.55},
    {WrenlyMascotState::disconnected, WrenlyMascotExpression::disconnected, 0.18, 0.88, 0.32},
    {WrenlyMascotState::failed, WrenlyMascotExpression::failed, 0.34, 0.90, 0.40},
};

// lookOf trusts the order of the rows, so a misplaced row would give one expression the picture
// and tone of another. The check turns that mistake into a build error.
static_assert(inEnumOrder(kExpressionLooks, &ExpressionLook::expression), "one row per expression, in order");
static_assert(inEnumOrder(kStateLooks, &StateLook::state), "one row per state, in order");

// The value is used as an index with no range check, so it must be one of the declared
// enumerators. The returned reference points into a constant table and stays valid for the life of
// the process.
const ExpressionLook& lookOf(WrenlyMascotExpression expression) {
    return kExpressionLooks[static_cast<std::size_t>(expression)];
}

const StateLook& lookOf(WrenlyMascotState state) {
    return kStateLooks[static_cast<std::size_t>(state)];
}

// ---- badge glyphs ----

using WrenlyV = std::vector<vessa::GlyphVertex>;

// Builds new glyph objects on every call. Go through symbol() instead, which keeps one result per
// expression, because two glyphs built here from the same expression do not compare equal.
vessa::GlyphPtr wrenlySymbolGlyph(WrenlyMascotExpression e) {
    using vessa::GlyphCircle;
    using vessa::GlyphPolyline;
    using vessa::GlyphRole;
    // There is no default case, so compilers that check switches over enumerations can report a
    // new expression that has no case here.
    switch (e) {
    case WrenlyMascotExpression::guest:
        return vessa::glyphOf({std::make_shared<vessa::GlyphPath>(
                                   GlyphRole::line, "M7.6 7.3 C7.6 2.7 17 2.7 17 7.4 C17 11 12 10.4 12 14.1"),
                               std::make_shared<GlyphCircle>(GlyphRole::line, 12, 18.5, 1.1, true)});
    // Two four-pointed stars whose vertices alternate between tips and inner corners. The large
    // one is centred at (10, 13.8) with tips 7.4 away, the small one at (17.8, 6.2) with tips 3.3
    // away. To move a star, shift all eight of its vertices by the same amount.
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
    // A box seen from a corner: a six-sided outline, then three inner edges that meet at (12,
    // 11.4). The inner edges stop just short of the outline's corners, for example at (12, 20.7)
    // against (12, 21.1).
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
    // A clock face. Both hands are one polyline that bends at the centre (12, 12).
    case WrenlyMascotExpression::expired:
        return vessa::glyphOf(
            {std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(GlyphRole::detail,
                                             WrenlyV{{12, 7.2, 0}, {12, 12, 0.6}, {15.2, 14, 0}}, false)});
    // A battery with its terminal as a separate stroke at x = 22 and one charge bar at x = 6. Both
    // strokes are centred on y = 12.
    case WrenlyMascotExpression::exhausted:
        return vessa::glyphOf(
            {std::make_shared<vessa::GlyphBox>(GlyphRole::body, 2.6, 6.4, 19.8, 17.6, 2.2),
             std::make_shared<GlyphPolyline>(GlyphRole::line, WrenlyV{{22, 10, 0}, {22, 14, 0}}, false),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{6, 9.9, 0}, {6, 14.1, 0}}, false)});
    // Three dots in a column, 7.8 apart and centred on (12, 12).
    case WrenlyMascotExpression::connecting:
        return vessa::glyphOf({std::make_shared<GlyphCircle>(GlyphRole::line, 12, 4.2, 1.65, true),
                               std::make_shared<GlyphCircle>(GlyphRole::line, 12, 12, 1.65, true),
                               std::make_shared<GlyphCircle>(GlyphRole::line, 12, 19.8, 1.65, true)});
    case WrenlyMascotExpression::connected:
        return vessa::glyphOf({std::make_shared<GlyphPolyline>(
            GlyphRole::line, WrenlyV{{4.8, 12.5, 0}, {9.6, 17.3, 0}, {19.4, 6.7, 0}}, false)});
    // An exclamation mark, a stroke with a dot below it, inside the same circle that the expired
    // clock uses.
    case WrenlyMascotExpression::failed:
        return vessa::glyphOf(
            {std::make_shared<GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
             std::make_shared<GlyphPolyline>(GlyphRole::detail, WrenlyV{{12, 7.3, 0}, {12, 12.2, 0}}, false),
             std::make_shared<GlyphCircle>(GlyphRole::detail, 12, 16.5, 1.4, true)});
    // These two expressions have no badge. The null is stored and handed out by symbol() like any
    // other entry, so its callers must expect it.
    case WrenlyMascotExpression::free:
    case WrenlyMascotExpression::disconnected:
        return nullptr;
    }
    // Reached only by a value that matches no enumerator.
    return nullptr;
}

} // namespace

// For guest this gives "assets/images/wrenly-expressions/guest.webp". A new row in the table
// therefore needs a picture of that name.
QString imageAsset(WrenlyMascotExpression expression) {
    return QStringLiteral("assets/images/wrenly-expressions/%1.webp").arg(lookOf(expression).picture);
}

QColor colorOf(WrenlyMascotExpression expression, const vessa::ColorScheme& scheme) {
    switch (lookOf(expression).tone) {
    case WrenlyTone::success:
        return vessa::success(scheme);
    case WrenlyTone::error:
        return scheme.error;
    case WrenlyTone::warning:
        return vessa::warning(scheme);
    // Leaves the switch for the neutral colour below, which also serves as the fallback for a
    // value outside the enumeration.
    case WrenlyTone::muted:
        break;
    }
    return scheme.onSurfaceVariant;
}

// Asks for the widget's scheme on every call and keeps nothing, so a colour fetched earlier has to
// be fetched again after the scheme changes.
QColor colorOf(WrenlyMascotExpression expression, const QWidget* context) {
    return colorOf(expression, vessa::colorScheme(context));
}

// The glyphs are built on the first call, and the language makes that initialisation happen once
// even if several threads arrive together. The result is null for free and disconnected.
vessa::GlyphPtr symbol(WrenlyMascotExpression expression) {
    // Built once: glyphs compare by identity, so every badge of an expression shares one.
    static const std::array<vessa::GlyphPtr, 10> glyphs = [] {
        // The size 10 appears in both array types and in the loop, and equals the number of rows
        // in kExpressionLooks. A new expression has to raise all three.
        std::array<vessa::GlyphPtr, 10> all;
        for (int i = 0; i < 10; ++i)
            all[i] = wrenlySymbolGlyph(WrenlyMascotExpression(i));
        return all;
    }();
    // Not range checked, so an expression without a slot in the array would read past its end.
    return glyphs[std::size_t(expression)];
}

namespace wrenly {

// A given expression wins whatever the state is. Without one, the state's own row decides: idle,
// for instance, shows the disconnected picture.
WrenlyMascotExpression expressionOf(WrenlyMascotState state, std::optional<WrenlyMascotExpression> given) {
    if (given) return *given;
    return lookOf(state).expression;
}

// The dark theme multiplies the table's value by 1.35, so connecting goes from 0.42 to 0.567. The
// clamp changes nothing for the present rows and starts to matter for a table value above about
// 0.74.
double glowOpacityOf(WrenlyMascotState state, WrenlyMascotTheme theme) {
    return std::clamp(lookOf(state).glow * (theme == WrenlyMascotTheme::dark ? 1.35 : 1.0), 0.0, 1.0);
}

// The base colour is fully opaque in both themes. The strength of the shadow travels separately as
// the opacity, so the two can be tuned on their own.
ShadowLook shadowOf(WrenlyMascotState state, WrenlyMascotTheme theme) {
    const QColor base =
        theme == WrenlyMascotTheme::dark ? QColor::fromRgba(0xFF000000) : QColor::fromRgba(0xFF33241F);
    return {lookOf(state).shadowWidthScale, lookOf(state).shadowOpacity, base};
}

} // namespace wrenly

} // namespace orbelle
