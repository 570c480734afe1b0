/*
 * Checks that navigation state compares by value. Item lists that differ only in the builder
 * function are equal, while another label or another current index makes them differ. The text
 * form is checked by its opening part alone.
 */
#include "app/ui/navigation_state.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(DerivedState, NavigationComparesDestinationsByWhatTheyOffer) {
    auto glyph = std::make_shared<const vessa::Glyph>();
    NavigationItem dashboard{glyph,
                             PageLabel::dashboard,
                             [](QWidget*) { return nullptr; },
                             std::nullopt,
                             {NavigationItemMode::desktop}};
    NavigationItem rebuilt = dashboard;
    rebuilt.builder = [](QWidget*) -> QWidget* { return nullptr; }; // another function, the same destination
    EXPECT_EQ(NavigationItemsState{{dashboard}}, NavigationItemsState{{rebuilt}});
    NavigationItem proxies = dashboard;
    proxies.label = PageLabel::proxies;
    EXPECT_NE(NavigationItemsState{{dashboard}}, NavigationItemsState{{proxies}});

    NavigationState a{PageLabel::dashboard, {dashboard, proxies}, ViewMode::desktop, "de", 0};
    NavigationState b = a;
    b.currentIndex = 1;
    EXPECT_NE(a, b);
    // 67 is the length of the expected prefix, which stops just inside the first item, so the
    // items' own text is left unchecked.
    EXPECT_EQ(toString(a).substr(0, 67),
              "NavigationState(pageLabel: PageLabel.dashboard, navigationItems: [N");
}

} // namespace
} // namespace orbelle
