/*
 * Compares the YAML writer's output with exact text, byte for byte. Tables of named cases feed one
 * parameterised test, grouped into structure, strings and numbers; separate tests cover map keys,
 * binary values and encoding on a worker. Together they fix a style in which text values are
 * quoted or written as blocks, so that none reads back as another type.
 */
#include "app/common/json.h"
#include "app/common/yaml.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <cmath>
#include <limits>

namespace orbelle {
namespace {

struct Case {
    const char* name;
    Json value;
    std::string yaml;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of `Case`. Without it
// a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class YamlWriterTest : public ::testing::TestWithParam<Case> {};

TEST_P(YamlWriterTest, WritesExactText) {
    EXPECT_EQ(writeYaml(GetParam().value), GetParam().yaml);
}

// Builds an object explicitly, because nested braces alone can be read by Json as an array. A
// repeated key keeps the last value.
Json obj(std::initializer_list<std::pair<const char*, Json>> entries) {
    Json j = Json::object();
    for (const auto& [k, v] : entries)
        j[k] = v;
    return j;
}

// Keys come out in the order they were added: "port" stays before "list". A collection inside a
// list starts on the dash's own line, and its later entries line up two columns further in. Empty
// collections are written inline, as an indented block would have no lines.
INSTANTIATE_TEST_SUITE_P(
    Structure, YamlWriterTest,
    ::testing::Values(
        Case{"IntAndList", obj({{"port", 7890}, {"list", Json::array({1, 2})}}),
             "port: 7890\nlist:\n  - 1\n  - 2\n"},
        Case{"NestedMap", obj({{"dns", obj({{"enable", true}, {"ipv6", false}})}}),
             "dns:\n  enable: true\n  ipv6: false\n"},
        Case{"EmptyCollections", obj({{"a", Json::object()}, {"b", Json::array()}, {"c", nullptr}}),
             "a: {}\nb: []\nc: null\n"},
        Case{"EmptyTopMap", Json::object(), "{}\n"}, Case{"EmptyTopList", Json::array(), "[]\n"},
        Case{"TopList", Json::array({"a", 1}), "- \"a\"\n- 1\n"},
        Case{"MapInList",
             obj({{"proxies", Json::array({
                                  obj({{"name", "n1"}, {"port", 443}}),
                                  obj({{"name", "n2"}}),
                              })}}),
             "proxies:\n  - name: \"n1\"\n    port: 443\n  - name: \"n2\"\n"},
        Case{"ListInList", Json::array({Json::array({1, Json::array({2, 3})}), 4}),
             "- - 1\n  - - 2\n    - 3\n- 4\n"},
        Case{"MapInMapInList",
             Json::array({obj({{"a", obj({{"b", 1}})}, {"c", Json::array({obj({{"d", 2}})})}})}),
             "- a:\n    b: 1\n  c:\n    - d: 2\n"},
        Case{"TopScalar", Json(42), "42\n"}));

// Text on one line is always quoted, so "123" and "true" stay strings. Text with line breaks
// becomes a block: "|" when it ends in one newline, "|-" when it ends in none. Two final newlines,
// a blank before the first text, or characters that need escapes send it back to quotes. The
// string holding a zero byte is given its length, since a literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Strings, YamlWriterTest,
    ::testing::Values(
        Case{"AlwaysQuoted", obj({{"a", "DIRECT"}, {"b", "123"}, {"c", "true"}, {"d", ""}}),
             "a: \"DIRECT\"\nb: \"123\"\nc: \"true\"\nd: \"\"\n"},
        Case{"QuoteAndBackslash", obj({{"a", "say \"hi\" \\ bye"}}), "a: \"say \\\"hi\\\" \\\\ bye\"\n"},
        Case{"ControlEscapes", Json::array({std::string("\x01|\t|\r|\x1b|\x7f"), std::string("\0", 1)}),
             "- \"\\x01|\\t|\\r|\\e|\\x7f\"\n- \"\\0\"\n"},
        Case{"UnicodeEscapes", Json::array({"a\u0085b", "\u2028\u2029", "\ufeffx", "\u0080"}),
             "- \"a\\Nb\"\n- \"\\L\\P\"\n- \"\\ufeffx\"\n- \"\\x80\"\n"},
        Case{"OtherUnicodeCopied", obj({{"a", "日本 é 😀"}}), "a: \"日本 é 😀\"\n"},
        Case{"LoneSurrogateReplaced", Json::array({std::string("a\xED\xA0\x80z"), std::string("\xFFz")}),
             "- \"a\xEF\xBF\xBDz\"\n- \"\xEF\xBF\xBDz\"\n"},
        Case{"LiteralKeep", obj({{"a", "x\ny\n"}}), "a: |\n  x\n  y\n"},
        Case{"LiteralStrip", obj({{"a", "x\ny"}}), "a: |-\n  x\n  y\n"},
        Case{"LiteralEmptyLineUnindented", obj({{"s", obj({{"js", "a\n\n  b\n"}})}}),
             "s:\n  js: |\n    a\n\n      b\n"},
        Case{"LiteralInList", Json::array({"l1\nl2"}), "- |-\n  l1\n  l2\n"},
        Case{"LiteralTop", Json("x\ny\n"), "|\n  x\n  y\n"},
        Case{"NotLiteral", Json::array({" x\ny", "x\ny\n\n", "\nx", "x\ry\n", "x\ny\x01", "\tx\ny"}),
             "- \" x\\ny\"\n- \"x\\ny\\n\\n\"\n- \"\\nx\"\n- \"x\\ry\\n\"\n- \"x\\ny\\x01\"\n- "
             "\"\\tx\\ny\"\n"},
        // Leading empty lines are fine; a first text line that starts with a blank is not.
        Case{"LeadingEmptyLines", Json::array({"\n\nx\n", "\n  x\ny"}), "- |\n\n\n  x\n- \"\\n  x\\ny\"\n"},
        Case{"OutsideBasicPlaneNotLiteral", obj({{"a", "😀\nx"}}), "a: \"😀\\nx\"\n"}));

// Whole floats keep ".0" so that they don't read back as integers. The exponent form begins at
// 1e21 upwards and at 1e-7 downwards: 1e20 is written out in full and 1e-6 as 0.000001. The
// integers reach both ends of the range, the smallest signed and the largest unsigned 64-bit
// value.
INSTANTIATE_TEST_SUITE_P(
    Numbers, YamlWriterTest,
    ::testing::Values(
        Case{"Integers",
             Json::array({0, -5, std::numeric_limits<std::int64_t>::min(),
                          std::uint64_t{18446744073709551615u}}),
             "- 0\n- -5\n- -9223372036854775808\n- 18446744073709551615\n"},
        Case{"Floats",
             Json::array({1.0, 0.5, -2.25, 1e-7, 1.5e-7, 1e-6, 123456.789, 1e20, 1e21, 1.2345e22, -0.0, 0.1}),
             "- 1.0\n- 0.5\n- -2.25\n- 1e-7\n- 1.5e-7\n- 0.000001\n- 123456.789\n- 100000000000000000000.0\n"
             "- 1e+21\n- 1.2345e+22\n- -0.0\n- 0.1\n"},
        Case{"Special",
             Json::array({std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()}),
             "- .nan\n- .inf\n- -.inf\n"}));

// A key stays plain when its special characters have no effect where they stand: "x:y" has no
// space after the colon and "a#b" none before the hash, while "a: b" and "a #b" need quotes. Whole
// words count, so "No" is quoted and "yes-no" is not.
TEST(YamlWriter, QuotesKeysThatWouldReadAsAnotherType) {
    const char* plain[] = {"mixed-port", "DOMAIN,example.com", "a b",  "x:y",   "a#b",
                           "url",        "ip-cidr6",           "日本", "yes-no"};
    const char* quoted[] = {"",     "true",  "No", "~",       "=",       "12",         "-1",  "+.5", ".inf",
                            ".NaN", "null",  ":a", "-a",      "?a",      "#a",         "[a",  "{a",  "&a",
                            "*a",   "!a",    "|a", ">a",      "'a",      "\"a",        "%a",  "@a",  "`a",
                            ",a",   "]a",    "}a", "a: b",    "a #b",    "a:",         " a",  "a ",  "a\tb",
                            "a\nb", "a\x01", "😀",  "\u00a0a", "a\u3000", "... backup", "...", "...x"};
    for (const char* k : plain)
        EXPECT_EQ(writeYaml(obj({{k, 1}})), std::string(k) + ": 1\n") << k;
    for (const char* k : quoted) {
        std::string out = writeYaml(obj({{k, 1}}));
        EXPECT_EQ(out.front(), '"') << k << " -> " << out;
        EXPECT_TRUE(out.ends_with("\": 1\n")) << k << " -> " << out;
    }
    EXPECT_EQ(writeYaml(obj({{"a\tb", 1}})), "\"a\\tb\": 1\n");
}

// Bytes are written as unsigned numbers, so 255 doesn't turn into -1.
TEST(YamlWriter, BinaryGoesOutAsList) {
    Json j = obj({{"b", Json::binary({1, 255})}});
    EXPECT_EQ(writeYaml(j), "b:\n  - 1\n  - 255\n");
}

TEST(YamlWriter, EncodesOnWorkerThroughTheSharedInstance) {
    Json config = obj({{"mode", "rule"}, {"rules", Json::array({"MATCH,DIRECT"})}});
    // Waits for the worker's result; it must equal what the direct call gives for the same value.
    std::string text = QCoro::waitFor(encodeYamlTask(config));
    EXPECT_EQ(text, "mode: \"rule\"\nrules:\n  - \"MATCH,DIRECT\"\n");
    EXPECT_EQ(yaml().writeYaml(config), text);
}

} // namespace
} // namespace orbelle
