/*
 * Vets a checkout answer in two steps. storeCheckoutUri turns the answer's text into an address or
 * none, testing the raw text before and after parsing. storeCheckoutUsable accepts settled answers
 * at once, takes type 0 with any non-blank text, and sends type 1 through storeCheckoutUri.
 */
#include "app/platform/platform_checkout.h"

#include "app/common/utf8.h"

#include <algorithm>

namespace orbelle {

std::optional<QUrl> storeCheckoutUri(const std::optional<PlatformCheckout>& checkout) {
    if (!checkout || (checkout->type != 0 && checkout->type != 1) || !checkout->data.is_string())
        return std::nullopt;
    const std::string raw = checkout->data.get<std::string>();
    if (raw.empty()) return std::nullopt;
    // Blanks, control characters and backslashes are read differently by different URL parsers; an
    // address holding any is not one the browser should be handed.
    for (unsigned char c : raw)
        if (c <= 32 || c == 127 || c == '\\') return std::nullopt;
    const QUrl url(QString::fromStdString(raw), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    // User information ("https://pay.example@evil.example/") makes the host hard to read.
    const QString text = QString::fromStdString(raw);
    const qsizetype start = text.indexOf("//");
    if (start >= 0) {
        qsizetype end = text.size();
        for (QChar stop : {QChar('/'), QChar('?'), QChar('#')}) {
            const qsizetype at = text.indexOf(stop, start + 2);
            if (at >= 0) end = std::min(end, at);
        }
        if (text.mid(start + 2, end - start - 2).contains('@')) return std::nullopt;
    }
    if (!url.userInfo().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https") {
        if (url.host().isEmpty()) return std::nullopt;
        return url;
    }
    if (scheme == "alipay" || scheme == "alipays" || scheme == "weixin") return url;
    return std::nullopt;
}

bool storeCheckoutUsable(const PlatformCheckout& checkout) {
    if (checkout.settled()) return true;
    if (checkout.type == 0)
        return checkout.data.is_string() && !trim(checkout.data.get<std::string>()).empty();
    if (checkout.type == 1) {
        const std::optional<QUrl> url = storeCheckoutUri(checkout);
        // Narrower than storeCheckoutUri: an alipay, alipays or weixin address may be opened, yet
        // does not make a type 1 answer usable.
        return url && (url->scheme().toLower() == "http" || url->scheme().toLower() == "https");
    }
    return false;
}

} // namespace orbelle
