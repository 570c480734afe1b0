/*
 * Embeds a Qt WebEngine page in a widget, hands its navigations to the application's policy and
 * turns its signals into the application's event callbacks. The factory makes one widget per call;
 * its constructor wires up the page first and only then gives it a document or an address.
 * Navigations come back through the page's accept hook, and load results are sorted into started,
 * stopped, HTTP error or named failure. The widget owns the callbacks and the page keeps a bare
 * pointer to them, so the callbacks have to outlive the page. Callbacks that are not set are
 * skipped, except that a missing navigation policy refuses.
 */
#include "webview/webengine_web_view.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <map>
#include <memory>

namespace orbelle {

namespace {

// The network errors a page load reports most, by their negative code.
const std::map<int, const char*>& networkErrorNames() {
    static const std::map<int, const char*> names = {
        {-2, "FAILED"},
        {-3, "ABORTED"},
        {-6, "FILE_NOT_FOUND"},
        {-7, "TIMED_OUT"},
        {-10, "ACCESS_DENIED"},
        {-20, "BLOCKED_BY_CLIENT"},
        {-21, "NETWORK_CHANGED"},
        {-27, "BLOCKED_BY_RESPONSE"},
        {-100, "CONNECTION_CLOSED"},
        {-101, "CONNECTION_RESET"},
        {-102, "CONNECTION_REFUSED"},
        {-103, "CONNECTION_ABORTED"},
        {-104, "CONNECTION_FAILED"},
        {-105, "NAME_NOT_RESOLVED"},
        {-106, "INTERNET_DISCONNECTED"},
        {-107, "SSL_PROTOCOL_ERROR"},
        {-108, "ADDRESS_INVALID"},
        {-109, "ADDRESS_UNREACHABLE"},
        {-111, "TUNNEL_CONNECTION_FAILED"},
        {-113, "SSL_VERSION_OR_CIPHER_MISMATCH"},
        {-118, "CONNECTION_TIMED_OUT"},
        {-130, "PROXY_CONNECTION_FAILED"},
        {-137, "NAME_RESOLUTION_FAILED"},
        {-138, "NETWORK_ACCESS_DENIED"},
        {-200, "CERT_COMMON_NAME_INVALID"},
        {-201, "CERT_DATE_INVALID"},
        {-202, "CERT_AUTHORITY_INVALID"},
        {-203, "CERT_CONTAINS_ERRORS"},
        {-206, "CERT_REVOKED"},
        {-207, "CERT_INVALID"},
        {-300, "INVALID_URL"},
        {-301, "DISALLOWED_URL_SCHEME"},
        {-302, "UNKNOWN_URL_SCHEME"},
        {-310, "TOO_MANY_REDIRECTS"},
        {-320, "INVALID_RESPONSE"},
        {-324, "EMPTY_RESPONSE"},
        {-501, "INSECURE_RESPONSE"},
    };
    return names;
}

// Returns string literals, so callers have nothing to free. A domain outside the enum gives
// "UNKNOWN" rather than failing.
const char* domainName(int domain) {
    switch (domain) {
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return "INTERNAL";
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return "CONNECTION";
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return "CERTIFICATE";
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return "HTTP";
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return "FTP";
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return "DNS";
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return "HTTP_STATUS";
    default:
        return "UNKNOWN";
    }
}

// Every decision of the page goes to the application's policy; no window is ever made.
class PolicyPage : public QWebEnginePage {
public:
    // `events` is borrowed and read at each navigation, so it must stay at the same address for
    // the page's whole life.
    PolicyPage(QWebEngineProfile* profile, const EmbeddedWebViewEvents* events)
        : QWebEnginePage(profile), events_(events) {}

