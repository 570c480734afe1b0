/*
 * Checks small shared helpers without a fixture: log lines, error texts, a bounded list, labels
 * and links, number rounding, searching, the choice of a local address, and JSON parsing with a
 * nesting limit. Cases compare literal inputs with literal results. Two of them change
 * process-wide state, the attached log sink and the replaceable interface lister, and restore it
 * before they end. The JSON cases build nested brackets with one helper and hold the parser's
 * limit against a separate measuring function.
 */
#include "app/common/errors.h"
#include "app/common/fixed_list.h"
#include "app/common/json.h"
#include "app/common/number_text.h"
#include "app/common/string_utils.h"
#include "tests/support/capture_log.h"

#include <gtest/gtest.h>

#include <set>

namespace orbelle {
namespace {

TEST(Print, LinesCarryThePrefix) {
    test::CaptureLog log;
    std::vector<std::string> attached;
    commonPrint().log("IPC Connected");
    commonPrint().setAttachedSink([&](const std::string& line, LogLevel) { attached.push_back(line); });
    commonPrint().log("late", LogLevel::error);
    // The sink refers to the local vector, while the printer behind commonPrint() is shared, so it
    // must be detached before the vector goes out of scope.
    commonPrint().clearAttachedSink();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[APP] IPC Connected", "[APP] late"}));
    EXPECT_EQ(attached, std::vector<std::string>{"[APP] late"}); // nothing before attaching
}

TEST(CompactError, ShortTexts) {
    // The detail text "x" is left out, and the HTTP status shows only when one was given, as the
    // timeout below shows.
    EXPECT_EQ(compactError(RequestException(RequestFailureKind::badResponse, "x", 503)),
              "RequestException(badResponse, HTTP 503)");
    EXPECT_EQ(compactError(RequestException(RequestFailureKind::connectionTimeout)),
              "RequestException(connectionTimeout)");
    EXPECT_EQ(compactError(MessageException("Connection failed")), "Connection failed");
    EXPECT_EQ(compactError(std::make_exception_ptr(ReleaseNotVerifiedException("sha"))),
              "ReleaseNotVerifiedException: sha");
}

TEST(FixedList, DropsOldestAndVersions) {
    FixedList<int> list(3);
    FixedList<int> a = list.append(1).append(2).append(3);
    FixedList<int> b = a.append(4);
    // Handles made by append share their storage, as the later check on b shows, so equality
    // cannot rest on the elements alone: each append yields a handle that differs from the one
    // before.
    EXPECT_FALSE(a == b);
    EXPECT_EQ(*b.list(), (std::vector<int>{2, 3, 4}));
    auto snapshot = b.list();
    FixedList<int> c = b.append(5);
    EXPECT_EQ(*snapshot, (std::vector<int>{2, 3, 4})); // snapshots are stable
    EXPECT_EQ(*b.list(), (std::vector<int>{3, 4, 5})); // shared storage
    // Even copies made without a change count as new, so two of them compare unequal.
    EXPECT_FALSE(c.copyWith() == c.copyWith());
    // Each pair is an index and its new value. c holds 3, 4, 5, so index 3 is one past the end and
    // throws, while index 0 turns the list into 9, 4, 5.
    EXPECT_THROW((void)c.replace({{3, 9}}), std::out_of_range);
    EXPECT_EQ(*c.replace({{0, 9}}).list(), (std::vector<int>{9, 4, 5}));
    // A limit of 0 means no limit, not an empty list.
    FixedList<int> unbounded(0);
    for (int i = 0; i < 6000; ++i)
        unbounded.add(i);
    EXPECT_EQ(unbounded.size(), 6000u);
}

TEST(TextUtils, TakeFirstValidAndLabels) {
    // Blank candidates are skipped like absent ones, and the chosen text comes back trimmed. With
    // no usable candidate the result is an empty string.
    EXPECT_EQ(takeFirstValid(std::nullopt, {std::nullopt, "  ", " b "}), "b");
    EXPECT_EQ(takeFirstValid(" ", {}), "");
    std::set<std::string> taken{"Home", "Home(1)", "Home (2)"};
    auto isTaken = [&](const std::string& s) { return taken.count(s) > 0; };
    // "Home(1)" is taken, but "Home(2)" is free because the taken entry has a space before its
    // bracket.
    EXPECT_EQ(uniqueLabelFor("Home", "x", isTaken), "Home(2)");
    // The input is trimmed first, then its own number is raised and its spacing kept, instead of a
    // second suffix being added.
    EXPECT_EQ(uniqueLabelFor(" Home (2) ", "x", isTaken), "Home (3)");
    EXPECT_EQ(uniqueLabelFor("  ", "Fresh", isTaken), "Fresh");
    std::string longLabel(64, 'x');
    taken.insert(longLabel);
    // The suffix must not make the label longer than 64: 61 letters plus the three characters of
    // "(1)".
    EXPECT_EQ(uniqueLabelFor(longLabel, "", isTaken), std::string(61, 'x') + "(1)");
}

TEST(TextUtils, LinksAndDigests) {
    EXPECT_TRUE(webUri("http://user@name@example.com/x"));
    EXPECT_TRUE(webUri("https://example.com"));
    EXPECT_FALSE(webUri("mailto:a@b.c"));
    EXPECT_FALSE(webUri("http://"));
    // The scheme is matched without regard to case. The refusals below cover a scheme that is not
    // accepted, an empty one, and a text with a line break inside.
    EXPECT_TRUE(isShareLink("TROJAN://pw@host:443"));
    EXPECT_FALSE(isShareLink("vmess://abc"));
    EXPECT_FALSE(isShareLink("://abc"));
    EXPECT_FALSE(isShareLink("vless://a\nb"));
    EXPECT_EQ(toMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(isSvg("https://x.y/icon.SVG?x=1"));
    EXPECT_FALSE(isSvg("data:image/png;base64,xx"));
    EXPECT_EQ(getBase64("data:image/png;base64,aGk="), "hi");
    // An empty payload and undecodable text both give no value, rather than an empty text.
    EXPECT_FALSE(getBase64("data:image/png;base64,"));
    EXPECT_FALSE(getBase64("base64,@@@"));
    std::string secret = generateRandomSecret();
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
              std::string::npos);
    // With 62 possible characters in each of 32 places, two equal results by chance are
    // practically impossible.
    EXPECT_NE(secret, generateRandomSecret());
}

TEST(NumberUtils, FixedTextRoundsHalfAway) {
    EXPECT_EQ(fixedText(1.0), "1");
    // 1.25 is exact in binary, so it is a true tie and goes up to 1.3; rounding ties to even would
    // give 1.2.
    EXPECT_EQ(fixedText(1.25), "1.3");
    EXPECT_EQ(fixedText(0.15), "0.1"); // 0.15 is slightly below the half in binary
    // Rounds to 10.0 first and then loses the zero decimal, so trimming has to come after rounding
    // and must spare the zero before the point.
    EXPECT_EQ(fixedText(9.96), "10");
}

TEST(ListAndSearchUtils, Basics) {
    std::vector<int> five{1, 2, 3, 4, 5};
    auto copy = five;
    // The number says how many elements to keep at the end; 0 leaves the list whole instead of
    // emptying it.
    truncateFront(copy, 0);
    EXPECT_EQ(copy, five);
    truncateFront(copy, 3);
    EXPECT_EQ(copy, (std::vector<int>{3, 4, 5}));
    std::function<bool(const int&)> isTwo = [](const int& v) { return v == 2; };
    // A match is replaced in its place; without one, as in the next check, the value goes to the
    // front.
    EXPECT_EQ(copyAndPut(five, 9, isTwo), (std::vector<int>{1, 9, 3, 4, 5}));
    EXPECT_EQ(copyAndPut(std::vector<int>{1}, 9, isTwo), (std::vector<int>{9, 1}));
    EXPECT_EQ(five, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(safeLast(std::vector<int>{}, 7), 7);

    SearchQuery blank("  ");
    EXPECT_FALSE(blank.isNotEmpty());
    // A blank query has no terms, so nothing can fail to match, not even a row whose only field is
    // absent.
    EXPECT_TRUE(blank.matches({std::nullopt}));
    SearchQuery q(" Tokyo  JP ");
    EXPECT_EQ(q.terms(), (std::vector<std::string>{"tokyo", "jp"}));
    // Every term must be found, but each may be in a different field: "tokyo" in the first, "jp"
    // in the third. The row below fails for lack of "jp".
    EXPECT_TRUE(q.matches({"Tokyo 01", std::nullopt, "JP"}));
    EXPECT_FALSE(q.matches({"Tokyo"}));
    std::vector<std::string> names{"Tokyo JP", "Osaka JP"};
    EXPECT_EQ(q.whereMatches(names,
                             [](const std::string& n) { return std::vector<std::optional<std::string>>{n}; }),
              std::vector<std::string>{"Tokyo JP"});
}

TEST(NetworkUtils, LocalAddressPrefersWifiAndIPv4) {
    // The lister is a global callable, so the real one is kept and put back for the tests that
    // follow.
    auto saved = listNetworkInterfaces;
    listNetworkInterfaces = [] {
        return std::vector<NetworkInterfaceInfo>{{"docker0", {"172.17.0.1"}, {true}},
                                                 {"wlan0", {"fe80::1", "192.168.1.5"}, {false, true}},
                                                 {"tun0", {}, {}}};
    };
    // wlan0 wins although docker0 is listed first, and within it the IPv4 address wins over the
    // fe80::1 before it.
    EXPECT_EQ(getLocalIpAddress(), "192.168.1.5");
    listNetworkInterfaces = [] { return std::vector<NetworkInterfaceInfo>{}; };
    EXPECT_EQ(getLocalIpAddress(), "");
    listNetworkInterfaces = saved;
}

// nested(2, "1") gives [[1]]. With no inner text the innermost array is empty and still counts as
// a level.
std::string nested(int depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The document type copies, compares and prints a value recursively, so a deep document from
// outside is refused as a whole, whatever size it has; brackets inside texts are no nesting.
TEST(ParseBoundedJson, RefusesADocumentPastTheBoundAndReadsEverythingWithin) {
    EXPECT_FALSE(jsonNestedDeeperThan(parseBoundedJson(nested(16), 16), 16));
    EXPECT_TRUE(jsonNestedDeeperThan(parseBoundedJson(nested(16), 16), 15));
    // Exactly four levels deep: the object, the array y, the object holding z, and its array. The
    // escaped quote in x must not be taken for the end of the text, or the brackets after it would
    // count.
    const std::string texts = R"({"x": "[[[[{{{{\"[[[[", "y": [[1], {"z": [true, null]}]})";
    EXPECT_EQ(parseBoundedJson(texts, 4), Json::parse(texts));
    struct Refused {
        std::string text;
        const char* error;
    };
    // The byte named is that of the first bracket too many. In the second row 12 bytes open two
    // levels, so the 15th bracket after them, at byte 27, opens level 17. The row with 100000
    // levels also stops at byte 17, and the last one is a plain syntax error that must still be
    // reported as such.
    for (const auto& [text, error] : std::vector<Refused>{
             {nested(17),
              "[json.exception.parse_error.101] parse error at byte 17: nested deeper than 16 levels"},
             {R"({"a": {"b": )" + nested(15) + "}}", "parse error at byte 27: nested deeper than 16 levels"},
             {nested(100000), "parse error at byte 17: nested deeper than 16 levels"},
             {"{\"x\": [1,", "syntax error"},
         }) {
        try {
            (void)parseBoundedJson(text, 16);
            // Reached only when nothing was thrown; the cut to 40 characters keeps the 200000-byte
            // text out of the report.
            ADD_FAILURE() << text.substr(0, 40);
        } catch (const Json::parse_error& e) {
            EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
        }
    }
    // The default bound reads what a settings document or a core answer nests, and no more.
    EXPECT_NO_THROW((void)parseBoundedJson(nested(kJsonMaxDepth)));
    EXPECT_THROW((void)parseBoundedJson(nested(kJsonMaxDepth + 1)), Json::parse_error);
}

// A value built elsewhere is measured without recursion, however deep it is.
TEST(ParseBoundedJson, MeasuresAnyValueWithoutRecursion) {
    // Uses the plain parser, since the bounded one would refuse this text.
    const Json deep = Json::parse(nested(100000, "1"));
    EXPECT_TRUE(jsonNestedDeeperThan(deep, kJsonMaxDepth));
    // The deepest path is the object, b, c and the empty array, four levels. A bare number, as in
    // the last check, has none.
    const Json wide = Json::parse(R"({"a": [1, 2], "b": {"c": [[]]}, "d": 3})");
    EXPECT_FALSE(jsonNestedDeeperThan(wide, 4));
    EXPECT_TRUE(jsonNestedDeeperThan(wide, 3));
    EXPECT_FALSE(jsonNestedDeeperThan(Json(7), 0));
}

} // namespace
} // namespace orbelle
