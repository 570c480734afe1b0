#include "app/pages/tab_pages.h"

#include "app/enum/state_enum.h"
#include "app/l10n/enum_labels.h"
#include "app/pages/simple_connection_tab.h"
#include "app/ui/navigation_item.h"
#include "app/widgets/scaffold.h"

namespace orbelle {

namespace {

// A tab whose screen has not arrived yet: the page frame titled with the tab's label.
QWidget* titledTabPage(PageLabel page, QWidget* parent) {
    ScaffoldParams params;
    params.body = new QWidget();
    params.title = QString::fromStdString(label(page));
    return new Scaffold(std::move(params), parent);
}

} // namespace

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
    return new QWidget(parent);
}

QWidget* createSimpleStoreView(ProviderContainer&, QWidget* parent) {
    return titledTabPage(PageLabel::simpleStore, parent);
}

} // namespace orbelle