    // The document given inline arrives as a data address of its own: it, and going back to it or
    // reloading it, is the page's own; every other address is for the policy.
    void expectOwnDocument() { ownDocumentPending_ = true; }

protected:
    // True lets the navigation go on. The pending flag is used up by the first main-frame data
    // address, which is remembered; after that only a reload or a history move to that same
    // address passes unasked. A link to it, another data address or one in a subframe still goes
    // to the policy.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && url.scheme() == QLatin1String("data")) {
            if (ownDocumentPending_) {
                ownDocumentPending_ = false;
                ownDocument_ = url;
                return true;
            }
            if (url == ownDocument_ && (type == NavigationTypeReload || type == NavigationTypeBackForward))
                return true;
        }
        // With no policy set the left side is false, so the navigation is refused.
        return events_->navigationRequested && events_->navigationRequested(url, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    const EmbeddedWebViewEvents* events_;
    bool ownDocumentPending_ = false;
    QUrl ownDocument_;
};

class WebEngineWebView : public EmbeddedWebView {
public:
    WebEngineWebView(EmbeddedWebViewSource source, EmbeddedWebViewEvents events, QWidget* parent)
        : EmbeddedWebView(parent), events_(std::move(events)) {
        setObjectName("webengine-web-view");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new QWebEngineView(this);
        // Views share the default profile, while each has its own page. The page gets the address
        // of the member, not of the constructor's argument, which has been moved from.
        page_ = std::make_unique<PolicyPage>(QWebEngineProfile::defaultProfile(), &events_);
        view_->setPage(page_.get());
        layout->addWidget(view_);
        // Connected before any content is set below, so the first load's signals are not missed.
        // `this` as context ends the connection with the widget.
        connect(page_.get(), &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
        // One address change can call the handler twice, so it must bear repeats. The second call
        // reads the page's address afresh, which may by then be a newer one.
        connect(page_.get(), &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            if (events_.historyUpdated) events_.historyUpdated(url);
            // The history's position moves after the address (a page from the back-forward cache
            // reports no load at all): once more when this turn of the event loop is over.
            QTimer::singleShot(0, this, [this] {
                if (events_.historyUpdated) events_.historyUpdated(page_->url());
            });
        });
        connect(page_.get(), &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) {
                    // Left unanswered, the request makes no window.
                    if (events_.newWindowRequested) events_.newWindowRequested(request.requestedUrl());
                });
        // Inline HTML wins when an address is given too; with neither, nothing is loaded.
        if (source.html) {
            const QByteArray document = source.html->toUtf8();
            // The size is in UTF-8 bytes, not characters: 1,048,576 two-byte characters make
            // 2,097,152 bytes and already reach the limit.
            if (document.size() >= kWebEngineInlineDocumentLimit) {
                // The engine would show an empty page without a word; say it failed instead.
                QPointer<WebEngineWebView> self(this);
                // Deferred so that the creator has the finished view before the failure is
                // reported. No load start comes before this failure.
                QTimer::singleShot(0, this, [self] {
                    if (self && self->events_.mainFrameLoadFailed)
                        self->events_.mainFrameLoadFailed("DOCUMENT_TOO_LARGE");
                });
                return;
            }
            // Must precede setContent: without the flag, the document's own data address would be
            // put to the policy, which could refuse it.
            page_->expectOwnDocument();
            page_->setContent(document, "text/html;charset=utf-8", source.baseUrl);
        } else if (source.url) {
            page_->load(*source.url);
        }
    }

    // Left to Qt, the view would be deleted as a child in the base destructor, after the members
    // and so after its page. Deleting it here also takes it off the child list, so it is not
    // deleted twice.
    ~WebEngineWebView() override {
        // The view before its page, and the page (its render process) with this widget.
        delete view_;
        page_.reset();
    }

    bool canGoBack() const override { return page_->history()->canGoBack(); }
    void goBack() override { page_->triggerAction(QWebEnginePage::Back); }
    void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
    QUrl currentUrl() const override { return page_->url(); }

private:
    void loadingChanged(const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            if (events_.loadStarted) events_.loadStarted();
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        // A stopped load is reported just like a successful one; the callback cannot tell them
        // apart.
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            if (events_.loadStopped) events_.loadStopped();
            return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            break;
        }
        const int domain = info.errorDomain();
        const int code = info.errorCode();
        // Status 404 in the HTTP status domain goes out as the number 404, not as a named failure.
        // A status below 400 falls to the next test and counts as stopped.
        if (domain == QWebEngineLoadingInfo::HttpStatusCodeDomain && code >= 400) {
            if (events_.mainFrameHttpError) events_.mainFrameHttpError(code);
            return;
        }
        // A navigation the policy cancelled ends as aborted: the page stays as it was.
        if (code == -3 || domain == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            if (events_.loadStopped) events_.loadStopped();
            return;
        }
        if (events_.mainFrameLoadFailed) events_.mainFrameLoadFailed(webEngineErrorKind(domain, code));
    }

    // Declared before `page_`, and so destroyed after it, because the page points into this
    // member.
    EmbeddedWebViewEvents events_;
    QWebEngineView* view_ = nullptr;
    std::unique_ptr<PolicyPage> page_;
};

} // namespace

// Connection error -102 gives "CONNECTION_REFUSED"; -123 is not in the table and gives
// "CONNECTION_-123". HTTP statuses skip the table, so 404 gives "HTTP_STATUS_404".
std::string webEngineErrorKind(int domain, int code) {
    if (domain != QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        const auto& names = networkErrorNames();
        if (const auto found = names.find(code); found != names.end()) return found->second;
    }
    return std::string(domainName(domain)) + "_" + std::to_string(code);
}

EmbeddedWebViewFactory webEngineWebViewFactory() {
    return
        [](EmbeddedWebViewSource source, EmbeddedWebViewEvents events, QWidget* parent) -> EmbeddedWebView* {
            // The parent owns the new view; with a null parent the caller must delete it.
            return new WebEngineWebView(std::move(source), std::move(events), parent);
        };
}

} // namespace orbelle
