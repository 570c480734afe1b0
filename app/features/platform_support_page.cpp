/*
 * Runs the live support chat and opens the ticket page in the browser. The chat page asks the
 * platform API for an HTML document, moves between loading, shown and failed, and replaces its one
 * child widget at each change. Every request has its own cancel token, and an answer is used only
 * if the page still exists, that token is not cancelled and the account's token is the one the
 * request started with. A failed page stays failed until retry() starts a new session.
 */
#include "app/features/platform_support_page.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/features/platform_service_panel.h"
#include "app/features/platform_web_view.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/services/dialogs.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/scaffold.h"

#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/sheets.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace orbelle {

namespace {

std::optional<std::string> accountToken(ProviderContainer& container) {
    return container.notifier(platformAccountProvider).token();
}

void unfocus() {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

std::string supportAppVersion() {
    try {
        return globalState().packageInfo().version;
    } catch (const std::logic_error&) {
        // before the start-up named the package: the session is asked for without a version
        return {};
    }
}

// The support origin, else the current API origin.
std::optional<std::string> supportOrigin(const PlatformApi& api) {
    // An empty origin counts as none here and in the fallback below, so the caller has a single
    // test for a missing address.
    if (api.config() && api.config()->supportOrigin && !api.config()->supportOrigin->empty())
        return api.config()->supportOrigin;
    std::optional<std::string> origin = api.apiOrigin();
    if (origin && origin->empty()) return std::nullopt;
    return origin;
}

// Whether the page shows in the mobile layout; the desktop's until it is placed.
bool mobileLayout(const QWidget* page) {
    const vessa::ViewScopeData* view = vessa::ViewScope::of(page);
    return view && view->isMobile;
}

[[noreturn]] void failRequest() {
    throw MessageException(currentAppLocalizations().platformRequestFailed());
}

// Asks for the ticket address and hands it to the browser. The step's captures live in the
// function object, not in the coroutine's frame, so that object has to last until the task ends;
// the container is held by plain pointer and has to last as long.
QCoro::Task<void> openTickets(QWidget* context) {
    ProviderContainer& container = containerOf(context);
    const std::shared_ptr<PlatformApi> api = container.read(platformApiProvider);
    const std::optional<std::string> token = accountToken(container);
    PlatformCancelToken handle;
    QPointer<QWidget> alive(context);
    ProviderContainer* ref = &container;
    std::function<QCoro::Task<void>()> step = [api, token, handle, alive, ref]() -> QCoro::Task<void> {
        // Cancels the request however the step ends, by a return or by a throw.
        ScopeExit cancel([handle]() mutable { handle.cancel(); });
        // Thrown inside the step rather than before it, so that safeRun() is what receives the
        // failure.
        if (!token) failRequest();
        QCoro::Task<QUrl> asked = api->supportTicketUrl(*token, handle);
        const QUrl url = co_await std::move(asked);
        // The page went away or the account changed while waiting: nothing to show.
        if (!alive || accountToken(*ref) != token) co_return;
        if (url.isEmpty()) failRequest();
        // A refused launch (or an address that is not http or https) shows platformRequestFailed.
        dialogs().launchWebUrl(url.toString(QUrl::FullyEncoded));
    };
    co_await globalState().safeRun<void>(std::move(step));
}

} // namespace

std::optional<QUrl> platformSupportBrowserUrl(const PlatformApi& api) {
    std::optional<std::string> origin;
    if (api.config() && api.config()->websiteOrigin && !api.config()->websiteOrigin->empty())
        origin = api.config()->websiteOrigin;
    else
        origin = api.apiOrigin();
    if (!origin || origin->empty()) return std::nullopt;
    // The leading slash makes resolved() replace any path of the origin: one ending in /app still
    // gives /zhs/?support=1 at the root of the host.
    return QUrl(QString::fromStdString(*origin)).resolved(QUrl("/zhs/?support=1"));
}

QCoro::Task<void> showPlatformSupportPage(QWidget* context, bool tickets) {
    // Focus is dropped on every call, even when a null context then ends it at once.
    unfocus();
    if (!context) co_return;
    if (tickets) {
        QCoro::Task<void> opened = openTickets(context);
        co_await std::move(opened);
        co_return;
    }
    // The builder captures the container and not the context, so it does not depend on the calling
    // widget.
    ProviderContainer* container = &containerOf(context);
    vessa::RouteFuture closed = vessa::showExtend(
        context, [container](QWidget* parent) { return new PlatformSupportPage(*container, parent); },
        {.alwaysPage = false, .allowDragBack = false});
    // The caller going ends the wait too: a navigator torn down with its routes completes nothing.
    vessa::RouteCompleter outcome;
    outcome.follow(closed);
    const QMetaObject::Connection gone =
        QObject::connect(context, &QObject::destroyed, [outcome]() mutable { outcome.complete(); });
    vessa::RouteFuture done = outcome.future();
    co_await done;
    // The context may be gone by now, so nothing after the wait may touch it.
    QObject::disconnect(gone);
}

PlatformSupportPage::PlatformSupportPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName("platform-support-page");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    watchAccount();
    // loading_ starts true and there is no document, so this first build shows the loading frame.
    rebuild();
    // Once the page is placed, so that the panel knows the layout it is in.
    QTimer::singleShot(0, this, [this] { retry(); });
}

