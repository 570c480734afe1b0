/*
 * Checks how the Wi-Fi name and the permission codes coming over the channel are turned into typed
 * results. A recorder stands in for the platform and returns whatever the test last put into one
 * shared variable, so each answer must be assigned before the call that reads it.
 */
#include "app/plugins/wifi_ssid/wifi_ssid_manager.h"

#include "tests/support/channel_recorder.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(WifiSsidManager, ReadsTheNameAndDecodesThePermissionAnswers) {
    ChannelMessenger messenger;
    test::ChannelRecorder platform("wifi_ssid", messenger);
    WifiSsidManager manager(messenger);
    Json answer;
    platform.answer = [&answer](const MethodCall&) { return answer; };

    answer = "Home Net";
    EXPECT_EQ(test::waitTask(manager.getSsid()), "Home Net");
    answer = nullptr;
    EXPECT_EQ(test::waitTask(manager.getSsid()), std::nullopt);

    // Never asked (1) reads as denied like null: only requestPermission may prompt.
    const std::pair<Json, WifiSsidPermission> cases[] = {
        {0, WifiSsidPermission::granted},
        {1, WifiSsidPermission::denied},
        {nullptr, WifiSsidPermission::denied},
        {2, WifiSsidPermission::permanentlyDenied},
    };
    for (const auto& [code, permission] : cases) {
        answer = code;
        EXPECT_EQ(test::waitTask(manager.checkPermission()), permission) << code;
        EXPECT_EQ(test::waitTask(manager.requestPermission()), permission) << code;
    }
    // Each call sends exactly one message without arguments. Nothing is cached between calls, and
    // checkPermission never turns into a request, even when the answer reads as denied.
    EXPECT_EQ(platform.texts(), (std::vector<std::string>{"getSsid null", "getSsid null",
                                                          "checkPermission null", "requestPermission null",
                                                          "checkPermission null", "requestPermission null",
                                                          "checkPermission null", "requestPermission null",
                                                          "checkPermission null", "requestPermission null"}));

    // 3 and -1 lie outside the range 0 to 2. The others have the wrong type: 0.0 is not accepted
    // as the integer 0, nor true as 1.
    for (Json invalid : {Json(3), Json(-1), Json(0.0), Json("0"), Json(true)}) {
        answer = invalid;
        try {
            test::waitTask(manager.checkPermission());
            // Reached only when no exception was thrown; without it an accepted invalid code would
            // pass unnoticed.
            ADD_FAILURE() << invalid;
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.code(), "INVALID_PERMISSION_STATE");
            EXPECT_EQ(e.message(), "Native wifi_ssid returned an invalid permission state.");
            EXPECT_EQ(e.details(), invalid);
        }
    }
}

} // namespace
} // namespace orbelle
