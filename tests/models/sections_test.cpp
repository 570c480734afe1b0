/*
 * These tests fix how the DNS, NTP, sniffer, MITM and TUN sections, and the patch and profile
 * structures that hold them, are read from JSON, narrowed to a set of selected keys, merged over a
 * base and written out again. Reading comes in two strengths: a strict path throws JsonReadError,
 * while a salvaging path drops the damaged values, keeps the rest and logs their paths. Selecting
 * a key does not guarantee output, because some empty values are left out. Older document shapes
 * are converted while they are read, and several cases pin which form wins when both are present.
 */
#include "app/models/override_select.h"
#include "app/models/patch_clash_config.h"
#include "app/models/profile_overrides.h"
#include "tests/support/capture_log.h"

#include "tests/support/json_literal.h"
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::J;

// waitFor spins a nested event loop until the coroutine ends, so a test body can compare the
// result of a task as a plain value. The task is moved in because it is the sole owner of its
// coroutine.
template <class T> T runSync(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

using test::warnings;

// ---- override selection ----------------------------------------------------------------------

TEST(OverrideSelection, KeepsSelectedKeysInDeclarationOrder) {
    Dns dns;
    dns.fallbackFilter.geoip = false;
    // Selection order does not matter; nested keys go under their parent, after top-level keys.
    KeySet<DnsOverrideKey> keys{DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::ipv6,
                                DnsOverrideKey::enable, DnsOverrideKey::fallback};
    // The fallback key is selected, yet its list is empty and so it is missing from the result. A
    // false flag is still written: false counts as a value, an empty list does not.
    EXPECT_EQ(dnsOverrideJson(dns, keys),
              J(R"({"enable": false, "ipv6": false, "fallback-filter": {"geoip": false}})"));
    // With the third argument set, the empty fallback list is written out as [], which lets an
    // override clear a list.
    EXPECT_EQ(dnsOverrideJson(dns, keys, true),
              J(R"({"enable": false, "ipv6": false, "fallback": [], "fallback-filter": {"geoip": false}})"));
    // The third argument does not reach every list: an empty nameserver is still left out, so the
    // result is an empty object.
    dns.nameserver.clear();
    EXPECT_EQ(dnsOverrideJson(dns, {DnsOverrideKey::nameserver}, true), Json::object());
}

TEST(OverrideSelection, PolicyServersSplitAndMerge) {
    Dns dns;
    dns.nameserverPolicy = {{"+.a.com", "1.1.1.1, 8.8.8.8;9.9.9.9"}, {"b.com", " 1.1.1.1 "}};
    EXPECT_EQ(
        dnsOverrideJson(dns, {DnsOverrideKey::nameserverPolicy}),
        J(R"({"nameserver-policy": {"+.a.com": ["1.1.1.1", "8.8.8.8", "9.9.9.9"], "b.com": " 1.1.1.1 "}})"));

    // The merge goes one level down into fallback-filter: geoip changes from true to false while
    // geoip-code and ipcidr survive. Replacing the nested object as a whole would lose both. The
    // new key ipv6 goes to the end.
    Json base =
        J(R"({"enable": true, "fallback-filter": {"geoip-code": "CN", "geoip": true, "ipcidr": ["x"]}})");
    EXPECT_EQ(
        mergeDnsOverride(base, J(R"({"fallback-filter": {"geoip": false}, "ipv6": true})")),
        J(R"({"enable": true, "fallback-filter": {"geoip-code": "CN", "geoip": false, "ipcidr": ["x"]}, "ipv6": true})"));
    // When the base holds something other than an object at a nested key, there is nothing to
    // merge into, so the override's object takes its place.
    EXPECT_EQ(mergeDnsOverride(J(R"({"fallback-filter": 3})"), J(R"({"fallback-filter": {"geoip": false}})")),
              J(R"({"fallback-filter": {"geoip": false}})"));
}

TEST(OverrideSelection, StoredKeyListsAndLegacyKeys) {
    // Unknown names, entries that are not strings and repeats are skipped without an error, so
    // five entries leave two keys. Nested keys are stored under a dotted name.
    EXPECT_EQ(dnsOverrideKeysFromJson(J(R"(["ipv6", "bogus", 5, "ipv6", "fallback-filter.geoip"])")).values(),
              (std::vector<DnsOverrideKey>{DnsOverrideKey::ipv6, DnsOverrideKey::fallbackFilterGeoip}));
    // A dns section without dns-override-keys gets a derived list of 20 keys. An explicit empty
    // list, checked below, means that nothing is overridden, so absent and empty must stay
    // distinct.
    auto legacy = PatchClashConfig::fromJson(J(R"({"dns": {"enable": true}})"));
    EXPECT_EQ(legacy.dnsOverrideKeys.size(), 20u);
    EXPECT_TRUE(legacy.dns.enable);
    EXPECT_TRUE(
        PatchClashConfig::fromJson(J(R"({"dns": {}, "dns-override-keys": []})")).dnsOverrideKeys.empty());
}

// ---- DNS, NTP, sniffer, MITM -----------------------------------------------------------------

TEST(DnsSection, SalvagesDamagedValues) {
    test::CaptureLog log;
    // Damage is handled at the smallest possible place: the unknown algorithm falls back to lru,
    // while in nameserver just the element at index 1 goes and its neighbours move together. Both
    // paths end up in a single warning, with the index counted in the original list.
    Dns dns =
        Dns::safeDnsFromJson(J(R"({"cache-algorithm": "fifo", "ipv6": true, "nameserver": ["a", 3, "b"]})"));
    EXPECT_EQ(dns.cacheAlgorithm, DnsCacheAlgorithm::lru);
    EXPECT_TRUE(dns.ipv6);
    EXPECT_EQ(dns.nameserver, (std::vector<std::string>{"a", "b"}));
    auto w = warnings(log);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(
        w[0].starts_with("[APP] Discarded damaged dns config values cache-algorithm, nameserver[1]: "))
        << w[0];
    EXPECT_EQ(fromJson<Dns>(toJson(dns)), dns);
    // This count pins the written members, so adding a field to Dns means changing it here too.
    EXPECT_EQ(toJson(Dns{}).size(), 27u);
}

TEST(NtpAndSniffer, OverrideMaps) {
    // Six keys are selected but five members come out, because one of the default values has
    // nothing to write.
    EXPECT_EQ(ntpOverrideJson(Ntp{}, {NtpOverrideKey::enable, NtpOverrideKey::server, NtpOverrideKey::port,
                                      NtpOverrideKey::interval, NtpOverrideKey::dialerProxy,
                                      NtpOverrideKey::writeToSystem})
                  .size(),
              5u);
    EXPECT_EQ(toJson(Sniffer{})["sniff"], Json::object());
    // Selecting a protocol that has no entry still writes it, with an empty port list. The
    // forceDomain key in the next check behaves differently: its empty list is dropped.
    EXPECT_EQ(snifferOverrideJson(Sniffer{}, {SnifferOverrideKey::sniffTls}),
              J(R"({"sniff": {"TLS": {"ports": []}}})"));
    EXPECT_EQ(snifferOverrideJson(Sniffer{}, {SnifferOverrideKey::enable, SnifferOverrideKey::forceDomain}),
              J(R"({"enable": false})"));
    // The lookup for an override is exact about case: the entry stored as "tls" is not taken for
    // TLS, so its port 443 does not appear. The merge tested further down does ignore case.
    Sniffer lower;
    lower.sniff = {{"tls", SnifferConfig{{"443"}, true}}};
    EXPECT_EQ(snifferOverrideJson(lower, {SnifferOverrideKey::sniffTls}),
              J(R"({"sniff": {"TLS": {"ports": []}}})"));

    // Numeric ports become text on reading, so 443 and "8000-9000" share one list type and are
    // written back as strings.
    auto cfg = fromJson<SnifferConfig>(J(R"({"ports": [443, "8000-9000"]})"));
    EXPECT_EQ(cfg.ports, (std::vector<std::string>{"443", "8000-9000"}));
    EXPECT_EQ(toJson(cfg), J(R"({"ports": ["443", "8000-9000"]})"));
}

TEST(NtpAndSniffer, MergeUnderstandsCaseAndTheOlderListForm) {
    // In the first case "http" and "HTTP" are the same protocol, so the base entry is removed and
    // the new one goes after TLS; otherwise both spellings would remain. In the second, the older
    // sniffing list is expanded into a sniff map that takes its ports from port-whitelist, and the
    // override is then laid over it. The old keys stay in the document. In the third, an empty
    // sniff map does not stop the expansion, and without a whitelist the entry is an empty object.
    struct Case {
        const char* base;
        const char* override;
        const char* expected;
    } cases[] = {
        {R"({"sniff": {"http": {"ports": ["80"]}, "TLS": {"ports": ["443"]}}})",
         R"({"sniff": {"HTTP": {"ports": ["8080"]}}})",
         R"({"sniff": {"TLS": {"ports": ["443"]}, "HTTP": {"ports": ["8080"]}}})"},
        {R"({"sniffing": ["tls"], "port-whitelist": ["443"]})",
         R"({"enable": true, "sniff": {"QUIC": {"ports": []}}})",
         R"({"sniffing": ["tls"], "port-whitelist": ["443"], "enable": true, "sniff": {"TLS": {"ports": ["443"]}, "QUIC": {"ports": []}}})"},
        {R"({"sniff": {}, "sniffing": ["http"]})", R"({"sniff": {"TLS": {}}})",
         R"({"sniff": {"HTTP": {}, "TLS": {}}, "sniffing": ["http"]})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mergeSnifferOverride(J(c.base), J(c.override)), J(c.expected)) << c.base;
}

TEST(MitmSection, CoreBlock) {
    // The key order is part of this check, because the names are collected in iteration order and
    // compared as a vector.
    Json block = mitmCoreJson(Mitm{}, MitmRules{});
    std::vector<std::string> keys;
    for (auto& [k, _] : block.items())
        keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"enable", "skip-server-cert-verify", "auto-quic-block", "h2",
                                        "hostname", "url-rewrite", "header-rewrite", "body-rewrite",
                                        "map-local", "script", "decrypt-tls", "ca-fingerprint", "limits"}));
    EXPECT_EQ(block["decrypt-tls"], false);
    EXPECT_EQ(block["ca-fingerprint"], "");
    EXPECT_EQ(block["limits"]["capture-entries"], 2000);
    Mitm m;
    m.trustedFingerprint = "F";
    EXPECT_EQ(mitmCoreJson(m, {})["ca-fingerprint"], "F");
    // Once decryptUntrusted is on, decrypt-tls becomes true and the fingerprint is written empty,
    // although trustedFingerprint still holds "F". The two settings therefore do not appear
    // together in the block.
    m.decryptUntrusted = true;
    m.captureEntries = 500;
    block = mitmCoreJson(m, {});
    EXPECT_EQ(block["decrypt-tls"], true);
    EXPECT_EQ(block["ca-fingerprint"], "");
    // Index 5 is the sixth limit. A changed capture-entries must replace the value in its place
    // and not be added again at the end.
    EXPECT_EQ(std::next(block["limits"].begin(), 5).key(), "capture-entries");
    EXPECT_EQ(block["limits"]["capture-entries"], 500);
}

