// The page of the Connect tab, built once for the home page (and pushed by openSimpleConnection).
#pragma once

class QWidget;

namespace orbelle {

class ProviderContainer;

QWidget* createSimpleConnectionView(ProviderContainer& container, QWidget* parent);

} // namespace orbelle
