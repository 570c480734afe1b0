/*
 * Runs the profile pipeline from a raw configuration and settings to finished YAML and compares
 * the text with stored golden files. Each case takes a common base state, changes what it is
 * about, builds, and then checks the text, a digest and the counts. The digests are pinned in the
 * code, so rewriting a golden file is not enough to make changed output pass. The last case first
 * sends the raw map through a script, for which its fixture initialises kelpLib().
 */
#include "common/errors.h"
#include "common/make_real_profile.h"
#include "common/provider_files.h"
#include "common/script_eval.h"
#include "common/string_utils.h"
#include "plugins/kelp_api/kelp_lib.h"
#include "support/temp_dir.h"
#include "support/wait_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <filesystem>

namespace orbelle {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Never created: the provider paths of the golden files stay the same on every machine.
constexpr const char* kProfiles = "/orbelle-golden/profiles";

Json J(const char* text) { return Json::parse(text); }

// Ids count up from 1 in the order of the lines, so the same list gives the same rules on every
// run.
std::vector<Rule> rulesOf(std::initializer_list<const char*> lines) {
    std::vector<Rule> rules;
    std::int64_t id = 1;
    for (const char* line : lines) rules.push_back(Rule::parse(line, id++));
    return rules;
}

// Pins the path, profile id and user agent, because the output is compared byte for byte and must
// not depend on the machine. Without an argument the raw config is an empty object, not null.
MakeRealProfileState baseState(Json raw = Json::object()) {
    MakeRealProfileState state;
    state.profilesPath = kProfiles;
    state.profileId = 7;
    state.rawConfig = std::move(raw);
    state.defaultUA = "orbelle/1.4.0";
    return state;
}

// Takes the state by value, so a case passes a temporary or gives up its own with std::move, and
// waits until the task has its result.
MakeRealProfileResult build(MakeRealProfileState state) { return test::waitTask(makeRealProfileTask(std::move(state))); }

// The expected text lives in tests/data/pipeline/<name>.yaml. With ORBELLE_WRITE_GOLDEN=1 the
// actual text is written there instead, for review in the diff.
void expectGolden(const MakeRealProfileResult& result, const char* name) {
    const char* data = std::getenv("ORBELLE_TEST_DATA");
    // A fatal assertion leaves only this helper, not the calling test, so the caller's digest and
    // count checks still run when the variable is unset.
    ASSERT_NE(data, nullptr);
    const fs::path file = fs::path(data) / "pipeline" / (std::string(name) + ".yaml");
    // Only the exact value "1" rewrites the file. The comparison below then passes by itself,
    // while the digest pinned in the calling test still fails if the text has changed.
    if (const char* write = std::getenv("ORBELLE_WRITE_GOLDEN"); write && std::string(write) == "1")
        test::writeFile(file, result.yaml);
    EXPECT_EQ(result.yaml, test::readFile(file)) << file;
    // Ties the digest to the final text; one taken at an earlier stage of the build would fail
    // here.
    EXPECT_EQ(result.md5, toMd5(result.yaml));
}

TEST(MakeRealProfile, EmptyProfileWithDefaultSettings) {
    const MakeRealProfileResult result = build(baseState());
    expectGolden(result, "empty_profile");
    EXPECT_EQ(result.md5, "3313474e21de9bdd7f7ec77b57706249");
    // The raw config was empty, so the counts that are not zero come from entries the pipeline
    // adds itself.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 0, 5}));
}

// Joins a full raw config with settings that overlap it in dns, sniffer, tun, hosts and rules, so
// the golden file records what becomes of each when both sides speak. Several providers also bring
// a path of their own, relative or absolute, and the expected text pins the path that comes out.
MakeRealProfileState subscriptionState() {
    MakeRealProfileState state = baseState(J(R"({
        "mode": "global",
        "port": 7777,
        "iptables": {"enable": true, "inbound-interface": "eth0"},
        "proxies": [
            {"name": "HK 1", "type": "ss", "server": "hk.example.net", "port": 8388, "cipher": "aes-128-gcm",
             "password": "pw1"},
            {"name": "JP 1", "type": "trojan", "server": "jp.example.net", "port": 443, "password": "pw2"}
        ],
        "proxy-groups": [
            {"name": "Auto", "type": "url-test", "proxies": ["HK 1", "JP 1"], "url": "https://cp.example/204",
             "interval": 300},
            {"name": "Select", "type": "select", "proxies": ["Auto", "HK 1", "JP 1", "DIRECT"]}
        ],
        "proxy-providers": {"extra": {"type": "http", "url": "https://sub.example/extra", "path": "../../x.yaml"}},
        "rule-providers": {
            "ads": {"type": "http", "behavior": "domain", "url": "https://rules.example/ads.yaml", "path": "/etc/passwd"},
            "local": {"type": "file", "behavior": "classical", "path": "./local.yaml"},
            "inline": {"type": "inline", "behavior": "domain", "payload": ["+.example.org"]}
        },
        "tun": {"enable": true, "stack": "gvisor", "route-exclude-address": ["10.8.0.0/16", "fd00::/8"]},
        "sniffer": {"enable": true, "sniff": {"HTTP": {"ports": [80, "8080-8880"]}, "TLS": {"ports": [443]}}},
        "dns": {"enable": false, "ipv6": true, "nameserver": ["https://dns.profile/dns-query"],
                "fallback": ["tls://8.8.4.4"]},
        "hosts": {"router.lan": "192.168.1.1"},
        "rules": ["RULE-SET,ads,REJECT", "DOMAIN-SUFFIX,example.com,Select", "MATCH,Select"]
    })"));
    // References into state, here and for the overrides below, so the assignments change the
    // object that is returned.
    PatchClashConfig& patch = state.realPatchConfig;
    patch.secret = "s3cret";
    patch.externalController = ExternalControllerStatus::open;
    patch.logLevel = LogLevel::info;
    // One host text holds three addresses parted by both a comma and a semicolon, the other a
    // single address, so both forms are covered.
    patch.hosts = {{"nas.home", "10.0.0.2, 10.0.0.3;10.0.0.4"}, {"printer.home", "10.0.0.9"}};

    ProfileOverrides& ov = state.overrides;
    ov.dns.enhancedMode = DnsMode::fakeIp;
    // An override takes a value and a key that names it. fallback is named here without a value
    // being set, while the raw config has one, so the case also covers overriding with a default.
    ov.dnsOverrideKeys = {DnsOverrideKey::fallback, DnsOverrideKey::enhancedMode};
    ov.ntp.enable = true;
    ov.ntp.server = "ntp.example.org";
    ov.ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::server};
    // The raw config sniffs HTTP and TLS, and the only key named is the one for QUIC, so the
    // golden file shows what overriding one protocol does to the other two.
    ov.sniffer.sniff = {{"QUIC", SnifferConfig{{"443"}, std::nullopt}}};
    ov.snifferOverrideKeys = {SnifferOverrideKey::sniffQuic};
    ov.tun.mtu = 1400;
    ov.tunOverrideKeys = {TunOverrideKey::mtu};

