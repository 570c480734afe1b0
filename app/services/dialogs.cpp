/*
 * Forwards banners and dialogs to the installed host and opens links in an outside application.
 * The message, alert and link dialogs all pass through showMessageDialog, which fills in the title
 * and picks the widget to show them over. Each path checks ready() before it uses the host, so a
 * caller gets an empty result when there is none or it is not mounted.
 */
#include "app/services/dialogs.h"

#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

namespace orbelle {

const Service<Dialogs> dialogsService{"dialogs"};

Dialogs& dialogs() {
    return dialogsService.get();
}

void Dialogs::setUrlLauncher(UrlLauncher launcher) {
    launcher_ = std::move(launcher);
}

void Dialogs::showBanner(const QString& message, BannerLevel level, std::function<void()> onTap) {
    if (message.isEmpty()) return;
    // Logged before the host is checked, so a banner that cannot be shown still leaves its text in
    // the log.
    commonPrint().log("banner: " + message.toStdString());
    if (!ready()) return;
    host_->showBanner(message, level, std::move(onTap));
}

QCoro::Task<std::optional<bool>> Dialogs::showMessageDialog(QString message, std::optional<QString> title,
                                                            std::vector<DialogAction> actions,
                                                            bool destructive, bool dismissible) {
    if (!ready()) co_return std::nullopt;
    const auto& l10n = currentAppLocalizations();
    MessageDialogSpec spec;
    spec.title = title.value_or(qs(l10n.tip()));
    spec.message = std::move(message);
    spec.actions = std::move(actions);
    spec.destructive = destructive;
    spec.dismissible = dismissible;
    QWidget* context = host_->dialogContext();
    co_return co_await host_->showMessageDialog(std::move(spec), context);
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(QString message, MessageOptions options) {
    const auto& l10n = currentAppLocalizations();
    // The cancel button comes first and closes with false, the confirm button with true.
    std::vector<DialogAction> actions{
        {options.cancelText.value_or(qs(l10n.cancel())), false},
        {options.confirmText.value_or(qs(l10n.confirm())), true},
    };
    co_return co_await showMessageDialog(std::move(message), std::move(options.title), std::move(actions),
                                         options.destructive, true);
}

QCoro::Task<std::optional<bool>> Dialogs::showAlert(QString message, std::optional<QString> title,
                                                    std::optional<bool> dismissible) {
    const auto& l10n = currentAppLocalizations();
    std::vector<DialogAction> actions{{qs(l10n.confirm()), true}};
    co_return co_await showMessageDialog(std::move(message), std::move(title), std::move(actions), false,
                                         dismissible.value_or(true));
}

QCoro::Task<QVariant> Dialogs::showCommonDialogValue(QWidget* dialog, QWidget* context,
                                                     std::optional<bool> dismissible) {
    if (!ready()) {
        // The host takes ownership of a dialog it shows. Here it is never handed over, so it has
        // to be deleted, and the caller must not use the pointer after this call in either case.
        delete dialog; // nobody will show it
        co_return QVariant();
    }
    QWidget* where = context ? context : host_->dialogContext();
    co_return co_await host_->showFloatingDialog(dialog, where, dismissible.value_or(true));
}

QCoro::Task<void> Dialogs::openUrl(QString url) {
    const auto& l10n = currentAppLocalizations();
    MessageOptions ask;
    ask.title = qs(l10n.externalLink());
    ask.confirmText = qs(l10n.go());
    const std::optional<bool> answer = co_await showMessage(url, std::move(ask));
    // Covers false and none alike: cancelling, dismissing or having no host all leave the link
    // unopened.
    if (answer != true) co_return;
    // paymentApps stays false, so a payment link is refused here even after the user agreed.
    launchWebUrl(url);
}

bool Dialogs::launchWebUrl(const QString& url, bool paymentApps) {
    const auto& l10n = currentAppLocalizations();
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Only web links go to the browser: any other scheme could start an arbitrary handler. The
    // payment page adds the payment apps' own schemes, which carry no host of their own.
    const bool web = parsed.isValid() && (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
    const bool payment =
        paymentApps && parsed.isValid() && (scheme == "alipay" || scheme == "alipays" || scheme == "weixin");
    // The launcher is reached only by a link that passed one of the two rules. A refused link and
    // a failed launch both give false and end in the same banner.
    const bool opened =
        (web || payment) && (launcher_ ? launcher_(parsed) : QDesktopServices::openUrl(parsed));
    if (!opened) showBanner(qs(l10n.platformRequestFailed()), BannerLevel::error);
    return opened;
}

} // namespace orbelle
