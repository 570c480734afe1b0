// The typed core facade: every operation against the stand-in core, and the call styles' handling
// of empty answers and failures with a scripted carrier.
#include "app/common/errors.h"
#include "tests/core/scripted_handler.h"
#include "tests/core/stand_in_session.h"
#include "tests/support/capture_log.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::CarriedCall;
using test::Json;
using test::ScriptedHandler;
using test::waitTask;

// The counts asserted below come from this text: two proxies, one group, one provider and two
// rules, the last of which is the MATCH rule. Changing an entry here means changing those numbers
// too.
const char* kFacadeProfile = R"(mixed-port: 7890
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: "x"}
  - {name: B, type: socks5, server: 127.0.0.1, port: 1080}
proxy-groups:
  - {name: Proxy, type: select, proxies: [A, B, DIRECT]}
proxy-providers:
  remote: {type: http, url: "http://127.0.0.1:1/p.yaml", path: ./providers/remote.yaml}
rules:
  - DOMAIN-SUFFIX,example.org,Proxy
  - MATCH,Proxy
)";

// Adds a helper that writes a file under the session's root directory and returns its path as a
// string, the form in which the operations take paths.
struct CoreFacadeTest : test::StandInSession {
    std::string file(const std::string& name, const std::string& content) {
        const auto path = home.root() / name;
        test::writeFile(path, content);
        return path.string();
    }
};

