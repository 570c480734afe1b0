// Sorts the deep links of the link stream: the activation link brings the window forward, an
// "install-config" link carries a profile address, and every link of our schemes goes to the
// any-link callback. Links of other schemes are dropped silently. Schemes: "clash", "clashmeta",
// "orbelle".
//
//   linkManager().initAppLinksListen(installConfig, showMainWindowForActivation, captureInvitation);
#pragma once

#include "app/common/service.h"
#include "app/common/subscription.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QString;
class QUrl;

namespace orbelle {

enum class AppLinkKind { ignored, activation, other };

struct AppLinkAction {
    AppLinkKind kind = AppLinkKind::ignored;
    std::optional<std::string> installUrl; // only for kind other
    bool operator==(const AppLinkAction&) const = default;
};

// How the handler treats one link.
AppLinkAction classifyAppLink(std::string_view link);
bool isAppLinkScheme(const QString& scheme);
// The trimmed "url" query value of an "install-config" link; none when missing or empty.
std::optional<std::string> installUrlOf(const QUrl& link);

// The first usable profile link among decoded QR texts: a web address or a proxy share link as it
// is, or the web address an install link of our schemes carries. Null and blank texts are skipped.
std::optional<std::string> profileUrlFromQrCodes(const std::vector<std::optional<std::string>>& texts);

class LinkManager {
public:
    using LinkCallback = std::function<void(const std::string& link)>;
    // The deep-link stream; by default appLinks().
    using LinkStream = std::function<Subscription(LinkCallback)>;

    explicit LinkManager(LinkStream stream = {});
    LinkManager(const LinkManager&) = delete;
    LinkManager& operator=(const LinkManager&) = delete;

    // Ends any earlier listening, then hands every link of the stream to the handler.
    void initAppLinksListen(std::function<void(const std::string& url)> installConfig,
                            std::function<void()> activate, std::function<void(const QUrl& link)> anyLink);
    void destroy();
    bool isListening() const { return subscription_.active(); }

private:
    LinkStream stream_;
    Subscription subscription_;
};

extern const Service<LinkManager> linkManagerService;
LinkManager& linkManager();

// The activation callback the root widget gives: brings the main window forward (a failure is
// logged).
void showMainWindowForActivation();

} // namespace orbelle
