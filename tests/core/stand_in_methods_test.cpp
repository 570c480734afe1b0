// The stand-in core's own parts: YAML reading, the checks on a configuration, and its methods.
#include "tests/support/temp_dir.h"
#include "tools/orbelle-core/clash_config.h"
#include "tools/orbelle-core/core_link.h"
#include "tools/orbelle-core/methods.h"

#include <gtest/gtest.h>

namespace orbelle::standin {
namespace {

// Returns the text of the refusal, or an empty string when the configuration is accepted.
// parseYaml() runs inside the try block, so a syntax error counts as a refusal too. Any exception
// other than CoreError gets through and fails the test.
std::string rejection(const std::string& yaml) {
    try {
        validateClashConfig(parseYaml(yaml));
    } catch (const CoreError& e) {
        EXPECT_EQ(e.code(), "config_rejected");
        return e.what();
    }
    return "";
}

TEST(StandInYamlTest, ScalarsReadAsYamlTypesAndQuotedOnesStayText) {
    // Only true is checked as a boolean here, and yes stays text. Both ~ and a missing value give
    // null, and 0x1F is 1 * 16 + 15 = 31.
    const Json doc = parseYaml("a: 1\nb: \"1\"\nc: true\nd: ~\ne: 1.5\nf: yes\ng: 0x1F\nh: 'x'\ni:\n");
    EXPECT_EQ(doc["a"], Json(1));
    EXPECT_EQ(doc["b"], Json("1"));
    EXPECT_EQ(doc["c"], Json(true));
    EXPECT_TRUE(doc["d"].is_null());
    EXPECT_EQ(doc["e"], Json(1.5));
    EXPECT_EQ(doc["f"], Json("yes"));
    EXPECT_EQ(doc["g"], Json(31));
    EXPECT_EQ(doc["h"], Json("x"));
    EXPECT_TRUE(doc["i"].is_null());
    try {
        parseYaml("a: [1,\n");
        FAIL();
    } catch (const CoreError& e) {
        EXPECT_EQ(e.code(), "config_rejected");
        EXPECT_NE(std::string(e.what()).find("yaml-cpp: error at line"), std::string::npos) << e.what();
    }
}

TEST(StandInYamlTest, PlainScalarClassesAndHugeNumbers) {
    // 012 is read as decimal 12, not as octal 10. A number needs its digits: 0x without any, 1e
    // without an exponent and -.e1 without a mantissa stay text. The twenty nines do not fit into
    // 64 bits and become the floating-point value 1e20.
    const Json doc = parseYaml(
        "a: -0\nb: 012\nc: .5\nd: 1e3\ne: 1.\nf: -.e1\ng: 0x\nh: +7\ni: 1e\nj: 99999999999999999999\n");
    // The JSON library compares integers and floating-point numbers by value, so these lines check
    // the value and not the stored type.
    EXPECT_EQ(doc["a"], Json(0));
    EXPECT_EQ(doc["b"], Json(12.0));
    EXPECT_EQ(doc["c"], Json(0.5));
    EXPECT_EQ(doc["d"], Json(1000.0));
    EXPECT_EQ(doc["e"], Json(1.0));
    EXPECT_EQ(doc["f"], Json("-.e1"));
    EXPECT_EQ(doc["g"], Json("0x"));
    EXPECT_EQ(doc["h"], Json(7));
    EXPECT_EQ(doc["i"], Json("1e"));
    EXPECT_EQ(doc["j"], Json(1e20));
    // One long number-like scalar once overflowed the stack of the scalar classifier.
    EXPECT_NE(rejection("mixed-port: " + std::string(100000, '7') + "\n"), "");
    // The x at the end turns the scalar into text, which must come back whole: 100,000 sevens and
    // one letter.
    EXPECT_EQ(parseYaml("a: " + std::string(100000, '7') + "x\n")["a"].get<std::string>().size(), 100001u);
}

TEST(StandInYamlTest, ConfigurationChecks) {
    EXPECT_EQ(rejection("- 1\n"), "the configuration is not a mapping");
    EXPECT_EQ(rejection("proxies: [{name: A}]\n"), "proxies[0]: missing type");
    // The index in the message is that of the second entry, the one that repeats the name.
    EXPECT_EQ(rejection("proxies: [{name: A, type: ss}, {name: A, type: ss}]\n"),
              "proxies[1]: duplicate name A");
    EXPECT_EQ(rejection("proxy-groups: [{name: G, type: select, proxies: [X]}]\n"),
              "proxy group G: unknown member X");
    // A member quoted in the refusal may hold bytes that are not UTF-8.
    EXPECT_EQ(rejection("proxy-groups:\n  - {name: G, type: select, proxies: [[\xf3]]}\n"),
              "proxy group G: unknown member [\"\xef\xbf\xbd\"]");
    EXPECT_EQ(rejection("proxy-groups: [{name: G, type: select, proxies: [DIRECT], use: [[\xf3]]}]\n"),
              "proxy group G: unknown provider [\"\xef\xbf\xbd\"]");
    EXPECT_EQ(rejection("rules: [1]\n"), "rules[0]: expected a text");
    // 70000 is a valid integer but lies above 65535, the highest port.
    EXPECT_EQ(rejection("mixed-port: 70000\n"), "mixed-port: expected a port number");
    // G names H, which is declared after it, so members are looked up among all groups and not
    // only the earlier ones. DIRECT needs no entry of its own.
    EXPECT_EQ(rejection("proxies: [{name: A, type: ss}]\nproxy-groups: [{name: G, type: select, proxies: [A, "
                        "DIRECT, H]}, {name: H, type: url-test, proxies: [A]}]\nrules:\n  - MATCH,G\n"),
              "");
}

// Calls the methods directly, without a socket or a CoreLink, so a refused call shows up as a
// thrown CoreError. The pushed events land in `pushed`, where each element is one array of events.
struct StandInMethodsTest : ::testing::Test {
    test::TempDir dir;
    CoreState state;
    std::vector<Json> pushed;

