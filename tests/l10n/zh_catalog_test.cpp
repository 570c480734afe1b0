/*
 * Checks the zh_CN catalogue in two ways: by writing rules applied to each text without arguments,
 * and by tables of exact wording. SetUp collects the keys of the texts without arguments in
 * fixedKeys_; the rule tests walk that list, gather their complaints in a local vector and report
 * them together at the end, so one run shows all the texts that break a rule. Texts are decoded
 * from UTF-8 to code points where a rule concerns single characters and searched as bytes
 * elsewhere. Messages with arguments have a table of their own, with one row for each. The last
 * fixture goes through AppLocalizations instead of the catalogue and resets the shared
 * localization state before and after its test.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/l10n/localization_delegate.h"
#include "app/l10n/message_lookup.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle::l10n {
namespace {

using namespace std::string_literals;

// Covers the main block of Chinese characters and Extension A, both ends included. Punctuation
// such as 。 (U+3002) and full-width forms lie outside, so the callers treat them as something
// other than Chinese characters.
bool isHan(char32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}
// The range test comes first because std::isalnum is defined only for unsigned char values and
// EOF. It also makes the function usable on single UTF-8 bytes: a byte of a Chinese character is
// 0x80 or more, or a very large value if char is signed, and gives false either way.
bool isAsciiAlnum(char32_t c) {
    return c < 0x80 && std::isalnum(static_cast<int>(c));
}

// Going through UCS-4 gives one element per code point, even beyond the BMP, where a QString would
// hold two units. "关于" is 6 bytes long and becomes 2 elements, so lengths and neighbours can be
// counted in characters.
std::u32string zhCodePoints(std::string_view utf8) {
    const auto ucs4 = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    return {ucs4.begin(), ucs4.end()};
}

// A plain byte search is enough for UTF-8, since a complete character cannot match from the middle
// of another one.
bool zhContains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Counts matches that do not overlap, because the next search starts after the whole match: "aa"
// is found once in "aaa". The part must not be empty, or the position would never advance.
std::size_t countOf(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string_view::npos; pos = text.find(part, pos + part.size()))
        ++n;
    return n;
}

// Puts each complaint on a line of its own, so a failed rule test prints a readable list. An empty
// vector gives an empty string.
std::string zhJoined(const std::vector<std::string>& items) {
    std::ostringstream out;
    for (const auto& item : items)
        out << "\n  " << item;
    return out.str();
}

// Maximal runs of ASCII letters (or of digits) in a text.
std::vector<std::string> asciiRuns(const std::string& text, bool digits) {
    std::vector<std::string> runs;
    const auto wanted = [digits](char c) {
        // Bytes of Chinese characters may be negative as plain char, and the character functions
        // accept only unsigned char values, hence the cast. The extra limit for letters keeps
        // those bytes out whatever the C locale is.
        const auto u = static_cast<unsigned char>(c);
        return digits ? std::isdigit(u) != 0 : (u < 0x80 && std::isalpha(u) != 0);
    };
    // Splits at each byte that is not wanted, other ASCII characters included. "USDT（TRC20）" gives
    // USDT and TRC as letters and 20 as digits, and "IPv6" gives IPv and 6.
    for (std::size_t i = 0; i < text.size();) {
        if (!wanted(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && wanted(text[end]))
            ++end;
        runs.push_back(text.substr(i, end - i));
        // Since text[i] was wanted, end is at least one past i, so the loop moves forward with
        // each run.
        i = end;
    }
    return runs;
}

// The word, or its plural in s, standing as a whole word of Latin letters.
bool hasWord(const std::string& text, const std::string& word) {
    // Compares whole runs and their case, so IPv6, whose letters form the run IPv, does not count
    // as IP, whereas IPs does.
    for (const auto& run : asciiRuns(text, false))
        if (run == word || run == word + "s") return true;
    return false;
}

// Holds the Chinese catalogue, the English one it is measured against, and the keys of the texts
// without arguments. Each test gets a new fixture object, so fixedKeys_ starts empty before SetUp
// fills it.
class ChineseCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        setCurrentLocale("zh_CN");
        zh_ = catalogFor("zh_CN");
        en_ = catalogFor("en");
        ASSERT_NE(zh_, nullptr);
        ASSERT_NE(en_, nullptr);
        // Runs after the null checks, because it dereferences zh_. The keys keep the order in
        // which the catalogue lists them, and so do the complaints built from them.
        for (const auto& key : zh_->keys())
            if (zh_->argumentCount(key) == 0) fixedKeys_.push_back(key);
    }

    // An absent result fails the test and yields a marker with the key in it. Two missing messages
    // therefore give different strings and cannot pass a comparison with each other.
    std::string text(std::string_view key, const std::vector<MessageArg>& args = {}) const {
        const auto result = zh_->format(key, args);
        EXPECT_TRUE(result.has_value()) << key;
        return result.value_or("<missing " + std::string(key) + ">");
    }
    // This helper and the next return the template itself, before any argument goes in. They
    // dereference the lookup result directly, so the key must be one that the catalogue holds; the
    // rule tests pass keys taken from zh_->keys().
    const std::string& english(const std::string& key) const { return *en_->rawTemplate(key); }
    const std::string& chinese(const std::string& key) const { return *zh_->rawTemplate(key); }

    const MessageLookup* zh_ = nullptr;
    const MessageLookup* en_ = nullptr;
    std::vector<std::string> fixedKeys_;

private:
    // Constructed with the fixture object and so before SetUp, which means that the locale set
    // there, and the changes PluralChoicesKeepOnlyTheOtherForm makes later, fall within this scope
    // and end with the test.
    ServiceScope localeScope_{{currentLocaleService.overrideWithNew()}}; // the tests' own locale
};

TEST_F(ChineseCatalog, ServesSimplifiedChineseInCatalogueOrder) {
    EXPECT_EQ(zh_->localeName(), "zh_CN");
    // A fatal check, because the lines below take the first, second and last key. The two totals
    // leave 1301 - 1165 = 136 messages with arguments, the number of rows in
    // EveryFunctionBuildsItsTemplate.
    ASSERT_EQ(zh_->keys().size(), 1301u);
    EXPECT_EQ(fixedKeys_.size(), 1165u);
    EXPECT_EQ(zh_->keys().front(), "about");
    EXPECT_EQ(text("about"), "关于");
    EXPECT_EQ(zh_->keys()[1], "aboutBuildVersion");
    EXPECT_EQ(zh_->argumentCount("aboutBuildVersion"), 1);
    EXPECT_EQ(zh_->keys().back(), "zhCN");
    EXPECT_EQ(text("zhCN"), "中文简体");
    EXPECT_EQ(zh_->argumentCount("agentRulesExample"), 5);
}

// Whitespace, script and line breaks of every fixed text.
TEST_F(ChineseCatalog, FixedTextsAreSingleLinesOfChinese) {
    // Used in both directions below: a listed text must equal the English one and hold no Chinese
    // character, and an unlisted text must do neither. Translating a listed text therefore means
    // taking it off the list.
    const std::set<std::string> sameAsEnglish{"brandName", "matchTarget", "mitm", "root", "url"};
    const std::set<std::string> withBreak{"inviteHeroTitle", "invitePosterHeadlinePlain",
                                          "platformAuthTagline"};
    std::vector<std::string> bad;
    for (const auto& key : fixedKeys_) {
        const std::string& t = chinese(key);
        const std::u32string cps = zhCodePoints(t);
        // Adds the key, the reason and the text to the list without ending the loop, so one text
        // can be reported for several reasons.
        const auto flag = [&](const std::string& why) { bad.push_back(key + ": " + why + " [" + t + "]"); };
        // The test for an empty text comes first because front and back need at least one byte.
        if (t.empty() || t.front() == ' ' || t.back() == ' ') flag("empty or edge space");
        // The limit counts code points and not bytes; a Chinese character takes three bytes in
        // UTF-8, so a byte count would be far higher.
        if (cps.size() > 129) flag("longer than 129 characters");
        for (char32_t c : cps) {
            if (c == U'\t' || c == 0x3000 || c == 0xA0) flag("tab, ideographic or no-break space");
            // The three ranges are the full-width digits, capitals and small letters. Full-width
            // punctuation such as ， (U+FF0C) and （ (U+FF08) falls outside them and stays allowed.
            if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
                flag("full-width digit or letter");
            if (c > 0xFFFF) flag("outside the BMP");
        }
        const QString q = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        // A text in composed normal form is left unchanged by normalizing it, so a difference
        // means that some character was stored in another form.
        if (q.normalized(QString::NormalizationForm_C) != q) flag("not NFC");
        // Listed texts must have exactly one line break and the others none, so a second break in
        // a listed text is reported too.
        if (countOf(t, "\n") != (withBreak.count(key) ? 1u : 0u)) flag("line breaks");
        // These texts take no arguments, so a brace would be shown to the user as it stands.
        if (zhContains(t, "{") || zhContains(t, "}")) flag("brace");
        const bool han = std::any_of(cps.begin(), cps.end(), isHan);
        // Reports both mismatches in one comparison: Chinese characters in a listed text, where
        // both sides are true, and none in an unlisted text, where both are false.
        if (han == (sameAsEnglish.count(key) > 0)) flag("Chinese characters present/absent");
        if ((t == english(key)) != (sameAsEnglish.count(key) > 0)) flag("equality with English");
    }
    EXPECT_TRUE(bad.empty()) << zhJoined(bad);
}

// Full-width punctuation, with ASCII marks only inside addresses, file names, the example rule,
// wildcards, alternatives, ranges and Latin terms.
TEST_F(ChineseCatalog, PunctuationIsFullWidth) {
    // Texts that have no final 。 although the English one ends in a full stop.
    const std::set<std::string> noFinalMark{"inviteRecordsEmpty", "platformNotificationEmpty",
                                            "simpleDirectLines", "updateDownloadStarted", "updateReadyTip"};
    const std::set<std::string> wildcards{"ruleActionDomainWildcardDesc", "ruleActionProcessNameWildcardDesc",
                                          "ruleActionProcessPathWildcardDesc"};
    const std::set<std::string> cornerQuoted{"coreBlockedBySmartAppControlTip", "platformQrWaitingHint",
                                             "platformScanHint"};
    // Pieces that may keep their ASCII marks. They are removed from a copy of the text before the
    // search for stray ASCII punctuation, so a new address or file name in a text needs an entry
    // here.
    const std::vector<std::string> notation{
        "192.168.0.0/16", "0.0.0.0:1053", "OrbelleCore.exe", "DOMAIN,example.com,DIRECT",
        "*和?",           "启动/停止",    "显示/隐藏",       " / "};
    // The marks allowed at the end of a text, besides a Chinese character and an ASCII letter or
    // digit. The comma and the enumeration mark 、 are not among them, so a text that breaks off
    // after one is reported.
    const std::u32string endMarks = U"。？…）；：%";
    std::vector<std::string> bad;
    for (const auto& key : fixedKeys_) {
        const std::string& t = chinese(key);
        const std::string& e = english(key);
        const auto flag = [&](const std::string& why) { bad.push_back(key + ": " + why + " [" + t + "]"); };
        for (const char* banned : {"\uFF01", "\"", "'", "\u2019", "...", "!", "(", ")"})
            if (zhContains(t, banned)) flag("holds " + std::string(banned));

        const bool ellipsis = t.ends_with("…");
        // An ellipsis may stand only at the end: a text that ends with one must contain exactly
        // one, any other text none.
        if (countOf(t, "…") != (ellipsis ? 1u : 0u)) flag("ellipsis before the end");
        // The Chinese text ends in an ellipsis exactly when the English one does.
        // storePaymentProcessingTitle is the exception and must have none: 收到付款，正在开通.
        if (ellipsis != (e.ends_with("…") && key != "storePaymentProcessingTitle")) flag("final ellipsis");
        if (t.ends_with("。") != (e.ends_with(".") && !noFinalMark.count(key))) flag("final full stop");
        // Where English ends in a question mark, Chinese must have a single ？ and have it at the
        // end; elsewhere the mark may not occur at all.
        if (t.ends_with("？") != e.ends_with("?") || countOf(t, "？") != (e.ends_with("?") ? 1u : 0u))
            flag("question mark");
        const bool parens = zhContains(e, "(");
        // Parentheses follow the English text, with a single pair at most: 提现金额（元） passes only if
        // its English text has an opening parenthesis too.
        if (countOf(t, "（") != (parens ? 1u : 0u) || countOf(t, "）") != (parens ? 1u : 0u))
            flag("parentheses");
        if ((zhContains(t, "「") || zhContains(t, "」")) != (cornerQuoted.count(key) > 0))
            flag("corner brackets");
        if (countOf(t, "「") != countOf(t, "」")) flag("unbalanced corner brackets");
        if ((zhContains(t, "“") || zhContains(t, "”")) != (key == "qrcodeTooLongTip")) flag("curly quotes");
        // The ASCII * and ? are the signs being explained in the three wildcard texts, which must
        // contain at least one of them; other texts may not.
        if ((zhContains(t, "*") || zhContains(t, "?")) != (wildcards.count(key) > 0)) flag("wildcards");

        const std::u32string cps = zhCodePoints(t);
        const char32_t last = cps.back();
        if (endMarks.find(last) == std::u32string::npos && !isHan(last) && !isAsciiAlnum(last))
            flag("last character");

        std::string rest = t;
        // The search restarts from the beginning after each replacement, and it ends because each
        // replacement makes the text shorter. " / " leaves one space behind so that the words on
        // its two sides do not run together.
        for (const auto& token : notation)
            for (auto pos = rest.find(token); pos != std::string::npos; pos = rest.find(token))
                rest.replace(pos, token.size(), token == " / " ? " " : "");
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            // Goes through the text by bytes. In the C locale the bytes of Chinese characters and
            // full-width marks are not punctuation, so only ASCII marks get past this line.
            if (!std::ispunct(static_cast<unsigned char>(c))) continue;
            // A hyphen is accepted only between two ASCII letters or digits, as in MATCH-TARGET.
            // The index tests come before the neighbours are read, so a hyphen at either end of
            // the text is reported.
            const bool hyphen = c == '-' && i > 0 && i + 1 < rest.size() && isAsciiAlnum(rest[i - 1]) &&
                                isAsciiAlnum(rest[i + 1]);
            // The only ASCII percent sign allowed is the one in 剩余不足1%.
            const bool percent = c == '%' && key == "simpleRemainingLessOne";
            if (!hyphen && !percent) flag("ASCII punctuation " + std::string(1, c));
        }
    }
    EXPECT_TRUE(bad.empty()) << zhJoined(bad);
}

// A space only where Latin letters or digits meet Chinese, and around the arrow, the middle dot and
// a named separator; each text spaces its meetings one way, except four.
TEST_F(ChineseCatalog, SpacesStandOnlyBesideLatinTermsAndSeparators) {
    // Texts that must hold both ways of writing, with and without a space between Latin and
    // Chinese. Making the spacing of one of them uniform also means removing it from this set.
    const std::set<std::string> mixedSpacing{"ruleActionDscpDesc", "socks5ChainHelpExit",
                                             "socks5ChainHelpIntro", "socks5ChainHelpWhitelist"};
    // Terms that need a space wherever they meet a Chinese character. The match is exact, so TUN
    // is covered but a longer term that contains it is not.
    const std::set<std::u32string> alwaysSpaced{U"Google", U"TikTok", U"TUN", U"Windows", U"AI", U"age"};
    const std::u32string fullWidth = U"，。、？；：（）「」“”…";
    std::vector<std::string> bad;
    for (const auto& key : fixedKeys_) {
        const std::string& t = chinese(key);
        const std::u32string cps = zhCodePoints(t);
        const auto flag = [&](const std::string& why) { bad.push_back(key + ": " + why + " [" + t + "]"); };
        if (zhContains(t, "  ")) flag("two spaces");
        for (std::size_t i = 0; i < cps.size(); ++i) {
            const char32_t c = cps[i];
            // An arrow or middle dot needs a space on both sides. The tests for the first and last
            // position come first, so neither neighbour is read outside the text.
            if (c == U'→' || c == U'·') {
                if (i == 0 || i + 1 == cps.size() || cps[i - 1] != U' ' || cps[i + 1] != U' ')
                    flag("arrow or dot without spaces");
            }
            if (c != U' ') continue;
            const char32_t a = cps[i - 1], b = cps[i + 1];
            // A space has to have a reason on one of its sides: an ASCII letter or digit, or a
            // separator. Between two Chinese characters, or next to full-width punctuation, it is
            // reported whatever the other side is.
            if (isHan(a) && isHan(b)) flag("space between Chinese characters");
            const auto separator = [](char32_t x) { return x == U'→' || x == U'·' || x == U'/'; };
            if (!isAsciiAlnum(a) && !isAsciiAlnum(b) && !separator(a) && !separator(b)) flag("stray space");
            if (fullWidth.find(a) != std::u32string::npos || fullWidth.find(b) != std::u32string::npos)
                flag("space beside full-width punctuation");
        }

        // Meetings of a run of Latin letters or digits (with . - : / , inside) with a Chinese character.
        int spaced = 0, tight = 0;
        // Finds each Latin or numeric term and looks at its two neighbours. In "TUN 模式" the term
        // TUN has nothing on its left, and on its right a space followed by 模, so spaced becomes 1
        // and tight stays 0.
        for (std::size_t i = 0; i < cps.size();) {
            if (!isAsciiAlnum(cps[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            // The joining marks are passed over, but end moves only when another letter or digit
            // follows. 8000-9000 is therefore one term, while a mark after the last letter or
            // digit is left out. A space ends the term, so two words with a space between them are
            // two terms.
            for (std::size_t j = i; j < cps.size(); ++j) {
                if (isAsciiAlnum(cps[j]))
                    end = j + 1;
                else if (std::u32string_view(U".-:/,").find(cps[j]) == std::u32string_view::npos)
                    break;
            }
            const std::u32string term = cps.substr(i, end - i);
            const bool digits =
                std::all_of(term.begin(), term.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
            // Looks outward from the term, with step -1 to the left and 1 to the right. The index
            // is signed because the place before a term at the start of the text is -1.
            const auto meet = [&](std::ptrdiff_t next, std::ptrdiff_t step) {
                if (next < 0 || next >= static_cast<std::ptrdiff_t>(cps.size())) return;
                bool withSpace = false;
                // Passes over one space and remembers it, so the character behind the space
                // decides whether this is a meeting with Chinese.
                if (cps[static_cast<std::size_t>(next)] == U' ') {
                    next += step;
                    withSpace = true;
                    if (next < 0 || next >= static_cast<std::ptrdiff_t>(cps.size())) return;
                }
                // Punctuation or another Latin term on this side is no meeting, and neither
                // counter changes.
                if (!isHan(cps[static_cast<std::size_t>(next)])) return;
                (withSpace ? spaced : tight) += 1;
                const std::string name =
                    QString::fromUcs4(term.data(), static_cast<qsizetype>(term.size())).toStdString();
                // A number by itself needs a space, except in 剩余不足1%. The term IPv6 is not made of
                // digits alone, so IPv6超时 is allowed to stand without one.
                if (!withSpace && (alwaysSpaced.count(term) || (digits && key != "simpleRemainingLessOne")))
                    flag(name + " without a space");
                if (withSpace && term == U"Android") flag("Android with a space");
            };
            meet(static_cast<std::ptrdiff_t>(i) - 1, -1);
            meet(static_cast<std::ptrdiff_t>(end), 1);
            i = end;
        }
        // In 匹配DSCP标记（仅限 tproxy udp 入站） DSCP touches Chinese on both sides, so tight is 2. tproxy
        // meets 限 and udp meets 入, each across a space, so spaced is 2. The text is mixed and has
        // to be listed, as it is.
        if ((spaced > 0 && tight > 0) != (mixedSpacing.count(key) > 0)) flag("mixed spacing");
    }
    EXPECT_TRUE(bad.empty()) << zhJoined(bad);
}

// Abbreviations and names stay Latin as the English text writes them; the listed terms are rendered.
TEST_F(ChineseCatalog, LatinTermsAndNumbersFollowTheEnglishText) {
    // For each key, the one Latin word that Chinese may use although the English text does not
    // have it in that spelling. The permission holds for that key alone.
    const std::map<std::string, std::string> recased{
        {"ageSecretKey", "age"},       {"socksPort", "Socks"},          {"tproxyPort", "Tproxy"},
        {"useHosts", "Hosts"},         {"useSystemHosts", "Hosts"},     {"ruleActionUidDesc", "USER"},
        {"ruleActionDscpDesc", "udp"}, {"inviteStep1Body", "Telegram"}, {"socks5ChainHelpTikTok", "TikTok"}};
    // Texts that may contain no digits at all. Their numbers are written with Chinese numerals, as
    // in 一、如何成为代理.
    const std::set<std::string> numbersInWords{
        "agentRulesBecome",     "agentRulesRates",     "agentRulesWithdraw",   "agentRulesNotice",
        "invitePeriodHalfYear", "invitePeriodTwoYear", "invitePeriodThreeYear"};
    // Texts that show a digit where the English one has none, such as 每日 0 点重置.
    const std::set<std::string> spelledAsDigits{"agentApplyReviewHint", "storeTrafficDaily"};
    std::vector<std::string> bad;
    int qrTexts = 0;
    for (const auto& key : fixedKeys_) {
        const std::string& t = chinese(key);
        const std::string& e = english(key);
        const auto flag = [&](const std::string& why) { bad.push_back(key + ": " + why + " [" + t + "]"); };
        // A text keeps these abbreviations when the English one uses them, as a whole word or with
        // a plural s. IP may be dropped in socks5ChainDescription.
        for (const std::string word : {"VPN", "DNS", "IP"})
            if (hasWord(e, word) && !hasWord(t, word) && !(word == "IP" && key == "socks5ChainDescription"))
                flag("drops " + word);
        // LAN works the other way round from the abbreviations above: it must be translated as 局域网
        // and may not remain in Latin letters as well.
        if (hasWord(e, "LAN") && (!zhContains(t, "局域网") || zhContains(t, "LAN"))) flag("LAN");
        if (zhContains(e, "QR code")) {
            ++qrTexts;
            if (!zhContains(t, "二维码")) flag("QR code");
        }
        if (key.starts_with("platformGoogleCallback") && hasWord(e, "app") && !zhContains(t, "客户端"))
            flag("app of the callback page");
        for (const auto& word : asciiRuns(t, false)) {
            // A Latin word in the Chinese text must occur in the English one, alone or with a
            // plural s, or be the word allowed for this key. This catches a changed spelling or
            // case as well as an invented term.
            const auto it = recased.find(key);
            if (!hasWord(e, word) && !(it != recased.end() && it->second == word)) flag("Latin word " + word);
        }

        const auto digitsHere = asciiRuns(t, true);
        const auto digitsThere = asciiRuns(e, true);
        if (numbersInWords.count(key)) {
            if (!digitsHere.empty()) flag("digits where a word is wanted");
        } else if (key != "agentChannelHint") {
            // Each number in the English text must turn up in the Chinese one, in any position.
            // Additional numbers are not reported here, and the check below reports them only when
            // English has no digits at all. agentChannelHint, which writes 3 千, is excused from
            // this loop.
            for (const auto& run : digitsThere)
                if (std::find(digitsHere.begin(), digitsHere.end(), run) == digitsHere.end())
                    flag("lost " + run);
        }
        if (!digitsHere.empty() && digitsThere.empty() && !spelledAsDigits.count(key)) flag("digits added");
    }
    // An exact total keeps the QR code check from passing merely because its condition stopped
    // matching. A text added with QR code in its English version changes this number.
    EXPECT_EQ(qrTexts, 16);
    EXPECT_TRUE(bad.empty()) << zhJoined(bad);
    // This text speaks of scanning and not of the code itself, so 二维码 may not appear in it.
    EXPECT_TRUE(zhContains(text("platformQrCancelled"), "扫码") &&
                !zhContains(text("platformQrCancelled"), "二维码"));
}

// Informal address, first person for the user's own things, no plural distinctions.
TEST_F(ChineseCatalog, AddressesTheUserInformally) {
    // Tallies over the fixed texts, compared with exact numbers after the loop. A new text that
    // addresses the user with 你 or begins with 正在 therefore changes a total here.
    int addressed = 0, progress = 0, progressWithEllipsis = 0;
    std::vector<std::string> bad;
    for (const auto& key : fixedKeys_) {
        const std::string& t = chinese(key);
        // The escape is 您, the polite form of you. No text may use it; where the user is
        // addressed, 你 is the form.
        if (zhContains(t, "\u60A8")) bad.push_back(key + ": polite pronoun");
        if (zhContains(t, "我们") && key != "platformForgotPasswordSubtitle") bad.push_back(key + ": we");
        if (zhContains(t, "你")) ++addressed;
        if (t.starts_with("正在")) {
            ++progress;
            if (t.ends_with("…")) ++progressWithEllipsis;
        }
    }
    EXPECT_TRUE(bad.empty()) << zhJoined(bad);
    EXPECT_EQ(addressed, 27);
    EXPECT_EQ(progress, 24);
    // 18 of the 24 texts that begin with 正在 end in an ellipsis, so the other 6 stand without one.
    EXPECT_EQ(progressWithEllipsis, 18);
    EXPECT_EQ(text("simpleMe"), "我的");

    // Pairs of keys that must share one Chinese text. Many are the singular and plural of an
    // English word, as rule and rules both read 规则; others are different keys with one meaning, as
    // compact and tight both read 紧凑.
    const std::vector<std::pair<std::string, std::string>> sharedTexts{
        {"closeConnection", "closeConnections"},
        {"connection", "connections"},
        {"connection", "simpleConnection"},
        {"filter", "filters"},
        {"log", "logs"},
        {"mitmModule", "mitmModules"},
        {"port", "ports"},
        {"profile", "profiles"},
        {"request", "requests"},
        {"rule", "rules"},
        {"compact", "tight"},
        {"close", "turnOff"},
        {"agentWithdrawalPaid", "inviteFilterRewarded"},
        {"platformNoNodes", "simpleNoAvailableLine"}};
    for (const auto& [a, b] : sharedTexts)
        EXPECT_EQ(text(a), text(b)) << a << " / " << b;
    // The opposite case: exit is the command 退出 and outboundExit the network exit 出口, so these two
    // may not fall together. The same goes for key and secretKey.
    EXPECT_NE(text("exit"), text("outboundExit"));
    EXPECT_NE(text("key"), text("secretKey"));
}

// Compares whole texts, so spacing and line breaks count along with the wording. The rule tests
// above would accept many other translations; this table pins the ones listed.
TEST_F(ChineseCatalog, GivenFixedTextsAreExact) {
    const std::vector<std::pair<std::string, std::string>> rows{
        {"account", "账号"},
        {"actionStart", "启动/停止"},
        {"actionView", "显示/隐藏"},
        {"ageSecretKey", "age 私钥"},
        {"agentApplyReviewHint", "审核通常 1 个工作日内完成，通过后子域自动开通。"},
        {"agentCenter", "代理中心"},
        {"agentChannelHint", "例如：Telegram 频道，约 3 千订阅"},
        {"agentRulesBecome", "一、如何成为代理"},
        {"agentRulesNotice", "四、特别说明"},
        {"agentRulesRates", "二、返利比例"},
        {"agentRulesWithdraw", "三、提现规则"},
        {"agentSlugRule", "3–20 位小写字母、数字或连字符"},
        {"agentWithdrawAmountLabel", "提现金额（元）"},
        {"agentWithdrawalPaid", "已到账"},
        {"brandName", "Orbelle VPN"},
        {"cancel", "取消"},
        {"close", "关闭"},
        {"closeConnection", "关闭连接"},
        {"closeConnections", "关闭连接"},
        {"compact", "紧凑"},
        {"confirm", "确定"},
        {"connected", "已连接"},
        {"connecting", "连接中…"},
        {"connection", "连接"},
        {"connections", "连接"},
        {"coreBlockedBySmartAppControlTip",
         "Windows 智能应用控制拦截了未签名的 OrbelleCore.exe。请打开 Windows 安全中心 → 应用和浏览器控制 → "
         "智能应用控制设置，选择「关闭」后重新启动 Orbelle VPN。智能应用控制关闭后无法再开启，除非重装 "
         "Windows。"},
        {"delay", "延迟"},
        {"delayTest", "延迟测试"},
        {"direct", "直连"},
        {"disconnected", "已断开"},
        {"en", "英语"},
        {"entries", "个条目"},
        {"es", "西班牙语"},
        {"exit", "退出"},
        {"filter", "筛选"},
        {"filters", "筛选"},
        {"fr", "法语"},
        {"global", "全局"},
        {"helperCorruptTip", "Helper 服务不可用，无法启用 TUN 模式，请重新安装 Orbelle VPN。"},
        {"initFailedTip", "Orbelle VPN "
                          "启动时出错，无法继续运行。可以复制错误详情用于反馈；如果问题反复出现，清除数据后通"
                          "常可以重新启动。"},
        {"inviteFilterRewarded", "已到账"},
        {"inviteFriends", "邀请好友"},
        {"inviteHeroBadge", "邀请越多 · 时长越长"},
        {"inviteHeroTitle", "邀请好友\n免费续会员"},
        {"inviteInviteeGiftLabel", "好友也有礼："},
        {"invitePosterHeadlinePlain", "我在用 Orbelle VPN\n邀你一起用"},
        {"invitePosterScan", "扫码注册 · 邀请码"},
        {"inviteStep1Body", "微信、Telegram、朋友圈都可以"},
        {"ipv6Timeout", "IPv6超时（毫秒）"},
        {"ja", "日语"},
        {"ko", "韩语"},
        {"log", "日志"},
        {"logs", "日志"},
        {"matchTarget", "MATCH-TARGET"},
        {"mitm", "MITM"},
        {"mitmModule", "模块"},
        {"mitmModules", "模块"},
        {"mode", "模式"},
        {"noData", "暂无数据"},
        {"outboundExit", "出口"},
        {"platformAbout", "关于Orbelle VPN"},
        {"platformAuthTagline", "轻轻一点，\n世界近一点。"},
        {"platformDeviceQuotaLabel", "台设备已登录"},
        {"platformDevices", "设备管理"},
        {"platformLogin", "登录"},
        {"platformLogout", "退出登录"},
        {"platformLogoutNotice", "确定退出登录？"},
        {"platformNoNodes", "暂无可用线路"},
        {"platformNotifications", "通知"},
        {"platformQrWaitingHint", "在已登录的手机版「我的」中点击右上角「扫一扫」，扫描并确认电脑资料。"},
        {"platformRegister", "注册账号"},
        {"platformRegisterSubtitle", "创建账号，开始使用Orbelle VPN。"},
        {"platformScanHint", "将电脑版「扫码登录」的二维码放入框内"},
        {"port", "端口"},
        {"ports", "端口"},
        {"profile", "配置"},
        {"profiles", "配置"},
        {"proxies", "代理"},
        {"proxyGroup", "策略组"},
        {"qrcodeTooLongTip", "链接过长，无法生成二维码，请改用“复制链接”。"},
        {"request", "请求"},
        {"requests", "请求"},
        {"root", "Root"},
        {"ru", "俄语"},
        {"rule", "规则"},
        {"ruleActionDscpDesc", "匹配DSCP标记（仅限 tproxy udp 入站）"},
        {"ruleActionUidDesc", "匹配 Linux USER ID"},
        {"rules", "规则"},
        {"save", "保存"},
        {"saveChanges", "是否保存更改？"},
        {"secretKey", "密钥"},
        {"settings", "设置"},
        {"simpleConnect", "一键连接"},
        {"simpleConnection", "连接"},
        {"simpleCurrentLine", "当前线路"},
        {"simpleDisconnect", "断开连接"},
        {"simpleLineDirect", "直连"},
        {"simpleLineRelay", "中转"},
        {"simpleLines", "线路"},
        {"simpleLoginWrenly", "登录Orbelle VPN"},
        {"simpleMe", "我的"},
        {"simpleNoAvailableLine", "暂无可用线路"},
        {"simpleRemainingLessOne", "剩余不足1%"},
        {"simpleRouting", "上网方式"},
        {"simpleRule", "智能分流"},
        {"simpleStore", "商店"},
        {"simpleSubscription", "当前套餐"},
        {"simpleSwitchLine", "切换线路"},
        {"simpleWelcome", "欢迎使用Orbelle VPN"},
        {"socks5ChainDescription", "先通过Orbelle线路连接，再使用你指定的代理访问海外服务。接入住宅代理后，可"
                                   "将它作为网站看到的网络出口。"},
        {"socks5ChainHelpExit", "Orbelle负责第一段连接，住宅代理提供最终访问网站的出口。住宅 IP "
                                "的地区、是否固定及使用额度，由你的代理供应商决定。"},
        {"socks5ChainHelpIntro",
         "让海外服务通过你指定的住宅 IP 访问。链式代理把Orbelle线路与你自己的住宅代理连接起来。"},
        {"socks5ChainHelpRoute", "你的设备 → Orbelle线路 → 住宅代理 → 海外服务"},
        {"socks5ChainHelpWhitelist", "使用 IP 白名单认证时，需要授权第一层Orbelle节点的公网出口 IP。"},
        {"socks5ChainTitle", "链式代理"},
        {"socksPort", "Socks端口"},
        {"stop", "暂停"},
        {"storeBuyNow", "立即购买"},
        {"storeDeviceUnit", "台"},
        {"storeOrders", "订单"},
        {"storePaymentProcessingTitle", "收到付款，正在开通"},
        {"storeTrafficDaily", "每日 0 点重置"},
        {"systemProxy", "系统代理"},
        {"tight", "紧凑"},
        {"tproxyPort", "Tproxy端口"},
        {"traffic", "流量"},
        {"tun", "TUN 模式"},
        {"turnOff", "关闭"},
        {"url", "URL"},
        {"useHosts", "使用Hosts"},
        {"useSystemHosts", "使用系统Hosts"},
        {"zhCN", "中文简体"},
    };
    // A wrong row is reported and the loop goes on, so one run lists all the differences.
    for (const auto& [key, expected] : rows)
        EXPECT_EQ(text(key), expected) << key;

    // The example rule is the English one, after one space.
    const std::string& rule = english("ruleTextInvalid");
    // Cuts the English text from "DOMAIN," to its end and appends that to the Chinese sentence, so
    // a change of the English example has to be carried over to Chinese.
    EXPECT_EQ(text("ruleTextInvalid"),
              "规则必须以受支持的类型开头，例如 " + rule.substr(rule.find("DOMAIN,")));
    // The three wildcard texts share one ending, with the ASCII * and ? that the punctuation test
    // allows them.
    for (const char* key : {"ruleActionDomainWildcardDesc", "ruleActionProcessNameWildcardDesc",
                            "ruleActionProcessPathWildcardDesc"})
        EXPECT_TRUE(text(key).ends_with("仅支持*和?通配符")) << key;
    EXPECT_TRUE(zhContains(text("invalidPortRangeContent"), "443 或 8000-9000"));
    // The three texts are joined so that one count covers them all; the separator hint must occur
    // three times in total.
    EXPECT_EQ(countOf(text("invalidRangeContent") + text("ruleActionInUserDesc") +
                          text("ruleActionRematchNameDesc"),
                      " / 分隔"),
              3u);
}

struct FunctionRow {
    // The key names the message, the arguments are given in the order format takes them, and the
    // expected text is the finished sentence.
    const char* key;
    std::vector<MessageArg> args;
    std::string expected;
};

// Every function with marked arguments; the counts of the five plural choices are 1.
TEST_F(ChineseCatalog, EveryFunctionBuildsItsTemplate) {
    // The number in each mark is the argument's position, so the expected text shows where that
    // argument goes. In agentRulesLevel the third argument comes before the second: "L#1 满 #3 人
    // #2；". Messages with a plain count accept a marker as text, while the plural ones need a real
    // number and get 1.
    const std::vector<FunctionRow> rows{
        {"aboutBuildVersion", {"#1"s}, "构建版本 #1"},
        {"accessControlSelectedCount", {"#1"s}, "已选 #1"},
        {"addedToLocalProxies", {"#1"s}, "已将 #1 添加到本地代理"},
        {"agentBackupLink", {"#1"s}, "备用邀请链接：#1"},
        {"agentCommissionLine", {"#1"s, "#2"s, "#3"s}, "#1 · 订单 #2 · #3"},
        {"agentDomainChangeAvailable", {"#1"s}, "#1 后可再次更换"},
        {"agentDomainChangePending", {"#1"s}, "更换为 #1 审核中"},
        {"agentEligibilityHint",
         {"#1"s, "#2"s},
         "再邀请 #1 位好友完成付费（#2 天确认期后计入），即可申请成为代理。"},
        {"agentInviteeLine", {"#1"s, "#2"s}, "#1 注册 · #2"},
        {"agentInviteePaidTotal", {"#1"s, "#2"s}, "累计实付 #1 · 贡献返利 #2"},
        {"agentLevelMaxed", {"#1"s}, "已达最高等级 · 新好友首单始终返 #1"},
        {"agentLevelNext", {"#1"s, "#2"s, "#3"s}, "再邀请 #1 位付费好友升至 L#2 · 新好友首单始终返 #3"},
        {"agentPaidInviteesCount", {"#1"s, "#2"s}, "有效付费邀请 #1 / #2"},
        {"agentPeople", {"#1"s}, "#1 人"},
        {"agentRejectedReason", {"#1"s}, "原因：#1"},
        {"agentRuleFirst", {"#1"s}, "首单 #1"},
        {"agentRuleLevel", {"#1"s}, "等级 #1"},
        {"agentRuleReversal", {"#1"s}, "订单退款 · #1"},
        {"agentRulesBecomeBody",
         {"#1"s},
         "有效付费邀请满 #1 人后，在代理中心提交申请，审核通过即开通专属子域。"},
        {"agentRulesExample",
         {"#1"s, "#2"s, "#3"s, "#4"s, "#5"s},
         "举例：好友 A 首次付费 #1，你获得 #2；A 之后续费 #3，若你此时为 L#4，再获得 #5。"},
        {"agentRulesFirstOrder", {"#1"s}, "每位好友首笔付费返利 #1，后续按代理等级返利；"},
        {"agentRulesLevel", {"#1"s, "#2"s, "#3"s}, "L#1 满 #3 人 #2；"},
        {"agentRulesLevelBase", {"#1"s, "#2"s}, "L#1 开通即享 #2；"},
        {"agentRulesSettle", {"#1"s}, "订单完成 #1 天后结算到余额，可提现。"},
        {"agentRulesWithdrawFee",
         {"#1"s, "#2"s, "#3"s},
         "#1 以下扣 #2 USDT，以上免；地址无 USDT 另扣 #3 USDT；"},
        {"agentRulesWithdrawMethod", {"#1"s}, "USDT（TRC20），最低 #1；"},
        {"agentRulesWithdrawRate", {"#1"s}, "1 USDT = ¥#1；"},
        {"agentSlugAvailable", {"#1"s}, "#1 可以使用"},
        {"agentSubmittedAt", {"#1"s}, "#1 提交"},
        {"agentWithdrawAmountHint", {"#1"s, "#2"s}, "最低 #1 · #2 及以上免手续费"},
        {"agentWithdrawConversion", {"#1"s}, "折算（1 USDT = ¥#1）"},
        {"agentWithdrawInactiveNote",
         {"#1"s},
         "若该地址从未持有 USDT，打款时再扣 #1 USDT。以审核时为准，7 天内到账。"},
        {"agentWithdrawMinimum", {"#1"s}, "满 #1 可提现"},
        {"agentWithdrawalLine", {"#1"s, "#2"s}, "#1 · #2"},
        {"agentWithdrawalRejectReason", {"#1"s}, "驳回原因：#1"},
        {"agentWithdrawalTxid", {"#1"s}, "交易哈希：#1"},
        {"agentWithdrawingAmount", {"#1"s}, "提现中 #1"},
        {"alreadyInLocalProxies", {"#1"s}, "本地代理中已有 #1"},
        {"clearDataFailed", {"#1"s}, "清除数据失败：#1"},
        {"coreBlockedByPolicyTip",
         {"#1"s},
         "Windows 拒绝运行 OrbelleCore.exe（错误 #1）。智能应用控制、AppLocker "
         "等应用控制策略会拦截未签名程序，请在该策略中放行 Orbelle VPN 或关闭策略后重试。"},
        {"crashDetectedTip",
         {"#1"s},
         "应用连续两次未能完成启动。为打断崩溃循环，已取消选中配置 "
         "#1，并跳过本次自动配置，你可以随时重新选中它。"},
        {"customIssueCoreRejected", {"#1"s}, "内核无法解析该代理：#1"},
        {"customIssueDialerLoop", {"#1"s, "#2"s}, "#1 经 #2 拨号，而 #2 又会回到 #1，形成环路"},
        {"customIssueDuplicateName", {"#1"s}, "名称 #1 已被其他代理或策略组使用"},
        {"customIssueGroupLoop", {"#1"s}, "策略组之间存在循环引用：#1"},
        {"customIssueInvalidEmptyFallback", {"#1"s}, "空组兜底只能是代理，#1 不存在或是策略组"},
        {"customIssueInvalidFilter", {"#1"s, "#2"s}, "#1不是有效的正则：#2"},
        {"customIssueMissingDialer", {"#1"s}, "拨号代理 #1 不存在"},
        {"customIssueMissingProviders", {"#1"s}, "以下代理集不存在：#1"},
        {"customIssueMissingProxies", {"#1"s}, "以下代理或策略不存在：#1"},
        {"customIssueReservedName", {"#1"s}, "#1 是内置策略名，不能在此使用"},
        {"daysAgo", {"#1"s}, "#1 天前"},
        {"daysAgoShort", {"#1"s}, "#1 天前"},
        {"deleteMultipTip", {"#1"s}, "确定删除选中的#1吗？"},
        {"details", {"#1"s}, "#1详情"},
        {"dialerProxyLoopStopped", {"#1"s}, "经 #1 拨号会绕回使用它的代理，连接已中止"},
        {"emptyTip", {"#1"s}, "#1不能为空"},
        {"existsTip", {"#1"s}, "#1当前已存在"},
        {"failedCount", {"#1"s}, "#1 项失败，点击查看"},
        {"failedItem", {"#1"s, "#2"s}, "#1：#2"},
        {"geoSkipped", {"#1"s}, "#1 已是最新版本"},
        {"geoUpdated", {"#1"s}, "#1 已更新"},
        {"hoursAgo", {"#1"s}, "#1 小时前"},
        {"hoursAgoShort", {"#1"s}, "#1 小时前"},
        {"invalidPolicy", {"#1"s}, "#1 是一个无效的策略"},
        {"invalidRuleSet", {"#1"s}, "#1 不是有效的规则集"},
        {"invalidSubRule", {"#1"s}, "#1 是一个无效的SUB_RULE"},
        {"inviteBannerSubtitle", {"#1"s, "#2"s}, "好友买#1，你得 #2"},
        {"inviteDays", {std::int64_t{1}}, "1 天"},
        {"inviteDaysUnit", {std::int64_t{1}}, "天"},
        {"inviteFriendBuys", {"#1"s}, "好友买#1"},
        {"inviteInviteeGift", {"#1"s}, "填你的邀请码，首单再送 TA #1"},
        {"inviteMonths", {std::int64_t{1}}, "1 个月"},
        {"inviteMonthsUnit", {std::int64_t{1}}, "个月"},
        {"invitePendingNote", {"#1"s}, "另有 #1 待使用，下次开通套餐时一并加上"},
        {"invitePosterHeadline", {"#1"s}, "我在用 Orbelle VPN\n送你 #1 会员"},
        {"inviteRecordBought", {"#1"s, "#2"s}, "购买#1 · #2"},
        {"inviteRecordRegistered", {"#1"s}, "已注册 · #1"},
        {"inviteRemind", {std::int64_t{1}, "#2"s}, "还有 1 位好友没下单，提醒 TA 首单可领 #2 新人礼"},
        {"inviteRuleBonus", {"#1"s}, "好友首单额外送 TA #1 新人礼"},
        {"inviteRulesIntro",
         {"#1"s},
         "好友注册时填写邀请码 #1 即绑定成功。之后好友每次购买会员，你都获得对应时长。"},
        {"inviteShareText",
         {"#1"s, "#2"s, "#3"s},
         "我在用 Orbelle VPN，注册时填写我的邀请码 #1，首单多送 #2：#3"},
        {"inviteShareTextPlain", {"#1"s, "#2"s}, "我在用 Orbelle VPN，注册时填写我的邀请码 #1：#2"},
        {"itemsCount", {"#1"s}, "#1 项"},
        {"lineIssueTip", {"#1"s, "#2"s}, "第 #1 行：#2"},
        {"maxLengthTip", {"#1"s, "#2"s}, "#1最多#2个字符"},
        {"minutesAgo", {"#1"s}, "#1 分钟前"},
        {"minutesAgoShort", {"#1"s}, "#1 分钟前"},
        {"mitmCertutilMissing", {"#1"s}, "Chrome 和 Firefox 使用自己的证书库，需要 certutil：#1"},
        {"mitmFileTooLarge", {"#1"s}, "文件大于 #1 MB"},
        {"mitmModuleScriptsChanged", {"#1"s}, "#1 的脚本有变化，已关闭"},
        {"monthsAgo", {"#1"s}, "#1 个月前"},
        {"monthsAgoShort", {"#1"s}, "#1 个月前"},
        {"networkAccessDeniedError", {"#1"s}, "服务器拒绝访问（HTTP #1），链接可能已过期或凭据有误"},
        {"networkBadResponseError", {"#1"s}, "服务器拒绝了请求（HTTP #1）"},
        {"networkNotFoundError", {"#1"s}, "该地址下没有内容（HTTP #1），请确认链接是否正确"},
        {"networkRequestFailed", {"#1"s}, "网络请求失败：#1"},
        {"networkServerError", {"#1"s}, "服务器出现问题（HTTP #1），请稍后再试"},
        {"platformDeviceLastActive", {"#1"s}, "最后活跃 #1"},
        {"platformDeviceQuotaShort", {"#1"s, "#2"s}, "#1 / #2 台"},
        {"platformDeviceQuotaUsage", {"#1"s, "#2"s}, "当前已登录 #1 台，设备上限 #2 台。"},
        {"platformDeviceRemoved", {"#1"s}, "#1 已移除，设备名额已释放。"},
        {"platformGoogleVerifyEmail", {"#1"s}, "请验证 #1，以关联已有账户。"},
        {"platformLimitHint", {"#1"s, "#2"s}, "当前套餐最多登录 #1 台设备，请选择至少 #2 台退出。"},
        {"platformLimitThisDevice", {"#1"s}, "即将登录 · #1"},
        {"platformQrExpiresIn", {"#1"s}, "#1 秒后过期"},
        {"portTip", {"#1"s}, "#1 必须在 1024 到 49151 之间"},
        {"safeModeAppTitle", {"#1"s}, "#1（安全模式）"},
        {"secondsCount", {"#1"s}, "#1 秒"},
        {"simpleAutoSelectCurrent", {"#1"s}, "当前：#1"},
        {"simpleExhaustedNotice", {"#1"s}, "剩余流量 #1，请前往商店"},
        {"simpleLineRenewMessage", {"#1"s, "#2"s}, "续费 #1 即可使用 #2"},
        {"simpleLineUpgradeMessage", {"#1"s, "#2"s}, "升级到 #1 即可使用 #2"},
        {"simplePlanExpiry", {"#1"s, "#2"s}, "#1 · 剩余 #2 天"},
        {"simpleRemainingPercent", {"#1"s}, "剩余 #1%"},
        {"simpleTodayAt", {"#1"s}, "今天 #1"},
        {"simpleUpdatedAt", {"#1"s}, "数据更新于 #1"},
        {"singleValueTip", {"#1"s}, "#1只能是一项"},
        {"storeBenefitsTitle", {"#1"s}, "#1权益"},
        {"storeConfirmedHandlingFee", {"#1"s}, "已确认手续费 #1"},
        {"storeCurrentPlan", {"#1"s}, "当前：#1"},
        {"storeGroupTabLabel", {"#1"s}, "#1套餐"},
        {"storeHandlingFeeDetails", {"#1"s, "#2"s}, "手续费 #1（#2）"},
        {"storeMonthlyEquivalent", {"#1"s}, "约 #1/月"},
        {"storePaymentDevices", {"#1"s}, "支持 #1 台设备"},
        {"storePaymentReadyNotice", {"#1"s}, "#1已开通，现在就可以连接。"},
        {"storePaymentRemaining", {"#1"s}, "支付剩余时间 #1"},
        {"storePeriodMonths", {"#1"s, "#2"s}, "#1 · #2 个月"},
        {"storeReplaceOrderConfirm", {"#1"s, "#2"s}, "将取消“#1”的待付订单，并重新核对“#2”的金额与优惠。"},
        {"storeSubscriptionMonths", {"#1"s}, "一次支付，享用 #1 个月"},
        {"trafficPeak", {"#1"s}, "峰值 #1"},
        {"trafficTotal", {"#1"s}, "累计 #1"},
        {"urlTip", {"#1"s}, "#1必须为URL"},
        {"validUntil", {"#1"s}, "有效期至 #1"},
        {"yearsAgo", {"#1"s}, "#1 年前"},
        {"yearsAgoShort", {"#1"s}, "#1 年前"},
    };
    // The number matches the messages with arguments that remain when the 1165 fixed texts are
    // taken from the 1301 keys, so a new message of that kind needs a row here.
    ASSERT_EQ(rows.size(), 136u);
    for (const auto& row : rows) {
        // Checks the number of arguments apart from the text, so a row of the wrong length is
        // reported as such.
        EXPECT_EQ(zh_->argumentCount(row.key), static_cast<int>(row.args.size())) << row.key;
        EXPECT_EQ(text(row.key, row.args), row.expected) << row.key;
    }
}

// Real values in place of the markers: whole numbers, a negative one, a fraction, and text with
// its own spaces. The template does not adjust its spacing to them, so "7 天" followed by the
// template's own space gives "7 天 会员".
TEST_F(ChineseCatalog, ArgumentsInsertedAsTheirPlainText) {
    EXPECT_EQ(text("networkBadResponseError", {std::int64_t{403}}), "服务器拒绝了请求（HTTP 403）");
    EXPECT_EQ(text("agentRulesLevel", {std::int64_t{2}, "20%"s, std::int64_t{10}}), "L2 满 10 人 20%；");
    EXPECT_EQ(text("agentRulesExample", {"¥30"s, "¥6"s, "¥60"s, std::int64_t{2}, "¥9"s}),
              "举例：好友 A 首次付费 ¥30，你获得 ¥6；A 之后续费 ¥60，若你此时为 L2，再获得 ¥9。");
    EXPECT_EQ(text("customIssueDialerLoop", {"A"s, "B"s}), "A 经 B 拨号，而 B 又会回到 A，形成环路");
    EXPECT_EQ(text("invitePosterHeadline", {"7 天"s}), "我在用 Orbelle VPN\n送你 7 天 会员");
    EXPECT_EQ(text("platformDeviceQuotaShort", {std::int64_t{-1}, std::int64_t{5}}), "-1 / 5 台");
    // A double appears with its decimal part, and the percent sign comes from the template.
    EXPECT_EQ(text("simpleRemainingPercent", {2.5}), "剩余 2.5%");
    // Arguments are never scanned for placeholders.
    EXPECT_EQ(text("trafficTotal", {"{p1}"s}), "累计 {p1}");
    // Chinese has no shorter wording for these, so the long and the short message must share one
    // template. Comparing templates covers each possible argument at once.
    for (const auto& [a, b] :
         std::vector<std::pair<const char*, const char*>>{{"daysAgo", "daysAgoShort"},
                                                          {"hoursAgo", "hoursAgoShort"},
                                                          {"minutesAgo", "minutesAgoShort"},
                                                          {"monthsAgo", "monthsAgoShort"},
                                                          {"yearsAgo", "yearsAgoShort"},
                                                          {"simpleAutoSelectCurrent", "storeCurrentPlan"}})
        EXPECT_EQ(*zh_->rawTemplate(a), *zh_->rawTemplate(b)) << a;
}

// The five choices hold only the other form, so every count reads alike whatever the current locale;
// the other counts are plain arguments.
TEST_F(ChineseCatalog, PluralChoicesKeepOnlyTheOtherForm) {
    // The ru pass is the telling one, since Russian would choose different forms for 1, 2 and 5.
    // The Chinese catalogue must not follow the current locale's rule. SCOPED_TRACE adds the
    // locale to any failure in the loop.
    for (const char* locale : {"zh_CN", "en", "ru"}) {
        setCurrentLocale(locale);
        SCOPED_TRACE(locale);
        // The last count also shows that digits are not grouped: 1000000 goes in without
        // separators.
        for (const std::int64_t n : {0, 1, 2, 5, 21, 1000000}) {
            const std::string count = std::to_string(n);
            EXPECT_EQ(text("inviteDays", {n}), count + " 天");
            EXPECT_EQ(text("inviteMonths", {n}), count + " 个月");
            EXPECT_EQ(text("inviteDaysUnit", {n}), "天");
            EXPECT_EQ(text("inviteMonthsUnit", {n}), "个月");
            EXPECT_EQ(text("inviteRemind", {n, "3 天"s}),
                      "还有 " + count + " 位好友没下单，提醒 TA 首单可领 3 天 新人礼");
        }
        // A double keeps its decimal part even when it is whole, so 1.0 reads "1.0 天" and not "1
        // 天".
        EXPECT_EQ(text("inviteDays", {1.0}), "1.0 天");
        EXPECT_EQ(text("inviteDays", {1.5}), "1.5 天");
    }
    // The loop ends with ru as the current locale, so the Chinese one is set again for the checks
    // that follow.
    setCurrentLocale("zh_CN");
    // Having a single form does not make these messages accept text: the count must still be a
    // number, and the string "1" is refused.
    for (const char* key : {"inviteDays", "inviteDaysUnit", "inviteMonths", "inviteMonthsUnit"})
        EXPECT_THROW((void)zh_->format(key, std::vector<MessageArg>{"1"s}), std::invalid_argument) << key;
    EXPECT_THROW((void)zh_->format("inviteRemind", std::vector<MessageArg>{"1"s, "3 天"s}),
                 std::invalid_argument);
    // Here the count is a plain argument, so words such as 几 and 十二 go in unchanged where the
    // plural messages above throw.
    EXPECT_EQ(text("daysAgo", {"几"s}), "几 天前");
    EXPECT_EQ(text("storeSubscriptionMonths", {"十二"s}), "一次支付，享用 十二 个月");
    EXPECT_EQ(text("simplePlanExpiry", {"Pro"s, std::int64_t{1}}), "Pro · 剩余 1 天");
    EXPECT_EQ(text("storePeriodMonths", {"Pro"s, std::int64_t{1}}), "Pro · 1 个月");
}

// Works on the shared localization state, since AppLocalizations::load changes the current locale
// and this fixture has no scope of its own. Resetting before the test gives it a known start, and
// resetting after it keeps Chinese from reaching later tests.
class ChineseLocale : public ::testing::Test {
protected:
    void SetUp() override { resetLocalizationStateForTesting(); }
    void TearDown() override { resetLocalizationStateForTesting(); }
};

TEST_F(ChineseLocale, AppLocalizationsShowChineseOnceLoaded) {
    // Before anything is loaded the texts are English. This also shows that the Chinese results
    // below come from the load and not from the starting state.
    EXPECT_EQ(AppLocalizations().cancel(), "Cancel");
    // Both names lead to the same Chinese texts, while currentLocale keeps the name exactly as it
    // was given, script part included.
    for (const auto& name : {"zh_CN"s, "zh_Hans_CN"s}) {
        SCOPED_TRACE(name);
        const auto l = AppLocalizations::load(name);
        EXPECT_EQ(currentLocale(), name);
        EXPECT_EQ(l.cancel(), "取消");
        EXPECT_EQ(l.settings(), "设置");
        EXPECT_EQ(l.platformAuthTagline(), "轻轻一点，\n世界近一点。");
        // The typed methods take an ordinary int for the count and must give the same text as the
        // lookup by key: 1 gives "1 天".
        EXPECT_EQ(l.inviteDays(1), "1 天");
        EXPECT_EQ(l.inviteMonthsUnit(3), "个月");
        EXPECT_EQ(l.daysAgoShort(1), "1 天前");
        EXPECT_EQ(l.inviteRemind(1, "7 天"), "还有 1 位好友没下单，提醒 TA 首单可领 7 天 新人礼");
        EXPECT_EQ(l.agentRulesLevel(3, "15%", 20), "L3 满 20 人 15%；");
        EXPECT_EQ(l.networkBadResponseError(403), "服务器拒绝了请求（HTTP 403）");
        // Reads from the current localizations and not from l, so it shows that load also made the
        // Chinese texts current.
        EXPECT_EQ(currentAppLocalizations().zhCN(), "中文简体");
    }
    // A locale built from its parts, without a script, must get the name zh_CN. The loop above
    // left zh_Hans_CN as the current name, so this check passes only if the second form of load
    // switches the locale as well.
    const auto fromParts = AppLocalizations::load(Locale{"zh", std::nullopt, "CN"});
    EXPECT_EQ(currentLocale(), "zh_CN");
    EXPECT_EQ(fromParts.simpleConnect(), "一键连接");
}

} // namespace
} // namespace orbelle::l10n
