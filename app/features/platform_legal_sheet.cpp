/*
 * Opens a sheet with one of two website pages and keeps its content in step with whether the
 * page's address could be read. The coroutine pushes a route whose builder makes the sheet widget,
 * then waits until the route closes or the calling widget is destroyed. The widget works in two
 * steps: resolve() settles the address or the failure, and rebuild() turns that result into either
 * a web view or a panel with Retry. Retry runs the same two steps again.
 */
#include "app/features/platform_legal_sheet.h"

#include "app/features/platform_service_panel.h"
#include "app/features/platform_web_view.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "app/widgets/container_scope.h"
#include "app/widgets/scaffold.h"

#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/sheet_cover.h"
#include "vessa_ui/overlays/snap_sheet.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QApplication>
#include <QVBoxLayout>

namespace orbelle {

QCoro::Task<void> showPlatformLegalSheet(QWidget* context, std::string page) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    if (!context) co_return;
    vessa::Navigator* navigator = vessa::sheetNavigatorOf(context);
    if (!navigator) co_return;
    // The route builder keeps this pointer, so the container has to outlive the sheet.
    ProviderContainer* container = &containerOf(context);
    auto route = std::make_unique<vessa::SnapSheetRoute>(
        [container, page](QWidget* parent, vessa::ScrollController*) -> QWidget* {
            auto* host = new QWidget(parent);
            host->setObjectName("platform-legal-host");
            new vessa::SheetProvider(vessa::SheetType::bottomSheet, host);
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new PlatformLegalSheet(*container, page, host));
            return host;
        },
        vessa::alertScrim(vessa::colorScheme(context)),
        QString::fromStdString(currentAppLocalizations().close()));
    vessa::RouteFuture closed = navigator->push(std::move(route));
    // The caller going ends the wait too: a navigator torn down with its routes completes nothing.
    vessa::RouteCompleter outcome;
    outcome.follow(closed);
    // After the wait only this connection handle is used, never `context`, which may be the very
    // thing whose destruction ended it.
    const QMetaObject::Connection gone =
        QObject::connect(context, &QObject::destroyed, [outcome]() mutable { outcome.complete(); });
    vessa::RouteFuture done = outcome.future();
    co_await done;
    QObject::disconnect(gone);
}

PlatformLegalSheet::PlatformLegalSheet(ProviderContainer& container, std::string page, QWidget* parent)
    : QWidget(parent), container_(container), page_(std::move(page)) {
    setObjectName("platform-legal-sheet");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resolve();
}

QString PlatformLegalSheet::title() const {
    const AppLocalizations& l10n = currentAppLocalizations();
    return QString::fromStdString(page_ == "protocol" ? l10n.platformTerms() : l10n.platformPrivacyPolicy());
}

void PlatformLegalSheet::resolve() {
    try {
        // Any value but "protocol" falls back to the privacy policy, as title() does, so heading
        // and page agree: "help" asks for "privacypolicy".
        const std::string page = page_ == "protocol" ? page_ : std::string("privacypolicy");
        address_ = container_.read(platformApiProvider)->websitePage(page);
        // An empty or invalid address takes the same path as a failed read.
        if (address_->isEmpty() || !address_->isValid()) throw std::invalid_argument("No website page");
        failed_ = false;
        // Counts successful reads only: 1 after the first, still 1 after a failed retry, 2 after
        // the next success.
        ++generation_;
    } catch (...) {
        // The panel says the page could not be had; there is no more to tell the user.
        address_.reset();
        failed_ = true;
    }
    rebuild();
}

void PlatformLegalSheet::rebuild() {
    QWidget* next = nullptr;
    webPage_ = nullptr;
    if (address_ && !failed_) {
        PlatformWebViewParams params;
        params.title = title();
        // The origin of the address: the root of its scheme, host and port.
        QUrl origin;
        origin.setScheme(address_->scheme());
        origin.setHost(address_->host());
        // port() is -1 when the address names none, and setPort(-1) leaves it unset, so the
        // default port is not spelled out.
        origin.setPort(address_->port());
        origin.setPath("/");
        params.baseUrl = origin;
        params.url = *address_;
        params.allowExternal = true;
        auto* page = new PlatformWebView(generation_, std::move(params));
        webPage_ = page;
        next = page;
    } else {
        ScaffoldParams frame;
        frame.title = title();
        frame.isLoading = !failed_;
        if (failed_) {
            PlatformServicePanelParams panel;
            panel.onRetry = [this] { resolve(); };
            frame.body = buildPlatformServicePanel(std::move(panel));
        } else {
            frame.body = new QWidget;
        }
        next = new Scaffold(std::move(frame));
    }
    next->setObjectName(failed_    ? "platform-legal-failed"
                        : webPage_ ? "platform-legal-page"
                                   : "platform-legal-loading");
    // Retry calls this from inside the panel being replaced, so the old content is hidden at once
    // but deleted only when control is back in the event loop.
    if (content_) {
        content_->hide();
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    next->setParent(this);
    layout()->addWidget(next);
    // setParent() hides a widget, so it has to be shown again.
    next->show();
}

} // namespace orbelle
