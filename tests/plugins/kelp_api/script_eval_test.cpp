/*
 * Runs small scripts through handleEvaluate and checks what comes back, either the JSON result or
 * the text of the MessageException that a failure turns into. The tests share the library behind
 * kelpLib(), which SetUp initialises, so one that shuts it down or replaces its evaluator has to
 * put things back before it ends. A script gets the configuration as the argument of main and
 * hands the new one back as the return value. The last test stands apart: it needs no engine and
 * reads files from a temporary directory.
 */
#include "app/common/errors.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/plugins/kelp_api/script_engine.h"
#include "app/plugins/kelp_api/script_eval.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include "app/common/json.h"
#include "tests/support/json_literal.h"
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::J;

class ScriptEval : public ::testing::Test {
protected:
    void SetUp() override { test::waitTask(kelpLib().init()); }

    // The message of the MessageException that handleEvaluate fails with.
    std::string failureOf(const std::string& script, Json config = Json::object()) {
        try {
            // Only MessageException is caught; another type escapes to the test and fails it
            // there.
            test::waitTask(handleEvaluate(script, config));
        } catch (const MessageException& e) {
            return e.message();
        }
        // ADD_FAILURE rather than FAIL, because FAIL returns without a value and this function has
        // a result. The empty string then fails the caller's comparison as well.
        ADD_FAILURE() << "script succeeded: " << script;
        return {};
    }
};

TEST_F(ScriptEval, ScriptSeesAnEmptyProviderMapAndReturnsItsConfiguration) {
    // A missing provider map and a null one must give the same outcome.
    for (Json config : {J(R"({"mode": "rule"})"), J(R"({"mode": "rule", "proxy-providers": null})")}) {
        Json result = test::waitTask(handleEvaluate(R"(
            function main(config) {
                config.seen = JSON.stringify(config["proxy-providers"]);
                config.rules = ["MATCH,DIRECT"];
                return config;
            })",
                                                    config));
        EXPECT_EQ(config, J(R"({"mode": "rule", "proxy-providers": {}})")); // the caller's map too
        // Comparing the dumped text checks key order too: what the script adds comes after the
        // keys already there.
        EXPECT_EQ(result.dump(),
                  R"({"mode":"rule","proxy-providers":{},"seen":"{}","rules":["MATCH,DIRECT"]})");
    }
}

TEST_F(ScriptEval, AcceptsArrowFunctionsAndAnEmptyResult) {
    Json config = J(R"({"proxies": [{"name": "a"}]})");
    // The empty object is a valid configuration, and the proxies of the input are not merged back
    // into it.
    EXPECT_EQ(test::waitTask(handleEvaluate("const main = (config) => ({});", config)), Json::object());
}

TEST_F(ScriptEval, FailuresArriveAsMessagesWithTheUnderlyingText) {
    const std::string notConfig = "script did not return a configuration object";
    struct Case {
        const char* script;
        std::string message;
    } cases[] = {
        {"function main(c) { return [c]; }", notConfig},
        {"function main(c) { return 'text'; }", notConfig},
        {"function main(c) { return 3; }", notConfig},
        {"function main(c) { return null; }", notConfig},
        {"function main(c) { }", notConfig},
        {"function main(c) {\n  throw new Error('boom');\n}", "Error: boom (line 2)"},
        {"function main(c) { throw 'plain'; }", "plain"},
        {"var x = 1;", "script must define a function main(config)"},
        {"throw new TypeError('at the top');", "TypeError: at the top (line 1)"},
        {"function main(c) { return Promise.resolve(c); }",
         "main(config) must return the configuration, not a promise"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf(c.script), c.message) << c.script;
    // The closing brace is missing. The wording is the engine's, so only the error's name is
    // looked for.
    EXPECT_NE(failureOf("function main(c) { return c;").find("SyntaxError"), std::string::npos);
}

TEST_F(ScriptEval, ScriptsHaveNoHostObjectsAndShareNoGlobals) {
    Json config = Json::object();
    Json first = test::waitTask(handleEvaluate(R"(
        var leaked = 1;
        const global = this;
        function main(c) {
            for (const name of ["XMLHttpRequest", "fetch", "require", "Qt", "console", "print", "gc", "import"])
                c[name] = typeof global[name];
            return c;
        })",
                                               config));
    for (const char* name : {"XMLHttpRequest", "fetch", "require", "Qt", "console", "print", "gc", "import"})
        EXPECT_EQ(first[name], "undefined") << name;
    // The first script declared `leaked` with var at the top level, so an engine that kept its
    // globals would answer "number" here.
    Json second =
        test::waitTask(handleEvaluate("function main(c) { return {leaked: typeof leaked}; }", config));
    EXPECT_EQ(second, J(R"({"leaked": "undefined"})"));
}

