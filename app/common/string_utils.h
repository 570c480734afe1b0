// Small pure helpers on texts, numbers, dates and lists that many parts share.
#pragma once

#include "app/common/date_time.h"
#include "app/common/utf8.h" // trim

#include <QString>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// The UTF-8 text as a QString, where the program's own texts meet Qt.
QString qs(std::string_view s);

// 32 letters and digits from a cryptographically secure source (the controller's secret).
std::string generateRandomSecret();

// The receiver trimmed when not blank, else the first non-blank alternative trimmed, else "".
std::string takeFirstValid(const std::optional<std::string>& text,
                           const std::vector<std::optional<std::string>>& alternatives = {});
// The text without control bytes (below 0x20, and DEL): a name from outside is shown and may name a
// file, and a line break or an escape sequence has no place in either.
std::string withoutControlBytes(std::string_view text);
// The text with "&", "<" and ">" (and, with `quotes`, '"' and "'") as entities, appended to `out`:
// safe inside markup text, and with `quotes` inside an attribute value too.
void appendMarkupEscaped(std::string& out, std::string_view text, bool quotes);
// The first n UTF-16 code units.
std::string take(std::string_view text, int n);

// An http, https or ftp address with a host; a bare "@" in the user part is tolerated.
std::optional<QUrl> webUri(std::string_view text);
bool isShareLink(std::string_view text);
std::string toMd5(std::string_view text);
// The 64-character lower-case hexadecimal SHA-256 digest of the text's UTF-8 bytes.
std::string toSha256(std::string_view text);
bool isSvg(std::string_view text);
// The bytes after "base64,", or nullopt when absent, empty or invalid.
std::optional<std::string> getBase64(std::string_view text);

// A label of at most 64 characters that `isTaken` does not claim: "Home" -> "Home(1)" -> "Home(2)".
std::string uniqueLabelFor(std::string_view label, std::string_view fallback,
                           const std::function<bool(const std::string&)>& isTaken);

// "2024-01-31" and "2024-01-31 09:05:07", local time.
std::string showDate(DateTime t);
std::string showFull(DateTime t);
bool isBeforeNow(DateTime t);

template <class T>
std::vector<T> copyAndPut(const std::vector<T>& list, const T& item,
                          const std::function<bool(const T&)>& test) {
    std::vector<T> out = list;
    auto it = std::find_if(out.begin(), out.end(), test);
    if (it != out.end())
        *it = item;
    else
        out.insert(out.begin(), item);
    return out;
}

template <class T> T safeLast(const std::vector<T>& list, const T& fallback) {
    return list.empty() ? fallback : list.back();
}

class SearchQuery {
public:
    explicit SearchQuery(std::string_view raw);
    const std::vector<std::string>& terms() const { return terms_; }
    bool isNotEmpty() const { return !terms_.empty(); }
    static std::string textOf(const std::vector<std::optional<std::string>>& texts);
    bool matchesText(std::string_view text) const;
    bool matches(const std::vector<std::optional<std::string>>& texts) const;

    template <class T, class TextsOf>
    std::vector<T> whereMatches(const std::vector<T>& items, TextsOf&& textsOf) const {
        if (terms_.empty()) return items;
        std::vector<T> out;
        for (const auto& item : items)
            if (matches(textsOf(item))) out.push_back(item);
        return out;
    }

private:
    std::vector<std::string> terms_;
};

std::string toLowerUnicode(std::string_view text);

struct NetworkInterfaceInfo {
    std::string name;
    std::vector<std::string> addresses; // text forms
    std::vector<bool> isIPv4;           // parallel to addresses
    bool isWifi() const;
    bool includesIPv4() const;
};
// Replaceable for tests; lists the machine's interfaces without loopback.
extern std::function<std::vector<NetworkInterfaceInfo>()> listNetworkInterfaces;
std::string getLocalIpAddress();

} // namespace orbelle
