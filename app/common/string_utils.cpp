/*
 * Converts, checks and searches texts, and picks a local network address. Work that depends on
 * characters rather than bytes (lower case, trimming a label, cutting to a length) goes through
 * QString and back to UTF-8, so lengths there count UTF-16 units. Bad input mostly comes back as
 * an empty optional, false or an empty string; a failing random source throws instead. A search
 * lower-cases its terms once and compares them with text that textOf has joined and lower-cased in
 * the same way. The address choice works on whatever the replaceable interface lister returns.
 */
#include "app/common/string_utils.h"

#include "app/common/clock.h"
#include "app/common/print.h"

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QString>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace orbelle {
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

namespace {

std::string ss(const QString& s) {
    return s.toStdString();
}

} // namespace

std::string generateRandomSecret() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out;
    out.reserve(32);
    while (out.size() < 32) {
        unsigned char byte;
        if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("secure random source unavailable");
        // Bytes 248 to 255 would give the first eight characters a fifth chance in 256 where the
        // others have four, so they are drawn again.
        if (byte >= 248) continue; // 248 = 4 * 62: keeps the draw uniform
        out.push_back(kAlphabet[byte % 62]);
    }
    return out;
}

std::string takeFirstValid(const std::optional<std::string>& text,
                           const std::vector<std::optional<std::string>>& alternatives) {
    if (text) {
        std::string t = trim(*text);
        if (!t.empty()) return t;
    }
    for (const auto& alt : alternatives) {
        if (!alt) continue;
        std::string t = trim(*alt);
        if (!t.empty()) return t;
    }
    return {};
}

void appendMarkupEscaped(std::string& out, std::string_view text, bool quotes) {
    out.reserve(out.size() + text.size());
    // Going byte by byte is fine for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and never equal one of these marks.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += quotes ? "&quot;" : "\"";
            break;
        case '\'':
            out += quotes ? "&#39;" : "'";
            break;
        default:
            out += c;
        }
    }
}

// Counts UTF-16 units, so an emoji outside the basic plane takes two of the n.
std::string take(std::string_view text, int n) {
    QString q = qs(text);
    if (q.size() <= n) return std::string(text);
    return ss(q.left(n));
}

std::optional<QUrl> webUri(std::string_view text) {
    auto valid = [](const QUrl& url) {
        const QString scheme = url.scheme();
        return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "ftp") &&
               !url.host().isEmpty();
    };
    QString raw = qs(text);
    QUrl url(raw, QUrl::StrictMode);
    if (url.isValid()) return valid(url) ? std::optional<QUrl>(url) : std::nullopt;
    // Retry with bare "@" characters of the user information encoded.
    qsizetype start = raw.indexOf("://");
    if (start < 0) return std::nullopt;
    start += 3;
    qsizetype end = raw.size();
    // The authority ends at the first "/", "?" or "#"; an "@" beyond that belongs to the path or
    // query and must stay as it is.
    for (qsizetype i = start; i < raw.size(); ++i)
        if (raw[i] == '/' || raw[i] == '?' || raw[i] == '#') {
            end = i;
            break;
        }
    qsizetype lastAt = raw.lastIndexOf('@', end - 1);
    // With no "@", or nothing in front of it, there is nothing to encode and a retry would be
    // pointless.
    if (lastAt <= start) return std::nullopt;
    QString fixed = raw.left(start) + raw.mid(start, lastAt - start).replace("@", "%40") + raw.mid(lastAt);
    QUrl retry(fixed, QUrl::StrictMode);
    if (retry.isValid() && valid(retry)) return retry;
    return std::nullopt;
}

bool isShareLink(std::string_view text) {
    auto pos = text.find("://");
    if (pos == std::string_view::npos || pos == 0 || pos + 3 >= text.size()) return false;
    if (text.find('\n') != std::string_view::npos) return false;
    const std::string scheme = ss(qs(text.substr(0, pos)).toLower());
    for (const char* s :
         {"hysteria", "hysteria2", "hy2", "hysteria2+realm", "hy2+realm", "tuic", "trojan", "vless"})
        if (scheme == s) return true;
    return false;
}

namespace {
std::string hexDigest(std::string_view text, const EVP_MD* md) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, md, nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    // High half first, so the byte 0xAF is written as "af".
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}
} // namespace

std::string toMd5(std::string_view text) {
    return hexDigest(text, EVP_md5());
}

std::string toSha256(std::string_view text) {
    return hexDigest(text, EVP_sha256());
}

bool isSvg(std::string_view text) {
    if (text.starts_with("data:")) return text.starts_with("data:image/svg+xml");
    QUrl url(qs(text));
    QString path = url.isValid() ? url.path() : qs(text);
    return path.endsWith(".svg", Qt::CaseInsensitive);
}

std::optional<std::string> getBase64(std::string_view text) {
    auto pos = text.find("base64,");
    if (pos == std::string_view::npos) return std::nullopt;
    std::string_view payload = text.substr(pos + 7);
    if (payload.empty()) return std::nullopt;
    // Strict decoding: Qt's default would skip invalid characters and return bytes for damaged
    // input.
    auto result =
        QByteArray::fromBase64Encoding(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        commonPrint().log("invalid base64 data FormatException: Invalid character", LogLevel::debug);
        return std::nullopt;
    }
    return std::string(result.decoded.constData(), static_cast<std::size_t>(result.decoded.size()));
}

