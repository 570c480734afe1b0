/*
 * Hosts an embedded web view in a titled scaffold and decides which addresses it may load.
 * prepare() drops any old view, has the factory make a new one and wires its events, which keep
 * the loading state, the current address and the history flag up to date. A failure replaces the
 * view with the service panel, whose Retry runs prepare() again. rebuild() lays out the stack, and
 * rebuildBar() renews the bar's buttons only when something they depend on has changed. The
 * address rules are free functions without state, shared by the page's events and the bar.
 */
#include "app/features/platform_web_view.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/features/platform_service_panel.h"
#include "app/features/platform_support_glyphs.h"
#include "app/l10n/app_localizations.h"
#include "app/services/dialogs.h"
#include "app/widgets/page_glyphs.h"
#include "app/widgets/scaffold.h"

#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/pop_guard.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/scaffold.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace orbelle {

// Supplies the web view itself; when the factory is empty, buildWebView() throws and the page
// shows its failure panel.
const Service<EmbeddedWebViewFactory> embeddedWebViewFactoryService{"embeddedWebViewFactory"};

namespace {

// The comparison is case-sensitive, so callers pass the scheme in lower case.
bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The port an address names, with the scheme's default port counted as none.
int explicitPort(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port();
    // QUrl::port() also returns -1 when no port is named, so https with port 443 equals https
    // without one, while https with port 80 keeps 80.
    if ((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443))
        return -1;
    return port;
}

// Wheel turns the page did not use end here, so the sheet or list around the page never scrolls
// with it.
class WheelSink : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

} // namespace

// Scheme, host and port must all match; a subdomain is another origin.
bool platformSameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && explicitPort(a) == explicitPort(b);
}

