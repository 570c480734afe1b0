// The panel the service pages show instead of their content when it cannot be had: "Unable to
// contact the platform", an optional short error code, Retry and, where offered, Open in browser.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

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

} // namespace orbelle
