// Every settings section written and read back, and each tolerant reader keeping the values that
// still decode under its own label.
#include "app/models/patch_clash_config.h"
#include "app/models/profile_overrides.h"
#include "tests/support/capture_log.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "tests/support/json_literal.h"
#include <functional>
#include <map>
#include <sstream>

namespace orbelle {
namespace {

using test::J;

// Through the JSON text as well as the tree: stored settings travel as text.
template <class T, class Read, class Write>
void expectRoundTrip(const T& value, Read read, Write write, const char* name) {
    EXPECT_EQ(read(write(value)), value) << name;
    EXPECT_EQ(read(Json::parse(write(value).dump())), value) << name;
    // Catches a field that operator== overlooks: if reading lost it, the two records would still
    // compare equal, but the second writing would differ from the first.
    EXPECT_EQ(write(read(write(value))), write(value)) << name; // same keys, same order
}

template <class T> void expectRoundTrip(const T& value, const char* name) {
    // toJson has many forms and cannot be passed by name, so the lambdas select the reader and
    // writer for T. Records that convert through member functions call the four-argument helper
    // directly.
    expectRoundTrip(
        value, [](const Json& j) { return fromJson<T>(j); }, [](const T& v) { return toJson(v); }, name);
}

// A new Dns field needs a line here with a value other than its default. Without one, the round
// trip compares default with default, and a key forgotten by the reader goes unnoticed.
Dns changedDns() {
    Dns d;
    d.enable = true;
    d.listen = "0.0.0.0:1053";
    d.listenRoutingMark = 7;
    d.preferH3 = true;
    d.useHosts = false;
    d.useSystemHosts = false;
    d.respectRules = true;
    d.ipv6 = true;
    d.ipv6Timeout = 250;
    d.cacheAlgorithm = DnsCacheAlgorithm::arc;
    d.cacheMaxSize = 1;
    d.defaultNameserver = {"9.9.9.9"};
    d.enhancedMode = DnsMode::fakeIp;
    d.fakeIpRange = "28.0.0.1/8";
    d.fakeIpRange6 = "fdfe:dcba:9876::1/64";
    d.fakeIpFilter = {"rule-set:private", "*.lan"};
    d.fakeIpFilterMode = FakeIpFilterMode::rule;
    d.fakeIpTtl = 3;
    // b stands before a, so the order of insertion has to survive the trip instead of giving way
    // to sorted order.
    d.nameserverPolicy = {{"+.b.com", "1.1.1.1"}, {"+.a.com", "8.8.8.8;9.9.9.9"}};
    // An empty list must come back empty and not be refilled with default servers.
    d.nameserver = {};
    d.fallback = {"tls://8.8.4.4"};
    d.fallbackLazyQuery = true;
    d.proxyServerNameserver = {"https://doh.example/dns-query"};
    d.proxyServerNameserverPolicy = {{"geosite:cn", "223.5.5.5"}};
    d.directNameserver = {"system"};
    d.directNameserverFollowPolicy = true;
    d.fallbackFilter = {false, "CN", {"gfw"}, {"240.0.0.0/4"}, {"+.google.com"}};
    return d;
}

Ntp changedNtp() {
    return {true, "ntp.example", 1123, 60, "proxy-a", true};
}

Sniffer changedSniffer() {
    Sniffer s;
    s.enable = true;
    s.overrideDest = false;
    s.forceDnsMapping = false;
    s.parsePureIp = false;
    s.forceDomain = {"+.v2ex.com"};
    s.skipDomain = {"rule-set:skip"};
    s.skipSrcAddress = {"192.168.0.3/32"};
    s.skipDstAddress = {"10.0.0.0/8"};
    // TLS leaves its override unset while HTTP sets it to false. The two states are different and
    // must stay so after reading.
    s.sniff = {{"TLS", {{"443", "8443"}, std::nullopt}}, {"HTTP", {{"80", "8080-8880"}, false}}};
    return s;
}

Mitm changedMitm() {
    // Filled by position, with several bools side by side: reordering the members of Mitm would
    // still compile but move these values to other fields.
    return {true, {"*.example.com"}, true, false, true, true, "AB:CD", true, 500};
}

Tun changedTun() {
    return {true, "utun9", TunStack::gvisor, {"0.0.0.0/1"}, 1500, "bbr", {"10.0.0.0/8"}};
}

ProfileTun changedProfileTun() {
    // Also filled by position. The empty string and the empty list are values in their own right
    // and have to read back as such.
    return {1400, "",       true,      {"1.0.0.0/8"}, {"2.0.0.0/8"}, {},   60,       true,
            true, {"eth0"}, {"wlan0"}, {1000},        {0, 65534},    {22}, {53, 853}};
}

ProxyProviderOptions changedProviderOptions() {
    ProxyProviderOptions o;
    o.healthCheck = {"https://check.example/204", 300, 5000, false, "204"};
    // An empty filter is set here beside a filled excludeFilter, so the writer may not drop a text
    // just because it is empty.
    o.filter = "";
    o.excludeFilter = "(?i)expire";
    o.proxyOverride = {"[P] ", " [S]", false, true, IpVersion::ipv6Prefer};
    o.memberLayout = std::vector<std::string>{"a", "b"};
    return o;
}

TEST(SectionRoundTrip, EveryRecordReadsBackWhatItWrote) {
    // Defaults first, then a value with every field changed.
    expectRoundTrip(Dns{}, "Dns");
    expectRoundTrip(changedDns(), "Dns");
    expectRoundTrip(Ntp{}, "Ntp");
    expectRoundTrip(changedNtp(), "Ntp");
    expectRoundTrip(Sniffer{}, "Sniffer");
    expectRoundTrip(changedSniffer(), "Sniffer");
    expectRoundTrip(Mitm{}, "Mitm");
    expectRoundTrip(changedMitm(), "Mitm");
    expectRoundTrip(Tun{}, "Tun");
    expectRoundTrip(changedTun(), "Tun");
    expectRoundTrip(ProfileTun{}, "ProfileTun");
    expectRoundTrip(changedProfileTun(), "ProfileTun");
    expectRoundTrip(ProxyProviderOptions{}, "ProxyProviderOptions");
    expectRoundTrip(changedProviderOptions(), "ProxyProviderOptions");

    PatchClashConfig p;
    p.mixedPort = 7891;
    p.socksPort = 7892;
    p.port = 7893;
    p.redirPort = 7894;
    p.tproxyPort = 7895;
    p.mode = Mode::direct;
    p.allowLan = true;
    p.logLevel = LogLevel::silent;
    p.ipv6 = true;
    p.findProcessMode = FindProcessMode::always;
    p.interfaceNameMode = InterfaceNameMode::custom;
    p.interfaceName = "en1";
    p.keepAliveInterval = 10;
    p.keepAliveIdle = 5;
    p.disableKeepAlive = true;
    p.routingMark = 6666;
    p.unifiedDelay = false;
    p.tcpConcurrent = false;
    p.tun = changedTun();
    p.dns = changedDns();
    p.dnsOverrideKeys = {DnsOverrideKey::fallbackFilterDomain, DnsOverrideKey::enable};
    p.tunOverride = changedProfileTun();
    p.tunOverrideKeys = {TunOverrideKey::gso};
    // Only one resource gets an address. A reader that filled in the remaining ones would make the
    // records differ.
    p.geoXUrl = {{GeoResource::GEOSITE, "https://geo.example/site.dat"}};
    p.geodataLoader = GeodataLoader::standard;
    p.globalUa = "ua/1";
    p.externalController = ExternalControllerStatus::open;
    // The names are out of alphabetical order, and the second value holds two addresses in one
    // string, which must stay a single text with its comma and blank.
    p.hosts = {{"z.lan", "10.0.0.2"}, {"a.lan", "10.0.0.1, 10.0.0.3"}};
    p.geoAutoUpdate = false;
    p.geoUpdateInterval = 48;
    p.testUrl = "https://check.example/204";
    // An empty set is a setting of its own; the comparison fails if the reader puts a default set
    // in its place.
    p.generalOverrideKeys = {};
    p.mitm = changedMitm();
    auto readPatch = [](const Json& j) { return PatchClashConfig::fromJson(j); };
    auto writePatch = [](const PatchClashConfig& v) { return v.toJson(); };
    expectRoundTrip(PatchClashConfig{}, readPatch, writePatch, "PatchClashConfig");
    expectRoundTrip(p, readPatch, writePatch, "PatchClashConfig");
    // The controller secret lives in the secure store: the JSON form always carries "".
    PatchClashConfig withSecret = p;
    // The secret is set on a copy, outside the round trip above, because a config holding one
    // would come back from its JSON without it.
    withSecret.secret = "s3cret";
    EXPECT_EQ(withSecret.toJson()["secret"], "");

    ProfileOverrides o;
    o.dns = changedDns();
    o.dnsOverrideKeys = {DnsOverrideKey::nameserverPolicy, DnsOverrideKey::fallbackFilterGeoip};
    o.ntp = changedNtp();
    o.ntpOverrideKeys = {NtpOverrideKey::writeToSystem, NtpOverrideKey::server};
    o.sniffer = changedSniffer();
    o.snifferOverrideKeys = {SnifferOverrideKey::sniffHttp};
    o.tun = changedProfileTun();
    o.tunOverrideKeys = {TunOverrideKey::excludeDstPort, TunOverrideKey::mtu};
    // zeta comes first so that provider order is tested too, and alpha carries default options to
    // show that an entry with nothing changed is not lost.
    o.proxyProviders = {{"zeta", changedProviderOptions()}, {"alpha", {}}};
    auto readOverrides = [](const Json& j) { return ProfileOverrides::fromJson(j); };
    auto writeOverrides = [](const ProfileOverrides& v) { return v.toJson(); };
    expectRoundTrip(ProfileOverrides{}, readOverrides, writeOverrides, "ProfileOverrides");
    expectRoundTrip(o, readOverrides, writeOverrides, "ProfileOverrides");
    EXPECT_EQ(o.toJson()["tun-override-keys"], J(R"(["exclude-dst-port", "mtu"])")); // the set's own order
}

TEST(SectionRoundTrip, TolerantReadersKeepTheRestUnderTheirOwnLabel) {
    // The records have different types, so each is reduced to its readable text, which lets one
    // table and one loop serve them all. A damaged value can only be noticed here if toString
    // shows its field.
    struct Case {
        const char* label;
        std::function<std::string(const Json&)> read; // the record read, as its text form
        const char* damaged;
        const char* healthy; // the same without the damaged value, read strictly
        // Places of the discarded values as the log names them: dots lead into nested objects, [n]
        // is a position counted from zero, and several places are joined by a comma and a blank.
        const char* paths;
    };
    const Case cases[] = {
        {"dns config", [](const Json& j) { return toString(Dns::safeDnsFromJson(j)); },
         R"({"ipv6": true, "fallback-filter": {"geoip": "no", "geoip-code": "CN"}})",
         R"({"ipv6": true, "fallback-filter": {"geoip-code": "CN"}})", "fallback-filter.geoip"},
        {"ntp config", [](const Json& j) { return toString(Ntp::safeNtpFromJson(j)); },
         R"({"enable": true, "port": "123", "server": "ntp.example"})",
         R"({"enable": true, "server": "ntp.example"})", "port"},
        {"sniffer config", [](const Json& j) { return toString(Sniffer::safeSnifferFromJson(j)); },
         R"({"enable": true, "sniff": {"TLS": {"ports": [443]}, "HTTP": {"override-destination": 1}}})",
         R"({"enable": true, "sniff": {"TLS": {"ports": [443]}}})", "sniff.HTTP"},
        {"tun config", [](const Json& j) { return toString(Tun::safeFormJson(j)); },
         R"({"enable": true, "stack": "lwip", "route-address": ["1.0.0.0/8", 2]})",
         R"({"enable": true, "route-address": ["1.0.0.0/8"]})", "stack, route-address[1]"},
        {"tun override", [](const Json& j) { return toString(ProfileTun::safeFromJson(j)); },
         R"({"gso": true, "include-uid": [1000, "root"], "mtu": 1400.5})",
         R"({"gso": true, "include-uid": [1000], "mtu": 1400})", "include-uid[1]"},
        {"profile overrides", [](const Json& j) { return toString(ProfileOverrides::safeFromJson(j)); },
         R"({"ntp-override-keys": ["port"], "proxy-providers": {"a": {"filter": 1}, "b": {"filter": "x"}}})",
         R"({"ntp-override-keys": ["port"], "proxy-providers": {"b": {"filter": "x"}}})",
         "proxy-providers.a"},
    };
    // Strict readers under the same labels as the cases. The loop looks them up with at(), which
    // throws on an unknown label, so a new case needs an entry here as well.
    const std::map<std::string, std::function<std::string(const Json&)>> strict = {
        {"dns config", [](const Json& j) { return toString(fromJson<Dns>(j)); }},
        {"ntp config", [](const Json& j) { return toString(fromJson<Ntp>(j)); }},
        {"sniffer config", [](const Json& j) { return toString(fromJson<Sniffer>(j)); }},
        {"tun config", [](const Json& j) { return toString(fromJson<Tun>(j)); }},
        {"tun override", [](const Json& j) { return toString(fromJson<ProfileTun>(j)); }},
        {"profile overrides", [](const Json& j) { return toString(ProfileOverrides::fromJson(j)); }},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so the single entry expected below belongs to this label
        // alone.
        test::CaptureLog log;
        // Equality with the strict reading of the healthy text means that a discarded value leaves
        // the same result as one that was never given.
        EXPECT_EQ(c.read(J(c.damaged)), strict.at(c.label)(J(c.healthy))) << c.label;
        // One warning covers the whole record, even for the tun case with two damaged values.
        // ASSERT stops the test here because the next lines read entry 0.
        ASSERT_EQ(log.entries().size(), 1u) << c.label;
        EXPECT_EQ(log.entries()[0].second, LogLevel::warning);
        // Only the text up to the colon is compared; whatever detail follows it is left open.
        const std::string prefix =
            std::string("[APP] Discarded damaged ") + c.label + " values " + c.paths + ": ";
        EXPECT_TRUE(log.entries()[0].first.starts_with(prefix)) << log.entries()[0].first;
    }
}

// Splits on runs of whitespace, so the blank that ends the expected route text adds no empty
// element. Adjacent literals still need a blank at each seam, or two routes would merge into one
// word.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

TEST(TunSection, DefaultSettingsRouteEverythingButThePrivateRanges) {
    const Tun tun;
    EXPECT_TRUE(tun.excludedRoutes(false).empty());
    // The routes expected further down are the complement of this list, so changing one range here
    // means recomputing the addresses around it there.
    EXPECT_EQ(
        tun.excludedRoutes(true),
        words("0.0.0.0/8 10.0.0.0/8 127.0.0.0/8 169.254.0.0/16 172.16.0.0/12 192.168.0.0/16 224.0.0.0/4 "
              "255.255.255.255/32 fc00::/7 fe80::/10 ff00::/8"));
    // Without the exclusion the result is an empty list, not the two whole address spaces.
    // vpnRouteAddress returns a coroutine task, and waitFor runs an event loop until it has
    // finished.
    EXPECT_TRUE(QCoro::waitFor(tun.vpnRouteAddress(false)).empty());
    // Both whole address spaces minus those ranges, each as its minimal cover in ascending order.
    const std::string expected =
        "1.0.0.0/8 2.0.0.0/7 4.0.0.0/6 8.0.0.0/7 11.0.0.0/8 12.0.0.0/6 16.0.0.0/4 32.0.0.0/3 64.0.0.0/3 "
        "96.0.0.0/4 112.0.0.0/5 120.0.0.0/6 124.0.0.0/7 126.0.0.0/8 128.0.0.0/3 160.0.0.0/5 168.0.0.0/8 "
        "169.0.0.0/9 169.128.0.0/10 169.192.0.0/11 169.224.0.0/12 169.240.0.0/13 169.248.0.0/14 "
        "169.252.0.0/15 169.255.0.0/16 170.0.0.0/7 172.0.0.0/12 172.32.0.0/11 172.64.0.0/10 172.128.0.0/9 "
        "173.0.0.0/8 174.0.0.0/7 176.0.0.0/4 192.0.0.0/9 192.128.0.0/11 192.160.0.0/13 192.169.0.0/16 "
        "192.170.0.0/15 192.172.0.0/14 192.176.0.0/12 192.192.0.0/10 193.0.0.0/8 194.0.0.0/7 196.0.0.0/6 "
        "200.0.0.0/5 208.0.0.0/4 240.0.0.0/5 248.0.0.0/6 252.0.0.0/7 254.0.0.0/8 255.0.0.0/9 255.128.0.0/10 "
        "255.192.0.0/11 255.224.0.0/12 255.240.0.0/13 255.248.0.0/14 255.252.0.0/15 255.254.0.0/16 "
        "255.255.0.0/17 255.255.128.0/18 255.255.192.0/19 255.255.224.0/20 255.255.240.0/21 255.255.248.0/22 "
        "255.255.252.0/23 255.255.254.0/24 255.255.255.0/25 255.255.255.128/26 255.255.255.192/27 "
        "255.255.255.224/28 255.255.255.240/29 255.255.255.248/30 255.255.255.252/31 255.255.255.254/32 "
        "::/1 8000::/2 c000::/3 e000::/4 f000::/5 f800::/6 fe00::/9 fec0::/10 ";
    // The lists are compared element by element, so the order counts too: IPv4 routes first, then
    // IPv6.
    EXPECT_EQ(QCoro::waitFor(tun.vpnRouteAddress(true)), words(expected));
}

} // namespace
} // namespace orbelle