// An address that carries a user name or password is refused, as is one without a host. With
// allowExternal off the answer is false for every address.
bool platformCanOpenExternalUrl(const QUrl& url, bool allowExternal) {
    return allowExternal && url.isValid() && isWebScheme(url.scheme().toLower()) && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

// Subframes may load any http or https origin, while the main frame stays on the base origin. With
// an https base, plain http on the same host is another origin: it goes to the browser if external
// addresses are allowed and is dropped otherwise.
PlatformWebNavigation platformWebNavigation(const QUrl& url, bool mainFrame, const QUrl& baseUrl,
                                            bool allowExternal) {
    if (url.isEmpty() || !url.isValid()) return PlatformWebNavigation::cancel;
    const QString scheme = url.scheme().toLower();
    // Has to come before the scheme tests below, which would refuse it.
    if (scheme == QLatin1String("about")) return PlatformWebNavigation::allow;
    if (!mainFrame) return isWebScheme(scheme) ? PlatformWebNavigation::allow : PlatformWebNavigation::cancel;
    if (!isWebScheme(scheme)) return PlatformWebNavigation::cancel;
    if (platformSameOrigin(url, baseUrl)) return PlatformWebNavigation::allow;
    if (platformCanOpenExternalUrl(url, allowExternal)) return PlatformWebNavigation::openExternalAndCancel;
    return PlatformWebNavigation::cancel;
}

// Turns an exception into a short code: a std::runtime_error gives WV_INIT_runtime_error, while a
// null pointer or something that is not a std::exception gives WV_INIT_Exception.
std::string platformWebViewInitCode(const std::exception_ptr& error) {
    std::string name = "Exception";
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The bare class name: what a support request can quote.
        int status = 0;
        // typeid on the reference names the thrown class, not the base. The demangled text is
        // allocated with malloc, hence std::free; if demangling fails the raw name is used.
        std::unique_ptr<char, void (*)(void*)> demangled(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
        name = status == 0 && demangled ? demangled.get() : typeid(e).name();
        if (const auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    } catch (...) {
        // not a std::exception: the generic name
    }
    return "WV_INIT_" + name;
}

PlatformWebView::PlatformWebView(int key, PlatformWebViewParams params, QWidget* parent)
    : QWidget(parent), key_(key), params_(std::move(params)) {
    setObjectName("platform-web-view");
    // Gives the external-address check something to work on before the view reports its own
    // address.
    current_ = params_.url.value_or(params_.baseUrl);
    stack_ = new QWidget;
    stack_->setObjectName("platform-web-view-stack");
    auto* grid = new QGridLayout(stack_);
    grid->setContentsMargins(0, 0, 0, 0);
    ScaffoldParams frame;
    frame.title = params_.title;
    frame.isLoading = true;
    frame.body = new vessa::AppBarClearance(stack_);
    scaffold_ = fillWithScaffold(this, std::move(frame));
    // Comes last because it ends in rebuild(), which needs the stack, its grid and the scaffold.
    prepare();
}

PlatformWebView::~PlatformWebView() = default;

void PlatformWebView::prepare() {
    // The factory runs foreign code, so a call that comes back in while it works is ignored.
    if (preparing_) return;
    preparing_ = true;
    failed_ = false;
    errorCode_.reset();
    loading_ = true;
    canGoBack_ = false;
    dropWebView();
    try {
        buildWebView();
        // Counts only the builds that succeeded; a throw skips it.
        ++generation_;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        commonPrint().log("WebView preparation failed: " + compactError(error));
        // A failed build becomes state instead of leaving as an exception, so the constructor and
        // Retry both end with the panel on show.
        failed_ = true;
        errorCode_ = platformWebViewInitCode(error);
        loading_ = false;
    }
    preparing_ = false;
    rebuild();
}

// Makes the view inside a wheel sink and wires its events. A dropped view lives on until the event
// loop deletes it and may still report, so every handler tests the page before using it.
void PlatformWebView::buildWebView() {
    const EmbeddedWebViewFactory& factory = embeddedWebViewFactoryService.get();
    if (!factory) throw WebViewUnavailableException();
    EmbeddedWebViewSource source;
    source.baseUrl = params_.baseUrl;
    source.url = params_.url;
    source.html = params_.html;
    QPointer<PlatformWebView> self(this);
    EmbeddedWebViewEvents events;
    events.loadStarted = [self] {
        // Without the failed_ test a late event from a dropped view would bring the loading state
        // back over the failure panel.
        if (!self || self->failed_) return;
        self->loading_ = true;
        self->scaffold_->setLoading(true);
        if (self->spinner_) self->spinner_->show();
    };
    events.loadStopped = [self] {
        if (!self || self->failed_) return;
        self->loading_ = false;
        self->scaffold_->setLoading(false);
        if (self->spinner_) self->spinner_->hide();
        self->refreshNavigationState();
    };
    events.historyUpdated = [self](const QUrl& url) {
        if (!self || self->failed_) return;
        // An empty address keeps the last known one.
        if (!url.isEmpty()) self->current_ = url;
        self->refreshNavigationState();
    };
    events.mainFrameLoadFailed = [self](const std::string& kind) {
        if (!self) return;
        commonPrint().log("WebView document failed: " + kind);
        self->showFailure("WV_LOAD_" + kind);
    };
    events.mainFrameHttpError = [self](int status) {
        // Statuses below 400 are no failure: 304 is ignored, while 404 shows WV_HTTP_404.
        if (!self || status < 400) return;
        self->showFailure("WV_HTTP_" + std::to_string(status));
    };
    events.newWindowRequested = [self](const QUrl& url) {
        if (!self) return;
        // A new window never opens inside the page; the address goes to the browser or nothing
        // happens.
        if (platformCanOpenExternalUrl(url, self->params_.allowExternal)) self->openExternal(url);
    };
    events.navigationRequested = [self](const QUrl& url, bool mainFrame) {
        if (!self) return false;
        switch (platformWebNavigation(url, mainFrame, self->params_.baseUrl, self->params_.allowExternal)) {
        case PlatformWebNavigation::allow:
            return true;
        case PlatformWebNavigation::openExternalAndCancel:
            self->openExternal(url);
            return false;
        case PlatformWebNavigation::cancel:
            return false;
        }
        return false;
    };
    auto* sink = new WheelSink;
    sink->setObjectName("platform-web-view-wheel");
    auto* sinkLayout = new QVBoxLayout(sink);
    sinkLayout->setContentsMargins(0, 0, 0, 0);
    EmbeddedWebView* view = factory(std::move(source), std::move(events), sink);
    if (!view) {
        // The sink has no parent yet, so nothing else would delete it.
        delete sink;
        throw WebViewUnavailableException();
    }
    sinkLayout->addWidget(view);
    webView_ = view;
    // The sink goes with the view.
    connect(view, &QObject::destroyed, sink, &QObject::deleteLater);
}

// failed_ is set before the view is dropped, so its later load events are ignored; prepare()
// clears the flag and the code again.
void PlatformWebView::showFailure(std::string code) {
    failed_ = true;
    errorCode_ = std::move(code);
    loading_ = false;
    canGoBack_ = false;
    dropWebView();
    rebuild();
}

void PlatformWebView::dropWebView() {
    delete backLayer_;
    if (!webView_) return;
    // Later: this may run inside one of the view's own notifications.
    if (QWidget* sink = webView_->parentWidget()) sink->hide();
    webView_->deleteLater();
    // Cleared at once, so the other methods treat the view as gone although its deletion is still
    // pending. The sink follows through the destroyed connection.
    webView_ = nullptr;
}

// Reads history and address from the view, the source of truth for both; current_ is kept when the
// view reports an empty address.
void PlatformWebView::refreshNavigationState() {
    if (!webView_) return;
    const bool back = webView_->canGoBack();
    const QUrl url = webView_->currentUrl();
    if (!url.isEmpty()) current_ = url;
    if (back != canGoBack_) {
        canGoBack_ = back;
        rebuildBar();
    }
    followBackLayer();
}

void PlatformWebView::followBackLayer() {
    // While the page has history, back (Escape) goes back in it before it leaves the page.
    if (canGoBack_ && webView_) {
        // A layer that still has its entry is kept; one without is replaced, so that the next back
        // press is caught as well.
        if (backLayer_ && backLayer_->hasEntry()) return;
        delete backLayer_;
        QPointer<PlatformWebView> self(this);
        backLayer_ = new vessa::BackLayerScope(this, [self] {
            // Asked again at the press, since the history may have changed after the layer was
            // made.
            if (self && self->webView_ && self->webView_->canGoBack()) self->webView_->goBack();
        });
        return;
    }
    delete backLayer_;
}

void PlatformWebView::goBack() {
    if (webView_ && webView_->canGoBack()) {
        webView_->goBack();
        return;
    }
    // Without history to go back in, back leaves the page, if it is in a navigator at all.
    if (vessa::Navigator* navigator = vessa::Navigator::maybeOf(this)) navigator->maybePop();
}

void PlatformWebView::reload() {
    // After a failure there is no view to reload, so a new one is built.
    if (!webView_) {
        prepare();
        return;
    }
    webView_->reload();
}

bool PlatformWebView::canOpenExternal() const {
    return platformCanOpenExternalUrl(current_, params_.allowExternal);
}

void PlatformWebView::openExternal(const QUrl& url) {
    // Refused launches show platformRequestFailed; the page stays as it is.
    dialogs().launchWebUrl(url.toString(QUrl::FullyEncoded));
}

void PlatformWebView::openCurrentExternal() {
    QUrl url = current_;
    // current_ only follows the view's events, so the view is asked again at the press.
    if (webView_) {
        const QUrl reported = webView_->currentUrl();
        if (!reported.isEmpty()) url = reported;
    }
    if (platformCanOpenExternalUrl(url, params_.allowExternal)) {
        openExternal(url);
        return;
    }
    dialogs().showBanner(qs(currentAppLocalizations().platformRequestFailed()), BannerLevel::error);
}

// Brings the stack in line with the state: the view below, and above it either the spinner or the
// failure panel. The spinner is made anew each time and added after the view, which keeps it on
// top in their shared grid cell.
void PlatformWebView::rebuild() {
    auto* grid = static_cast<QGridLayout*>(stack_->layout());
    if (spinner_) delete spinner_;
    if (panel_) {
        // Later: its own Retry may be what called this.
        panel_->hide();
        stack_->layout()->removeWidget(panel_);
        panel_->deleteLater();
    }
    // True only for a view not yet laid out: adding the sink to the grid makes stack_ its parent,
    // so later calls skip this.
    if (webView_ && webView_->parentWidget() && webView_->parentWidget()->parentWidget() != stack_) {
        grid->addWidget(webView_->parentWidget(), 0, 0);
        webView_->parentWidget()->show();
    }
    if (!failed_) {
        auto* spinner = new vessa::ActivityIndicator();
        spinner->setObjectName("platform-web-view-spinner");
        grid->addWidget(spinner, 0, 0, Qt::AlignCenter);
        spinner->setVisible(loading_);
        spinner_ = spinner;
    } else {
        PlatformServicePanelParams panel;
        panel.code = errorCode_;
        QPointer<PlatformWebView> self(this);
        panel.onRetry = [self] {
            if (self) self->prepare();
        };
        // Copied, not moved, because a later failure builds another panel from the same
        // parameters.
        panel.onOpenInBrowser = params_.onOpenInBrowser;
        panel_ = buildPlatformServicePanel(std::move(panel));
        panel_->setObjectName("platform-web-view-failure");
        grid->addWidget(panel_, 0, 0);
        panel_->show();
    }
    scaffold_->setLoading(loading_);
    rebuildBar();
}

void PlatformWebView::rebuildBar() {
    const AppLocalizations& l10n = pageTextsOf(this);
    QPointer<PlatformWebView> self(this);
    // Wraps a method as a button callback that does nothing once the page is gone.
    auto run = [self](void (PlatformWebView::*action)()) {
        return std::make_shared<const std::function<void()>>([self, action] {
            if (self) (self.data()->*action)();
        });
    };
    std::vector<vessa::IconButtonData> actions;
    if (canGoBack_)
        actions.push_back({.glyph = PageGlyphs::backArrow(),
                           .onPressed = run(&PlatformWebView::goBack),
                           .tooltip = qs(l10n.back())});
    if (!failed_) {
        actions.push_back({.glyph = PlatformSupportGlyphs::reload(),
                           .onPressed = run(&PlatformWebView::reload),
                           .tooltip = qs(l10n.refresh())});
        if (canOpenExternal())
            actions.push_back({.glyph = PlatformSupportGlyphs::boxArrowOut(),
                               .onPressed = run(&PlatformWebView::openCurrentExternal),
                               .tooltip = qs(l10n.openInBrowser())});
    }
    // Holds what the buttons and the loading state depend on; equal keys leave the bar alone. A
    // new condition for a button has to be added here too, or the bar would go stale.
    const BarKey key{canGoBack_, failed_, !failed_ && canOpenExternal(), loading_};
    if (key == builtBar_) return;
    builtBar_ = key;
    ScaffoldParams frame = scaffold_->params();
    frame.actions = std::move(actions);
    frame.isLoading = loading_;
    // The copied parameters are used for the bar only, so the body is not handed over a second
    // time.
    frame.body = nullptr;
    scaffold_->setParams(std::move(frame));
}

} // namespace orbelle
