/*
 * Sends calls, events and plain strings between the application side and the platform side of a
 * channel and checks what arrives at the other end. Both sides are joined by a ChannelMessenger,
 * which each test creates for itself, so no handler carries over. Delivery happens on a later turn
 * of the event loop: nothing may have arrived right after sending. Waiting for a call's task
 * brings its answer or rethrows its error, while events and strings have no answer, so their tests
 * run the loop by hand.
 */
#include "app/plugins/channel/method_channel.h"

#include "tests/support/channel_recorder.h"
#include "tests/support/json_literal.h"
#include "tests/support/wait_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::J;

// Awaits a call's error and returns it, failing the test when the call succeeds.
template <class E> E channelErrorOf(QCoro::Task<Json> task) {
    try {
        test::waitTask(std::move(task));
    } catch (const E& e) {
        // Returned by value, since the caught exception ends with this handler.
        return e;
    }
    ADD_FAILURE() << "the call did not fail as expected";
    // There is no E to return on this path, so the throw ends the test.
    throw std::runtime_error("no error");
}

TEST(MethodChannel, CallArrivesOnALaterTurnWithItsOwnCopyAndKeepsNumberKinds) {
    ChannelMessenger messenger;
    test::ChannelRecorder platform("window", messenger);
    platform.answer = [](const MethodCall&) { return J(R"({"ok": 1, "half": 0.5})"); };
    MethodChannel app("window", ChannelSide::application, messenger);

    Json args = J(R"({"width": 380.0, "count": 380})");
    QCoro::Task<Json> call = app.invokeMethod("setMinimumSize", args);
    // The recorder must still see 380.0, which shows that the arguments were copied when the call
    // was made.
    args["width"] = "changed";
    EXPECT_TRUE(platform.calls.empty()) << "delivered inside the caller's stack";

    Json answer = test::waitTask(std::move(call));
    ASSERT_EQ(platform.calls.size(), 1u);
    // 380.0 and 380 are equal as numbers, so the text and the kind checks below are what tell a
    // kept float from one turned into an integer.
    EXPECT_EQ(platform.texts()[0], R"(setMinimumSize {"width":380.0,"count":380})");
    EXPECT_TRUE(platform.calls[0].arguments["width"].is_number_float());
    EXPECT_TRUE(platform.calls[0].arguments["count"].is_number_integer());
    EXPECT_EQ(answer.dump(), R"({"ok":1,"half":0.5})");
}

TEST(MethodChannel, EachSideReachesTheOtherSidesHandlerOnly) {
    ChannelMessenger messenger;
    MethodChannel app("tray", ChannelSide::application, messenger);
    MethodChannel platform("tray", ChannelSide::platform, messenger);
    std::vector<std::string> seen;
    app.setMethodCallHandler([&seen](MethodCall call) -> QCoro::Task<Json> {
        seen.push_back("app:" + call.method);
        co_return Json("from app");
    });
    platform.setMethodCallHandler([&seen](MethodCall call) -> QCoro::Task<Json> {
        seen.push_back("platform:" + call.method);
        co_return Json("from platform");
    });

    // The answer names the side whose handler ran, which is the opposite of the side that called.
    EXPECT_EQ(test::waitTask(app.invokeMethod("show")), "from platform");
    EXPECT_EQ(test::waitTask(platform.invokeMethod("onMenuRequested")), "from app");
    // Another channel of the same messenger has no handler.
    MethodChannel other("wifi_ssid", ChannelSide::application, messenger);
    auto missing = channelErrorOf<MissingPluginException>(other.invokeMethod("getSsid"));
    EXPECT_EQ(missing.message(), "No implementation found for method getSsid on channel wifi_ssid");
    // One entry per answered call; the call on the other channel reached neither handler.
    EXPECT_EQ(seen, (std::vector<std::string>{"platform:show", "app:onMenuRequested"}));
}

TEST(MethodChannel, ErrorAnswersReachTheCaller) {
    ChannelMessenger messenger;
    test::ChannelRecorder platform("window", messenger);
    MethodChannel app("window", ChannelSide::application, messenger);

    platform.answer = [](const MethodCall&) -> Json {
        // Code, message and details all have to survive the trip back.
        throw PlatformException("bad_args", std::string("show: inactive"), J(R"({"k": 1})"));
    };
    auto error = channelErrorOf<PlatformException>(app.invokeMethod("show"));
    EXPECT_EQ(error.code(), "bad_args");
    EXPECT_EQ(error.message(), "show: inactive");
    EXPECT_EQ(error.details(), J(R"({"k": 1})"));

    // This type stays distinct on the way back instead of becoming a PlatformException.
    platform.answer = [](const MethodCall& c) -> Json {
        throw MissingPluginException(c.method + " is not known");
    };
    EXPECT_EQ(channelErrorOf<MissingPluginException>(app.invokeMethod("fly")).message(), "fly is not known");

    // Any other failure of the handler is an error answer, not a crash of the caller.
    platform.answer = [](const MethodCall&) -> Json { throw std::runtime_error("window went away"); };
    auto fault = channelErrorOf<PlatformException>(app.invokeMethod("hide"));
    // An exception without a code of its own gets "error", and its what() text becomes the
    // message.
    EXPECT_EQ(fault.code(), "error");
    EXPECT_EQ(fault.message(), "window went away");

    // An empty handler removes the one that was set, so the next call fails as on a channel that
    // never had one.
    platform.channel.setMethodCallHandler({});
    channelErrorOf<MissingPluginException>(app.invokeMethod("hide"));
}

TEST(MethodChannel, EventsNeedNoAnswerAndTheirErrorsAreDropped) {
    ChannelMessenger messenger;
    MethodChannel app("window", ChannelSide::application, messenger);
    MethodChannel platform("window", ChannelSide::platform, messenger);
    std::vector<std::string> events;
    app.setMethodCallHandler([&events](MethodCall call) -> QCoro::Task<Json> {
        // Recorded before the throw, so the refused event is listed too. An event sent without
        // arguments arrives as null.
        events.push_back(call.arguments.dump());
        if (call.method != "onEvent") throw MissingPluginException("not an event");
        co_return Json();
    });

    platform.invokeMethodWithoutReply("onEvent", J(R"({"name": "focus"})"));
    platform.invokeMethodWithoutReply("other");
    EXPECT_TRUE(events.empty());
    QCoreApplication::processEvents();
    // The second round runs what the first may have posted, so an error that was not dropped has a
    // chance to surface.
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{R"({"name":"focus"})", "null"}));
}

TEST(MethodChannel, StringMessagesReachTheOtherSide) {
    ChannelMessenger messenger;
    StringMessageChannel platform(kLifecycleChannel, ChannelSide::platform, messenger);
    StringMessageChannel app(kLifecycleChannel, ChannelSide::application, messenger);
    std::vector<std::string> states;
    app.setMessageHandler([&states](const std::string& state) { states.push_back(state); });

    platform.send(kLifecycleHidden);
    platform.send(kLifecycleResumed);
    app.send("to nobody"); // the platform side has no handler: dropped
    EXPECT_TRUE(states.empty());
    QCoreApplication::processEvents();
    // Both strings arrive, in the order they were sent.
    EXPECT_EQ(states, (std::vector<std::string>{"AppLifecycleState.hidden", "AppLifecycleState.resumed"}));
}

} // namespace
} // namespace orbelle
