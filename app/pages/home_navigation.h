// The main navigation's destinations: Connect, Locations, Store and Me, each with its glyph, the
// layouts that offer it and the builder of its page.
#pragma once

#include "app/common/service.h"
#include "app/ui/navigation_item.h"
#include "vessa_ui/controls/glyph.h"

#include <vector>

namespace orbelle {

namespace HomeGlyphs {
// A shield with a keyhole.
vessa::GlyphPtr connect();
// A globe.
vessa::GlyphPtr locations();
// A bag.
vessa::GlyphPtr store();
// A person in a circle.
vessa::GlyphPtr account();
} // namespace HomeGlyphs

// The one registry of the main pages.
class Navigation {
public:
    // A new list each time: Connect (both layouts), Locations and Store (desktop), Me (both).
    std::vector<NavigationItem> getItems() const;
};

extern const Service<Navigation> navigationService;
Navigation& navigation();

// Makes a scope's navigation items come from `navigation()`.
ServiceOverride homeNavigationRegistry();

} // namespace orbelle
