// Live support: the chat page (the service's chat document in the embedded web view), the ticket
// page opened in the browser through a one-time sign-in address, and the website's support address.
//
//   co_await showPlatformSupportPage(this);                // the chat; ends when it closes
//   co_await showPlatformSupportPage(this, /*tickets=*/true); // the ticket page in the browser
#pragma once

#include "app/common/subscription.h"
#include "app/platform/platform_http.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace orbelle {

class PlatformApi;
class ProviderContainer;

// Opens the live chat (a side sheet on the desktop, a page on mobile views) and completes when it
// closes. With `tickets`, opens the website's ticket page in the browser instead and completes when
// that step ends; its failures show the platformRequestFailed banner.
QCoro::Task<void> showPlatformSupportPage(QWidget* context, bool tickets = false);

// The website's support page for the browser: the website origin, else the current API origin,
// resolved with "/zhs/?support=1"; none when neither is known.
std::optional<QUrl> platformSupportBrowserUrl(const PlatformApi& api);

// The chat page. It asks the service for a support session (a guest one while signed out) and
// shows the document that comes back; any change of the account's token ends the chat.
class PlatformSupportPage : public QWidget {
    Q_OBJECT
public:
    explicit PlatformSupportPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~PlatformSupportPage() override;

    bool loading() const { return loading_; }
    bool failed() const { return failed_; }
    int generation() const { return generation_; }
    const std::optional<std::string>& document() const { return document_; }
    const std::optional<QUrl>& baseAddress() const { return baseAddress_; }
    // The web page while a session is shown, else null.
    QWidget* webPage() const { return webPage_; }

    // Starts a new session: the one in flight is cancelled.
    void retry();
    void openInBrowser();

private:
    QCoro::Task<void> prepare();
    void fail();
    void rebuild();
    QWidget* buildFailurePanel();
    void watchAccount();

    ProviderContainer& container_;
    std::optional<PlatformCancelToken> request_;
    std::optional<std::string> sessionToken_;
    std::optional<std::string> document_;
    std::optional<QUrl> baseAddress_;
    bool loading_ = true;
    bool failed_ = false;
    int generation_ = 0;
    QPointer<QWidget> content_;
    QPointer<QWidget> webPage_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
