// Banners, confirmations and alerts for code that has no widget of its own (actions, managers,
// services). The root widget installs a host that knows where to show them; until it has, every
// banner and dialog is skipped.
//
//   dialogs().showBanner("Saved", BannerLevel::success);
//   std::optional<bool> ok = co_await dialogs().showMessage("Delete it?", {.destructive = true});
//   // true: confirmed, false: cancelled, none: dismissed
#pragma once

#include "app/common/service.h"

#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUrl;
class QWidget;

namespace orbelle {

enum class BannerLevel { info, success, warning, error };

// One button of a message dialog: pressing it closes the dialog with `result`.
struct DialogAction {
    QString label;
    bool result = false;
};

// The kit's alert as a message dialog shows it.
struct MessageDialogSpec {
    QString title;
    QString message; // shown as selectable plain text
    std::vector<DialogAction> actions;
    bool destructive = false;
    bool dismissible = true; // a tap outside or Escape closes it with no value
};

// Where banners and dialogs appear; the root widget installs one over the kit's overlays.
class DialogsHost {
public:
    virtual ~DialogsHost() = default;
    // Whether the root navigator is mounted; nothing is shown before.
    virtual bool mounted() const = 0;
    // Shows the banner when a banner host is above the root navigator; otherwise nothing.
    virtual void showBanner(const QString& message, BannerLevel level, std::function<void()> onTap) = 0;
    // The dialog's value: an action's result, or none when dismissed.
    virtual QCoro::Task<std::optional<bool>> showMessageDialog(MessageDialogSpec spec, QWidget* context) = 0;
    // Shows `dialog` (taking ownership) as a floating dialog; the value it was closed with, or an
    // invalid QVariant when dismissed.
    virtual QCoro::Task<QVariant> showFloatingDialog(QWidget* dialog, QWidget* context, bool dismissible) = 0;
    // Where a dialog goes when the caller names no context: the navigator of an open sheet that
    // holds the focus, else the root navigator.
    virtual QWidget* dialogContext() = 0;
};

struct MessageOptions {
    std::optional<QString> title;
    std::optional<QString> confirmText;
    std::optional<QString> cancelText;
    bool destructive = false;
};

class Dialogs {
public:
    using UrlLauncher = std::function<bool(const QUrl&)>;

    // The host is not owned; null removes it.
    void setHost(DialogsHost* host) { host_ = host; }
    DialogsHost* host() const { return host_; }
    // Opens a link in the default browser; tests replace it.
    void setUrlLauncher(UrlLauncher launcher);

    // An empty message does nothing.
    void showBanner(const QString& message, BannerLevel level = BannerLevel::info,
                    std::function<void()> onTap = {});
    // true confirmed, false cancelled, none dismissed.
    QCoro::Task<std::optional<bool>> showMessage(QString message, MessageOptions options = {});
    // One confirm button; dismissible unless `dismissible` is false.
    QCoro::Task<std::optional<bool>> showAlert(QString message, std::optional<QString> title = std::nullopt,
                                               std::optional<bool> dismissible = std::nullopt);
    // The value the dialog is closed with, none when dismissed (or when no host is installed).
    template <class T>
    QCoro::Task<std::optional<T>> showCommonDialog(QWidget* dialog, QWidget* context = nullptr,
                                                   std::optional<bool> dismissible = std::nullopt) {
        const QVariant value = co_await showCommonDialogValue(dialog, context, dismissible);
        if (!value.isValid() || !value.canConvert<T>()) co_return std::nullopt;
        co_return value.value<T>();
    }
    QCoro::Task<QVariant> showCommonDialogValue(QWidget* dialog, QWidget* context = nullptr,
                                                std::optional<bool> dismissible = std::nullopt);
    // Asks first; only http and https links reach the browser. Never throws for a bad link or a
    // refused launch: both show the platformRequestFailed banner.
    QCoro::Task<void> openUrl(QString url);
    // Hands a link the user already chose to the browser without asking again; the same rule
    // (http and https with a host) and the same banner when it is refused. Whether it was opened.
    // `paymentApps` also lets the alipay, alipays and weixin links of a checkout through to the
    // application registered for them; only the payment page asks for it.
    bool launchWebUrl(const QString& url, bool paymentApps = false);

private:
    QCoro::Task<std::optional<bool>> showMessageDialog(QString message, std::optional<QString> title,
                                                       std::vector<DialogAction> actions, bool destructive,
                                                       bool dismissible);
    bool ready() const { return host_ && host_->mounted(); }

    DialogsHost* host_ = nullptr;
    UrlLauncher launcher_;
};

extern const Service<Dialogs> dialogsService;
Dialogs& dialogs();

} // namespace orbelle
