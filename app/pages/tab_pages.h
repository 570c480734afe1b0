// The pages of the Locations, Store and Me tabs, built once for the home page (and pushed by the
// page-opening functions on a narrow window).
#pragma once

#include "app/enum/state_enum.h"

#include <vector>

class QWidget;

namespace orbelle {

class ProviderContainer;
struct NavigationItem;

// The items' labels, in order.
std::vector<PageLabel> homeLabelsOf(const std::vector<NavigationItem>& items);
// The item's page, built for the home page's container.
QWidget* homeBuildPage(ProviderContainer& container, PageLabel label, QWidget* parent);

QWidget* createSimpleLinesView(ProviderContainer& container, QWidget* parent);
QWidget* createSimpleStoreView(ProviderContainer& container, QWidget* parent);
QWidget* createSimpleMeView(ProviderContainer& container, QWidget* parent);

} // namespace orbelle
