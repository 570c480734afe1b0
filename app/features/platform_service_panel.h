// The panel the service pages show instead of their content when it cannot be had: "Unable to
// contact the platform", an optional short error code, Retry and, where offered, Open in browser.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>

namespace vessa {
class RouteFuture;
}

namespace orbelle {

struct PlatformServicePanelParams {
    std::optional<std::string> code;
    std::function<void()> onRetry;
    // None: no "Open in browser" button.
    std::function<void()> onOpenInBrowser;
};

// Centred, padding 24, a column spaced 16: the text, the code, Retry ("platform-service-retry"),
// Open in browser ("platform-service-open-browser").
QWidget* buildPlatformServicePanel(PlatformServicePanelParams params, QWidget* parent = nullptr);

// A page frame titled `title`: with a panel, the panel as its body; without one, an empty body under
// the busy mark.
QWidget* buildPlatformServiceFrame(const QString& title, QWidget* panel);

// Puts `next` in the place of `current` in `page`'s layout. The old content goes later: a button of
// its own (Retry) may be what called this.
void replacePlatformServiceContent(QWidget* page, QPointer<QWidget>& current, QWidget* next);

// Waits for the route to close, or for `context` to go: a navigator torn down with its routes
// completes nothing.
QCoro::Task<void> awaitPlatformServiceRoute(QWidget* context, vessa::RouteFuture closed);

} // namespace orbelle
