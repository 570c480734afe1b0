/*
 * Builds the Connect page; a non-null parent owns it, otherwise the caller must.
 */
#include "app/pages/simple_connection_tab.h"

#include "app/pages/simple_connection_view.h"

namespace orbelle {

QWidget* createSimpleConnectionView(ProviderContainer& container, QWidget* parent) {
    return new SimpleConnectionView(container, parent);
}

} // namespace orbelle
