/*
 * Builds the centred failure panel and gives pages three helpers: one puts a panel, or an empty
 * body while loading, into a titled scaffold, one swaps the widget a page shows, and one waits for
 * a route to close. The panel only reports presses through the callbacks it is given, so the page
 * that owns the state decides what happens next. The wait ends on whichever comes first, the route
 * closing or the calling widget being destroyed.
 */
#include "app/features/platform_service_panel.h"

#include "app/l10n/app_localizations.h"
#include "app/widgets/named_box.h"
#include "app/widgets/scaffold.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/text/text.h"

#include <QVBoxLayout>

namespace orbelle {

QWidget* buildPlatformServicePanel(PlatformServicePanelParams params, QWidget* parent) {
    const AppLocalizations& l10n = currentAppLocalizations();
    auto [panel, outer] = namedBox(parent, "platform-service-panel", QMargins(24, 24, 24, 24));
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    auto* message = new vessa::Text(QString::fromStdString(l10n.platformRequestFailed()), panel);
    message->setObjectName("platform-service-message");
    message->setTextAlign(vessa::TextAlign::center);
    column->addWidget(message, 0, Qt::AlignHCenter);
    if (params.code) {
        auto* code = new vessa::Text(QString::fromStdString(*params.code), panel);
        code->setObjectName("platform-service-code");
        code->setTextAlign(vessa::TextAlign::center);
        column->addWidget(code, 0, Qt::AlignHCenter);
    }
    vessa::TonalButton::Params retry;
    retry.size = vessa::TonalButtonSize::section;
    retry.label = QString::fromStdString(l10n.retry());
    retry.onPressed = std::move(params.onRetry);
    auto* retryButton = new vessa::TonalButton(retry, panel);
    retryButton->setObjectName("platform-service-retry");
    column->addWidget(retryButton, 0, Qt::AlignHCenter);
    if (params.onOpenInBrowser) {
        auto* open = new vessa::TextButton(QString::fromStdString(l10n.openInBrowser()),
                                           std::move(params.onOpenInBrowser));
        // The constructor is given no parent here, so the button is tied to the panel before it is
        // named and laid out.
        open->setParent(panel);
        open->setObjectName("platform-service-open-browser");
        column->addWidget(open, 0, Qt::AlignHCenter);
    }
    outer->addLayout(column);
    outer->addStretch(1);
    return panel;
}

QWidget* buildPlatformServiceFrame(const QString& title, QWidget* panel) {
    ScaffoldParams frame;
    frame.title = title;
    // A null panel means there is nothing to show yet: the frame shows as loading around an empty
    // body.
    frame.isLoading = !panel;
    frame.body = panel ? panel : new QWidget;
    return new Scaffold(std::move(frame));
}

void replacePlatformServiceContent(QWidget* page, QPointer<QWidget>& current, QWidget* next) {
    // The old widget is hidden at once but deleted from the event loop, because a button inside it
    // may be what led here. The QPointer reads null if it is already gone.
    if (current) {
        current->hide();
        page->layout()->removeWidget(current);
        current->deleteLater();
    }
    current = next;
    next->setParent(page);
    page->layout()->addWidget(next);
    // setParent() hides a widget, so it has to be shown again.
    next->show();
}

QCoro::Task<void> awaitPlatformServiceRoute(QWidget* context, vessa::RouteFuture closed) {
    vessa::RouteCompleter outcome;
    outcome.follow(closed);
    const QMetaObject::Connection gone =
        QObject::connect(context, &QObject::destroyed, [outcome]() mutable { outcome.complete(); });
    vessa::RouteFuture done = outcome.future();
    co_await done;
    // After the wait the context may no longer exist; only the connection handle is used from here
    // on.
    QObject::disconnect(gone);
}

} // namespace orbelle
