/*
 * Pins the JSON in which core calls and responses travel, and the way core errors are judged.
 * Method names are checked in both directions between enum and wire text, written messages are
 * compared as exact strings, and malformed input has to end in CoreProtocolError. The last test
 * sorts errors by whether the call counts as unanswered and by the level they are logged at. The
 * tests share no state and can run in any order.
 */
#include "app/common/errors.h"
#include "app/core/core_protocol.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(CoreMethodTest, WireNamesRoundTripAndUnknownNamesFail) {
    const auto entries = enumEntries<CoreMethod>();
    // Adding or removing a method means changing this number by hand, so the table cannot grow or
    // shrink unnoticed.
    ASSERT_EQ(entries.size(), 57u);
    EXPECT_EQ(wireName(CoreMethod::coreInit), "core.init");
    EXPECT_EQ(wireName(CoreMethod::profileClearEffect), "profile.clearEffect");
    EXPECT_EQ(wireName(CoreMethod::mitmGenerateCertificate), "mitm.generateCertificate");
    EXPECT_EQ(wireName(CoreMethod::message), "message");
    // The lookup runs over the whole table, so two methods sharing a wire name would show up as a
    // mismatch for one of them.
    for (const auto& entry : entries)
        EXPECT_EQ(coreMethodFromWireName(entry.wireOrName()), entry.value);
    try {
        coreMethodFromWireName("core.reboot");
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown Core method"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("core.reboot"), std::string::npos);
    }
}

TEST(CoreMethodCallTest, WrittenFormKeepsKeyOrderAndAlwaysCarriesArguments) {
    EXPECT_EQ((CoreMethodCall{"1", CoreMethod::coreInitialized, nullptr}.toJson().dump()),
              R"({"id":"1","method":"core.initialized","arguments":null})");
    // A missing id is left out altogether instead of being written as null, unlike null arguments
    // above.
    EXPECT_EQ((CoreMethodCall{std::nullopt, CoreMethod::proxySelect, {{"group-name", "G"}}}.toJson().dump()),
              R"({"method":"proxy.select","arguments":{"group-name":"G"}})");
}

TEST(CoreMethodCallTest, ReadsCallsFromTheCore) {
    auto call = CoreMethodCall::fromJson(Json::parse(R"({"method":"message","arguments":[1]})"));
    EXPECT_EQ(call.method, CoreMethod::message);
    EXPECT_FALSE(call.id);
    EXPECT_EQ(call.arguments, Json::parse("[1]"));
    // In turn: a null method, a name not in the table, an id that is a number, and an array where
    // an object is needed.
    for (const char* bad :
         {R"({"method":null})", R"({"method":"nope"})", R"({"id":3,"method":"message"})", "[]"})
        EXPECT_THROW(CoreMethodCall::fromJson(Json::parse(bad)), CoreProtocolError) << bad;
}

TEST(CoreMethodResponseTest, ReadingRules) {
    struct Case {
        const char* json;
        bool readable;
        bool hasError;
    };
    const Case cases[] = {
        {R"({"id":"1","result":true})", true, false},
        {R"({"id":"1","result":5,"error":"boom"})", true, false}, // a non-object error is ignored
        {R"({"id":"1","result":5,"error":{"code":"c","message":"m"}})", true, true},
        {R"({"id":null,"result":null,"file":null})", true, false},
        {R"({"id":1,"result":true})", false, false},                      // id must be text
        {R"({"id":"1","error":{"code":"c"}})", false, false},             // error without message
        {R"({"id":"1","error":{"code":"c","message":7}})", false, false}, // message not text
        {R"({"id":"1","file":4})", false, false},
        {"\"text\"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // hasError has no meaning for a row that cannot be read, so the loop moves on after the
        // throw.
        if (!c.readable) {
            EXPECT_THROW(CoreMethodResponse::fromJson(Json::parse(c.json)), CoreProtocolError);
            continue;
        }
        auto response = CoreMethodResponse::fromJson(Json::parse(c.json));
        EXPECT_EQ(response.error.has_value(), c.hasError);
    }
    // The empty last field is dropped on writing, while the null result and the null details are
    // kept. Even a default response therefore carries a "result" key.
    CoreMethodResponse written{"2", nullptr, CoreMethodError{"c", "m", nullptr}, std::nullopt};
    EXPECT_EQ(written.toJson().dump(),
              R"({"id":"2","result":null,"error":{"code":"c","message":"m","details":null}})");
    EXPECT_EQ(CoreMethodResponse{}.toJson().dump(), R"({"result":null})");
}

TEST(CoreMethodExceptionTest, TextFormAndJudgements) {
    CoreMethodException e("config_rejected", "bad yaml", "line 3");
    EXPECT_STREQ(e.what(), "CoreMethodException(config_rejected, bad yaml, line 3)");
    // Details that were not given print as null, so the text has three parts either way.
    EXPECT_STREQ(CoreMethodException("x", "y").what(), "CoreMethodException(x, y, null)");

    struct Case {
        std::exception_ptr error;
        bool unanswered;
        LogLevel level;
    };
    auto core = [](const char* code) { return std::make_exception_ptr(CoreMethodException(code, "m")); };
    // The two judgements are independent. no_response is unanswered and still logged as a warning,
    // while transport_disconnected does not count as unanswered and is logged at debug only. A
    // code such as service_refused and an unrelated runtime_error both end up as answered and a
    // warning.
    const Case cases[] = {
        {std::make_exception_ptr(TimeoutException("Core method core.init timed out")), true, LogLevel::debug},
        {core("no_response"), true, LogLevel::warning},
        {core("core_unavailable"), true, LogLevel::debug},
        {core("transport_disconnected"), false, LogLevel::debug},
        {core("transport_error"), false, LogLevel::debug},
        {core("empty_result"), false, LogLevel::warning},
        {core("spill_error"), false, LogLevel::warning},
        {core("service_refused"), false, LogLevel::warning},
        {std::make_exception_ptr(std::runtime_error("other")), false, LogLevel::warning},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUnansweredCoreError(c.error), c.unanswered) << compactError(c.error);
        EXPECT_EQ(coreFailureLogLevel(c.error), c.level) << compactError(c.error);
    }
}

} // namespace
} // namespace orbelle
