#include "app/features/platform_login_page.h"

#include "app/l10n/app_localizations.h"
#include "app/providers/platform_account.h"
#include "app/providers/provider.h"
#include "app/widgets/scaffold.h"

#include "vessa_ui/overlays/page_routes.h"

#include <QPointer>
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

namespace {

bool signedIn(ProviderContainer& ref) {
    return ref.notifier(platformAccountProvider).token().has_value();
}

} // namespace

QCoro::Task<bool> ensurePlatformLogin(QWidget* context, ProviderContainer& ref) {
    if (signedIn(ref)) co_return true;
    QPointer<QWidget> alive(context);
    co_await vessa::BaseNavigator::push(context,
                                        [](QWidget* parent) { return new PlatformLoginPage(parent); });
    if (!alive) co_return false;
    co_return signedIn(ref);
}

QCoro::Task<void> runPlatformLoginAction(QWidget* context, ProviderContainer& ref,
                                         std::function<QCoro::Task<void>()> action) {
    QPointer<QWidget> alive(context);
    const bool ok = co_await ensurePlatformLogin(context, ref);
    if (!ok || !alive) co_return;
    co_await action();
}

} // namespace orbelle