// ---- TUN -------------------------------------------------------------------------------------

TEST(TunSection, MtuControllerAndCoreForm) {
    // Zero and negative values mean unset and give 9000, as a missing key does. Other values are
    // brought into the range 1280 to 65535, so 100 becomes 1280 and 70000 becomes 65535. A
    // fraction is cut off, so 1500.9 gives 1500.
    struct Case {
        const char* json;
        std::int64_t mtu;
    } cases[] = {{R"({"mtu": 0})", 9000},      {R"({"mtu": -5})", 9000},     {R"({"mtu": 100})", 1280},
                 {R"({"mtu": 70000})", 65535}, {R"({"mtu": 1500.9})", 1500}, {R"({})", 9000}};
    for (auto c : cases)
        EXPECT_EQ(fromJson<Tun>(J(c.json)).mtu, c.mtu) << c.json;
    // ProfileTun keeps what the document says: 100 is not raised to 1280, and the empty congestion
    // controller below is not replaced by cubic.
    EXPECT_EQ(fromJson<ProfileTun>(J(R"({"mtu": 100})")).mtu, 100);
    EXPECT_EQ(fromJson<Tun>(J(R"({"congestion-controller": ""})")).congestionController, "cubic");
    EXPECT_EQ(fromJson<ProfileTun>(J(R"({"congestion-controller": ""})")).congestionController, "");
    // Comparing the dumped text also pins the member order, and shows that a default Tun passes
    // just these four members on in its core form.
    EXPECT_EQ(Tun{}.coreJson().dump(),
              R"({"enable":false,"device":"Orbelle","stack":"mips","auto-route":true})");
    EXPECT_EQ(toJson(ProfileTun{})["dns-hijack"], J(R"(["any:53"])"));
    // The route address list is selected but empty, so the mtu is written alone.
    EXPECT_EQ(ProfileTun{}.overrideJson({TunOverrideKey::mtu, TunOverrideKey::routeAddress}),
              J(R"({"mtu": 9000})"));
    EXPECT_THROW(fromJson<Tun>(J(R"({"stack": "lwip"})")), JsonReadError);
}

