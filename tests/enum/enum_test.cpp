/*
 * Checks the conversions between text and the Clash-facing enumerations that have rules of their
 * own beside the shared tables. Group types are read in two ways: a parser that ignores case and
 * takes several spellings, and a lookup that wants the exact name. Unknown text makes the two
 * parsers throw std::invalid_argument, while the lookup returns an empty optional. The remaining
 * tests pin the strings built from or assigned to single values.
 */
#include "app/enum/enum.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orbelle {
namespace {

TEST(GroupType, ParseIgnoresCaseAndKnowsBothForms) {
    struct Case {
        std::string_view text;
        GroupType want;
    };
    // Each type can be written in its config form or as its value name, in any case: "url-test"
    // and "URLTest" both give GroupType::URLTest.
    const Case cases[] = {
        {"url-test", GroupType::URLTest},
        {"URL-Test", GroupType::URLTest},
        {"URLTest", GroupType::URLTest},
        {"select", GroupType::Selector},
        {"Selector", GroupType::Selector},
        {"fallback", GroupType::Fallback},
        {"load-balance", GroupType::LoadBalance},
        {"LoadBalance", GroupType::LoadBalance},
        {"RELAY", GroupType::Relay},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseGroupType(c.text), c.want) << c.text;
}

TEST(GroupType, ParseRejectsUnknownTextWithoutMessage) {
    // The rejected texts include near misses. "url test" has a space for the hyphen, and "selects"
    // begins with a valid word, so the whole text has to match.
    for (std::string_view text : {"smart", "", "url test", "selects"}) {
        try {
            parseGroupType(text);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test as well.
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "");
        }
    }
}

TEST(GroupType, LookupByExactNameAndDerivedMembers) {
    EXPECT_EQ(getGroupType("URLTest"), GroupType::URLTest);
    // Unlike parseGroupType, this lookup takes neither another case nor the hyphenated form.
    EXPECT_EQ(getGroupType("urltest"), std::nullopt);
    EXPECT_EQ(getGroupType("url-test"), std::nullopt);
    const auto list = groupTypeValueList();
    // The list holds the value names, such as "URLTest", although groupTypeValue gives the config
    // form "url-test" for the same type.
    EXPECT_EQ(std::vector<std::string_view>(list.begin(), list.end()),
              (std::vector<std::string_view>{"Selector", "URLTest", "Fallback", "LoadBalance", "Relay"}));
    EXPECT_EQ(groupTypeValue(GroupType::URLTest), "url-test");
    // Looping over all types makes a new one count as not computed until it is named here.
    for (GroupType t : enumValues<GroupType>())
        EXPECT_EQ(isComputedSelected(t), t == GroupType::URLTest || t == GroupType::Fallback);
}

TEST(GeoResource, FromJsonAcceptsOnlyTheLowerCaseForms) {
    struct Case {
        std::string_view text;
        GeoResource want;
    };
    // Two resources can also be written with a hyphen, so six texts lead to four values.
    const Case cases[] = {{"mmdb", GeoResource::MMDB},       {"asn", GeoResource::ASN},
                          {"geoip", GeoResource::GEOIP},     {"geo-ip", GeoResource::GEOIP},
                          {"geosite", GeoResource::GEOSITE}, {"geo-site", GeoResource::GEOSITE}};
    for (const auto& c : cases)
        EXPECT_EQ(geoResourceFromJson(c.text), c.want) << c.text;

    // "GEOIP" is the value's own name and is still rejected, since case is not ignored here as it
    // is for group types.
    for (std::string_view text : {"GEOIP", "Mmdb", "geo_ip", ""}) {
        try {
            geoResourceFromJson(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument& e) {
            // The message ends with the rejected text as it was given, so for the empty text it
            // ends after the colon and the space.
            EXPECT_EQ(std::string(e.what()),
                      "Invalid argument (value): Invalid geo resource: " + std::string(text));
        }
    }
}

// The key is built from the upper-case value name, not from the lower-case text that
// geoResourceFromJson reads.
TEST(GeoResource, UpdatingKeyUsesTheValueName) {
    EXPECT_EQ(updatingKey(GeoResource::GEOIP), "geo_resource_GEOIP");
    EXPECT_EQ(updatingKey(GeoResource::MMDB), "geo_resource_MMDB");
}

TEST(ConstantFields, ClashTextsOfValues) {
    EXPECT_EQ(mitmListValue(MitmList::hostname), "hostname");
    EXPECT_EQ(mitmListValue(MitmList::headerRewrite), "header-rewrite");
    EXPECT_EQ(mitmListValue(MitmList::mapLocal), "map-local");
    EXPECT_EQ(mitmListValue(MitmList::script), "script");
    EXPECT_EQ(enumWire(MitmList::urlRewrite), "urlRewrite"); // the section key is not its wire value
    EXPECT_EQ(ipVersionValue(IpVersion::ipv4Prefer), "ipv4-prefer");
    EXPECT_EQ(loadBalanceStrategyValue(LoadBalanceStrategy::consistentHashing), "consistent-hashing");
}

} // namespace
} // namespace orbelle
