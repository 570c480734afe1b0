/*
 * Finds the rule-set names that rules and profile overrides refer to, and builds copies in which
 * those names follow a rename. A name can stand in a comma list after a "rule-set:" prefix, in a
 * leading "RULE-SET,<name>" element, or in parenthesised elements inside a logical rule. For the
 * prefix and nested forms one range finder serves both the reader and the rewriter, so both agree
 * on what counts as a name. The functions on Rule and ProfileOverrides pick the form for each
 * field and pass the text to the ruleset functions; their arguments stay unchanged.
 */
#include "app/models/rule_references.h"

#include "app/models/profile_overrides.h"
#include "app/models/rule.h"

#include <algorithm>
#include <array>
#include <optional>

namespace orbelle {
namespace {

// Accepts the space and the ASCII codes 9 to 13 (tab to carriage return), whatever the locale.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Returns s.size() when the blanks run to the end, so a caller must check the index before it
// reads a character there.
std::size_t skipSpaces(std::string_view s, std::size_t i) {
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// Needs i <= s.size(): the subtraction is unsigned and would wrap for a larger index, and the loop
// would then read past the end. Only ASCII letters are folded; other bytes must be equal.
bool startsWithNoCase(std::string_view s, std::size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = s[i + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        char w = word[k];
        if (w >= 'a' && w <= 'z') w = static_cast<char>(w - 'a' + 'A');
        if (c != w) return false;
    }
    return true;
}

// One match of a reference pattern: the name is text[nameStart, nameEnd), the match ends at `end`.
struct Match {
    std::size_t nameStart, nameEnd, end;
};

// After "RULE-SET", optional blanks, a comma and optional blanks (which end at `afterBlanks`, having
// started at `afterComma`), the name runs lazily up to optional blanks and one of `stops`; a run that
// ends at a character of `breaks` (or at the end, unless `endStops`) does not match.
std::optional<Match> nameAfter(std::string_view s, std::size_t afterComma, std::size_t afterBlanks,
                               std::string_view stops, std::string_view breaks, bool endStops) {
    // The first character from either set decides the outcome, so a name can hold neither a stop
    // nor a break.
    const auto q = s.find_first_of(std::string(stops) + std::string(breaks), afterBlanks);
    if (q == std::string_view::npos ? !endStops : breaks.find(s[q]) != std::string_view::npos)
        return std::nullopt;
    const std::size_t stop = q == std::string_view::npos ? s.size() : q;
    // `end` lies one past the stop character, so a scan that resumes there does not see it again.
    const std::size_t end = q == std::string_view::npos ? s.size() : q + 1;
    std::size_t nameEnd = stop;
    while (nameEnd > afterBlanks && isSpace(s[nameEnd - 1]))
        --nameEnd;
    // In "(RULE-SET, ads ,x)" afterComma is 10, afterBlanks 11 and the stop 15; trimming the blank
    // at 14 gives the name [11, 14) and the end 16.
    if (nameEnd > afterBlanks) return Match{afterBlanks, nameEnd, end};
    // Only blanks before the stop: the name is the last of them, given back by the leading blanks.
    if (afterBlanks > afterComma) return Match{afterBlanks - 1, afterBlanks, end};
    return std::nullopt;
}

// "(\s*RULE-SET\s*,\s*)([^,()]+?)(\s*[,)])", without regard to case, at `p` (an opening parenthesis).
std::optional<Match> nestedAt(std::string_view s, std::size_t p) {
    // p + 1 is at most s.size(), which keeps the index valid for startsWithNoCase even when the
    // parenthesis is the last character.
    std::size_t i = skipSpaces(s, p + 1);
    if (!startsWithNoCase(s, i, "RULE-SET")) return std::nullopt;
    i = skipSpaces(s, i + 8);
    if (i >= s.size() || s[i] != ',') return std::nullopt;
    // The end of the text does not count as a stop here, so an element that is cut off before its
    // "," or ")" is not a match.
    return nameAfter(s, i + 1, skipSpaces(s, i + 1), ",)", "(", false);
}

// Visits the matches from left to right without overlap. A failed parenthesis advances the search
// by only one character, so in "((RULE-SET,a),(RULE-SET,b))" the outer one fails at 0 and the
// inner ones still match at 1 and 14.
template <class OnMatch> void forEachNested(std::string_view s, OnMatch onMatch) {
    for (std::size_t p = s.find('('); p != std::string_view::npos;) {
        if (auto m = nestedAt(s, p)) {
            onMatch(*m);
            p = s.find('(', m->end);
        } else {
            p = s.find('(', p + 1);
        }
    }
}

// The view returned points into `name` or into the map, so both must outlive its use. The lookup
// is a single step: with a->b and b->c, "a" becomes "b", which also lets two names be swapped.
std::string_view renamed(std::string_view name, const RenameMap& renames) {
    auto it = renames.find(name);
    return it == renames.end() ? name : std::string_view(it->second);
}

// The names' range after a "rule-set:" prefix.
std::optional<std::pair<std::size_t, std::size_t>> ruleSetRange(std::string_view text, bool policyKey) {
    if (!startsWithNoCase(text, 0, "rule-set:")) return std::nullopt;
    constexpr std::size_t start = 9;
    if (policyKey && text.find(',', start) == std::string_view::npos) return std::pair{start, text.size()};
    const auto colon = text.find(':', start);
    return std::pair{start, colon == std::string_view::npos ? text.size() : colon};
}

// Pieces are passed on untrimmed and empty ones are kept: "a,,b" calls onName with "a", "" and
// "b", and an empty text calls it once. renamedIn relies on this to put back every comma it split
// at.
template <class OnName> void splitNames(std::string_view names, OnName onName) {
    for (std::size_t start = 0;;) {
        const auto comma = names.find(',', start);
        onName(names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

// Rekeys an ordered map; keys that become equal keep the first one's place and the later value.
template <class T, class Rename> OrderedMap<T> rekeyed(const OrderedMap<T>& map, Rename rename) {
    OrderedMap<T> out;
    out.reserve(map.size());
    for (const auto& [key, value] : map) {
        std::string k = rename(key);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == k; });
        if (it != out.end())
            it->second = value;
        else
            out.emplace_back(std::move(k), value);
    }
    return out;
}

// Pairs each override key with its list, so that reading and renaming walk the same four fields. S
// may be const or not. The pointers lead into `s`, which must outlive the array; writes through
// them change `s` itself.
template <class S> auto snifferLists(S& s) {
    return std::array{std::pair{SnifferOverrideKey::forceDomain, &s.forceDomain},
                      std::pair{SnifferOverrideKey::skipDomain, &s.skipDomain},
                      std::pair{SnifferOverrideKey::skipSrcAddress, &s.skipSrcAddress},
                      std::pair{SnifferOverrideKey::skipDstAddress, &s.skipDstAddress}};
}

} // namespace

// A RULE-SET rule without a provider gives an empty list, as does a nesting rule without content.
// Repeated nested names are kept here.
std::vector<std::string> ruleSets(const Rule& rule) {
    if (rule.ruleAction == RuleAction::RULE_SET) {
        if (rule.ruleProvider) return {*rule.ruleProvider};
        return {};
    }
    if (nestsRules(rule.ruleAction) && rule.content) return ruleset::nestedNames(*rule.content);
    return {};
}

// Branches on the same conditions as ruleSets(const Rule&), so what is listed there is what gets
// renamed here. Keep the two in step.
Rule renamedRuleSets(const Rule& rule, const RenameMap& renames) {
    Rule out = rule;
    if (rule.ruleAction == RuleAction::RULE_SET) {
        if (rule.ruleProvider) out.ruleProvider = std::string(renamed(*rule.ruleProvider, renames));
    } else if (nestsRules(rule.ruleAction) && rule.content) {
        out.content = ruleset::renamedNested(*rule.content, renames);
    }
    return out;
}

std::vector<std::string> ruleSets(const ProfileOverrides& overrides) {
    std::vector<std::string> out;
    // Drops names already collected, with a linear search that keeps the first-seen order.
    auto add = [&](std::vector<std::string> names) {
        for (auto& n : names)
            if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(std::move(n));
    };
    const Dns& dns = overrides.dns;
    const auto& dnsKeys = overrides.dnsOverrideKeys;
    if (dnsKeys.contains(DnsOverrideKey::nameserverPolicy))
        for (const auto& [key, _] : dns.nameserverPolicy)
            add(ruleset::namesIn(key, true));
    if (dnsKeys.contains(DnsOverrideKey::proxyServerNameserverPolicy))
        for (const auto& [key, _] : dns.proxyServerNameserverPolicy)
            add(ruleset::namesIn(key, true));
    if (dnsKeys.contains(DnsOverrideKey::fakeIpFilter)) {
        // Entries are read as rule lines only when the mode itself is overridden and set to rule;
        // otherwise only their "rule-set:" prefix is considered.
        const bool ruleMode = dnsKeys.contains(DnsOverrideKey::fakeIpFilterMode) &&
                              dns.fakeIpFilterMode == FakeIpFilterMode::rule;
        for (const auto& entry : dns.fakeIpFilter)
            add(ruleMode ? ruleSets(Rule::parse(entry, 0)) : ruleset::namesIn(entry));
    }
    for (const auto& [key, list] : snifferLists(overrides.sniffer))
        if (overrides.snifferOverrideKeys.contains(key))
            for (const auto& entry : *list)
                add(ruleset::namesIn(entry));
    return out;
}

ProfileOverrides renamedRuleSets(const ProfileOverrides& overrides, const RenameMap& renames) {
    ProfileOverrides out = overrides;
    // Passes true for policyKey, as ruleSets does for these keys, so a name containing a colon is
    // matched whole.
    auto policy = [&](const std::string& key) { return ruleset::renamedIn(key, renames, true); };
    out.dns.nameserverPolicy = rekeyed(overrides.dns.nameserverPolicy, policy);
    out.dns.proxyServerNameserverPolicy = rekeyed(overrides.dns.proxyServerNameserverPolicy, policy);
    // The mode is not consulted, so all three forms are tried on each entry. The prefix and
    // leading forms exclude each other, since one needs a colon right after the word and the other
    // a comma, with blanks allowed before it.
    for (auto& entry : out.dns.fakeIpFilter)
        entry = ruleset::renamedNested(ruleset::renamedLeading(ruleset::renamedIn(entry, renames), renames),
                                       renames);
    for (auto& [key, list] : snifferLists(out.sniffer))
        for (auto& entry : *list)
            entry = ruleset::renamedIn(entry, renames);
    return out;
}

// Only the keys of the proxyProviders map change. If two providers end up with one name, rekeyed
// merges them into a single entry.
ProfileOverrides renamedProxyProviders(const ProfileOverrides& overrides, const RenameMap& renames) {
    ProfileOverrides out = overrides;
    out.proxyProviders = rekeyed(overrides.proxyProviders,
                                 [&](const std::string& key) { return std::string(renamed(key, renames)); });
    return out;
}

namespace ruleset {

std::vector<std::string> namesIn(std::string_view text, bool policyKey) {
    std::vector<std::string> out;
    if (auto range = ruleSetRange(text, policyKey))
        splitNames(text.substr(range->first, range->second - range->first),
                   [&](std::string_view name) { out.emplace_back(name); });
    return out;
}

std::string renamedIn(std::string_view text, const RenameMap& renames, bool policyKey) {
    auto range = ruleSetRange(text, policyKey);
    if (!range) return std::string(text);
    // The prefix is copied from the text, so its original upper or lower case survives the rename.
    std::string out(text.substr(0, range->first));
    // A flag is needed because an empty `out` piece says nothing about position: for ",a" the
    // first name is empty and the comma must still follow it.
    bool first = true;
    splitNames(text.substr(range->first, range->second - range->first), [&](std::string_view name) {
        if (!first) out += ',';
        first = false;
        out += renamed(name, renames);
    });
    // Puts back the colon and whatever follows it; nothing is left to add when the names ran to
    // the end.
    out += text.substr(range->second);
    return out;
}

std::vector<std::string> nestedNames(std::string_view text) {
    std::vector<std::string> out;
    forEachNested(
        text, [&](const Match& m) { out.emplace_back(text.substr(m.nameStart, m.nameEnd - m.nameStart)); });
    return out;
}

// Copies the text between names verbatim. For "((RULE-SET,ads),(DOMAIN,x))" with ads->block it
// copies [0, 11), adds "block" and goes on from 14.
std::string renamedNested(std::string_view text, const RenameMap& renames) {
    std::string out;
    std::size_t copied = 0;
    forEachNested(text, [&](const Match& m) {
        out += text.substr(copied, m.nameStart - copied);
        out += renamed(text.substr(m.nameStart, m.nameEnd - m.nameStart), renames);
        // Continues from nameEnd and not from m.end, because the blanks and the stop character
        // after the name belong to the output too.
        copied = m.nameEnd;
    });
    out += text.substr(copied);
    return out;
}

// "^(\s*RULE-SET\s*,\s*)([^,]+?)(\s*(?:,|$))", without regard to case.
std::string renamedLeading(std::string_view text, const RenameMap& renames) {
    std::size_t i = skipSpaces(text, 0);
    if (!startsWithNoCase(text, i, "RULE-SET")) return std::string(text);
    i = skipSpaces(text, i + 8);
    if (i >= text.size() || text[i] != ',') return std::string(text);
    // Here the end of the text does stop the name, so "RULE-SET,ads" matches as well as
    // "RULE-SET,ads,x". Parentheses are ordinary characters in this form.
    auto m = nameAfter(text, i + 1, skipSpaces(text, i + 1), ",", "", true);
    if (!m) return std::string(text);
    std::string out(text.substr(0, m->nameStart));
    out += renamed(text.substr(m->nameStart, m->nameEnd - m->nameStart), renames);
    out += text.substr(m->nameEnd);
    return out;
}

} // namespace ruleset
} // namespace orbelle
