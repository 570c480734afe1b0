/*
 * Checks the plain decision functions behind the sign-in, registration and device-limit screens,
 * without building a widget or contacting a server. Tests mostly run tables of inputs through one
 * function, and two small helpers turn suggestion lists into strings that can be compared whole.
 * Tests that expect visible text load the English strings first, because the functions answer in
 * the current language. The countdown test needs a fake clock in place before it reads the time;
 * otherwise the tests share no state and can run in any order.
 */
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_device_limit_panel.h"
#include "app/features/platform_google_login.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_register_page.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Flattens suggestions to strings and marks each one that has a label with a leading "+". A
// completed domain and a remembered address with the same text therefore compare as different, so
// a table row also checks which kind was offered.
std::vector<std::string> suggestionValues(const std::vector<PlatformEmailSuggestion>& list) {
    std::vector<std::string> values;
    for (const auto& s : list)
        values.push_back(s.label ? "+" + s.value : s.value);
    return values;
}

// Builds the expected completions from the domain list itself, in its order and with the same "+"
// mark as suggestionValues. For "Ann" and "g" it keeps only the domains beginning with "g", each
// written as "+Ann@" and the domain.
std::vector<std::string> completionsOf(const std::string& name, const std::string& startsWith = "") {
    std::vector<std::string> out;
    for (const std::string& d : platformEmailDomains())
        if (d.rfind(startsWith, 0) == 0) out.push_back("+" + name + "@" + d);
    return out;
}

TEST(PlatformEmailSuggestions, FollowTheTypedTextAndTheHistory) {
    // completionsOf reads the same list as the code under test, so a lost domain would shorten
    // both sides alike; the fixed count catches that.
    ASSERT_EQ(platformEmailDomains().size(), 11u);
    const std::vector<std::string> history = {"new@corp.example", "Ann@corp.example", "anna@home.example"};
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* text;
        std::vector<std::string> history;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", history, history}, // the whole history, no completions
        {"ann", history, join({"Ann@corp.example", "anna@home.example"}, completionsOf("ann"))},
        {"ann@", history, join({"Ann@corp.example"}, completionsOf("ann"))},
        {"Ann@g", {}, completionsOf("Ann", "g")}, // the letter case typed is kept
        {"  ann  ", {}, completionsOf("ann")},
        {"an n@g", {}, {}},
        {"a@b@c", {}, {}},
        {"@gmail", {}, {}},
        {"bob@gmail.com", {}, {}},              // already complete: not offered again
        {"new@corp.example", history, history}, // the newest address shows them all
        {"BOB@GMAIL.COM", {"bob@gmail.com"}, {"bob@gmail.com"}},
        {"bob@gm", {"Bob@Gmail.com"}, {"Bob@Gmail.com"}}, // a completion equal to a remembered one: once
    };
    for (const Case& c : cases)
        EXPECT_EQ(suggestionValues(platformEmailSuggestions(c.text, c.history)), c.expected) << c.text;
    const auto labelled = platformEmailSuggestions("ann@o", {});
    ASSERT_FALSE(labelled.empty());
    // The label shows only the part after the name: substr(5) cuts the five characters of "+ann@",
    // leaving the bare domain.
    EXPECT_EQ(labelled.front().label, "@" + completionsOf("ann", "o").front().substr(5));
}

// The need is used - limit + 1, which leaves room for the device now signing in, and is not below
// zero. With limit 1 and 4 in use, 4 must go. A negative limit counts as zero: -3 with 1 in use
// gives 2, not 5.
TEST(PlatformLoginLimit, NeedCountsTheDevicesToSignOut) {
    struct Case {
        std::int64_t limit, used;
        bool unlimited;
        std::int64_t need;
    };
    for (const Case& c :
         {Case{2, 2, false, 1}, Case{2, 1, false, 0}, Case{1, 4, false, 4}, Case{3, 3, true, 0},
          Case{0, 2, false, 3}, Case{5, 0, false, 0}, Case{-3, 1, false, 2}}) {
        PlatformLoginLimit limit;
        limit.limit = c.limit;
        limit.used = c.used;
        limit.deviceSummary.unlimited = c.unlimited;
        EXPECT_EQ(platformLimitNeed(limit), c.need) << c.limit << "/" << c.used;
    }
}

TEST(PlatformLoginLimit, DeviceSubtitleDropsEmptyAndRepeatedParts) {
    AppLocalizations::load("en");
    PlatformDevice device;
    device.status = "online";
    EXPECT_EQ(platformLimitDeviceSubtitle(device), "Online");
    device.osVersion = "Debian 12";
    device.status = "offline";
    EXPECT_EQ(platformLimitDeviceSubtitle(device), "Debian 12 · Offline");
    // The system name now equals the translated status, so the text appears once instead of
    // "Offline · Offline".
    device.osVersion = "Offline";
    EXPECT_EQ(platformLimitDeviceSubtitle(device), "Offline");
}

