/*
 * Pins how service JSON becomes PlatformDeviceSummary and PlatformAboutChannel values. Text is
 * parsed by deviceJson and handed to fromJson or parseList, and the result, or the failure text
 * captured by summaryFailure, is compared with literals. The two readers treat bad input
 * differently: one wrongly typed number or string can fail a whole summary, while an ill-formed
 * channel is left out and its neighbours are kept. lastActive and without are exercised on values
 * built by hand, so they do not depend on the JSON reader. Each test builds its own input, so
 * their order does not matter.
 */
#include "app/models/platform_about.h"
#include "app/models/platform_device.h"
#include "tests/models/read_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelle {
namespace {

Json deviceJson(const std::string& text) {
    return Json::parse(text);
}

// The summary is discarded, as only the failure text matters. Parsing happens inside the lambda
// too, so the text must be valid JSON for the result to describe the record reader.
std::string summaryFailure(const std::string& text) {
    return test::readFailure([&] { PlatformDeviceSummary::fromJson(deviceJson(text)); });
}

TEST(PlatformDeviceRecords, SummariesReadTheirDefaultsAndDevices) {
    // An empty object is a valid summary equal to a default-constructed one. The literal checks
    // below it are still needed, because the comparison alone would pass if the defaults changed
    // on both sides; limit starts at 1, not 0.
    const auto empty = PlatformDeviceSummary::fromJson(deviceJson("{}"));
    EXPECT_EQ(empty, PlatformDeviceSummary{});
    EXPECT_EQ(empty.limit, 1);
    EXPECT_EQ(empty.used, 0);
    EXPECT_TRUE(empty.devices.empty());

    // Fractions are cut, not rounded: limit 3.9 gives 3, offline_seconds 300.5 gives 300 and id
    // 8.8 gives 8. The last_login_at value does not appear in the expected device, yet its type is
    // still checked, as the failure table in the next test shows.
    const auto full = PlatformDeviceSummary::fromJson(deviceJson(R"({
        "limit": 3.9, "unlimited": true, "used": 2, "remaining": 1, "server_time": 1700000000,
        "heartbeat_seconds": 60, "offline_seconds": 300.5, "subscription": {"plan_id": 2, "status": "active"},
        "devices": [{"id": 7, "type": "desktop", "platform": "linux", "model": "ThinkPad", "os_version": "12",
                     "app_version": "1.0.0", "is_current": true, "status": "online", "last_active_at": 1700000000,
                     "last_login_at": 1690000000},
                    {"id": 8.8, "is_current": 1}]})"));
    EXPECT_EQ(full.limit, 3);
    EXPECT_TRUE(full.unlimited);
    EXPECT_EQ(full.remaining, 1);
    EXPECT_EQ(full.serverTime, 1700000000);
    EXPECT_EQ(full.heartbeatSeconds, 60);
    EXPECT_EQ(full.offlineSeconds, 300);
    EXPECT_TRUE(full.plan.has_value());
    // ASSERT stops the test here on a wrong size, since the lines below index into the vector.
    ASSERT_EQ(full.devices.size(), 2u);
    EXPECT_EQ(full.devices[0],
              (PlatformDevice{7, "desktop", "linux", "ThinkPad", "12", "1.0.0", true, "online", 1700000000}));
    EXPECT_TRUE(full.devices[0].desktop());
    EXPECT_TRUE(full.devices[0].online());
    // This device carries an id and is_current alone, so it shows the fallbacks: a missing status
    // reads as "offline", and a missing last_active_at stays empty instead of becoming 0.
    const PlatformDevice& bare = full.devices[1];
    EXPECT_EQ(bare.id, 8);
    EXPECT_FALSE(bare.isCurrent); // only JSON true
    EXPECT_EQ(bare.status, "offline");
    EXPECT_FALSE(bare.online());
    EXPECT_FALSE(bare.desktop());
    EXPECT_EQ(bare.lastActiveAt, std::nullopt);

    // Values of another kind where an object or a list is expected mean none.
    const auto loose =
        PlatformDeviceSummary::fromJson(deviceJson(R"({"subscription": 3, "devices": {"id": 1}})"));
    // The leniency covers the container only. A list that does hold an element of the wrong kind
    // fails the whole summary.
    EXPECT_EQ(loose.plan, std::nullopt);
    EXPECT_TRUE(loose.devices.empty());
}

TEST(PlatformDeviceRecords, ValuesOfTheWrongTypeFailTheSummary) {
    // A failure inside a field names the field, while a list element of the wrong kind has no name
    // to give. A device must have an id, so a missing one is reported as 'Null'. The value 1e300
    // is a number but far beyond a 64-bit integer, so it is reported as a 'double' and not
    // clamped.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"devices": ["phone"]})", "type: type 'String' is not a subtype of type 'Map<String, dynamic>'"},
        {R"({"devices": [{"type": "desktop"}]})", "type: id: type 'Null' is not a subtype of type 'num'"},
        {R"({"devices": [{"id": "1"}]})", "type: id: type 'String' is not a subtype of type 'num'"},
        {R"({"devices": [{"id": 1, "model": 5}]})",
         "type: model: type 'int' is not a subtype of type 'String?'"},
        {R"({"devices": [{"id": 1, "last_login_at": "yesterday"}]})",
         "type: last_login_at: type 'String' is not a subtype of type 'num?'"},
        {R"({"limit": "3"})", "type: limit: type 'String' is not a subtype of type 'num'"},
        {R"({"used": 1e300})", "type: used: type 'double' is not a subtype of type 'int'"},
        {R"({"subscription": {"plan_name": 2}})",
         "type: plan_name: type 'int' is not a subtype of type 'String?'"},
        {R"({"subscription": {"expires_at": "soon"}})",
         "type: expires_at: type 'String' is not a subtype of type 'num?'"},
    };
    for (const auto& [text, failure] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(summaryFailure(text), failure);
    }
}

