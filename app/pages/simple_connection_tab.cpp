#include "pages/simple_connection_tab.h"

#include "enum/state_enum.h"
#include "l10n/enum_labels.h"
#include "widgets/scaffold.h"

namespace orbelle {

QWidget* createSimpleConnectionView(ProviderContainer&, QWidget* parent) {
    // The Connect screen takes this place once it arrives.
    ScaffoldParams params;
    params.body = new QWidget();
    params.title = QString::fromStdString(label(PageLabel::simpleConnection));
    return new Scaffold(std::move(params), parent);
}

} // namespace orbelle
