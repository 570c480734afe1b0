/*
 * Checks how changelog and IP quality records are read from JSON and written back. The tests
 * decode literals, compare the resulting fields and the exact encoded text, and then feed in
 * documents with missing keys or wrong types, which must throw JsonReadError. Together they fix
 * which gaps fall back to a default and which reject the whole record.
 */
#include "app/models/changelog.h"
#include "app/models/ip_quality.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(Changelog, DecodesWithDefaultsAndUnknownTypes) {
    Changelog log = fromJson<Changelog>(Json::parse(R"({"schemaVersion": 1.7, "versions": [
        {"version": "1.2.0", "tag": "v1.2.0", "groups": [
            {"type": "chore", "entries": [{"id": "c1", "text": "tidy"}]},
            {"type": "fix"},
            {"type": "feat", "entries": [{"id": "f1", "scope": "tray"}]}]},
        {"version": "1.1.0", "tag": "v1.1.0", "prerelease": true, "groups": [{"type": "chore", "entries": [{"id": "x"}]}]}
    ]})"));
    // The fraction is cut off: 1.7 reads as 1.
    EXPECT_EQ(log.schemaVersion, 1);
    ASSERT_EQ(log.versions.size(), 2u);
    const auto& v = log.versions[0];
    EXPECT_EQ(v.date, "");
    EXPECT_FALSE(v.prerelease);
    EXPECT_EQ(v.groups[0].type, ChangelogType::unknown);
    EXPECT_TRUE(v.groups[1].entries.empty());
    // The chore group reads as unknown and the fix group has no entries, so both are left out and
    // only feat stays. Its entry had no text, which reads as an empty string.
    EXPECT_EQ(v.visibleGroups(), (std::vector<ChangelogGroup>{{ChangelogType::feat, {{"f1", "tray", ""}}}}));
    EXPECT_TRUE(log.versions[1].visibleGroups().empty());

    EXPECT_EQ(toJson(v.groups[2]).dump(),
              R"({"type":"feat","entries":[{"id":"f1","scope":"tray","text":""}]})");
    // This also covers the chore group: whatever is written for the unknown type must read back as
    // unknown.
    EXPECT_EQ(fromJson<Changelog>(toJson(log)), log);
    EXPECT_EQ(fromJson<Changelog>(Json::object()), Changelog{});

    // Unlike an unknown type name, which is accepted above, a type that is not a string is an
    // error.
    for (const char* text :
         {R"({"versions": [{"tag": "t"}]})", R"({"versions": [{"version": "1"}]})",
          R"({"versions": [{"version": "1", "tag": "t", "groups": [{"entries": [{}]}]}]})",
          R"({"versions": {}})", R"({"versions": [{"version": "1", "tag": "t", "groups": [{"type": 1}]}]})"})
        EXPECT_THROW(fromJson<Changelog>(Json::parse(text)), JsonReadError) << text;
}

TEST(IpQuality, DecodesAndEncodesEveryKey) {
    IpQuality q =
        fromJson<IpQuality>(Json::parse(R"({"ip": "203.0.113.7", "source": "ipinfo", "type": "hosting"})"));
    EXPECT_EQ(
        q, (IpQuality{
               "203.0.113.7", IpQualitySource::ipinfo, IpType::hosting, {}, {}, false, false, false, false}));
    // Values that are not set are written as null instead of being left out, so the encoded object
    // has the same keys here as a full one.
    EXPECT_EQ(toJson(q).dump(),
              R"({"ip":"203.0.113.7","source":"ipinfo","type":"hosting","organization":null,"asn":null,)"
              R"("isProxy":false,"isVpn":false,"isTor":false,"isAbuser":false})");
    // A whole number written with a fraction part, 13335.0, is accepted for the integer field.
    q = fromJson<IpQuality>(Json::parse(
        R"({"ip": "1", "source": "ipApi", "type": "mobile", "asn": 13335.0, "organization": "Org", "isVpn": true})"));
    EXPECT_EQ(q.asn, 13335);
    EXPECT_TRUE(q.isVpn);
    // An unknown source or type rejects the record here; there is no fallback value as there is
    // for changelog groups.
    for (const char* text :
         {R"({"source": "ipinfo", "type": "hosting"})", R"({"ip": "1", "type": "hosting"})",
          R"({"ip": "1", "source": "nowhere", "type": "hosting"})",
          R"({"ip": "1", "source": "ipinfo", "type": "cloud"})"})
        EXPECT_THROW(fromJson<IpQuality>(Json::parse(text)), JsonReadError) << text;
}

} // namespace
} // namespace orbelle
