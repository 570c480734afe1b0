/*
 * Supplies the home screen's navigation entries and the glyphs drawn for them. Each entry joins a
 * glyph, a label, a page factory and the modes it appears in. The registry override at the end
 * passes the list on through a function, so neither the entries nor the pages are built when the
 * override is created.
 */
#include "app/pages/home_navigation.h"

#include "app/pages/simple_connection_tab.h"
#include "app/pages/tab_pages.h"
#include "app/providers/state/view_state.h"
#include "app/widgets/container_scope.h"

#include <numbers>

namespace orbelle {

namespace {

using vessa::GlyphRole;
using V = vessa::GlyphVertex;

} // namespace

// Built on the first call and shared afterwards, as are the other glyphs here. The outline mirrors
// around x = 12: its sides at 4.4 and 19.6 both lie 7.6 away.
vessa::GlyphPtr HomeGlyphs::connect() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf({
        std::make_shared<vessa::GlyphPolyline>(GlyphRole::body,
                                               std::vector<V>{{12, 2.9, 1.5},
                                                              {19.6, 5.5, 2.0},
                                                              {19.6, 12.5, 5.0},
                                                              {12, 21.1, 2.5},
                                                              {4.4, 12.5, 5.0},
                                                              {4.4, 5.5, 2.0}},
                                               true),
        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 12, 10.2, 1.6, true),
        std::make_shared<vessa::GlyphPolyline>(GlyphRole::detail,
                                               std::vector<V>{{12, 11.0, 0}, {12, 14.6, 0}}, false),
    });
    return glyph;
}

// The oval and the line run from 3.2 to 20.8, which is 12 minus and plus the circle's 8.8, so
// these numbers have to change together.
vessa::GlyphPtr HomeGlyphs::locations() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf({
        std::make_shared<vessa::GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
        std::make_shared<vessa::GlyphOval>(GlyphRole::detail, 8.2, 3.2, 15.8, 20.8),
        std::make_shared<vessa::GlyphPolyline>(GlyphRole::detail, std::vector<V>{{3.2, 12, 0}, {20.8, 12, 0}},
                                               false),
    });
    return glyph;
}

// The arc is centred at 12, 8.4, the middle of the body's top edge, so moving that edge means
// moving the arc too.
vessa::GlyphPtr HomeGlyphs::store() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf({
        std::make_shared<vessa::GlyphPolyline>(
            GlyphRole::body,
            std::vector<V>{{5.0, 8.4, 2.2}, {19.0, 8.4, 2.2}, {19.0, 20.5, 2.4}, {5.0, 20.5, 2.4}}, true),
        std::make_shared<vessa::GlyphArc>(GlyphRole::detail, 12, 8.4, 4.1, std::numbers::pi,
                                          std::numbers::pi),
    });
    return glyph;
}

vessa::GlyphPtr HomeGlyphs::account() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf({
        std::make_shared<vessa::GlyphCircle>(GlyphRole::body, 12, 12, 8.8),
        std::make_shared<vessa::GlyphCircle>(GlyphRole::detail, 12, 9.4, 2.8),
        std::make_shared<vessa::GlyphArc>(GlyphRole::detail, 12, 22.6, 7.0, -2.5406059789580655,
                                          1.939305145060979),
    });
    return glyph;
}

// All four entries appear on desktop; only the first and the last are also offered on mobile.
std::vector<NavigationItem> Navigation::getItems() const {
    using Mode = NavigationItemMode;
    // Wraps a page constructor so that it needs only a parent. The inner function copies the
    // pointer, because it outlives this call inside the returned items.
    auto page = [](QWidget* (*create)(ProviderContainer&, QWidget*)) {
        // The container is looked up from the parent when the page is created, so the parent must
        // already belong to one.
        return [create](QWidget* parent) { return create(containerOf(parent), parent); };
    };
    return {
        {HomeGlyphs::connect(),
         PageLabel::simpleConnection,
         page(&createSimpleConnectionView),
         std::nullopt,
         {Mode::mobile, Mode::desktop}},
        {HomeGlyphs::locations(),
         PageLabel::simpleLines,
         page(&createSimpleLinesView),
         std::nullopt,
         {Mode::desktop}},
        {HomeGlyphs::store(),
         PageLabel::simpleStore,
         page(&createSimpleStoreView),
         std::nullopt,
         {Mode::desktop}},
        {HomeGlyphs::account(),
         PageLabel::simpleMe,
         page(&createSimpleMeView),
         std::nullopt,
         {Mode::mobile, Mode::desktop}},
    };
}

const Service<Navigation> navigationService{"navigation"};

Navigation& navigation() {
    return navigationService.get();
}

ServiceOverride homeNavigationRegistry() {
    // The navigation service is resolved each time this function runs, not when the override is
    // registered.
    return navigationRegistryService.overrideWithValue(
        []() -> std::optional<std::vector<NavigationItem>> { return navigation().getItems(); });
}

} // namespace orbelle