TEST(TunSection, RouteLists) {
    Tun tun;
    EXPECT_TRUE(tun.excludedRoutes(false).empty());
    EXPECT_TRUE(runSync(tun.vpnRouteAddress(false)).empty());
    tun.routeExcludeAddress = {"10.0.0.0/8"};
    auto excluded = tun.excludedRoutes(true);
    EXPECT_EQ(excluded.size(), 12u);
    EXPECT_EQ(std::count(excluded.begin(), excluded.end(), "10.0.0.0/8"), 2);
    Tun only;
    only.routeAddress = {"10.0.0.0/8"};
    only.routeExcludeAddress = {"10.0.0.0/9"};
    // A family without route addresses counts as its whole space.
    EXPECT_EQ(runSync(only.vpnRouteAddress(false)), (std::vector<std::string>{"10.128.0.0/9", "::/0"}));
}

TEST(TunSection, LegacyStepBuildsTheOverride) {
    // Without the newer override keys, the tun values are copied into tunOverride and the key list
    // is built from the fields that are present. The enable flag stays with tun and does not
    // become a key.
    auto p = PatchClashConfig::fromJson(J(R"({"tun": {"enable": true, "mtu": 1500, "strict-route": true}})"));
    EXPECT_TRUE(p.tun.enable);
    EXPECT_EQ(p.tunOverride.mtu, 1500);
    EXPECT_TRUE(p.tunOverride.strictRoute);
    EXPECT_EQ(p.tunOverrideKeys.values(),
              (std::vector<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::strictRoute}));
    Json migrated =
        withLegacyTunOverride(J(R"({"tun": {"enable": true, "mtu": 1500, "strict-route": true}})"));
    // The conversion copies values and removes nothing, so tun still has its three members.
    EXPECT_EQ(migrated["tun"].size(), 3u);
    // A key list that is present but null counts as given, so no keys are derived from tun.
    auto nullKeys = PatchClashConfig::fromJson(J(R"({"tun": {"mtu": 1500}, "tun-override-keys": null})"));
    EXPECT_TRUE(nullKeys.tunOverrideKeys.empty());
    // With tun-override present but no key list, the document still counts as old, and the mtu
    // from tun, 1400, wins over 2000.
    auto replaced = PatchClashConfig::fromJson(J(R"({"tun": {"mtu": 1400}, "tun-override": {"mtu": 2000}})"));
    EXPECT_EQ(replaced.tunOverride.mtu, 1400);
}

