#include "app/models/line_names.h"

#include "app/models/platform_line.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace orbelle {
namespace {

std::unique_ptr<icu::RegexPattern> compile(const char* pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parse, status));
    // The patterns are constants of this file: a failure is a fault of the build, not of input.
    if (U_FAILURE(status)) std::abort();
    return p;
}

const icu::RegexPattern& leadingFlag() {
    static const auto p = compile(R"(^\s*([\x{1F1E6}-\x{1F1FF}]{2})\s*)", 0);
    return *p;
}
const icu::RegexPattern& protocolWord() {
    static const auto p =
        compile(R"([-_](?:vless|vmess|reality|hysteria2?|trojan|shadowsocks|ss)(?:[-_ ]|$))",
                UREGEX_CASE_INSENSITIVE);
    return *p;
}
const icu::RegexPattern& relayWord() {
    static const auto p = compile("^(\u4E2D\u8F6C|relay)\\s*", UREGEX_CASE_INSENSITIVE);
    return *p;
}
const icu::RegexPattern& directWord() {
    static const auto p = compile("^(\u76F4\u8FDE|direct)$", UREGEX_CASE_INSENSITIVE);
    return *p;
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Start and end (UTF-16 offsets of ICU's own string) of the first match, and its first group.
struct Found {
    int32_t start = -1;
    int32_t end = -1;
    icu::UnicodeString group;
};
std::optional<Found> findFirst(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
    Found f;
    f.start = m->start(status);
    f.end = m->end(status);
    if (m->groupCount() > 0) f.group = m->group(1, status);
    if (U_FAILURE(status)) return std::nullopt;
    return f;
}

icu::UnicodeString withoutFirst(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    const auto f = findFirst(pattern, text);
    if (!f) return text;
    icu::UnicodeString out(text, 0, f->start);
    out.append(text, f->end, text.length() - f->end);
    return out;
}

std::vector<std::string> splitParts(const std::string& title) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = title.find(kSimpleLineSeparator, from);
        if (at == std::string::npos) break;
        parts.push_back(title.substr(from, at - from));
        from = at + kSimpleLineSeparator.size();
    }
    parts.push_back(title.substr(from));
    return parts;
}

std::string joinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += kSimpleLineSeparator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::optional<std::string> simpleLineCountry(std::string_view name) {
    const auto f = findFirst(leadingFlag(), unicode(name));
    if (!f) return std::nullopt;
    std::string code;
    for (int32_t i = 0; i < f->group.length(); i = f->group.moveIndex32(i, 1))
        code += static_cast<char>(f->group.char32At(i) - 0x1F1E6 + 'A');
    return code;
}

std::string simpleLineTitle(std::string_view name) {
    const icu::UnicodeString text = withoutFirst(leadingFlag(), unicode(name));
    const auto f = findFirst(protocolWord(), text);
    if (!f || f->start == 0) return utf8(text);
    icu::UnicodeString cut(text, 0, f->start);
    cut.trim();
    const icu::UnicodeString separator = unicode(kSimpleLineSeparator);
    cut.findAndReplace(u"-", separator);
    cut.findAndReplace(u"_", separator);
    return utf8(cut);
}

SimpleLineName simpleLineName(std::string_view name) {
    const std::string title = simpleLineTitle(name);
    const std::vector<std::string> parts = splitParts(title);
    if (parts.size() < 3) return {std::nullopt, title};
    return {parts.back(), joinParts(parts, parts.size() - 2)};
}

std::string simpleLineLabel(std::string_view name, const PlatformLine* line) {
    if (line && line->displayName) return *line->displayName;
    return simpleLineName(name).shortName;
}

SimpleLineRoute simpleLineRoute(std::string_view name, const PlatformLine* line) {
    const std::vector<std::string> parts = splitParts(simpleLineTitle(name));
    std::optional<icu::UnicodeString> routePart;
    if (parts.size() >= 2) {
        routePart = unicode(parts.back());
        routePart->trim();
    }
    const bool routeIsRelay = routePart && findFirst(relayWord(), *routePart).has_value();
    SimpleLineRoute route;
    if (line)
        route.relay = line->relay;
    else if (routePart && findFirst(directWord(), *routePart))
        route.relay = false;
    else if (routeIsRelay)
        route.relay = true;
    if (line && line->relayLabel) {
        route.label = *line->relayLabel;
    } else if (route.relay == true && routeIsRelay) {
        icu::UnicodeString rest = withoutFirst(relayWord(), *routePart);
        rest.trim();
        route.label = utf8(rest);
    }
    if (route.label && route.label->empty()) route.label.reset();
    return route;
}

std::optional<std::string> simpleLineRate(const PlatformLine* line) {
    const double rate = line ? line->rate : 1.0;
    if (!std::isfinite(rate)) return std::nullopt;
    // Halves away from zero; capped so that the integer below cannot overflow.
    const double hundredths = std::min(std::round(rate * 100), 1e15);
    if (hundredths <= 100) return std::nullopt;
    const auto h = static_cast<long long>(hundredths);
    std::string text = std::to_string(h / 100);
    const long long fraction = h % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text + "x";
}

std::optional<std::string> simpleLineCountryOf(std::string_view name, const PlatformLine* line) {
    if (line && line->countryCode && !line->countryCode->empty()) return line->countryCode;
    return simpleLineCountry(name);
}

} // namespace orbelle
