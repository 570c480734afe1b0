/*
 * Recognises links of the application's own schemes and routes each to the callbacks it concerns.
 * LinkManager subscribes to a link stream; its handler drops foreign schemes, sends an activation
 * link to activate alone, and offers other links to anyLink and then, if they carry a profile
 * address, to installConfig. classifyAppLink() applies the same tests without callbacks, so the
 * two must change together.
 */
#include "app/services/link_manager.h"

#include "app/common/async_utils.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/common/utf8.h"
#include "app/services/app_links.h"
#include "app/services/window.h"

#include <QUrl>
#include <QUrlQuery>

namespace orbelle {

// Compares lower case only, which suffices for schemes taken from a QUrl, since parsing lowers
// them.
bool isAppLinkScheme(const QString& scheme) {
    return scheme == u"clash" || scheme == u"clashmeta" || scheme == u"orbelle";
}

// Does not look at the scheme; callers check that first. Percent escapes are decoded, so a%3Ab
// gives a:b. An address with its own query must arrive escaped: an unescaped & ends the value.
std::optional<std::string> installUrlOf(const QUrl& link) {
    if (link.host() != u"install-config") return std::nullopt;
    const QUrlQuery query(link);
    if (!query.hasQueryItem(QStringLiteral("url"))) return std::nullopt;
    std::string url = trim(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).toStdString());
    if (url.empty()) return std::nullopt;
    return url;
}

namespace {

// Strict on purpose of the match: a trailing slash already gives the path "/", which makes the
// link an ordinary one.
bool isActivationLink(const QUrl& url) {
    return url.host() == u"activate" && url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           url.userInfo().isEmpty() && url.port() == -1;
}

} // namespace

AppLinkAction classifyAppLink(std::string_view link) {
    const QUrl url(QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())));
    if (!url.isValid() || !isAppLinkScheme(url.scheme())) return {};
    if (isActivationLink(url)) return {AppLinkKind::activation, std::nullopt};
    return {AppLinkKind::other, installUrlOf(url)};
}

std::optional<std::string> profileUrlFromQrCodes(const std::vector<std::optional<std::string>>& texts) {
    for (const auto& raw : texts) {
        if (!raw) continue;
        std::string text = trim(*raw);
        if (text.empty()) continue;
        if (webUri(text) || isShareLink(text)) return text;
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || !isAppLinkScheme(url.scheme())) continue;
        // An install link whose address is not a web address does not end the search; the next
        // text is tried.
        auto install = installUrlOf(url);
        if (install && webUri(*install)) return install;
    }
    return std::nullopt;
}

LinkManager::LinkManager(LinkStream stream) : stream_(std::move(stream)) {
    if (!stream_) stream_ = [](LinkCallback callback) { return appLinks().listen(std::move(callback)); };
}

void LinkManager::initAppLinksListen(std::function<void(const std::string& url)> installConfig,
                                     std::function<void()> activate,
                                     std::function<void(const QUrl& link)> anyLink) {
    // Cancelled before subscribing again, so two handlers are not active at once.
    destroy();
    subscription_ = stream_([installConfig = std::move(installConfig), activate = std::move(activate),
                             anyLink = std::move(anyLink)](const std::string& link) {
        const QUrl url(QString::fromStdString(link));
        if (!url.isValid() || !isAppLinkScheme(url.scheme())) return;
        if (isActivationLink(url)) {
            if (activate) activate();
            return;
        }
        if (anyLink) anyLink(url);
        // The link may carry an invitation or an address with a token: never log it.
        commonPrint().log("external app link received");
        if (auto install = installUrlOf(url); install && installConfig) installConfig(*install);
    });
}

void LinkManager::destroy() {
    subscription_.cancel();
}

const Service<LinkManager> linkManagerService{"linkManager"};

LinkManager& linkManager() {
    return linkManagerService.get();
}

// Runs under the process-wide guard, so the task is not tied to the lifetime of a widget.
void showMainWindowForActivation() {
    detachFor(TaskGuard::process(), window().show());
}

} // namespace orbelle