    void SetUp() override {
        state.push = [this](const Json& events) { pushed.push_back(events); };
        // Gives the state its home directory, from which the later calls take config.yaml and the
        // responses folder.
        callMethod(state, "core.init", {{"home-dir", dir.path().string()}, {"version", 3}});
    }
    Json call(const std::string& method, Json args = nullptr) { return callMethod(state, method, args); }
};

TEST_F(StandInMethodsTest, TheSpillFolderIsPrivate) {
    // core.init has already made the folder in SetUp(). The comparison covers all permission bits,
    // so any right for the group or for others fails the test.
    EXPECT_EQ(std::filesystem::status(dir.path() / "responses").permissions(),
              std::filesystem::perms::owner_all);
}

TEST_F(StandInMethodsTest, SetupFromAProfileWithAnOverlay) {
    test::writeFile(dir.file("p.yaml"), "proxies: [{name: A, type: trojan}]\n"
                                        "proxy-groups: [{name: G, type: select, proxies: [DIRECT, A]}]\n"
                                        "rules:\n  - DOMAIN,a.com,G\n  - MATCH,G\n");
    // The setup starts from the profile and lays the overlay on top, which supplies the port and
    // the mode that the profile lacks.
    const Json base = {{"path", dir.file("p.yaml").string()},
                       {"overlay", "mixed-port: 7899\nmode: global\n"},
                       {"fallback-target", "G"},
                       {"default-rules", {"GEOIP,LAN,DIRECT,no-resolve"}}};
    call("config.setup", {{"base", base}, {"selected-map", {{"G", "A"}}}, {"options", Json::object()}});
    EXPECT_EQ(state.mixedPort, 7899);
    EXPECT_EQ(state.mode, "global");
    // The default rule goes in before the closing MATCH. Placed after it, the rule would never be
    // reached, since MATCH accepts everything.
    EXPECT_EQ(state.config["rules"], Json({"DOMAIN,a.com,G", "GEOIP,LAN,DIRECT,no-resolve", "MATCH,G"}));
    // Without selected-map the group would stand on DIRECT, its first member.
    EXPECT_EQ(state.groupNow("G"), "A");

    const Json profile = call("profile.base", {{"path", dir.file("p.yaml").string()}});
    EXPECT_EQ(profile["digest"].get<std::string>().size(), 64u);
    EXPECT_EQ(profile["match-rules"], Json({"MATCH,G"}));
    EXPECT_EQ(profile["fallback-target"], "G");
    EXPECT_EQ(profile["proxies"], 1);
    EXPECT_EQ(profile["proxy-groups"], 1);
    // profile.base looks at the file alone, so it counts the two rules written there and not the
    // three that the setup has made of them.
    EXPECT_EQ(profile["rules"], 2);
}

TEST_F(StandInMethodsTest, SelectionFollowsTheGroups) {
    test::writeFile(dir.file("config.yaml"), "proxies: [{name: A, type: ss}, {name: R, type: reject}]\n"
                                             "proxy-groups: [{name: G, type: select, proxies: [A, R]},"
                                             " {name: U, type: url-test, proxies: [A]}]\n");
    call("config.setup", {{"selected-map", Json::object()}, {"options", Json::object()}});
    struct Case {
        const char* group;
        const char* proxy;
        bool changed;
        bool refused;
    };
    // The cases share one state, so their order counts. G starts on A: choosing R changes it, and
    // choosing R again is accepted but changes nothing. X is no member, U is a url-test group that
    // takes no choice, and Q does not exist. GLOBAL accepts the group G as a member.
    const Case cases[] = {{"G", "R", true, false}, {"G", "R", false, false}, {"G", "X", false, true},
                          {"U", "A", false, true}, {"Q", "A", false, true},  {"GLOBAL", "G", true, false}};
    for (const auto& c : cases) {
        const Json result = call("proxy.select", {{"group-name", c.group}, {"proxy-name", c.proxy}});
        EXPECT_EQ(result["changed"], c.changed) << c.group << "/" << c.proxy;
        EXPECT_EQ(result["message"].get<std::string>().empty(), !c.refused) << c.group << "/" << c.proxy;
    }
    // The refused choice of X has left the earlier R in place.
    EXPECT_EQ(state.groupNow("G"), "R");
}

TEST_F(StandInMethodsTest, LogsOnlyWhileStartedAndAtTheChosenLevel) {
    // The log has not been started, so this line is dropped. It does not turn up later either, as
    // the count below shows.
    call("network.changed");
    EXPECT_TRUE(pushed.empty());
    call("log.start");
    call("config.update", {{"log-level", "warning"}});
    call("network.changed"); // info: below warning
    // Only the line from log.start itself is there, as the info line is held back by the new
    // level.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0][0]["type"], "log");
    EXPECT_EQ(pushed[0][0]["data"]["Payload"], "Log stream started");
    EXPECT_THROW(call("core.reboot"), CoreError);
}

TEST_F(StandInMethodsTest, AnswersLargerThanTheThresholdAreSpilled) {
    std::filesystem::create_directories(dir.path() / "responses");
    // A threshold of 0 sends this answer to a file.
    CoreLink link(state, 0);
    const auto sent = link.handleDocument(R"({"id":"9","method":"proxy.list","arguments":null})");
    ASSERT_TRUE(sent && sent->contains("file"));
    const std::string file = (*sent)["file"].get<std::string>();
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir.path() / "responses");
    const Json spilled = Json::parse(test::readFile(file));
    // The file repeats the id next to the result, so it is a complete answer in itself.
    EXPECT_EQ(spilled["id"], "9");
    EXPECT_TRUE(spilled["result"].contains("all"));
    EXPECT_FALSE(link.handleDocument(R"({"method":"proxy.list"})")); // no id: no answer
}

} // namespace
} // namespace orbelle::standin
