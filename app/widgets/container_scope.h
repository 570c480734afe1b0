// The state container handed down the widget tree, for pages built from a plain builder (the main
// navigation's page builders) that still need to read and watch state.
#pragma once

#include "vessa_ui/foundation/scope.h"

class QWidget;

namespace orbelle {

class ProviderContainer;

class ContainerScope : public vessa::ValueScope<ContainerScope, ProviderContainer*> {
public:
    using ValueScope::ValueScope;
};

// The container of the nearest scope above `context`; the process-wide one without a scope.
ProviderContainer& containerOf(const QWidget* context);

} // namespace orbelle