TEST(PlatformDeviceRecords, LastActiveIsTheLocalTimeOfItsSeconds) {
    PlatformDevice device;
    EXPECT_EQ(device.lastActive(), std::nullopt);
    // Zero is a real moment, the epoch, and must not be taken for "no time"; only an empty
    // lastActiveAt gives an empty result.
    for (std::int64_t seconds : {0LL, 1700000000LL}) {
        device.lastActiveAt = seconds;
        const auto at = device.lastActive();
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(at->timeSpec(), Qt::LocalTime);
        EXPECT_EQ(at->toMSecsSinceEpoch(), seconds * 1000);
        // The expected offset is computed by Qt for the same moment, so the check holds in
        // whatever time zone the test machine uses, including changes for daylight saving.
        EXPECT_EQ(at->offsetFromUtc(), QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc());
    }
}

TEST(PlatformDeviceRecords, WithoutFreesTheSlotOfARemovedDevice) {
    struct Case {
        std::int64_t used;
        std::optional<std::int64_t> remaining;
        std::int64_t removedId;
        std::int64_t usedAfter;
        std::optional<std::int64_t> remainingAfter;
        std::size_t devicesAfter;
    };
    // Each row starts from devices 7, 8 and 9. In the first, removing 7 takes used from 2 to 1 and
    // remaining from 1 to 2, leaving two devices. In the last, -3 becomes 0 and not -4, because
    // the lowered count is held at zero or above.
    const Case cases[] = {
        {2, 1, 7, 1, 2, 2},                       // removed
        {2, 1, 99, 2, 1, 3},                      // not in the list: counts stay
        {0, 4, 7, 0, 5, 2},                       // used stays at 0, remaining still grows
        {2, std::nullopt, 8, 1, std::nullopt, 2}, // no remaining to grow
        {-3, 0, 9, 0, 1, 2},                      // a negative count from the service ends at 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removedId);
        PlatformDeviceSummary summary;
        summary.limit = 3;
        summary.used = c.used;
        summary.remaining = c.remaining;
        summary.serverTime = 5;
        for (std::int64_t id : {7, 8, 9}) {
            summary.devices.emplace_back();
            summary.devices.back().id = id;
        }
        const auto after = summary.without(c.removedId);
        EXPECT_EQ(after.used, c.usedAfter);
        EXPECT_EQ(after.remaining, c.remainingAfter);
        ASSERT_EQ(after.devices.size(), c.devicesAfter);
        for (const auto& device : after.devices)
            EXPECT_NE(device.id, c.removedId);
        // Removal touches the list and the two counts; the limit and the server time carry over.
        EXPECT_EQ(after.limit, 3);
        EXPECT_EQ(after.serverTime, 5);
    }
}

