/*
 * Reads short JSON texts into the records used for signing in, then compares fields or failure
 * texts with fixed values. Reads expected to fail go through sessionFailure, which turns the
 * outcome into one text, so a single comparison covers both the kind of failure and its wording.
 * The prefix "format:" marks a record refused as a whole, while "type:" describes one mismatched
 * value. Only the QR code test uses a clock, and its checks depend on the order in which that
 * clock advances.
 */
#include "app/models/platform_qr.h"
#include "app/models/platform_session.h"
#include "tests/models/read_failure.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace orbelle {
namespace {

Json sessionJson(const std::string& text) {
    return Json::parse(text);
}

// Gives an empty text when the read succeeds, so callers also use it to check that odd input is
// accepted. The record itself is discarded.
template <class Record> std::string sessionFailure(const std::string& text) {
    return test::readFailure([&] { Record::fromJson(sessionJson(text)); });
}

TEST(PlatformSessionRecords, SessionsNeedABearerTokenAndWellTypedExtras) {
    EXPECT_EQ(PlatformAuthSession::fromJson(sessionJson(R"({"auth_data": "Bearer x"})")).authData,
              "Bearer x");
    EXPECT_EQ(PlatformAuthSession::fromJson(
                  sessionJson(R"({"auth_data": "Bearer abc", "device_id": 5, "expires_at": 1.5,
                                  "device_summary": {"limit": 2, "devices": [{"id": 1}]}})"))
                  .authData,
              "Bearer abc");
    // A summary that is no object is not looked at.
    EXPECT_EQ(sessionFailure<PlatformAuthSession>(R"({"auth_data": "Bearer x", "device_summary": "none"})"),
              "");

    // The prefix is case-sensitive and needs something after it. Wrongly typed extras are refused
    // with the same format failure as a bad token, unlike the login limit below, where the failure
    // names the field.
    const char* rejected[] = {
        R"({"auth_data": "Bearer "})",
        R"({"auth_data": "bearer x"})",
        R"({"auth_data": "x"})",
        R"({"auth_data": 5})",
        R"({})",
        R"({"auth_data": "Bearer x", "device_id": "5"})",
        R"({"auth_data": "Bearer x", "expires_at": "tomorrow"})",
        R"({"auth_data": "Bearer x", "device_summary": {"devices": [{"model": "no id"}]}})",
        R"([])",
    };
    for (const char* text : rejected)
        EXPECT_EQ(sessionFailure<PlatformAuthSession>(text), "format: Invalid platform session") << text;
}

TEST(PlatformSessionRecords, DeviceLimitAnswersCarryTicketAndDevices) {
    const auto bare = PlatformLoginLimit::fromJson(sessionJson(R"({"login_ticket": "t-1"})"));
    EXPECT_EQ(bare.loginTicket, "t-1");
    EXPECT_EQ(bare.limit, 1);
    EXPECT_EQ(bare.used, 0);
    EXPECT_TRUE(bare.devices.empty());

    const auto full =
        PlatformLoginLimit::fromJson(sessionJson(R"({"login_ticket": "t-2", "limit": 2.5, "used": 2,
        "remaining": 0, "ticket_expires_at": 1700000300, "heartbeat_seconds": 60,
        "devices": [{"id": 1, "model": "Mac"}, {"id": 2, "is_current": true}]})"));
    // 2.5 is cut to 2. The counts stand at the top level of the answer, yet they fill
    // deviceSummary as well.
    EXPECT_EQ(full.limit, 2);
    EXPECT_EQ(full.used, 2);
    ASSERT_EQ(full.devices.size(), 2u);
    EXPECT_EQ(full.devices[0].model, "Mac");
    EXPECT_EQ(full.deviceSummary.devices, full.devices);
    EXPECT_EQ(full.deviceSummary.remaining, 0);
    EXPECT_EQ(full.deviceSummary.heartbeatSeconds, 60);
    EXPECT_TRUE(
        PlatformLoginLimit::fromJson(sessionJson(R"({"login_ticket": "t", "devices": {}})")).devices.empty());

    // An empty or missing ticket is a format failure, but one of the wrong type keeps its type
    // failure. A bad list entry is reported without a field name.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"login_ticket": ""})", "format: Invalid login ticket"},
        {R"({"limit": 2})", "format: Invalid login ticket"},
        {R"({"login_ticket": 7})", "type: login_ticket: type 'int' is not a subtype of type 'String'"},
        {R"({"login_ticket": "t", "remaining": "1"})",
         "type: remaining: type 'String' is not a subtype of type 'num?'"},
        {R"({"login_ticket": "t", "ticket_expires_at": []})",
         "type: ticket_expires_at: type 'List' is not a subtype of type 'num?'"},
        {R"({"login_ticket": "t", "devices": [1]})",
         "type: type 'int' is not a subtype of type 'Map<String, dynamic>'"},
    };
    for (const auto& [text, failure] : bad)
        EXPECT_EQ(sessionFailure<PlatformLoginLimit>(text), failure) << text;
}

