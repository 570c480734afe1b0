// The core, as the state container hands it out: the process-wide core controller (around the core
// service). Read whenever the core is needed; nothing watches it. Tests override it with a
// controller around a handler of their own.
#pragma once

#include "app/core/core_controller.h"
#include "app/providers/provider.h"

namespace orbelle {

extern const Provider<CoreController*> coreHandlerProvider;

} // namespace orbelle