Json aboutChannel(const std::string& id, const char* extra = "{}") {
    Json channel = {
        {"id", id}, {"title", "Channel " + id}, {"url", "https://t.example/" + id}, {"enabled", true}};
    // Top-level keys in extra replace those above, so a test states just its deviation from a
    // well-formed channel. A merge cannot remove a key, which is why the missing "enabled" case
    // erases it by hand.
    channel.update(deviceJson(extra));
    return channel;
}

TEST(PlatformDeviceRecords, AboutChannelsKeepTheFirstHundredWellFormedOnes) {
    for (const char* text : {"{}", "3", "null", R"("x")"})
        EXPECT_TRUE(PlatformAboutChannel::parseList(deviceJson(text)).empty()) << text;

    // Ids run from 0 to 149, so a last id of "99" proves that the first hundred are kept in order,
    // not the last hundred.
    Json many = Json::array();
    for (int i = 0; i < 150; ++i)
        many.push_back(aboutChannel(std::to_string(i)));
    const auto first = PlatformAboutChannel::parseList(many);
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first.back().id, "99");

    // The title is trimmed but the URL keeps its exact spelling, upper-case host letter included.
    // The second "tg" is dropped as a repeated id and the bare string is skipped. A description or
    // icon of the wrong type does not cost the channel its place: they fall back to "" and "link".
    const Json list = {
        aboutChannel("tg", R"({"title": "  Telegram \n", "url": "https://T.example/a?b=1#top", "icon": "send",
                               "description": "News"})"),
        aboutChannel("tg", R"({"title": "Second"})"),
        "not an object",
        aboutChannel("mail", R"({"description": 3, "icon": null})"),
    };
    const auto channels = PlatformAboutChannel::parseList(list);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0],
              (PlatformAboutChannel{"tg", "Telegram", "https://T.example/a?b=1#top", "News", "send"}));
    EXPECT_EQ(channels[1],
              (PlatformAboutChannel{"mail", "Channel mail", "https://t.example/mail", "", "link"}));
}

TEST(PlatformDeviceRecords, AboutChannelsSkipTheIllFormed) {
    // Each entry spoils one field. "enabled" must be JSON true, and a title of blanks counts as
    // empty once trimmed. URLs are not trimmed, so a leading space is refused, as are control
    // characters, user information, an empty host, and a scheme that is missing or ftp.
    const char* skipped[] = {
        R"({"enabled": null})",
        R"({"enabled": 1})",
        R"({"enabled": false})",
        R"({"id": ""})",
        R"({"id": 5})",
        R"({"title": " \t "})",
        R"({"title": null})",
        R"({"url": "ftp://t.example/x"})",
        R"({"url": "https://t.example/a b"})",
        R"({"url": " https://t.example/"})",
        R"({"url": "https://t.example/\u0001"})",
        R"({"url": "https://t.example/\u007f"})",
        R"({"url": "https://user@t.example/"})",
        R"({"url": "https:///path"})",
        R"({"url": "t.example"})",
        R"({"url": 7})",
    };
    // The list holds this one channel, so an empty result means that it was skipped.
    for (const char* extra : skipped)
        EXPECT_TRUE(PlatformAboutChannel::parseList(Json::array({aboutChannel("x", extra)})).empty())
            << extra;
    Json withoutEnabled = aboutChannel("x");
    withoutEnabled.erase("enabled");
    EXPECT_TRUE(PlatformAboutChannel::parseList(Json::array({withoutEnabled})).empty());
}

} // namespace
} // namespace orbelle
