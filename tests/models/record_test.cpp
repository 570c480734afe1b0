/*
 * Exercises the macros that turn plain structs into JSON records, using small types declared here.
 * A field list drives the JSON reader, the writer and the text form, so the tests check the same
 * `Sample` from all three sides. They also pin the exact error messages, ISO date parsing, and the
 * custom field rules and key sets used by `Clamped`.
 */
#include "app/models/record.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

enum class Color { red, darkBlue };
// The two texts differ on purpose: JSON uses the last one, as in "DARK-BLUE", while the text form
// prints Color.darkBlue.
ORBELLE_ENUM_WIRE(Color, {Color::red, "red", "RED"}, {Color::darkBlue, "darkBlue", "DARK-BLUE"})

struct Inner {
    std::string label;
    bool operator==(const Inner&) const = default;
};
ORBELLE_RECORD(Inner, ORBELLE_FIELD(label).required())
ORBELLE_RECORD_CODEC(Inner)

struct Sample {
    int count = 3;
    std::int64_t big = 0;
    double ratio = 0.5;
    std::string name = "x";
    std::string password;
    std::optional<std::string> note;
    std::vector<Inner> items;
    std::map<std::string, int> weights;
    Color color = Color::red;
    std::optional<DateTime> at;
    Json extra;
    // Compares all members, so a field added to the struct but forgotten in the list below can
    // make the round trip fail once a test gives it a value other than its default.
    bool operator==(const Sample&) const = default;
};
ORBELLE_RECORD(Sample, ORBELLE_FIELD(count), ORBELLE_FIELD(big).key("big-value"), ORBELLE_FIELD(ratio),
               ORBELLE_FIELD(name).required(), ORBELLE_FIELD(password).secret(),
               ORBELLE_FIELD(note).omitNull(), ORBELLE_FIELD(items), ORBELLE_FIELD(weights),
               ORBELLE_FIELD(color), ORBELLE_FIELD(at), ORBELLE_FIELD(extra))
ORBELLE_RECORD_CODEC(Sample)

TEST(RecordToolkit, WritesEveryKeyInDeclarationOrder) {
    Sample s;
    s.items = {{"a"}};
    s.at = fromEpochMilliseconds(1704067201000);
    Json j = toJson(s);
    std::vector<std::string> keys;
    for (auto& [k, _] : j.items())
        keys.push_back(k);
    // `note` is unset and marked `omitNull`, so its key is absent. `extra` has no such mark and is
    // written although it is null.
    EXPECT_EQ(keys, (std::vector<std::string>{"count", "big-value", "ratio", "name", "password", "items",
                                              "weights", "color", "at", "extra"}));
    EXPECT_EQ(j["color"], "RED");
    EXPECT_EQ(j["at"], "2024-01-01T00:00:01.000Z");
    EXPECT_EQ(fromJson<Sample>(j), s);
}

TEST(RecordToolkit, ReadsBySharedRule) {
    Json j = Json::parse(
        R"({"count": 7.9, "name": "n", "ratio": null, "color": "DARK-BLUE", "items": [{"label": "q"}]})");
    Sample s = fromJson<Sample>(j);
    EXPECT_EQ(s.count, 7);   // integer part of any number
    EXPECT_EQ(s.ratio, 0.5); // null keeps the default
    EXPECT_EQ(s.color, Color::darkBlue);
    EXPECT_EQ(s.items, std::vector<Inner>{{"q"}});

    // Each message starts with the path to the bad value, including the list index, so
    // items[1].label means the second entry. The number 1e30 is refused because its integer part
    // does not fit an int.
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({})", "name: required key is missing"},
        {R"({"name": 3})", "name: type 'int' is not a subtype of type 'String'"},
        {R"({"name": "n", "items": [{"label": "a"}, {}]})", "items[1].label: required key is missing"},
        {R"({"name": "n", "color": "green"})", "color: \"green\" is not a value of Color"},
        {R"({"name": "n", "at": "yesterday"})", "at: invalid date-time \"yesterday\""},
        {R"({"name": "n", "count": 1e30})", "count: type 'double' is not a subtype of type 'int'"},
    };
    for (const auto& c : cases) {
        try {
            fromJson<Sample>(Json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.json;
        }
    }
}

TEST(RecordToolkit, TextFormHidesSecrets) {
    Sample s;
    s.password = "hunter2";
    s.items = {{"a"}, {"b"}};
    s.weights = {{"k", 1}};
    // The text form uses member names, so `big` appears instead of "big-value", and it shows the
    // unset `note` that JSON leaves out.
    EXPECT_EQ(toString(s), "Sample(count: 3, big: 0, ratio: 0.5, name: x, password: ***, note: null, "
                           "items: [Inner(label: a), Inner(label: b)], weights: {k: 1}, color: Color.red, "
                           "at: null, extra: null)");
}

TEST(DateTimeText, ParsesIsoForms) {
    EXPECT_EQ(parseIso8601("2024-01-01T00:00:01Z"), fromEpochMilliseconds(1704067201000));
    // The offset is subtracted: 02:00:01.5 at +02:00 is 00:00:01.5 UTC, hence 1704067201500.
    EXPECT_EQ(parseIso8601("2024-01-01T02:00:01.5+02:00"), fromEpochMilliseconds(1704067201500));
    EXPECT_FALSE(parseIso8601("2024-13-01"));
    EXPECT_FALSE(parseIso8601("2024-01-01T00:00:01Zjunk"));
}

} // namespace
} // namespace orbelle

#include "app/models/key_set.h"

namespace orbelle {
namespace {

struct Clamped {
    int mtu = 9000;
    KeySet<Color> colors;
    bool operator==(const Clamped&) const = default;
};
// The rule first reads the number in the usual way and then corrects it, so a wrong type is still
// refused.
ORBELLE_RECORD(Clamped, ORBELLE_FIELD(mtu).readWith([](const Json& j, int& v) {
    JsonCodec<int>::read(j, v);
    // Zero and negative values return to the default 9000 instead of the lower bound. Others are
    // pulled into 1280 to 65535: 70000.5 reads as 70000 and becomes 65535.
    v = v <= 0 ? 9000 : std::clamp(v, 1280, 65535);
}),
               ORBELLE_FIELD(colors))
ORBELLE_RECORD_CODEC(Clamped)

TEST(RecordToolkit, FieldRulesAndKeySets) {
    // A key set skips entries it cannot read, here 3 and "nope", and keeps the first of two equal
    // ones. Order does not matter for equality but is preserved for writing.
    auto c = fromJson<Clamped>(
        Json::parse(R"({"mtu": 70000.5, "colors": ["DARK-BLUE", 3, "nope", "RED", "DARK-BLUE"]})"));
    EXPECT_EQ(c.mtu, 65535);
    EXPECT_EQ(c.colors.values(), (std::vector<Color>{Color::darkBlue, Color::red}));
    EXPECT_EQ(c.colors, (KeySet<Color>{Color::red, Color::darkBlue})); // order-free equality
    EXPECT_EQ(toJson(c)["colors"], Json::parse(R"(["DARK-BLUE", "RED"])"));
    EXPECT_EQ(fromJson<Clamped>(Json::parse(R"({"mtu": -5})")).mtu, 9000);
    EXPECT_EQ(toString(c), "Clamped(mtu: 65535, colors: {Color.darkBlue, Color.red})");
}

} // namespace
} // namespace orbelle
