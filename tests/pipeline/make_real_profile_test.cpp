/*
 * Feeds profile states to the pipeline that builds the final configuration, then checks its YAML
 * text, its MD5 and its section counts. Larger cases are compared with golden files, smaller ones
 * with fragments of the text. Script profiles take one more step: the script's result becomes the
 * raw configuration before the pipeline runs. The failure tests plant a provider file under an
 * older name that a successful build moves, and use that move as the sign of whether a build got
 * as far as changing the disk.
 */
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/pipeline/make_real_profile.h"
#include "app/pipeline/provider_files.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/plugins/kelp_api/script_eval.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include "app/common/json.h"
#include "tests/support/json_literal.h"
#include <cstdlib>
#include <filesystem>

namespace orbelle {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Never created: the provider paths of the golden files stay the same on every machine.
constexpr const char* kProfiles = "/orbelle-golden/profiles";

using test::J;

// Rule ids count up from 1 in the order of the lines, separately for each call, so two lists made
// this way share ids.
std::vector<Rule> profileRulesOf(std::initializer_list<const char*> lines) {
    std::vector<Rule> rules;
    std::int64_t id = 1;
    for (const char* line : lines)
        rules.push_back(Rule::parse(line, id++));
    return rules;
}

// The smallest state the tests build on. The fixed folder and profile id matter because provider
// paths derived from them can end up in the golden text.
MakeRealProfileState baseState(Json raw = Json::object()) {
    MakeRealProfileState state;
    state.profilesPath = kProfiles;
    state.profileId = 7;
    state.rawConfig = std::move(raw);
    state.defaultUA = "orbelle/1.4.0";
    return state;
}

// Blocks until the task has finished. An exception thrown in the pipeline comes out of this call,
// which the failure tests rely on when they catch around it.
MakeRealProfileResult build(MakeRealProfileState state) {
    return test::waitTask(makeRealProfileTask(std::move(state)));
}

// The expected text lives in tests/data/pipeline/<name>.yaml. With ORBELLE_WRITE_GOLDEN=1 the
// actual text is written there instead, for review in the diff.
void expectGolden(const MakeRealProfileResult& result, const char* name) {
    const fs::path file = fs::path(ORBELLE_GOLDEN_DIR) / (std::string(name) + ".yaml");
    // In write mode the comparison below reads back what was just written and passes. The MD5
    // literals in the tests still fail on a changed text, so they have to be updated by hand along
    // with the file.
    if (const char* write = std::getenv("ORBELLE_WRITE_GOLDEN"); write && std::string(write) == "1")
        test::writeFile(file, result.yaml);
    EXPECT_EQ(result.yaml, test::readFile(file)) << file;
    EXPECT_EQ(result.md5, toMd5(result.yaml));
}

TEST(MakeRealProfile, EmptyProfileWithDefaultSettings) {
    const MakeRealProfileResult result = build(baseState());
    expectGolden(result, "empty_profile");
    EXPECT_EQ(result.md5, "3313474e21de9bdd7f7ec77b57706249");
    // Counts stand in the order groups, proxies, rules. A profile with nothing in it still comes
    // out with one group and five rules.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 0, 5}));
}

// One state that touches many sections at once, with provider paths such as "../../x.yaml" that do
// not belong to the profile's folder. The test of the text form uses it too and searches for its
// passwords by value, so changing "pw1", "s3cret" or "user:pass" here would leave that test
// checking nothing.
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
    PatchClashConfig& patch = state.realPatchConfig;
    patch.secret = "s3cret";
    patch.externalController = ExternalControllerStatus::open;
    patch.logLevel = LogLevel::info;
    // The first value packs three addresses into one text with mixed separators: comma and blank,
    // then a semicolon.
    patch.hosts = {{"nas.home", "10.0.0.2, 10.0.0.3;10.0.0.4"}, {"printer.home", "10.0.0.9"}};

    ProfileOverrides& ov = state.overrides;
    ov.dns.enhancedMode = DnsMode::fakeIp;
    ov.dnsOverrideKeys = {DnsOverrideKey::fallback, DnsOverrideKey::enhancedMode};
    ov.ntp.enable = true;
    ov.ntp.server = "ntp.example.org";
    ov.ntpOverrideKeys = {NtpOverrideKey::enable, NtpOverrideKey::server};
    ov.sniffer.sniff = {{"QUIC", SnifferConfig{{"443"}, std::nullopt}}};
    ov.snifferOverrideKeys = {SnifferOverrideKey::sniffQuic};
    ov.tun.mtu = 1400;
    ov.tunOverrideKeys = {TunOverrideKey::mtu};