std::string uniqueLabelFor(std::string_view label, std::string_view fallback,
                           const std::function<bool(const std::string&)>& isTaken) {
    constexpr int kMax = 64;
    QString base = qs(label).trimmed();
    if (base.isEmpty()) base = qs(fallback).trimmed();
    // Trimmed again because the cut may leave a space at the end.
    base = base.left(kMax).trimmed();
    if (!isTaken(ss(base))) return ss(base);
    // At most nine digits, so the number and its increments fit easily. A longer run of digits is
    // treated as part of the name.
    static const QRegularExpression counter(R"(\((\d{1,9})\)$)");
    QString stem = base;
    long long number = 1;
    auto match = counter.match(base);
    if (match.hasMatch()) {
        // Counting goes on from the label's own number: a taken "Home(2)" is tried as "Home(3)",
        // not "Home(2)(1)".
        stem = base.left(match.capturedStart());
        number = match.captured(1).toLongLong() + 1;
    }
    // Ends only when `isTaken` answers false, so the callback must do so for some number.
    while (true) {
        QString suffix = "(" + QString::number(number) + ")";
        // The stem gives way to the suffix: a 64-character label keeps its first 61 characters in
        // front of "(1)".
        QString candidate = stem.left(kMax - suffix.size()) + suffix;
        if (!isTaken(ss(candidate))) return ss(candidate);
        ++number;
    }
}

std::string showFull(DateTime t) {
    return toDisplayText(t).substr(0, 19);
}
std::string showDate(DateTime t) {
    return toDisplayText(t).substr(0, 10);
}
bool isBeforeNow(DateTime t) {
    return t < appClock().now();
}

std::string toLowerUnicode(std::string_view text) {
    return ss(qs(text).toLower());
}

SearchQuery::SearchQuery(std::string_view raw) {
    const QStringList parts = qs(raw).toLower().split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts);
    for (const auto& p : parts)
        terms_.push_back(ss(p));
}

std::string SearchQuery::textOf(const std::vector<std::optional<std::string>>& texts) {
    std::string joined;
    bool first = true;
    for (const auto& t : texts) {
        if (!t) continue;
        // Terms are split at white space and so hold no line break, which means this separator
        // keeps a term from matching across two neighbouring texts.
        if (!first) joined += '\n';
        first = false;
        joined += *t;
    }
    return toLowerUnicode(joined);
}

// Expects text already lower-cased, as textOf returns it. All terms must occur, in any order and
// also inside words; without terms everything matches.
bool SearchQuery::matchesText(std::string_view text) const {
    for (const auto& term : terms_)
        if (text.find(term) == std::string_view::npos) return false;
    return true;
}

bool SearchQuery::matches(const std::vector<std::optional<std::string>>& texts) const {
    if (terms_.empty()) return true;
    return matchesText(textOf(texts));
}

// A guess from the name alone, used to rank interfaces; "en0" and "eth0" must match exactly, the
// other two may appear anywhere in it.
bool NetworkInterfaceInfo::isWifi() const {
    std::string n = toLowerUnicode(name);
    return n.find("wlan") != std::string::npos || n.find("wi-fi") != std::string::npos || n == "en0" ||
           n == "eth0";
}

bool NetworkInterfaceInfo::includesIPv4() const {
    return std::find(isIPv4.begin(), isIPv4.end(), true) != isIPv4.end();
}

std::function<std::vector<NetworkInterfaceInfo>()> listNetworkInterfaces = [] {
    std::vector<NetworkInterfaceInfo> out;
    for (const auto& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags() & QNetworkInterface::IsLoopBack) continue;
        NetworkInterfaceInfo info;
        info.name = iface.name().toStdString();
        for (const auto& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.isLoopback()) continue;
            // Both lists grow together, since getLocalIpAddress uses one index for the two.
            info.addresses.push_back(ip.toString().toStdString());
            info.isIPv4.push_back(ip.protocol() == QAbstractSocket::IPv4Protocol);
        }
        // An interface without addresses is listed too; getLocalIpAddress skips it.
        out.push_back(std::move(info));
    }
    return out;
};

std::string getLocalIpAddress() {
    auto interfaces = listNetworkInterfaces();
    // Wi-Fi by name comes first, then having IPv4; the stable sort leaves ties in the system's
    // order.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const auto& a, const auto& b) {
        if (a.isWifi() != b.isWifi()) return a.isWifi();
        return a.includesIPv4() && !b.includesIPv4();
    });
    for (const auto& iface : interfaces) {
        if (iface.addresses.empty()) continue;
        for (std::size_t i = 0; i < iface.addresses.size(); ++i)
            if (iface.isIPv4[i]) return iface.addresses[i];
        // The ranking outweighs the address family: an "eth0" with only IPv6 is answered with that
        // address even if "eth1" has IPv4.
        return iface.addresses.front();
    }
    return {};
}

std::string withoutControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The cast matters where char is signed: bytes of multi-byte characters would be negative
    // there and get dropped as control bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7F') out += c;
    return out;
}

} // namespace orbelle