// The calls are compared by position at the end, so adding, removing or moving an operation also
// means editing the expected list and the two indexes used after it.
TEST_F(CoreFacadeTest, EveryOperationRoundTripsThroughTheStandInCore) {
    const std::string homeDir = home.home().string();
    const std::string profile = file("profile.yaml", kFacadeProfile);
    // The bracket is never closed, so the YAML parser itself must complain. The check further down
    // looks for the parser's name in that complaint.
    const std::string broken = file("broken.yaml", "proxies: [unclosed\n");
    const std::string rules = file("rules.yaml", "payload:\n  - example.org\n  - example.com\n");
    // The setup below sets only the selected proxies and names no file, so the profile is put into
    // the home directory before the core is set up.
    test::writeFile(home.home() / "config.yaml", kFacadeProfile);

    EXPECT_FALSE(waitTask(handler.isInit()));
    waitTask(handler.init(InitParams{homeDir, 7}));
    EXPECT_TRUE(waitTask(handler.isInit()));

    SetupParams setup;
    // Chooses B although A is listed first in the group. That way the later check that the group's
    // current proxy is B shows the map was applied and is not just a default.
    setup.selectedMap = {{"Proxy", "B"}};
    waitTask(handler.setupConfig(setup));
    UpdateParams update;
    update.mode = Mode::global;
    waitTask(handler.updateConfig(update));

    EXPECT_EQ(waitTask(handler.validateConfig(profile)), std::nullopt);
    const auto complaint = waitTask(handler.validateConfig(broken));
    ASSERT_TRUE(complaint.has_value());
    EXPECT_NE(complaint->find("yaml-cpp"), std::string::npos) << *complaint;
    // The profile is plain text, so decrypting it must give back exactly the same bytes, whatever
    // key is passed.
    EXPECT_EQ(waitTask(handler.decryptConfig(profile, "AGE-SECRET-KEY-1X")), kFacadeProfile);
    EXPECT_EQ(waitTask(handler.readConfig(profile))["mixed-port"], 7890);

    const ProfileBase base = waitTask(handler.getProfileBase(profile));
    // Counts only the entries under proxies. The group's DIRECT member and the provider's contents
    // are not included.
    EXPECT_EQ(base.proxies, 2);
    EXPECT_EQ(base.proxyGroups, 1);
    EXPECT_EQ(base.rules, 2);
    EXPECT_EQ(base.fallbackTarget, "Proxy");
    // Both rules are counted above, but only the MATCH rule is listed here, and its target is the
    // fallback.
    EXPECT_EQ(base.matchRules, std::vector<std::string>{"MATCH,Proxy"});
    EXPECT_EQ(base.digest.size(), 64u);
    // The id is too large for 32 bits, so a narrowing conversion on the way would show up in the
    // recorded call.
    waitTask(handler.clearEffect(1234567890123));

    const ProxiesData proxies = waitTask(handler.getProxies());
    EXPECT_EQ(proxies.all.front(), "Proxy");
    EXPECT_EQ(proxies.proxies.at("Proxy")["now"], "B");
    EXPECT_EQ(waitTask(handler.changeProxy({"Proxy", "A"})), (ChangeProxyResult{"", true}));
    const Delay delay = waitTask(handler.testDelay({"A", "http://t.example/204", 5000}));
    EXPECT_EQ(delay.name, "A");
    EXPECT_EQ(delay.url, "http://t.example/204");
    // Only the presence of a value is checked, not the number.
    EXPECT_TRUE(delay.value.has_value());

    const std::vector<Json> converted = waitTask(handler.convertProxies(profile));
    // Converted proxies keep the order of the profile, so index 1 is B.
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[1]["name"], "B");

    const auto providers = waitTask(handler.getExternalProviders());
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, "remote");
    // The profile writes the type in lower case, while the core reports it in capitals.
    EXPECT_EQ(providers[0].vehicleType, "HTTP");
    EXPECT_EQ(waitTask(handler.getExternalProvider("remote")), providers[0]);
    // An unknown provider is an empty result and not an exception, unlike the failures tested
    // further down.
    EXPECT_EQ(waitTask(handler.getExternalProvider("missing")), std::nullopt);
    waitTask(handler.updateExternalProvider("remote"));
    // The rule file holds a plain list of domains in YAML, and the pair returned names both facts.
    // It is read through a file URL, so no server is needed.
    EXPECT_EQ(waitTask(handler.compileRuleSet("r", "file://" + rules)),
              std::make_pair(RuleProviderBehavior::domain, RuleProviderFormat::yaml));

    EXPECT_EQ(waitTask(handler.getTraffic(true)), Traffic{});
    EXPECT_EQ(waitTask(handler.getTotalTraffic(false)), Traffic{});
    waitTask(handler.resetTraffic());
    waitTask(handler.closeConnections());
    waitTask(handler.resetConnections());
    waitTask(handler.reportNetworkChange());
    waitTask(handler.startLog());
    waitTask(handler.stopLog());
    waitTask(handler.startListener());
    waitTask(handler.stopListener());

    // Each entry holds the method name, the arguments and an optional duration. Operations without
    // parameters carry null and not an empty object. Only proxy.testDelay has a duration, 30s,
    // which is separate from the 5000 sent to the core as the test's own timeout.
    const std::vector<CarriedCall> expected = {
        {"core.initialized", nullptr, {}},
        {"core.init", {{"home-dir", homeDir}, {"version", 7}}, {}},
        {"core.initialized", nullptr, {}},
        {"config.setup", toJson(setup), {}},
        {"config.update", toJson(update), {}},
        {"config.validate", {{"path", profile}}, {}},
        {"config.validate", {{"path", broken}}, {}},
        {"config.decrypt", {{"path", profile}, {"age-secret-key", "AGE-SECRET-KEY-1X"}}, {}},
        {"config.read", {{"path", profile}}, {}},
        {"profile.base", {{"path", profile}}, {}},
        {"profile.clearEffect", {{"profile-id", 1234567890123}}, {}},
        {"proxy.list", nullptr, {}},
        {"proxy.select", {{"group-name", "Proxy"}, {"proxy-name", "A"}}, {}},
        {"proxy.testDelay",
         {{"proxy-name", "A"}, {"test-url", "http://t.example/204"}, {"timeout", 5000}},
         30s},
        {"proxy.convert", {{"path", profile}}, {}},
        {"provider.list", nullptr, {}},
        {"provider.get", {{"name", "remote"}}, {}},
        {"provider.get", {{"name", "missing"}}, {}},
        {"provider.update", {{"name", "remote"}}, {}},
        {"ruleSet.compile", {{"name", "r"}, {"url", "file://" + rules}}, {}},
        {"traffic.current", {{"only-proxy", true}}, {}},
        {"traffic.total", {{"only-proxy", false}}, {}},
        {"traffic.reset", nullptr, {}},
        {"connection.closeAll", nullptr, {}},
        {"connection.reset", nullptr, {}},
        {"network.changed", nullptr, {}},
        {"log.start", nullptr, {}},
        {"log.stop", nullptr, {}},
        {"listener.start", nullptr, {}},
        {"listener.stop", nullptr, {}},
    };
    EXPECT_EQ(handler.calls, expected);
    // A setup without a base leaves the key out; the profile id stays a number.
    EXPECT_FALSE(handler.calls[3].arguments.contains("base"));
    // JSON equality treats 1234567890123 and 1234567890123.0 as the same number, so the comparison
    // above could not tell an integer from a floating-point value.
    EXPECT_TRUE(handler.calls[10].arguments["profile-id"].is_number_integer());
}