    state.bypassPrivateRoute = true;
    state.keepEmptyDnsOverrides = true;
    state.appendSystemDns = true;
    state.addedRules = profileRulesOf({"DOMAIN,blocked.example,REJECT", "DOMAIN-KEYWORD,stream,match"});
    // The blanks are part of the input: the group is called "Auto", so the golden text shows how a
    // padded name is treated.
    state.matchTarget = "  Auto  ";
    state.authentication = {"user:pass"};
    // This provider is injected by the state and not read from the profile, and it brings a path
    // of its own, just as the profile's providers do.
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
    // Groups and proxies keep the profile's numbers, two and two. The nine rules compare with
    // three in the profile and two in addedRules.
    EXPECT_EQ(result.counts, (ConfigCounts{2, 2, 9}));
}

TEST(MakeRealProfile, SafeModeDropsControllerListenersAndInboundServers) {
    MakeRealProfileState state = baseState(J(R"({
        "listeners": [{"name": "in", "type": "socks", "port": 1081}],
        "tunnels": ["tcp/udp,127.0.0.1:6553,8.8.8.8:53,DIRECT"],
        "tuic-server": {"enable": true, "listen": "0.0.0.0:10443"},
        "ntp": {"enable": true, "server": "time.example", "write-to-system": true},
        "dns": {"enable": true, "listen": "0.0.0.0:53", "nameserver": ["223.5.5.5"]},
        "proxies": [{"name": "N", "type": "ss", "server": "n.example", "port": 1, "cipher": "none", "password": "x"}],
        "rules": ["MATCH,DIRECT"]
    })"));
    // A secret and an open controller are set so that safe mode has something to drop; with
    // neither, the test would say nothing about the controller.
    state.realPatchConfig.secret = "s3cret";
    state.realPatchConfig.externalController = ExternalControllerStatus::open;
    state.safeMode = true;
    const MakeRealProfileResult result = build(std::move(state));
    expectGolden(result, "safe_mode");
    EXPECT_EQ(result.md5, "6e8ed906893fd67be76e1941b2a78632");
    // The profile has one proxy, one rule and no group. The build adds a group and raises the
    // rules to five.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 1, 5}));
}

// The caller's road for a script profile: the script rewrites the profile's map, the pipeline
// builds from what it returned.
QCoro::Task<MakeRealProfileResult> buildWithScript(std::string script, Json raw, MakeRealProfileState state) {
    // The script's result replaces the raw configuration before the pipeline starts. If the script
    // throws, the exception leaves here and the pipeline never runs, so no provider file can be
    // moved.
    state.rawConfig = co_await handleEvaluate(std::move(script), raw);
    co_return co_await makeRealProfileTask(std::move(state));
}

class ScriptProfile : public ::testing::Test {
protected:
    // Runs before every test of the fixture, so init() has to bear being called more than once in
    // a process.
    void SetUp() override { test::waitTask(kelpLib().init()); }
};

TEST_F(ScriptProfile, ScriptResultChainedThroughTheSocks5Exit) {
    MakeRealProfileState state = baseState();
    // The address comes with brackets and surrounding blanks, as a user might paste it; the golden
    // file fixes the form in which it is written out.
    state.socks5Chain = Socks5ChainConfig{true, " [2001:db8::5] ", 1080, "alice", "secret"};
    state.socks5ChainAllowed = true;
    state.fallbackTarget = "Nodes";
    const char* script = R"(
        function main(config) {
            config.proxies = [1, 2].map(i => ({name: "Node " + i, type: "vless", server: "n" + i + ".example",
                                               port: 443, uuid: "id-" + i}));
            config["proxy-groups"] = [{name: "Nodes", type: "select", proxies: ["Node 1", "Node 2"]}];
            config.rules = ["DOMAIN,intranet.example,DIRECT", "MATCH,Nodes"];
            return config;
        })";
    const MakeRealProfileResult result = test::waitTask(
        buildWithScript(script, J(R"({"mixed-port": 1, "proxy-providers": null})"), std::move(state)));
    expectGolden(result, "script_socks5");
    EXPECT_EQ(result.md5, "b6242c4c426ab6b7b8a2fbc1eff26cab");
    // Two nodes from the script become four proxies once the exit is chained. The rules stay at
    // the script's two, without the additions seen in the other tests.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 4, 2}));
}

