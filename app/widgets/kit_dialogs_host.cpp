/*
 * Carries the app's banner and dialog requests to the UI kit, finding the place to show them
 * through the root navigator or the focused widget. A request that has nowhere to appear ends
 * quietly with an empty result. The installation guard at the end registers such a host and takes
 * it out again.
 */
#include "app/widgets/kit_dialogs_host.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"

#include <QApplication>
#include <QPointer>

namespace orbelle {

namespace {

vessa::BannerLevel kitBannerLevel(BannerLevel level) {
    switch (level) {
    case BannerLevel::info:
        return vessa::BannerLevel::info;
    case BannerLevel::success:
        return vessa::BannerLevel::success;
    case BannerLevel::warning:
        return vessa::BannerLevel::warning;
    case BannerLevel::error:
        return vessa::BannerLevel::error;
    }
    return vessa::BannerLevel::info;
}

} // namespace

bool KitDialogsHost::mounted() const {
    return vessa::rootNavigatorKey().currentState() != nullptr;
}

void KitDialogsHost::showBanner(const QString& message, BannerLevel level, std::function<void()> onTap) {
    vessa::Navigator* root = vessa::rootNavigatorKey().currentState();
    if (!root) return;
    // Without a root navigator or a banner host the message is dropped and onTap is never called.
    if (vessa::BannerHost* banners = vessa::BannerHost::maybeOf(root))
        banners->show(message, kitBannerLevel(level), std::move(onTap));
}

QCoro::Task<std::optional<bool>> KitDialogsHost::showMessageDialog(MessageDialogSpec spec, QWidget* context) {
    if (!context) co_return std::nullopt;
    vessa::AlertDialogParams params;
    params.title = spec.title;
    params.content = new vessa::SelectableText({.data = spec.message, .textAlign = vessa::TextAlign::start});
    // The buttons close the dialog they sit in.
    auto self = std::make_shared<QPointer<QWidget>>();
    // The buttons are made before the dialog exists, so they share a holder that is filled
    // afterwards. It becomes null when the dialog is destroyed, and a late tap then does nothing.
    for (const DialogAction& action : spec.actions) {
        const bool result = action.result;
        params.actions.push_back(new vessa::TextButton(action.label, [self, result] {
            if (!*self) return;
            if (vessa::Navigator* navigator = vessa::Navigator::maybeOf(*self))
                navigator->pop(QVariant(result));
        }));
    }
    params.destructive = spec.destructive;
    auto* alert = new vessa::AlertDialog(params);
    *self = alert;
    const QVariant value = co_await vessa::showFloatingDialog(alert, context, spec.dismissible);
    // A result that is not a bool becomes nullopt, so the caller can tell a button that answers
    // false from a dialog closed without an answer.
    if (!value.isValid() || value.typeId() != QMetaType::Bool) co_return std::nullopt;
    co_return value.toBool();
}

QCoro::Task<QVariant> KitDialogsHost::showFloatingDialog(QWidget* dialog, QWidget* context,
                                                         bool dismissible) {
    // The dialog is deleted here when it cannot be shown, so the caller must not use it
    // afterwards.
    if (!context) {
        delete dialog;
        co_return QVariant();
    }
    co_return co_await vessa::showFloatingDialog(dialog, context, dismissible);
}

QWidget* KitDialogsHost::dialogContext() {
    QWidget* root = vessa::rootNavigatorKey().currentState();
    const QWidget* context = QApplication::focusWidget();
    // Climbs from the focused widget to its route's navigator, which may itself sit in an outer
    // route, until an alert host is found or no route is left. The fallback is the root navigator,
    // which is null while nothing is mounted.
    while (context) {
        vessa::ModalRoute* route = vessa::ModalRoute::of(context);
        if (!route || !route->navigator()) break;
        if (vessa::AlertHostRoute::is(route)) return route->navigator();
        context = route->navigator();
    }
    return root;
}

DialogsHostInstallation::DialogsHostInstallation(DialogsHost* host)
    : host_(host), previous_(dialogs().host()) {
    // A host put in before (a test's recorder) keeps the banners and dialogs.
    if (!previous_) dialogs().setHost(host_);
}

DialogsHostInstallation::~DialogsHostInstallation() {
    // A host that someone else installed in the meantime is left in place.
    if (dialogs().host() == host_) dialogs().setHost(previous_);
}

} // namespace orbelle
