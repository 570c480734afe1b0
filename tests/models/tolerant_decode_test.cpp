/*
 * Checks decoding that survives damaged input. decodeSalvaging drops the values that cannot be
 * read, keeps the rest and logs one warning naming the dropped paths; decodeOrRestoreDefault
 * replaces the whole result by a fallback. The small records below supply nested, list and
 * required fields to damage, and a CaptureLog created before each checked decode collects the
 * warnings.
 */
#include "app/models/tolerant_decode.h"
#include "tests/support/capture_log.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

struct Item {
    int n = 0;
    bool operator==(const Item&) const = default;
};
// Because n is required, an empty object in a list counts as damaged. Otherwise it would decode to
// n = 0 and stay.
ORBELLE_RECORD(Item, ORBELLE_FIELD(n).required())
ORBELLE_RECORD_CODEC(Item)

struct SalvagedInner {
    // Nonzero defaults make a restored field distinguishable from a zeroed one: {"b": "x", "c": 9}
    // must give b = 1 and c = 9.
    int b = 1;
    int c = 2;
    bool operator==(const SalvagedInner&) const = default;
};
ORBELLE_RECORD(SalvagedInner, ORBELLE_FIELD(b), ORBELLE_FIELD(c))
ORBELLE_RECORD_CODEC(SalvagedInner)

struct Doc {
    std::string a = "def";
    SalvagedInner inner;
    std::vector<Item> items;
    bool flag = false;
    bool operator==(const Doc&) const = default;
};
ORBELLE_RECORD(Doc, ORBELLE_FIELD(a), ORBELLE_FIELD(inner), ORBELLE_FIELD(items), ORBELLE_FIELD(flag))
ORBELLE_RECORD_CODEC(Doc)

struct Strict {
    std::string id;
    bool operator==(const Strict&) const = default;
};
// With id required there is no default to fall back on, so dropping values cannot rescue a
// document that lacks it.
ORBELLE_RECORD(Strict, ORBELLE_FIELD(id).required())
ORBELLE_RECORD_CODEC(Strict)

using test::warnings;

TEST(DecodeSalvaging, ValidDocumentLogsNothing) {
    test::CaptureLog log;
    Doc d = decodeSalvaging<Doc>("config", Json::parse(R"({"a": "x", "flag": true})"));
    EXPECT_EQ(d.a, "x");
    EXPECT_TRUE(warnings(log).empty());
}

TEST(DecodeSalvaging, DropsExactlyTheDamagedValues) {
    struct Case {
        const char* json;
        const char* expectJson; // what the result must equal when decoded strictly
        // The dropped paths as logged. Indexes refer to the list as it came in, hence items[1] and
        // items[3] although only two items remain. When both fields of inner are bad, the path is
        // inner itself, not its two fields.
        const char* paths;
    } cases[] = {
        {R"({"a": 5, "flag": true})", R"({"flag": true})", "a"},
        {R"({"inner": {"b": "x", "c": 9}})", R"({"inner": {"c": 9}})", "inner.b"},
        {R"({"items": [{"n": 0}, {"n": "x"}, {"n": 2}, {}]})", R"({"items": [{"n": 0}, {"n": 2}]})",
         "items[1], items[3]"},
        {R"({"inner": {"b": "x", "c": "y"}, "a": "k"})", R"({"a": "k"})", "inner"},
    };
    for (const auto& c : cases) {
        test::CaptureLog log;
        Doc d = decodeSalvaging<Doc>("config", Json::parse(c.json));
        // The expected document goes through the strict decoder, so fields it leaves out get the
        // same defaults as in the salvaged result.
        EXPECT_EQ(d, fromJson<Doc>(Json::parse(c.expectJson))) << c.json;
        auto w = warnings(log);
        ASSERT_EQ(w.size(), 1u) << c.json;
        EXPECT_TRUE(w[0].starts_with(std::string("[APP] Discarded damaged config values ") + c.paths + ": "))
            << w[0];
    }
}

TEST(DecodeSalvaging, MissingRequiredKeyRethrows) {
    test::CaptureLog log;
    EXPECT_THROW(decodeSalvaging<Strict>("subscription info", Json::parse(R"({"x": 1})")), JsonReadError);
    // The warning is written even though the call throws. It lists x, the only key there was to
    // drop, followed by the error that remained.
    EXPECT_EQ(warnings(log),
              std::vector<std::string>{
                  "[APP] Discarded damaged subscription info values x: id: required key is missing"});
}

TEST(DecodeSalvaging, InnerSalvageIsSilentWhileOuterProbes) {
    // An outer reader that salvages a nested section itself: only the outer line appears.
    auto innerDecode = [](const Json& j) {
        return decodeSalvaging<SalvagedInner>("tun config", j.value("inner", Json::object()));
    };
    // Reads a strictly, so a number there throws, while a missing a becomes "def". That lets the
    // decode succeed once a has been dropped.
    auto outer = [&](const Json& j) {
        Doc d = fromJson<Doc>(Json{{"a", j.value("a", Json("def"))}});
        d.inner = innerDecode(j);
        return d;
    };
    test::CaptureLog log;
    Doc d = decodeSalvaging<Doc>("config", Json::parse(R"({"a": 1, "inner": {"b": "bad"}})"), outer);
    (void)d;
    auto w = warnings(log);
    // The bad inner.b is salvaged too, yet adds no "tun config" line of its own.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("[APP] Discarded damaged config values a"));
}

TEST(DecodeOrRestoreDefault, LogsAndFallsBack) {
    test::CaptureLog log;
    int v = decodeOrRestoreDefault(
        "string map", []() -> int { throw std::runtime_error("FormatException: bad"); }, [] { return 7; });
    EXPECT_EQ(v, 7);
    EXPECT_EQ(warnings(log),
              std::vector<std::string>{
                  "[APP] Discarded damaged string map and restored defaults: FormatException: bad"});
    // When the first callable succeeds its result is returned, and the fallback's 2 is not used.
    EXPECT_EQ(decodeOrRestoreDefault(
                  "x", [] { return 1; }, [] { return 2; }),
              1);
}

} // namespace
} // namespace orbelle
