/*
 * Gives two account pages their object name and a scaffold with a translated title over an empty
 * body, through one shared function.
 */
#include "app/features/platform_account_pages.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/scaffold.h"

#include <QVBoxLayout>

namespace orbelle {

namespace {

// The page must not have a layout yet, as this installs one. Its zero margins let the scaffold
// reach the page's edges.
void fillTitledAccountPage(QWidget* page, const char* key, const std::string& title) {
    page->setObjectName(key);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    ScaffoldParams params;
    params.body = new QWidget;
    params.title = QString::fromStdString(title);
    layout->addWidget(new Scaffold(std::move(params), page));
}

} // namespace

PlatformDevicesPage::PlatformDevicesPage(QWidget* parent) : QWidget(parent) {
    fillTitledAccountPage(this, "platform-devices-page", currentAppLocalizations().platformDevices());
}

PlatformNotificationsPage::PlatformNotificationsPage(QWidget* parent) : QWidget(parent) {
    fillTitledAccountPage(this, "platform-notifications-page",
                          currentAppLocalizations().platformNotificationCenter());
}

} // namespace orbelle