// A build that would move an older provider file into place: a failing build must leave it alone.
class PipelineFailure : public ::testing::Test {
protected:
    void SetUp() override {
        test::waitTask(kelpLib().init());
        // The state gets its temporary folder before ProviderFiles is made, because both file
        // paths derive from it. The older name comes from the URL alone, the current one from the
        // provider's name, an "@" and the URL. Only the older file is created, so a successful
        // build has something to move.
        state =
            baseState(J(R"({"proxy-providers": {"sub": {"type": "http", "url": "https://sub.example/a"}}})"));
        state.profilesPath = dir.path().string();
        const ProviderFiles files(state.profilesPath, state.profileId);
        legacy = files.getProvidersFilePathInner("proxies", "https://sub.example/a");
        current = files.getProvidersFilePathInner("proxies", "sub@https://sub.example/a");
        test::writeFile(legacy, "payload");
    }

    // Works on a copy, so cases can't affect each other. Only the top-level keys given are
    // replaced, whole; the proxy provider stays unless it is named, and with it the pending move.
    MakeRealProfileState withRaw(const char* extra) const {
        MakeRealProfileState copy = state;
        // Held in a variable so that the parsed object outlives the loop that walks its entries.
        const Json entries = J(extra);
        for (const auto& [key, value] : entries.items())
            copy.rawConfig[key] = value;
        return copy;
    }

    // Both halves are needed: the older file must still be there, and no file may have appeared
    // under the current name.
    void expectNothingWritten() const {
        EXPECT_TRUE(fs::exists(legacy));
        EXPECT_FALSE(fs::exists(current));
    }

    test::TempDir dir;
    MakeRealProfileState state;
    fs::path legacy;
    fs::path current;
};

TEST_F(PipelineFailure, BuiltConfigurationMovesTheOlderProviderFile) {
    // Sections of another kind than a map are replaced, not errors.
    build(withRaw(R"({"tun": "on", "dns": [], "ntp": 1, "rule-providers": "none", "sniffer": null})"));
    // Moved, not copied: the older name is gone and the content is found under the current one.
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(test::readFile(current), "payload");
}

TEST_F(PipelineFailure, ShapeErrorsInTheRawConfigurationNameTheirKey) {
    // Each case damages one section and expects the message to give the full path to the bad
    // value. A sniffer that is a list fails here, although a null one passes in the test above.
    struct Case {
        const char* raw;
        std::string error;
        // A damaged "hosts" is noticed only when the settings have host entries to merge into it.
        bool withHosts = false;
        // The name servers are read one by one only when the system resolver is to be appended.
        // The index in the message counts from zero, so the number 53 in second place is
        // nameserver[1].
        bool appendSystemDns = false;
    } cases[] = {
        {R"({"sniffer": []})", "sniffer: type 'List' is not a subtype of type 'Map'"},
        {R"({"sniffer": {"sniff": "TLS"}})", "sniffer.sniff: type 'String' is not a subtype of type 'Map'"},
        {R"({"sniffer": {"sniff": {"TLS": [443]}}})",
         "sniffer.sniff.TLS: type 'List' is not a subtype of type 'Map'"},
        {R"({"profile": "default"})", "profile: type 'String' is not a subtype of type 'Map'"},
        {R"({"hosts": ["a"]})", "hosts: type 'List' is not a subtype of type 'Map'", true},
        {R"({"dns": {"enable": true, "nameserver": ["1.1.1.1", 53]}})",
         "dns.nameserver[1]: type 'int' is not a subtype of type 'String'", false, true},
        {R"({"rules": "MATCH,DIRECT"})", "rules: type 'String' is not a subtype of type 'List'"},
    };
    for (const auto& c : cases) {
        MakeRealProfileState bad = withRaw(c.raw);
        if (c.withHosts) bad.realPatchConfig.hosts = {{"nas.home", "10.0.0.2"}};
        bad.appendSystemDns = c.appendSystemDns;
        try {
            build(std::move(bad));
            // Reached only if the build did not throw; without it a case that wrongly succeeds
            // would pass unnoticed.
            ADD_FAILURE() << "built " << c.raw;
        } catch (const JsonReadError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.raw;
        }
        // Checked after every case, since one stray move would spoil the later ones. The build
        // after the loop succeeds and does move the file, so it has to stay last.
        expectNothingWritten();
    }
    // Without host entries in the settings a damaged "hosts" is left to the core.
    EXPECT_THAT(build(withRaw(R"({"hosts": ["a"]})")).yaml, HasSubstr("hosts:\n  - \"a\"\n"));
}

TEST_F(PipelineFailure, ProviderFileBehindALinkFailsTheBuild) {
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directories(dir.path() / "providers");
    // Uses another profile id because SetUp has already created the folder of profile 7, and a
    // link can't take the place of an existing folder.
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "providers" / "8");
    state.profileId = 8; // the link replaces this profile's provider folder
    try {
        build(state);
        ADD_FAILURE() << "built through a link";
    } catch (const ProviderPathException& e) {
        EXPECT_THAT(std::string(e.what()), HasSubstr("Provider \"sub\" has a file outside its folder"));
    }
    // The remembered paths still belong to profile 7, so the link's target is checked on its own:
    // nothing may have been written through it.
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
    expectNothingWritten();
}

TEST_F(PipelineFailure, FailingScriptOrSocks5ExitProducesNoConfiguration) {
    try {
        // The state is passed by copy, so the second half of the test starts from the same one.
        test::waitTask(buildWithScript("function main(config) { throw new Error('no nodes'); }",
                                       state.rawConfig, state));
        ADD_FAILURE() << "script failure not reported";
    } catch (const MessageException& e) {
        EXPECT_THAT(e.message(), HasSubstr("Error: no nodes"));
    }
    expectNothingWritten();

    MakeRealProfileState chained = state; // proxy providers cannot be chained
    // A node is present, so the refusal below comes from the provider and not from an empty proxy
    // list.
    chained.rawConfig["proxies"] = J(R"([{"name": "N", "type": "ss"}])");
    chained.socks5Chain.enabled = true;
    try {
        build(std::move(chained));
        ADD_FAILURE() << "chain over providers built";
    } catch (const FormatException& e) {
        EXPECT_EQ(std::string(e.what()), "SOCKS5 chain requires platform node proxies");
    }
    expectNothingWritten();
}

TEST(MakeRealProfile, KeysTheProfileAlreadyHasKeepTheirPlace) {
    MakeRealProfileState state = baseState(J(R"({"rules": [], "socks-port": 1, "proxies": []})"));
    state.realPatchConfig.port = 8080;
    state.realPatchConfig.socksPort = 1081;
    const std::string yaml = build(std::move(state)).yaml;
    // The text before "proxies:" shows that rules and socks-port stay in the profile's order while
    // their values change: the empty list is filled with the five built-in rules, and 1 becomes
    // 1081.
    EXPECT_EQ(yaml.substr(0, yaml.find("proxies:")), "rules:\n  - \"GEOSITE,private,DIRECT\"\n"
                                                     "  - \"GEOIP,LAN,DIRECT,no-resolve\"\n"
                                                     "  - \"GEOSITE,cn,DIRECT\"\n  - \"GEOIP,CN,DIRECT\"\n"
                                                     "  - \"MATCH,PROXY\"\nsocks-port: 1081\n");
    // The profile has no "port", so the key is placed among the settings' keys instead of near the
    // top.
    EXPECT_THAT(yaml, HasSubstr("log-level: \"error\"\nport: 8080\nkeep-alive-interval: 30\n"));
}

TEST(MakeRealProfile, CustomProfileGroupsAndRulesReplaceTheProfilesOwn) {
    MakeRealProfileState state = baseState(J(R"({"proxy-groups": [{"name": "Old", "type": "select"}],
                                                 "rules": ["MATCH,Old"]})"));
    ProxyGroup group;
    group.name = "Mine";
    group.type = GroupType::URLTest;
    group.proxies = std::vector<std::string>{"A"};
    // Zero is a real value here and must be written out, not treated as unset.
    group.tolerance = 0;
    state.proxyGroups = {group};
    state.rules = profileRulesOf({"DOMAIN,a.example,Mine"});
    // These must not show up: once the profile has custom rules, the added ones are left out.
    state.addedRules = profileRulesOf({"DOMAIN,ignored.example,DIRECT"});
    const MakeRealProfileResult result = build(std::move(state));
    EXPECT_THAT(result.yaml,
                HasSubstr("proxy-groups:\n  - name: \"Mine\"\n    type: \"url-test\"\n    proxies:\n"
                          "      - \"A\"\n    tolerance: 0\nrules:\n  - \"DOMAIN,a.example,Mine\"\n"));
    EXPECT_THAT(result.yaml, HasSubstr("  - \"GEOIP,CN,DIRECT\"\n  - \"MATCH,Mine\"\n"));
    EXPECT_THAT(result.yaml, Not(HasSubstr("ignored.example")));
    // Six rules: the custom one, the four built-in GEOSITE and GEOIP rules, and a final MATCH that
    // goes to the custom group.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 0, 6}));
}

TEST(MakeRealProfile, SystemResolverIsAppendedOnce) {
    MakeRealProfileState state =
        baseState(J(R"({"dns": {"enable": true, "nameserver": ["system://", "1.1.1.1"]}})"));
    state.appendSystemDns = true;
    EXPECT_THAT(build(std::move(state)).yaml,
                HasSubstr("nameserver:\n    - \"system://\"\n    - \"1.1.1.1\"\nexternal-controller"));
}

TEST(MakeRealProfile, MitmModulesAddHostsListsAndRulesInFront) {
    MakeRealProfileState state = baseState(J(R"({"rules": ["MATCH,DIRECT"]})"));
    state.realPatchConfig.mitm.hostname = {"own.example"};
    // The eight lists are filled by position: the third ends up under url-rewrite, the sixth in
    // mapLocal and the eighth in the rules. Reordering the fields of the struct would silently
    // change what these tests feed in.
    MitmModuleContent first{
        {"a.example"}, {"a2.example"}, {"^http://a rewrite"}, {}, {}, {}, {}, {"DOMAIN,a.example,REJECT"}};
    MitmModuleContent second{
        {"b.example"}, {"b2.example"}, {}, {}, {}, {"map"}, {"s.js"}, {"DOMAIN,b.example,DIRECT"}};
    state.mitmModules = {{"A", first}, {"B", second}};

    const MergedMitm merged = mergeMitmModules(state.realPatchConfig.mitm.hostname, {first, second});
    // The user's own host names come first, then the first list of every module, then the second
    // list of every module. Joining module by module would give a, a2, b, b2 instead.
    EXPECT_EQ(merged.mitm.hostname, (std::vector<std::string>{"own.example", "a.example", "b.example",
                                                              "a2.example", "b2.example"}));
    EXPECT_EQ(merged.mitm.mapLocal, std::vector<std::string>{"map"});
    EXPECT_EQ(merged.rules, (std::vector<std::string>{"DOMAIN,a.example,REJECT", "DOMAIN,b.example,DIRECT"}));
    MergedMitm ownOnly;
    ownOnly.mitm.hostname = {"own.example"};
    // With no modules the result holds the user's host names and is otherwise equal to a
    // default-made one.
    EXPECT_EQ(mergeMitmModules({"own.example"}, {}), ownOnly);

    const std::string yaml = build(std::move(state)).yaml;
    EXPECT_THAT(yaml, HasSubstr("  url-rewrite:\n    - \"^http://a rewrite\"\n"));
    // Module rules go ahead of the built-in ones, in module order; rules are tried from the top,
    // so they take precedence.
    EXPECT_THAT(yaml, HasSubstr("rules:\n  - \"DOMAIN,a.example,REJECT\"\n  - \"DOMAIN,b.example,DIRECT\"\n"
                                "  - \"GEOSITE,private,DIRECT\"\n"));
}

// A section that is a map counts as zero, however many keys it has. The items of a list are not
// looked at, so bare numbers count as two groups.
TEST(MakeRealProfile, CountsOnlyListSections) {
    EXPECT_EQ(configCountsOf(Json::object()), ConfigCounts{});
    EXPECT_EQ(configCountsOf(J(R"({"proxy-groups": [1, 2], "proxies": {"a": 1}, "rules": {"r": 1}})")),
              (ConfigCounts{2, 0, 0}));
}

TEST(MakeRealProfile, TextFormKeepsSecretsOut) {
    MakeRealProfileState state = subscriptionState();
    const std::string text = toString(state);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with this prefix.
    EXPECT_EQ(
        text.rfind(
            "MakeRealProfileState(profilesPath: /orbelle-golden/profiles, profileId: 7, rawConfig: ***, ", 0),
        0u);
    // The three values come from different places: the raw configuration, the authentication list
    // and the patch settings.
    EXPECT_THAT(text, Not(HasSubstr("pw1")));
    EXPECT_THAT(text, Not(HasSubstr("user:pass")));
    EXPECT_THAT(text, Not(HasSubstr("s3cret")));
}

} // namespace
} // namespace orbelle