TEST(PlatformSessionRecords, QrCodesPollExpireAndShowTheirPayload) {
    // Must be in place before expired() is called: that method takes no time, and its answers here
    // follow this clock.
    test::FakeClock clock; // 2024-01-01Z = 1704067200
    const auto bare =
        PlatformQrCode::fromJson(sessionJson(R"({"qr_id": "q1", "scan_secret": "s", "poll_secret": "p"})"));
    EXPECT_EQ(bare.pollSeconds, 2);
    // A missing expiry reads as 0, far before the clock's time, so such a code counts as expired
    // at once.
    EXPECT_EQ(bare.expiresAt, 0);
    EXPECT_TRUE(bare.expired());

    const auto code = PlatformQrCode::fromJson(sessionJson(
        R"({"qr_id": "q\"2", "scan_secret": "s2", "poll_secret": "p2", "expires_at": 1704067260.9, "poll_seconds": 3})"));
    EXPECT_EQ(code.expiresAt, 1704067260);
    EXPECT_EQ(code.pollSeconds, 3);
    EXPECT_FALSE(code.expired());
    // The clock now stands at 1704067259, one second short of the expiry. The next step reaches
    // 1704067260, and equality already counts as expired.
    clock.advance(std::chrono::seconds(59));
    EXPECT_FALSE(code.expired());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(code.expired()); // at the moment itself
    // The exact text is compared, which fixes key order, spacing and the escaped quote. The poll
    // secret is not part of it.
    EXPECT_EQ(code.payload(), R"({"version":1,"qr_id":"q\"2","scan_secret":"s2"})");
    EXPECT_EQ(PlatformQrPayload::tryParse(code.payload()), (PlatformQrPayload{"q\"2", "s2"}));

    for (const char* text : {R"({"scan_secret": "s", "poll_secret": "p"})",
                             R"({"qr_id": 1, "scan_secret": "s", "poll_secret": "p"})",
                             R"({"qr_id": "q", "scan_secret": null, "poll_secret": "p"})",
                             R"({"qr_id": "q", "scan_secret": "s"})"})
        EXPECT_EQ(sessionFailure<PlatformQrCode>(text), "format: Invalid QR code") << text;
    EXPECT_EQ(sessionFailure<PlatformQrCode>(
                  R"({"qr_id": "q", "scan_secret": "s", "poll_secret": "p", "poll_seconds": "2"})"),
              "type: poll_seconds: type 'String' is not a subtype of type 'num'");
}

TEST(PlatformSessionRecords, ScannedPayloadsAreVersionOneWithIdAndSecret) {
    EXPECT_EQ(PlatformQrPayload::tryParse(R"({"version": 1.0, "qr_id": "q", "scan_secret": "s", "x": 2})"),
              (PlatformQrPayload{"q", "s"}));
    // A scan can deliver any text, so a mismatch gives nullopt instead of an exception, even for
    // text that is cut short or no JSON. Neither "1" nor true passes for the number 1.
    const char* none[] = {
        R"({"version": 2, "qr_id": "q", "scan_secret": "s"})",
        R"({"version": "1", "qr_id": "q", "scan_secret": "s"})",
        R"({"version": true, "qr_id": "q", "scan_secret": "s"})",
        R"({"qr_id": "q", "scan_secret": "s"})",
        R"({"version": 1, "qr_id": "q", "scan_secret": ""})",
        R"({"version": 1, "qr_id": 5, "scan_secret": "s"})",
        R"([1, "q", "s"])",
        "https://orbelle.example/qr/q",
        R"({"version": 1, "qr_id": "q", "scan_secret": "s")",
        "",
    };
    for (const char* text : none)
        EXPECT_EQ(PlatformQrPayload::tryParse(text), std::nullopt) << text;
    // The brackets balance, so this is valid JSON nested 10000 deep. It must still end in nullopt,
    // without an exception or an exhausted stack.
    EXPECT_EQ(PlatformQrPayload::tryParse(std::string(10000, '[') + std::string(10000, ']')), std::nullopt);
}