    state.bypassPrivateRoute = true;
    state.keepEmptyDnsOverrides = true;
    state.appendSystemDns = true;
    // The second rule has the word "match" where the first has REJECT. matchTarget, written with
    // spaces around it, names the Auto group of the raw config.
    state.addedRules = rulesOf({"DOMAIN,blocked.example,REJECT", "DOMAIN-KEYWORD,stream,match"});
    state.matchTarget = "  Auto  ";
    state.authentication = {"user:pass"};
    state.injectedRuleProviders =
        J(R"({"shared": {"type": "http", "behavior": "domain", "url": "https://app.example/shared.yaml",
                         "path": "/app/own/path.yaml"}})");
    state.hasProfileGroups = true;
    return state;
}

TEST(MakeRealProfile, SubscriptionProfileWithGroupsRulesAndOverrides) {
    const MakeRealProfileResult result = build(subscriptionState());
    expectGolden(result, "subscription_profile");
    EXPECT_EQ(result.md5, "a32c866094dff7b4563774de4725542c");
    EXPECT_EQ(result.counts, (ConfigCounts{2, 2, 9}));
}

TEST(MakeRealProfile, SafeModeDropsControllerListenersAndInboundServers) {
    // Collects several ways to open a port on this machine: a socks listener, a tunnel, a tuic
    // server and a DNS listen address. An NTP section that writes to the system comes on top,
    // beside an ordinary proxy and rule.
    MakeRealProfileState state = baseState(J(R"({
        "listeners": [{"name": "in", "type": "socks", "port": 1081}],
        "tunnels": ["tcp/udp,127.0.0.1:6553,8.8.8.8:53,DIRECT"],
        "tuic-server": {"enable": true, "listen": "0.0.0.0:10443"},
        "ntp": {"enable": true, "server": "time.example", "write-to-system": true},
        "dns": {"enable": true, "listen": "0.0.0.0:53", "nameserver": ["223.5.5.5"]},
        "proxies": [{"name": "N", "type": "ss", "server": "n.example", "port": 1, "cipher": "none", "password": "x"}],
        "rules": ["MATCH,DIRECT"]
    })"));
    // The secret and the open controller are set as in the subscription case, so any difference on
    // this point comes from safeMode.
    state.realPatchConfig.secret = "s3cret";
    state.realPatchConfig.externalController = ExternalControllerStatus::open;
    state.safeMode = true;
    const MakeRealProfileResult result = build(std::move(state));
    expectGolden(result, "safe_mode");
    EXPECT_EQ(result.md5, "6e8ed906893fd67be76e1941b2a78632");
    EXPECT_EQ(result.counts, (ConfigCounts{1, 1, 5}));
}

