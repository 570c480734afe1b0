// The pages of the Locations, Store and Me tabs, built once for the home page (and pushed by the
// page-opening functions on a narrow window).
#pragma once

class QWidget;

namespace orbelle {

class ProviderContainer;

QWidget* createSimpleLinesView(ProviderContainer& container, QWidget* parent);
QWidget* createSimpleStoreView(ProviderContainer& container, QWidget* parent);
QWidget* createSimpleMeView(ProviderContainer& container, QWidget* parent);

} // namespace orbelle