TEST_F(CoreFacadeTest, TheCoresOwnFailuresReachTheCaller) {
    try {
        waitTask(handler.setupConfig(SetupParams{})); // before core.init
        // Reports a call that wrongly succeeds. Without it the test would pass when nothing is
        // thrown.
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "core_unavailable");
    }
    try {
        // The core has not been initialised here either, yet the answer concerns the rule set and
        // not availability. The file URL in the round-trip test was accepted, this http one is
        // refused.
        waitTask(handler.compileRuleSet("r", "http://rules.example/r.yaml"));
        FAIL();
    } catch (const CoreMethodException& e) {
        EXPECT_EQ(e.code(), "rule_set_invalid");
    }
}

// Runs a task whose carrier answers at once and returns its exception, or null if it succeeded.
// The task must finish without the event loop being run; one still pending fails the expectation.
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    auto outcome = test::start(std::move(task));
    EXPECT_TRUE(outcome->done());
    return outcome->error;
}

// Turns a failure into text that can be compared. A CoreMethodException becomes its code and
// message, such as "config_rejected: proxies[0]: missing name", any other standard exception gets
// the prefix "other: ", and null gives "none".
std::string codeOf(const std::exception_ptr& error) {
    try {
        // Rethrowing a null exception pointer is undefined, so success has to be filtered out
        // first.
        if (error) std::rethrow_exception(error);
    } catch (const CoreMethodException& e) {
        return e.code() + ": " + e.message();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "none";
}

// Null means different things by operation. Where a value is required it becomes an empty_result
// failure naming the method, while for validateConfig it means no complaint and for
// getExternalProvider no such provider.
TEST(CoreFacadeStyles, QueriesFailOnNullAndFindsYieldNone) {
    ScriptedHandler core;
    core.answer(nullptr);
    EXPECT_EQ(codeOf(failureOf(core.isInit())), "empty_result: Core answered core.initialized with nothing");
    core.answer(nullptr);
    EXPECT_EQ(codeOf(failureOf(core.getProxies())), "empty_result: Core answered proxy.list with nothing");
    core.answer(nullptr);
    EXPECT_EQ(codeOf(failureOf(core.decryptConfig("p", "k"))),
              "empty_result: Core answered config.decrypt with nothing");

    core.answer(nullptr);
    EXPECT_EQ(test::runTask(core.validateConfig("p")), std::nullopt);
    core.answer("rules: expected a sequence");
    EXPECT_EQ(test::runTask(core.validateConfig("p")), "rules: expected a sequence");
    core.answer(nullptr);
    EXPECT_EQ(test::runTask(core.getExternalProvider("x")), std::nullopt);
}

TEST(CoreFacadeStyles, AnswersOfTheWrongShapeFail) {
    ScriptedHandler core;
    core.answer("yes");
    // Only the prefix is compared. It shows that the failure is not a CoreMethodException, without
    // tying the test to the wording of the message.
    EXPECT_TRUE(codeOf(failureOf(core.isInit())).starts_with("other: "));
    core.answer(Json::array());
    EXPECT_TRUE(codeOf(failureOf(core.readConfig("p"))).starts_with("other: "));
    // The first element is fine and the second is not an object. One bad element fails the whole
    // list; it is not skipped.
    core.answer(Json::array({Json::object(), 3}));
    EXPECT_TRUE(codeOf(failureOf(core.convertProxies("p"))).starts_with("other: "));
}

TEST(CoreFacadeStyles, RuleSetAnswersAreLookedUpExactly) {
    ScriptedHandler core;
    core.answer({{"behavior", "domain"}, {"format", "mrs"}});
    EXPECT_EQ(test::runTask(core.compileRuleSet("n", "u")),
              std::make_pair(RuleProviderBehavior::domain, RuleProviderFormat::mrs));
    // Each answer breaks one thing: the wrong letter case in Domain, a missing format, and a
    // format name that is not known. None may fall back to a default.
    for (Json answer : {Json{{"behavior", "Domain"}, {"format", "mrs"}}, Json{{"behavior", "ipcidr"}},
                        Json{{"behavior", "classical"}, {"format", "json"}}}) {
        core.answer(answer);
        EXPECT_TRUE(codeOf(failureOf(core.compileRuleSet("n", "u"))).starts_with("other: ")) << answer.dump();
    }
}

TEST(CoreFacadeStyles, CommandsPassFailuresOnUnchanged) {
    ScriptedHandler core;
    core.fail(CoreMethodException("config_rejected", "proxies[0]: missing name"));
    EXPECT_EQ(codeOf(failureOf(core.setupConfig({}))), "config_rejected: proxies[0]: missing name");
    // A timeout is not a CoreMethodException, so it keeps its own type and shows up with the
    // "other: " prefix.
    core.fail(TimeoutException("Core method connection.closeAll timed out"));
    EXPECT_EQ(codeOf(failureOf(core.closeConnections())), "other: Core method connection.closeAll timed out");
}

// These commands finish normally even when the core fails, and leave one log line instead.
// Timeouts, transport errors and an unavailable core are logged at debug level; a refusal by the
// core itself, such as log_busy, is a warning.
TEST(CoreFacadeStyles, UnobservedCommandsLogTheirFailureAtTheRightLevel) {
    // The script and the command are stored as functions because every case runs against a fresh
    // handler, created in the loop.
    struct Case {
        std::function<void(ScriptedHandler&)> script;
        std::function<QCoro::Task<void>(ScriptedHandler&)> run;
        std::string line;
        LogLevel level;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.fail(TimeoutException("Core method traffic.reset timed out")); },
         [](auto& c) { return c.resetTraffic(); },
         "traffic.reset failed: Core method traffic.reset timed out", LogLevel::debug},
        {[](auto& c) { c.fail(CoreMethodException("transport_error", "Core transport failed")); },
         [](auto& c) { return c.resetTraffic(); },
         "traffic.reset failed: CoreMethodException(transport_error, Core transport failed, null)",
         LogLevel::debug},
        {[](auto& c) { c.fail(CoreMethodException("log_busy", "already streaming")); },
         [](auto& c) { return c.startLog(); },
         "log.start failed: CoreMethodException(log_busy, already streaming, null)", LogLevel::warning},
        {[](auto& c) { c.fail(CoreMethodException("core_unavailable", "gone")); },
         [](auto& c) { return c.stopLog(); },
         "log.stop failed: CoreMethodException(core_unavailable, gone, null)", LogLevel::debug},
    };
    for (const Case& each : cases) {
        // A new capture for each case keeps the count of exactly one entry from including earlier
        // cases.
        test::CaptureLog log;
        ScriptedHandler core;
        each.script(core);
        // Null means that the caller saw no failure, although the carrier was told to fail.
        EXPECT_EQ(failureOf(each.run(core)), nullptr) << each.line;
        ASSERT_EQ(log.entries().size(), 1u) << each.line;
        EXPECT_EQ(log.entries()[0].first, "[APP] " + each.line);
        EXPECT_EQ(log.entries()[0].second, each.level) << each.line;
    }
}

} // namespace
} // namespace orbelle