TEST(PlatformSessionRecords, QrStatesAndScans) {
    EXPECT_EQ(PlatformQrStatus::fromJson(sessionJson("{}")), (PlatformQrStatus{"pending", std::nullopt}));
    // The wrong type of requires_reselection passes unnoticed. expires_at is checked, as the next
    // failure shows, but a valid one leaves no mark on the compared record.
    EXPECT_EQ(
        PlatformQrStatus::fromJson(sessionJson(
            R"({"state": "failed", "failure_code": "DEVICE_LIMIT", "expires_at": 5, "requires_reselection": "x"})")),
        (PlatformQrStatus{"failed", "DEVICE_LIMIT"}));
    EXPECT_EQ(sessionFailure<PlatformQrStatus>(R"({"expires_at": "5"})"),
              "type: expires_at: type 'String' is not a subtype of type 'num?'");
    EXPECT_EQ(sessionFailure<PlatformQrStatus>(R"({"state": 1})"),
              "type: state: type 'int' is not a subtype of type 'String?'");

    const auto web = PlatformQrScan::fromJson(sessionJson(
        R"({"target": "web", "desktop": {"platform": "linux", "model": "X1", "os_version": "12", "app_version": "1.2"},
            "device_summary": {"limit": 3}})"));
    // For the target web the summary is dropped, although the answer carries one.
    EXPECT_EQ(web, (PlatformQrScan{"linux", "X1", "12", "1.2", std::nullopt}));
    // The nested summary wins over the outer fields: its limit of 3 is kept, not the 9 beside it.
    const auto own = PlatformQrScan::fromJson(
        sessionJson(R"({"target": "desktop", "device_summary": {"limit": 3}, "limit": 9})"));
    ASSERT_TRUE(own.deviceSummary.has_value());
    EXPECT_EQ(own.deviceSummary->limit, 3);
    // Without a summary object the whole answer is the summary.
    const auto whole =
        PlatformQrScan::fromJson(sessionJson(R"({"desktop": "linux", "device_summary": 1, "limit": 9})"));
    EXPECT_EQ(whole.platform, "");
    ASSERT_TRUE(whole.deviceSummary.has_value());
    EXPECT_EQ(whole.deviceSummary->limit, 9);

    // Fields absent from the compared record are checked too, expires_at even for the target web.
    // The last case has no summary object, so limit is read from the outer object and fails there.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"desktop": {"model": 1}})", "type: model: type 'int' is not a subtype of type 'String?'"},
        {R"({"state": false})", "type: state: type 'bool' is not a subtype of type 'String?'"},
        {R"({"target": "web", "expires_at": "x"})",
         "type: expires_at: type 'String' is not a subtype of type 'num?'"},
        {R"({"limit": "9"})", "type: limit: type 'String' is not a subtype of type 'num'"},
    };
    for (const auto& [text, failure] : bad)
        EXPECT_EQ(sessionFailure<PlatformQrScan>(text), failure) << text;
}

TEST(PlatformSessionRecords, HeartbeatsCheckWhatTheyDoNotKeep) {
    // Only the success of the read is checked, not the record. A subscription that is no object is
    // skipped, but inside an object the fields are checked, so a total of "1 GB" fails.
    EXPECT_EQ(sessionFailure<PlatformHeartbeat>(
                  R"({"subscription": {"plan_id": 1}, "server_time": 1, "heartbeat_seconds": 60})"),
              "");
    EXPECT_EQ(sessionFailure<PlatformHeartbeat>(R"({"subscription": "none"})"), "");
    EXPECT_EQ(sessionFailure<PlatformHeartbeat>(R"({"subscription": {"total": "1 GB"}})"),
              "type: total: type 'String' is not a subtype of type 'num?'");
    EXPECT_EQ(sessionFailure<PlatformHeartbeat>(R"({"server_time": "now"})"),
              "type: server_time: type 'String' is not a subtype of type 'num?'");
    EXPECT_EQ(sessionFailure<PlatformHeartbeat>(R"({"heartbeat_seconds": true})"),
              "type: heartbeat_seconds: type 'bool' is not a subtype of type 'num?'");
}

TEST(PlatformSessionRecords, TextFormsHideTokensTicketsAndSecrets) {
    // The hidden fields share one marker text, so a single search covers these records. The QR
    // code holds it twice, and a leak of either secret is found.
    const std::string texts[] = {
        toString(PlatformAuthSession{"Bearer token-1"}),
        toString(PlatformLoginLimit::fromJson(sessionJson(R"({"login_ticket": "token-1"})"))),
        toString(PlatformQrCode{"q", "token-1", "token-1", 0, 2}),
        toString(PlatformQrPayload{"q", "token-1"}),
    };
    for (const auto& text : texts) {
        EXPECT_EQ(text.find("token-1"), std::string::npos) << text;
        EXPECT_NE(text.find("***"), std::string::npos) << text;
    }
}

} // namespace
} // namespace orbelle