// The caller's road for a script profile: the script rewrites the profile's map, the pipeline
// builds from what it returned.
QCoro::Task<MakeRealProfileResult> buildWithScript(std::string script, Json raw, MakeRealProfileState state) {
    // Has to finish before the pipeline starts, and replaces whatever raw config the state held.
    state.rawConfig = co_await handleEvaluate(std::move(script), raw);
    co_return co_await makeRealProfileTask(std::move(state));
}

class ScriptProfile : public ::testing::Test {
protected:
    // Waits for the initialisation, so it is over before a script is evaluated. It runs before
    // each test, so a second case in this fixture would call init again.
    void SetUp() override { test::waitTask(kelpLib().init()); }
};

TEST_F(ScriptProfile, ScriptResultChainedThroughTheSocks5Exit) {
    MakeRealProfileState state = baseState();
    // An IPv6 address in brackets with spaces around it, so the golden file pins the form in which
    // such a host is written.
    state.socks5Chain = Socks5ChainConfig{true, " [2001:db8::5] ", 1080, "alice", "secret"};
    state.socks5ChainAllowed = true;
    state.fallbackTarget = "Nodes";
    // The map call makes "Node 1" at n1.example with uuid "id-1", and "Node 2" likewise. The group
    // lists both by name, and the last rule and fallbackTarget name the group, so these spellings
    // have to change together.
    const char* script = R"(
        function main(config) {
            config.proxies = [1, 2].map(i => ({name: "Node " + i, type: "vless", server: "n" + i + ".example",
                                               port: 443, uuid: "id-" + i}));
            config["proxy-groups"] = [{name: "Nodes", type: "select", proxies: ["Node 1", "Node 2"]}];
            config.rules = ["DOMAIN,intranet.example,DIRECT", "MATCH,Nodes"];
            return config;
        })";
    // The script does not touch the two keys given here, so the pipeline also receives a null
    // where providers would be a map.
    const MakeRealProfileResult result =
        test::waitTask(buildWithScript(script, J(R"({"mixed-port": 1, "proxy-providers": null})"), std::move(state)));
    expectGolden(result, "script_socks5");
    EXPECT_EQ(result.md5, "b6242c4c426ab6b7b8a2fbc1eff26cab");
    EXPECT_EQ(result.counts, (ConfigCounts{1, 4, 2}));
}

} // namespace
} // namespace orbelle
