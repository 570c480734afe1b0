/*
 * Builds storage keys for credentials, reduces URLs to their origins, and moves a credential from
 * old storage keys to a new one. The functions do not call each other and share no state.
 */
#include "app/platform/platform_credentials.h"

#include "app/common/secure_store.h"
#include "app/common/string_utils.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace orbelle {

// Scope "a" and version 2 give "wrenly.platform.a.v2." followed by the hash of the identity.
std::string platformCredentialKey(std::string_view scope, std::string_view identity, int version) {
    std::string key = "wrenly.platform.";
    key += scope;
    key += ".v" + std::to_string(version) + ".";
    key += toSha256(identity);
    return key;
}

std::string platformOriginText(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
    // Text without a usable host comes back unchanged rather than as an error.
    if (!parsed.isValid() || parsed.host().isEmpty()) return std::string(url);
    std::string text = parsed.scheme().toStdString() + "://" + parsed.host(QUrl::FullyEncoded).toStdString();
    const int port = parsed.port();
    const bool defaultPort =
        (parsed.scheme() == "https" && port == 443) || (parsed.scheme() == "http" && port == 80);
    if (port != -1 && !defaultPort) text += ":" + std::to_string(port);
    return text;
}

QCoro::Task<void> migratePlatformCredential(SecureStore& storage, std::string key,
                                            std::vector<std::string> legacyKeys,
                                            std::vector<std::string> suffixes) {
    const std::string marker = key + ".migrated";
    if (co_await storage.read(marker)) co_return;
    std::vector<std::string> legacy;
    for (std::string& candidate : legacyKeys)
        if (candidate != key && std::find(legacy.begin(), legacy.end(), candidate) == legacy.end())
            legacy.push_back(std::move(candidate));
    // A value already under the new key wins, and the old ones are then only removed.
    if (!co_await storage.read(key)) {
        for (const std::string& old : legacy) {
            const std::optional<std::string> value = co_await storage.read(old);
            if (!value) continue;
            // Companions are copied before the main value, whose presence is what the test above
            // looks for. A stop in between therefore makes the next run copy again.
            for (const std::string& suffix : suffixes)
                if (const std::optional<std::string> companion = co_await storage.read(old + suffix))
                    co_await storage.write(key + suffix, *companion);
            co_await storage.write(key, *value);
            break;
        }
    }
    co_await storage.write(marker, "1");
    for (const std::string& old : legacy) {
        co_await storage.remove(old);
        for (const std::string& suffix : suffixes)
            co_await storage.remove(old + suffix);
    }
}

} // namespace orbelle