// ---- Clash patch ---------------------------------------------------------------------------

TEST(PatchClashConfig, ReadingRules) {
    // Even an empty object is read as an older document and gets these four general keys.
    auto empty = PatchClashConfig::fromJson(Json::object());
    PatchClashConfig expected;
    expected.generalOverrideKeys = {GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent,
                                    GeneralOverrideKey::ipv6, GeneralOverrideKey::geodataLoader};
    EXPECT_EQ(empty, expected);

    // An absent list, a null one and an empty one mean three different things: four keys,
    // unifiedDelay alone, and none. When the list is absent, a test-url in the document adds its
    // key to the four.
    struct Case {
        const char* json;
        std::vector<GeneralOverrideKey> keys;
    } cases[] = {
        {R"({"general-override-keys": null})", {GeneralOverrideKey::unifiedDelay}},
        {R"({"general-override-keys": []})", {}},
        {R"({"general-override-keys": ["nope", "ipv6", "ipv6"]})", {GeneralOverrideKey::ipv6}},
        {R"({"test-url": "https://example.com/204"})",
         {GeneralOverrideKey::unifiedDelay, GeneralOverrideKey::tcpConcurrent, GeneralOverrideKey::ipv6,
          GeneralOverrideKey::geodataLoader, GeneralOverrideKey::testUrl}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatchClashConfig::fromJson(J(c.json)).generalOverrideKeys.values(), c.keys) << c.json;
    // An unknown process mode falls back to off, but the errors below reach the caller. Callers of
    // fromJson must still expect JsonReadError.
    EXPECT_EQ(PatchClashConfig::fromJson(J(R"({"find-process-mode": "sometimes"})")).findProcessMode,
              FindProcessMode::off);
    EXPECT_THROW(PatchClashConfig::fromJson(J(R"({"mode": "sometimes"})")), JsonReadError);
    EXPECT_THROW(PatchClashConfig::fromJson(J(R"({"mitm": {"enable": 1}})")), JsonReadError);
    EXPECT_THROW(PatchClashConfig::fromJson(J(R"({"geox-url": {"GEOIP": "x"}})")), JsonReadError);
    EXPECT_THROW(PatchClashConfig::fromJson(J(R"({"external-controller": "0.0.0.0:9090"})")), JsonReadError);

    // The spelling geo-site is accepted on reading and written back as geosite, so one read and
    // write changes the document.
    auto geo = PatchClashConfig::fromJson(J(R"({"geox-url": {"geo-site": "x"}})"));
    EXPECT_EQ(geo.geoXUrl, (GeoUrlMap{{GeoResource::GEOSITE, "x"}}));
    EXPECT_EQ(geo.toJson()["geox-url"], J(R"({"geosite": "x"})"));
    EXPECT_EQ(
        PatchClashConfig::fromJson(J(R"({"external-controller": "127.0.0.1:9090"})")).externalController,
        ExternalControllerStatus::open);
}

TEST(PatchClashConfig, DamagedSectionsAreSalvagedNotFatal) {
    test::CaptureLog log;
    // Here fromJson salvages the dns and tun sections itself. Reading the same unknown stack
    // directly as a Tun throws, as an earlier test shows.
    auto p = PatchClashConfig::fromJson(
        J(R"({"dns": {"ipv6": "yes", "enable": true}, "tun": {"stack": "lwip"}})"));
    EXPECT_TRUE(p.dns.enable);
    EXPECT_EQ(p.tun.stack, TunStack::mips);
    EXPECT_TRUE(log.containsSubstring("Discarded damaged dns config values ipv6: "));
    EXPECT_TRUE(log.containsSubstring("Discarded damaged tun config values stack: "));
}

TEST(PatchClashConfig, WriteReadSecretSetupOnlyAndOverride) {
    PatchClashConfig p;
    p.hosts = {{"a.local", "1.2.3.4"}};
    // An unset value must be written as null and not left out, or the member count and the checks
    // below would fail.
    p.globalUa = std::nullopt;
    Json written = p.toJson();
    EXPECT_EQ(written.size(), 34u);
    EXPECT_TRUE(written["global-ua"].is_null());
    EXPECT_EQ(written["external-controller"], "");
    EXPECT_EQ(PatchClashConfig::fromJson(written), p);

    PatchClashConfig open = p;
    // The secret follows the controller state: an open controller without one gets 32 characters,
    // an existing one is kept, and a closed controller ends up with none, even if "x" was set
    // before.
    open.externalController = ExternalControllerStatus::open;
    EXPECT_EQ(open.ensureControllerSecret().secret.size(), 32u);
    open.secret = "s3cret";
    EXPECT_EQ(open.ensureControllerSecret(), open);
    EXPECT_EQ(p.ensureControllerSecret(), p);
    PatchClashConfig closedWithSecret = p;
    closedWithSecret.secret = "x";
    EXPECT_EQ(closedWithSecret.ensureControllerSecret().secret, "");
    EXPECT_EQ(toString(open).find("s3cret"), std::string::npos);

    // These five changes leave setupOnly equal, so a comparison of two setups does not see them. A
    // change to dns or tunOverride does count.
    PatchClashConfig hot = p;
    hot.mixedPort = 1;
    hot.mode = Mode::global;
    hot.logLevel = LogLevel::debug;
    hot.tun.enable = true;
    hot.mitm.capture = true;
    EXPECT_EQ(hot.setupOnly(), p.setupOnly());
    PatchClashConfig cold = p;
    cold.dns.ipv6 = true;
    EXPECT_NE(cold.setupOnly(), p.setupOnly());
    // The copy is reset first; otherwise the earlier dns change would make this check pass by
    // itself.
    cold = p;
    cold.tunOverride.gso = true;
    EXPECT_NE(cold.setupOnly(), p.setupOnly());

    PatchClashConfig g;
    g.generalOverrideKeys = {GeneralOverrideKey::testUrl};
    EXPECT_EQ(g.generalOverrideJson(), Json::object());
    // The keys are given in reverse, and the dumped text shows that the output order does not
    // depend on the selection.
    g.generalOverrideKeys = {GeneralOverrideKey::geodataLoader, GeneralOverrideKey::unifiedDelay};
    EXPECT_EQ(g.generalOverrideJson().dump(), R"({"unified-delay":true,"geodata-loader":"memconservative"})");
}

// ---- provider options and profile overrides ------------------------------------------------

TEST(ProxyProviderOptions, Definition) {
    // A partial health check is filled up with enable and the default address, while an empty url
    // removes it altogether. An override whose only text is empty disappears, but udp set to false
    // stays, because false differs from unset. An empty filter is also kept, and memberLayout does
    // not enter the definition.
    struct Case {
        const char* json;
        const char* definition;
    } cases[] = {
        {R"({"health-check": {"lazy": false}})",
         R"({"health-check": {"enable": true, "url": "https://www.gstatic.com/generate_204", "lazy": false}})"},
        {R"({"health-check": {"url": ""}})", R"({})"},
        {R"({"override": {"additional-prefix": ""}})", R"({})"},
        {R"({"override": {"udp": false}})", R"({"override": {"udp": false}})"},
        {R"({"filter": "", "memberLayout": ["a"]})", R"({"filter": ""})"},
        {R"({"override": {"ip-version": "ipv4-prefer", "additional-suffix": "-x"}})",
         R"({"override": {"additional-suffix": "-x", "ip-version": "ipv4-prefer"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromJson<ProxyProviderOptions>(J(c.json)).definition(), J(c.definition)) << c.json;
    EXPECT_THROW(fromJson<ProxyProviderOptions>(J(R"({"override": {"ip-version": "ipv5"}})")), JsonReadError);
}

TEST(ProfileOverrides, ReadWriteAndAppTun) {
    EXPECT_EQ(ProfileOverrides::fromJson(Json::object()), ProfileOverrides{});
    EXPECT_TRUE(
        ProfileOverrides::fromJson(J(R"({"dns-override-keys": ["server"]})")).dnsOverrideKeys.empty());

    test::CaptureLog log;
    auto damaged = ProfileOverrides::safeFromJson(J(
        R"({"dns": {"ipv6": "yes", "enable": true}, "ntp": {"port": 124}, "ntp-override-keys": ["port"]})"));
    EXPECT_TRUE(damaged.dns.enable);
    EXPECT_EQ(damaged.ntp.port, 124);

    ProfileOverrides o;
    // The providers keep the order in which they were added, so "zeta" must still come first after
    // reading; a sorted map would put "alpha" there.
    o.proxyProviders = {{"zeta", {}}, {"alpha", {}}};
    o.snifferOverrideKeys = {SnifferOverrideKey::sniffQuic};
    EXPECT_EQ(ProfileOverrides::fromJson(Json::parse(o.toJson().dump())), o);
    EXPECT_EQ(ProfileOverrides::fromJson(o.toJson()).proxyProviders.front().first, "zeta");

    ProfileTun app;
    app.mtu = 1400;
    app.gso = true;
    ProfileOverrides profile;
    profile.tun.mtu = 1500;
    profile.tunOverrideKeys = {TunOverrideKey::mtu};
    // The profile wins for the keys it selects, so mtu is 1500 and not 1400. The app's gso stays
    // because the profile does not select it, and the resulting key set is the union of both.
    auto folded = profile.overAppTun(app, {TunOverrideKey::mtu, TunOverrideKey::gso});
    EXPECT_EQ(folded.tun.mtu, 1500);
    EXPECT_TRUE(folded.tun.gso);
    EXPECT_EQ(folded.tunOverrideKeys, (KeySet<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::gso}));
}

} // namespace
} // namespace orbelle
