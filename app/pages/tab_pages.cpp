/*
 * Hands the container and parent to one creator function per page label, so a caller gets a plain
 * QWidget whichever view stands behind it, and collects the labels of navigation items in their
 * order.
 */
#include "app/pages/tab_pages.h"

#include "app/enum/state_enum.h"
#include "app/features/store_tab_view.h"
#include "app/l10n/enum_labels.h"
#include "app/pages/simple_connection_tab.h"
#include "app/ui/navigation_item.h"

namespace orbelle {

std::vector<PageLabel> homeLabelsOf(const std::vector<NavigationItem>& items) {
    std::vector<PageLabel> labels;
    labels.reserve(items.size());
    for (const NavigationItem& item : items)
        labels.push_back(item.label);
    return labels;
}

QWidget* homeBuildPage(ProviderContainer& container, PageLabel label, QWidget* parent) {
    switch (label) {
    case PageLabel::simpleConnection:
        return createSimpleConnectionView(container, parent);
    case PageLabel::simpleLines:
        return createSimpleLinesView(container, parent);
    case PageLabel::simpleStore:
        return createSimpleStoreView(container, parent);
    case PageLabel::simpleMe:
        return createSimpleMeView(container, parent);
    default:
        break;
    }
    // A label without a case gets an empty widget rather than null; given a parent, Qt deletes it
    // together with that parent.
    return new QWidget(parent);
}

QWidget* createSimpleStoreView(ProviderContainer& container, QWidget* parent) {
    return new SimpleStoreView(container, parent);
}

} // namespace orbelle
