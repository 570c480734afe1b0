/*
 * Derives the texts shown for a line from its proxy name with four ICU patterns. The name becomes
 * a UTF-16 ICU string and loses its flag and protocol tail to give a title, which is split at the
 * separator; short name, detail and route are read from the parts. Where a catalogue line is
 * passed, its values come first and the name fills the gaps, except for the rate, which the name
 * does not supply. The patterns are compiled once on first use, and each search creates its own
 * matcher.
 */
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

std::unique_ptr<icu::RegexPattern> lnCompile(const char* pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parse, status));
    // The patterns are constants of this file: a failure is a fault of the build, not of input.
    if (U_FAILURE(status)) std::abort();
    return p;
}

const icu::RegexPattern& lnLeadingFlag() {
    static const auto p = lnCompile(R"(^\s*([\x{1F1E6}-\x{1F1FF}]{2})\s*)", 0);
    return *p;
}
const icu::RegexPattern& lnProtocolWord() {
    // The word must be followed by a hyphen, underscore, space or the end: "HK-ss" matches,
    // "HK-ssl" does not.
    static const auto p =
        lnCompile(R"([-_](?:vless|vmess|reality|hysteria2?|trojan|shadowsocks|ss)(?:[-_ ]|$))",
                  UREGEX_CASE_INSENSITIVE);
    return *p;
}
const icu::RegexPattern& lnRelayWord() {
    static const auto p = lnCompile("^(\u4E2D\u8F6C|relay)\\s*", UREGEX_CASE_INSENSITIVE);
    return *p;
}
const icu::RegexPattern& lnDirectWord() {
    static const auto p = lnCompile("^(\u76F4\u8FDE|direct)$", UREGEX_CASE_INSENSITIVE);
    return *p;
}

std::string lnUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString lnUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Start and end (UTF-16 offsets of ICU's own string) of the first match, and its first group.
struct LnFound {
    int32_t start = -1;
    int32_t end = -1;
    icu::UnicodeString group;
};
std::optional<LnFound> lnFindFirst(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
    LnFound f;
    f.start = m->start(status);
    f.end = m->end(status);
    // The protocol pattern has no capturing group, and asking for group 1 there would turn a good
    // match into an error status.
    if (m->groupCount() > 0) f.group = m->group(1, status);
    if (U_FAILURE(status)) return std::nullopt;
    return f;
}

icu::UnicodeString lnWithoutFirst(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    const auto f = lnFindFirst(pattern, text);
    if (!f) return text;
    icu::UnicodeString out(text, 0, f->start);
    out.append(text, f->end, text.length() - f->end);
    return out;
}

// Empty parts are kept and an empty title gives one empty part, so the result has at least one
// element and back() is valid.
std::vector<std::string> lnSplitParts(const std::string& title) {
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

std::string lnJoinParts(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += kSimpleLineSeparator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::optional<std::string> simpleLineCountry(std::string_view name) {
    const auto f = lnFindFirst(lnLeadingFlag(), lnUnicode(name));
    if (!f) return std::nullopt;
    std::string code;
    // moveIndex32 steps over a whole surrogate pair. U+1F1ED lies 7 above U+1F1E6 and gives 'H',
    // U+1F1F0 lies 10 above and gives 'K'.
    for (int32_t i = 0; i < f->group.length(); i = f->group.moveIndex32(i, 1))
        code += static_cast<char>(f->group.char32At(i) - 0x1F1E6 + 'A');
    return code;
}

std::string simpleLineTitle(std::string_view name) {
    const icu::UnicodeString text = lnWithoutFirst(lnLeadingFlag(), lnUnicode(name));
    const auto f = lnFindFirst(lnProtocolWord(), text);
    // A protocol word at the very start would leave an empty title, so the text is then kept
    // whole. Otherwise everything from the word on is dropped: "HK-01-vless-x" becomes "HK · 01".
    if (!f || f->start == 0) return lnUtf8(text);
    icu::UnicodeString cut(text, 0, f->start);
    cut.trim();
    const icu::UnicodeString separator = lnUnicode(kSimpleLineSeparator);
    cut.findAndReplace(u"-", separator);
    cut.findAndReplace(u"_", separator);
    return lnUtf8(cut);
}

SimpleLineName simpleLineName(std::string_view name) {
    const std::string title = simpleLineTitle(name);
    const std::vector<std::string> parts = lnSplitParts(title);
    if (parts.size() < 3) return {std::nullopt, title};
    // The part before the last appears in neither field: "A · B · C · D" gives the short name "A ·
    // B" and the detail "D".
    return {parts.back(), lnJoinParts(parts, parts.size() - 2)};
}

std::string simpleLineLabel(std::string_view name, const PlatformLine* line) {
    if (line && line->displayName) return *line->displayName;
    return simpleLineName(name).shortName;
}

SimpleLineRoute simpleLineRoute(std::string_view name, const PlatformLine* line) {
    const std::vector<std::string> parts = lnSplitParts(simpleLineTitle(name));
    std::optional<icu::UnicodeString> routePart;
    if (parts.size() >= 2) {
        routePart = lnUnicode(parts.back());
        routePart->trim();
    }
    // Worked out even when a line is given, because the label below may still come from the name.
    const bool routeIsRelay = routePart && lnFindFirst(lnRelayWord(), *routePart).has_value();
    SimpleLineRoute route;
    if (line)
        route.relay = line->relay;
    else if (routePart && lnFindFirst(lnDirectWord(), *routePart))
        route.relay = false;
    else if (routeIsRelay)
        route.relay = true;
    if (line && line->relayLabel) {
        route.label = *line->relayLabel;
    } else if (route.relay == true && routeIsRelay) {
        // "relay HK" leaves "HK". A bare "relay" leaves an empty text, which the check below turns
        // into no label, as it does for an empty catalogue label.
        icu::UnicodeString rest = lnWithoutFirst(lnRelayWord(), *routePart);
        rest.trim();
        route.label = lnUtf8(rest);
    }
    if (route.label && route.label->empty()) route.label.reset();
    return route;
}

std::optional<std::string> simpleLineRate(const PlatformLine* line) {
    const double rate = line ? line->rate : 1.0;
    if (!std::isfinite(rate)) return std::nullopt;
    // Halves away from zero; capped so that the integer below cannot overflow.
    const double hundredths = std::min(std::round(rate * 100), 1e15);
    // Comparing after rounding means 1.004 becomes 100 and shows nothing. It also removes negative
    // rates, so the remainder below cannot be negative.
    if (hundredths <= 100) return std::nullopt;
    const auto h = static_cast<long long>(hundredths);
    std::string text = std::to_string(h / 100);
    const long long fraction = h % 100;
    if (fraction != 0) {
        text += '.';
        // 150 gives "1.5x", 105 keeps its zero as "1.05x", and 200 has no fraction and gives "2x".
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text + "x";
}

std::optional<std::string> simpleLineCountryOf(std::string_view name, const PlatformLine* line) {
    // An empty country code counts as none and falls back to the flag, whereas an empty display
    // name is used as it is.
    if (line && line->countryCode && !line->countryCode->empty()) return line->countryCode;
    return simpleLineCountry(name);
}

} // namespace orbelle
