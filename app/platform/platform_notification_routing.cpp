/*
 * Turns a notification action's text into a destination, decides whether a console page needs a
 * login, and checks the one-time login URL before it is handed on. The URL check compares origins
 * through platformUrlOrigin, so both sides are normalised alike. The queue holds state only: a
 * caller starts a check when request returns a trigger, calls complete when it ends, and passes a
 * returned trigger to request again.
 */
#include "app/platform/platform_notification_routing.h"

#include "app/common/errors.h"

#include <QUrlQuery>

namespace orbelle {

std::optional<PlatformNotificationClientDestination>
platformNotificationClientDestination(std::string_view text) {
    return enumFromName<PlatformNotificationClientDestination>(text);
}

std::optional<PlatformNotificationWebsiteDestination>
platformNotificationWebsiteDestination(std::string_view text) {
    return enumFromName<PlatformNotificationWebsiteDestination>(text);
}

bool platformWebsiteActionRequiresLogin(PlatformNotificationWebsiteDestination destination,
                                        std::optional<bool> requiresLogin) {
    // An explicit value wins for any page: plan with true needs a login, order with false does
    // not.
    if (requiresLogin) return *requiresLogin;
    return destination != PlatformNotificationWebsiteDestination::plan;
}

std::string platformUrlOrigin(const QUrl& url) {
    if (url.host().isEmpty()) return {};
    std::string origin = url.scheme().toStdString() + "://" + url.host(QUrl::FullyEncoded).toStdString();
    const int defaultPort = url.scheme() == QLatin1String("https")  ? 443
                            : url.scheme() == QLatin1String("http") ? 80
                                                                    : -1;
    // QUrl reports -1 for a port that is not written. Under https, 443 is left out and 8443 kept;
    // under http, 443 is kept.
    if (url.port() >= 0 && url.port() != defaultPort) origin += ":" + std::to_string(url.port());
    return origin;
}

QUrl parsePlatformQuickLoginUri(const std::string& trustedOrigin, const std::string& route,
                                const std::string& text) {
    const auto reject = [] { throw FormatException("Invalid platform quick login URL"); };
    const QUrl trusted(QString::fromStdString(trustedOrigin), QUrl::StrictMode);
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!trusted.isValid() || !url.isValid() || url.authority().isEmpty() || url.host().isEmpty()) reject();
    if (url.scheme() != trusted.scheme() || platformUrlOrigin(url) != platformUrlOrigin(trusted)) reject();
    if (!url.userInfo().isEmpty() || url.path() != QLatin1String("/") || url.hasQuery() || !url.hasFragment())
        reject();
    // The fragment is itself parsed as a relative URL to get at its path and query. It stays
    // encoded here so that an escaped "&" inside a value does not split the query.
    const QUrl reference(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!reference.isValid() || reference.path() != QLatin1String("/login")) reject();
    const QUrlQuery query(reference);
    if (!query.hasQueryItem(QStringLiteral("verify")) ||
        query.queryItemValue(QStringLiteral("verify"), QUrl::FullyDecoded).isEmpty())
        reject();
    if (!query.hasQueryItem(QStringLiteral("redirect")) ||
        query.queryItemValue(QStringLiteral("redirect"), QUrl::FullyDecoded) != QString::fromStdString(route))
        reject();
    return url;
}

std::optional<PlatformNotificationTrigger>
PlatformNotificationCheckQueue::request(PlatformNotificationTrigger trigger) {
    if (!running_) {
        running_ = true;
        runningLaunch_ = trigger == PlatformNotificationTrigger::launch;
        return trigger;
    }
    // Returning before queued_ is touched leaves a trigger that already waits in place.
    if (trigger == PlatformNotificationTrigger::login && runningLaunch_) return std::nullopt;
    queued_ = trigger;
    return std::nullopt;
}

std::optional<PlatformNotificationTrigger> PlatformNotificationCheckQueue::complete() {
    running_ = false;
    runningLaunch_ = false;
    // The flags are cleared first, so requesting the returned trigger starts it at once. The slot
    // is emptied as well: a trigger the caller does not request is gone.
    return std::exchange(queued_, std::nullopt);
}

} // namespace orbelle