PlatformSupportPage::~PlatformSupportPage() {
    // A late answer is dropped.
    if (request_) request_->cancel();
}

void PlatformSupportPage::watchAccount() {
    subscriptions_.add(container_.listen(
        platformAccountProvider,
        [this](const auto*, const auto&) {
            // Account changes that leave the token as it was keep the chat. The test covers a
            // request still under way as well as a shown document, and once the page has failed
            // further changes do nothing.
            if (!failed_ && accountToken(container_) != sessionToken_) fail();
        },
        false));
}

// prepare() runs detached, so this returns without waiting and the outcome shows through
// rebuild().
void PlatformSupportPage::retry() {
    detachFor(this, prepare());
}

// Starts a session and shows its document. Calls may overlap: each cancels the token of the one
// before, which then drops out after its wait, so only the latest call changes the page.
QCoro::Task<void> PlatformSupportPage::prepare() {
    if (request_) request_->cancel();
    PlatformCancelToken handle;
    request_ = handle;
    sessionToken_ = accountToken(container_);
    loading_ = true;
    failed_ = false;
    document_.reset();
    rebuild();
    // The page can be destroyed during the wait, so this has to be tested before any member is
    // read.
    QPointer<PlatformSupportPage> self(this);
    try {
        const std::shared_ptr<PlatformApi> api = container_.read(platformApiProvider);
        // Settled before the request because it becomes the document's base address; without an
        // origin nothing is asked for.
        const std::optional<std::string> origin = supportOrigin(*api);
        if (!origin) throw MessageException(currentAppLocalizations().platformNotConfigured());
        QCoro::Task<std::string> asked = api->supportPage(sessionToken_, supportAppVersion(), handle);
        std::string html = co_await std::move(asked);
        if (!self || handle.isCancelled()) co_return;
        // The document was asked for with the old token, so it is not shown to an account that has
        // changed since.
        if (accountToken(container_) != sessionToken_) {
            fail();
            co_return;
        }
        // Counts the documents received, so the first one is shown with key 1.
        ++generation_;
        document_ = std::move(html);
        baseAddress_ = QUrl(QString::fromStdString(*origin)).resolved(QUrl("/"));
        loading_ = false;
        rebuild();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        commonPrint().log("Support session preparation failed: " + compactError(error));
        // The error is logged in any case, but one from a cancelled request must not fail the
        // session that replaced it.
        if (self && !handle.isCancelled()) fail();
    }
}

// Cancelling first means that an answer still on its way is dropped by prepare(). The document
// goes too, so a failed page holds no old session.
void PlatformSupportPage::fail() {
    if (request_) request_->cancel();
    failed_ = true;
    loading_ = false;
    document_.reset();
    rebuild();
}

void PlatformSupportPage::openInBrowser() {
    const std::optional<QUrl> url = platformSupportBrowserUrl(*container_.read(platformApiProvider));
    if (!url) return;
    dialogs().launchWebUrl(url->toString(QUrl::FullyEncoded));
}

QWidget* PlatformSupportPage::buildFailurePanel() {
    PlatformServicePanelParams panel;
    panel.onRetry = [this] { retry(); };
    // The layout is read when the panel is built; a panel already on show keeps the buttons it
    // has.
    if (!mobileLayout(this)) panel.onOpenInBrowser = [this] { openInBrowser(); };
    return buildPlatformServicePanel(std::move(panel));
}

void PlatformSupportPage::rebuild() {
    const QString title = QString::fromStdString(currentAppLocalizations().platformLiveSupport());
    QWidget* next = nullptr;
    webPage_ = nullptr;
    // The document is what decides here: baseAddress_ survives a failure or a retry, while
    // document_ is reset by both.
    if (!failed_ && !loading_ && document_ && baseAddress_) {
        PlatformWebViewParams params;
        params.title = title;
        params.baseUrl = *baseAddress_;
        params.html = QString::fromStdString(*document_);
        // With this off, a main-frame link to another origin is cancelled instead of being sent to
        // the browser.
        params.allowExternal = false;
        if (!mobileLayout(this)) params.onOpenInBrowser = [this] { openInBrowser(); };
        auto* page = new PlatformWebView(generation_, std::move(params));
        webPage_ = page;
        next = page;
    } else {
        ScaffoldParams frame;
        frame.title = title;
        frame.isLoading = !failed_;
        frame.body = failed_ ? buildFailurePanel() : new QWidget;
        next = new Scaffold(std::move(frame));
    }
    next->setObjectName(failed_    ? "platform-support-failed"
                        : webPage_ ? "platform-support-chat"
                                   : "platform-support-loading");
    if (content_) {
        // Later: Retry on the old panel may be what called this.
        content_->hide();
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    next->setParent(this);
    layout()->addWidget(next);
    next->show();
}

} // namespace orbelle