TEST_F(ScriptEval, RunawayScriptStopsAtTheTimeLimit) {
    test::FakeClock clock;
    Json config = Json::object();
    // The evaluation is started before the clock moves, so the whole limit elapses while the
    // script is pending.
    auto task = handleEvaluate("function main(c) { for (;;) {} }", config);
    clock.advance(kelpLib().scriptTimeLimit());
    try {
        test::waitTask(std::move(task));
        FAIL() << "the loop returned";
    } catch (const MessageException& e) {
        EXPECT_EQ(e.message(), "script exceeded its time limit of 10 s");
    }
    // The engine is free again afterwards.
    EXPECT_EQ(test::waitTask(handleEvaluate("function main(c) { return {ok: true}; }", config)),
              J(R"({"ok": true})"));
}

// A script's output is read like any document from outside: nested past the bound, it is refused.
TEST_F(ScriptEval, OutputNestedTooDeeplyIsRefused) {
    const ScriptEvaluator engine = scriptEvaluator();
    scriptEvaluator() = [](std::string, std::string) -> QCoro::Task<std::string> {
        // One object around 50000 arrays, far beyond the bound of 512.
        co_return "{\"a\": " + std::string(50000, '[') + std::string(50000, ']') + "}";
    };
    const std::string message = failureOf("function main(c) { return c; }");
    // Later evaluations in this process go through the same evaluator.
    scriptEvaluator() = engine;
    EXPECT_NE(message.find("nested deeper than 512 levels"), std::string::npos) << message;
}

TEST_F(ScriptEval, EngineRefusesWorkBeforeInit) {
    kelpLib().shutdown();
    EXPECT_THROW(test::waitTask(kelpLib().evaluateScript("function main(c) { return c; }", "{}")),
                 std::logic_error);
    Json config = Json::object();
    // The direct call throws std::logic_error, while handleEvaluate reports the same refusal as a
    // message.
    EXPECT_EQ(failureOf("function main(c) { return c; }", config), "KelpLib is not initialised");
    test::waitTask(kelpLib().init());
    EXPECT_EQ(test::waitTask(kelpLib().evaluateScript("function main(c) { return c; }", "{\"a\":1}")),
              "{\"a\":1}");
}

TEST(ReadTextFile, ReadsTextMissingFilesAreAbsentBadUtf8Fails) {
    test::TempDir dir;
    test::writeFile(dir.file("ok.js"), "// héllo\n");
    // C3 opens a two-byte sequence and "(" cannot continue it, so the text is not valid UTF-8.
    test::writeFile(dir.file("bad.js"), std::string("a\xC3(b", 4));
    EXPECT_EQ(test::waitTask(readTextFileTask(dir.file("ok.js").string())),
              std::optional<std::string>("// héllo\n"));
    EXPECT_EQ(test::waitTask(readTextFileTask(dir.file("missing.js").string())), std::nullopt);
    EXPECT_THROW(test::waitTask(readTextFileTask(dir.file("bad.js").string())), FormatException);
}

} // namespace
} // namespace orbelle
