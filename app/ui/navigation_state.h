// Derived-state records of the main navigation: its destinations and what the navigation shows.
#pragma once

#include "app/ui/navigation_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

struct NavigationItemsState {
    std::vector<NavigationItem> value;
    bool operator==(const NavigationItemsState&) const = default;
};
ORBELLE_RECORD(NavigationItemsState, ORBELLE_FIELD(value))

// Input of the navigation: the page shown and its position among the destinations.
struct NavigationState {
    PageLabel pageLabel = PageLabel::dashboard;
    std::vector<NavigationItem> navigationItems;
    ViewMode viewMode = ViewMode::mobile;
    std::optional<std::string> locale;
    std::int64_t currentIndex = 0;
    bool operator==(const NavigationState&) const = default;
};
ORBELLE_RECORD(NavigationState, ORBELLE_FIELD(pageLabel), ORBELLE_FIELD(navigationItems),
               ORBELLE_FIELD(viewMode), ORBELLE_FIELD(locale), ORBELLE_FIELD(currentIndex))

} // namespace orbelle
