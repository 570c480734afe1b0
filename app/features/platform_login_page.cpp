#include "app/features/platform_login_page.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/scaffold.h"

#include "vessa_ui/overlays/page_routes.h"

#include <QVBoxLayout>

namespace orbelle {

PlatformLoginPage::PlatformLoginPage(QWidget* parent) : QWidget(parent) {
    setObjectName("platform-login-page");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScaffoldParams params;
    params.body = new QWidget;
    params.title = QString::fromStdString(currentAppLocalizations().platformLogin());
    layout->addWidget(new Scaffold(std::move(params), this));
}

void pushPlatformLoginPage(QWidget* context) {
    vessa::BaseNavigator::push(context, [](QWidget* parent) { return new PlatformLoginPage(parent); });
}

} // namespace orbelle
