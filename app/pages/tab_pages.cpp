#include "app/pages/tab_pages.h"

#include "app/enum/state_enum.h"
#include "app/l10n/enum_labels.h"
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

QWidget* createSimpleLinesView(ProviderContainer&, QWidget* parent) {
    return titledTabPage(PageLabel::simpleLines, parent);
}

QWidget* createSimpleStoreView(ProviderContainer&, QWidget* parent) {
    return titledTabPage(PageLabel::simpleStore, parent);
}

QWidget* createSimpleMeView(ProviderContainer&, QWidget* parent) {
    return titledTabPage(PageLabel::simpleMe, parent);
}

} // namespace orbelle