// Only the number 1 switches an option on; the string "1" and the value true do not. With no
// options loaded, registration still asks for the code, and outside registration the code is
// needed even when the option is 0.
TEST(PlatformAuthForm, OptionsDecideCodeAndWeb) {
    EXPECT_TRUE(platformAuthNeedsCode(false, Json{{"is_email_verify", 0}}));
    EXPECT_TRUE(platformAuthNeedsCode(true, std::nullopt));
    EXPECT_TRUE(platformAuthNeedsCode(true, Json{{"is_email_verify", 1}}));
    EXPECT_FALSE(platformAuthNeedsCode(true, Json{{"is_email_verify", 0}}));
    EXPECT_FALSE(platformAuthNeedsCode(true, Json{{"is_email_verify", "1"}}));
    EXPECT_TRUE(platformAuthNeedsWeb(Json{{"is_captcha", 1}}));
    EXPECT_FALSE(platformAuthNeedsWeb(Json{{"is_captcha", true}}));
    EXPECT_FALSE(platformAuthNeedsWeb(std::nullopt));
}

// Each row names the one message expected, or nullopt for a form that may be sent. Spaces around
// the email and the code are ignored, but a space inside the email is an error. The terms matter
// only for registration, as the last row shows.
TEST(PlatformAuthForm, TheFirstBrokenRuleIsReported) {
    AppLocalizations::load("en");
    const AppLocalizations& l = currentAppLocalizations();
    struct Case {
        bool registration, needsCode;
        const char *email, *password, *confirmation, *code;
        bool terms;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {true, true, "a@b.co", "12345678", "12345678", "123456", true, std::nullopt},
        {true, true, " a@b.co ", "12345678", "12345678", " 123456 ", true, std::nullopt},
        {true, true, "a@b", "12345678", "12345678", "123456", true, l.platformInvalidEmail()},
        {true, true, "a b@c.co", "12345678", "12345678", "123456", true, l.platformInvalidEmail()},
        // seven characters fail before the confirmation is compared
        {true, true, "a@b.co", "1234567", "x", "123456", true, l.platformPasswordMinLength()},
        {true, true, "a@b.co", "密码密码密码密码", "密码密码密码密码", "123456", true, std::nullopt},
        {true, true, "a@b.co", "12345678", "12345679", "123456", true, l.platformPasswordMismatch()},
        {true, true, "a@b.co", "12345678", "12345678", "12345", true, l.platformInvalidEmailCode()},
        {true, false, "a@b.co", "12345678", "12345678", "", true, std::nullopt},
        {true, true, "a@b.co", "12345678", "12345678", "123456", false, l.platformTermsRequired()},
        {false, true, "a@b.co", "12345678", "12345678", "123456", false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformAuthFormProblem(c.registration, c.needsCode, c.email, c.password, c.confirmation,
                                          c.code, c.terms),
                  c.problem)
            << c.email << " " << c.password << " " << c.code;
}

TEST(PlatformGoogleLogin, VisibilityAndBackOff) {
    const Json on = Json{{"google_login_desktop", {{"enabled", true}}}};
    EXPECT_TRUE(platformGoogleLoginEnabled(&on));
    // The switch must be an object whose "enabled" is the boolean true; a bare true or the number
    // 1 keeps the button hidden.
    for (const Json& off : {Json::object(), Json{{"google_login_desktop", true}},
                            Json{{"google_login_desktop", {{"enabled", 1}}}},
                            Json{{"google_login_desktop", {{"enabled", false}}}}})
        EXPECT_FALSE(platformGoogleLoginEnabled(&off)) << off.dump();
    EXPECT_FALSE(platformGoogleLoginEnabled(nullptr));
    std::vector<std::int64_t> waits;
    for (int attempt = 0; attempt < 7; ++attempt)
        waits.push_back(platformGoogleRetryDelay(attempt).count());
    // The wait doubles from 2 with each attempt and stays at 32 from attempt 4 on, so later
    // attempts do not grow it further.
    EXPECT_EQ(waits, (std::vector<std::int64_t>{2, 4, 8, 16, 32, 32, 32}));
}

TEST(PlatformAuthLayout, TwoColumnsFromEightHundredTwentyOverTheTextScale) {
    EXPECT_FALSE(platformAuthLayoutWide(819, 1));
    EXPECT_TRUE(platformAuthLayoutWide(820, 1));
    // The threshold grows with the text scale: 820 * 1.3 = 1066, so a width of 1000 is too narrow
    // and 1066 itself is already wide.
    EXPECT_FALSE(platformAuthLayoutWide(1000, 1.3));
    EXPECT_TRUE(platformAuthLayoutWide(1066, 1.3));
}

TEST(PlatformQrPanel, SecondsLeftStayWithinThreeDigits) {
    test::FakeClock clock;
    // The expiry times are built from the fake clock, so the differences below are exact however
    // slowly the test runs.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    EXPECT_EQ(platformQrSecondsLeft(now + 30), 30);
    // Results are clamped to 0..999: 5000 seconds left shows as 999, and an expiry 5 seconds ago
    // as 0 rather than -5.
    EXPECT_EQ(platformQrSecondsLeft(now + 5000), 999);
    EXPECT_EQ(platformQrSecondsLeft(now - 5), 0);
}

} // namespace
} // namespace orbelle
