/*
 * Finds a widget's state container, using the global one when the nearest scope is absent or holds
 * null.
 */
#include "app/widgets/container_scope.h"

#include "app/providers/global_state.h"

namespace orbelle {

ProviderContainer& containerOf(const QWidget* context) {
    if (ContainerScope* scope = ContainerScope::nearest(context, false); scope && scope->value())
        return *scope->value();
    return globalState().container();
}

} // namespace orbelle
