#include "app/pages/platform_notification_actions.h"

#include "app/features/platform_login_page.h"
#include "app/features/platform_support_page.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/home_page.h"
#include "app/pages/platform_devices_page.h"
#include "app/pages/platform_notification_pages.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/services/dialogs.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

namespace orbelle {

namespace {

void actionFailed() {
    dialogs().showBanner(QString::fromStdString(currentAppLocalizations().platformRequestFailed()),
                         BannerLevel::error);
}

QCoro::Task<void> openClientScreen(QPointer<QWidget> context, ProviderContainer* ref,
                                   PlatformNotificationClientDestination destination) {
    if (!context) co_return;
    using D = PlatformNotificationClientDestination;
    switch (destination) {
    case D::connection:
        openSimpleConnection(context, *ref);
        break;
    case D::lines:
        openSimpleLines(context, *ref);
        break;
    case D::store:
        openSimpleStore(context, *ref);
        break;
    case D::notifications: {
        QCoro::Task<void> opening = openPlatformNotifications(context);
        co_await std::move(opening);
        break;
    }
    case D::support:
    case D::tickets: {
        QCoro::Task<void> opening = showPlatformSupportPage(context, destination == D::tickets);
        co_await std::move(opening);
        break;
    }
    case D::devices: {
        auto page = [](QWidget* parent) -> QWidget* { return new PlatformDevicesPage(parent); };
        const vessa::RouteFuture pushed = vessa::BaseNavigator::push(context, std::move(page));
        co_await pushed;
        break;
    }
    case D::account:
        openSimpleAccount(context, *ref);
        break;
    }
}

// The website page `name` at the API origin, which serves the website with fragment routes.
QUrl websiteAddress(const PlatformApi& api, const std::string& name) {
    const std::optional<std::string> origin = api.apiOrigin();
    if (!origin) throw std::runtime_error("no service address");
    QUrl address(QString::fromStdString(*origin));
    address.setFragment(QString::fromStdString("/" + name));
    return address;
}

QCoro::Task<void> openWebsiteAction(QWidget* context, ProviderContainer& ref, std::string route,
                                    std::optional<bool> requiresLogin) {
    const std::optional<PlatformNotificationWebsiteDestination> destination =
        platformNotificationWebsiteDestination(route);
    if (!destination) {
        actionFailed();
        co_return;
    }
    const bool needsLogin = platformWebsiteActionRequiresLogin(*destination, requiresLogin);
    QPointer<QWidget> alive(context);
    if (needsLogin) {
        QCoro::Task<bool> login = ensurePlatformLogin(context, ref);
        const bool signedIn = co_await std::move(login);
        if (!signedIn) co_return;
    }
    if (!alive) co_return;
    const std::string name(enumName(*destination));
    bool failed = false;
    try {
        const std::shared_ptr<PlatformApi> api = ref.read(platformApiProvider);
        QUrl address;
        if (needsLogin) {
            const std::optional<std::string> token = ref.notifier(platformAccountProvider).token();
            if (!token) throw std::runtime_error("signed out");
            QCoro::Task<QUrl> signing = api->quickLoginUrl(name, *token, PlatformCancelToken());
            address = co_await std::move(signing);
        } else {
            address = websiteAddress(*api, name);
        }
        QCoro::Task<void> opening = dialogs().openUrl(address.toString());
        co_await std::move(opening);
    } catch (...) {
        failed = true;
    }
    if (failed && alive) actionFailed();
}

} // namespace

bool hasPlatformNotificationAction(const PlatformNotificationItem& item) {
    const PlatformNotificationAction& action = item.action;
    return action.isStore() || action.isClient() || action.isWeb() || action.isUrl();
}

QCoro::Task<void> openPlatformClientDestination(QWidget* context, ProviderContainer& ref,
                                                PlatformNotificationClientDestination destination,
                                                bool requiresLogin) {
    using D = PlatformNotificationClientDestination;
    const bool gated =
        requiresLogin || destination == D::devices || destination == D::tickets || destination == D::account;
    QPointer<QWidget> alive(context);
    ProviderContainer* container = &ref;
    if (!gated) {
        QCoro::Task<void> opening = openClientScreen(alive, container, destination);
        co_await std::move(opening);
        co_return;
    }
    auto step = [alive, container, destination]() { return openClientScreen(alive, container, destination); };
    QCoro::Task<void> gate = runPlatformLoginAction(context, ref, std::move(step));
    co_await std::move(gate);
}

QCoro::Task<void> runPlatformNotificationAction(QWidget* context, ProviderContainer& ref,
                                                PlatformNotificationItem item) {
    const PlatformNotificationAction& action = item.action;
    if (action.isStore()) {
        openSimpleStore(context, ref);
    } else if (action.isClient()) {
        const std::optional<PlatformNotificationClientDestination> destination =
            platformNotificationClientDestination(*action.route);
        if (!destination) {
            actionFailed();
            co_return;
        }
        QCoro::Task<void> opening =
            openPlatformClientDestination(context, ref, *destination, action.requiresLogin.value_or(false));
        co_await std::move(opening);
    } else if (action.isWeb()) {
        QCoro::Task<void> opening = openWebsiteAction(context, ref, *action.route, action.requiresLogin);
        co_await std::move(opening);
    } else if (action.isUrl()) {
        QCoro::Task<void> opening = dialogs().openUrl(QString::fromStdString(*action.url));
        co_await std::move(opening);
    }
}

} // namespace orbelle
