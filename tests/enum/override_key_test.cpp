/*
 * Checks how override enumerations map to config keys, and how the field is taken from such a key.
 * A key without a dot is its own field, while a dotted key uses only the part after the dot. The
 * first rule is tested over whole enumerations, the second and the key texts by examples.
 */
#include "app/enum/override_key.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelle {
namespace {

// Dotted keys are skipped without a check, and a test further down covers them by example. The
// constraint lets only override key enumerations in.
template <OverrideKeyEnum K> void expectFieldIsKeyUnlessDotted() {
    for (K k : enumValues<K>()) {
        std::string_view key = overrideKey(k);
        if (key.find('.') == std::string_view::npos) {
            EXPECT_EQ(overrideKeyField(k), key) << key;
        }
    }
}

TEST(OverrideKey, FieldOfAnUndottedKeyIsTheKey) {
    expectFieldIsKeyUnlessDotted<GeneralOverrideKey>();
    expectFieldIsKeyUnlessDotted<TunOverrideKey>();
    expectFieldIsKeyUnlessDotted<NtpOverrideKey>();
    expectFieldIsKeyUnlessDotted<SnifferOverrideKey>();
    expectFieldIsKeyUnlessDotted<DnsOverrideKey>();
}

TEST(OverrideKey, FieldOfADottedKeyIsThePartAfterTheDot) {
    EXPECT_EQ(overrideKey(DnsOverrideKey::fallbackFilterGeoipCode), "fallback-filter.geoip-code");
    // "fallback-filter.geoip-code" is cut at the dot, which leaves "geoip-code". Hyphens do not
    // split a key, so "dns-hijack" below stays whole.
    EXPECT_EQ(overrideKeyField(DnsOverrideKey::fallbackFilterGeoipCode), "geoip-code");
    EXPECT_EQ(overrideKeyField(DnsOverrideKey::fallbackFilterIpcidr), "ipcidr");
    EXPECT_EQ(overrideKeyField(SnifferOverrideKey::sniffTls), "TLS");
    EXPECT_EQ(overrideKeyField(SnifferOverrideKey::sniffQuic), "QUIC");
    EXPECT_EQ(overrideKeyField(TunOverrideKey::dnsHijack), "dns-hijack");
}

TEST(OverrideKey, SectionsHaveTheirKeysInOrder) {
    // The sizes are written out, so adding or removing a key means changing its figure here.
    EXPECT_EQ(enumValues<GeneralOverrideKey>().size(), 5u);
    EXPECT_EQ(enumValues<TunOverrideKey>().size(), 15u);
    EXPECT_EQ(enumValues<NtpOverrideKey>().size(), 6u);
    EXPECT_EQ(enumValues<SnifferOverrideKey>().size(), 11u);
    EXPECT_EQ(enumValues<DnsOverrideKey>().size(), 31u);
    EXPECT_EQ(overrideKey(GeneralOverrideKey::testUrl), "test-url");
    EXPECT_EQ(overrideKey(TunOverrideKey::excludeDstPort), "exclude-dst-port");
    EXPECT_EQ(overrideKey(SnifferOverrideKey::overrideDest), "override-destination");
    EXPECT_EQ(overrideKey(DnsOverrideKey::fakeIpRange6), "fake-ip-range6");
    // The reverse lookup takes the full key with its prefix, not the bare field.
    EXPECT_EQ(enumFromWire<DnsOverrideKey>("fallback-filter.domain"), DnsOverrideKey::fallbackFilterDomain);
}

} // namespace
} // namespace orbelle
