#include "app/common/preferences.h"
#include "app/platform/platform_invite_store.h"

#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

const std::string kInviteBase = "https://api.orbelle.test";

class PlatformInviteStoreTest : public ::testing::Test {
protected:
    std::optional<std::string> storedEntry() {
        auto prefs = test::waitTask(preferences().store());
        return prefs->getString(store.preferencesKey());
    }
    std::optional<std::string> read(PlatformInviteStore& from) { return test::waitTask(from.read()); }
    void capture(const char* link) { test::waitTask(store.capture(QUrl(link))); }

    test::FakeClock clock;
    test::TestHome home;
    Preferences prefs; // on the test's home
    ServiceScope scope{{preferencesService.overrideWith(prefs)}};
    PlatformInviteStore store{kInviteBase};
};

TEST_F(PlatformInviteStoreTest, TheLinksCodeIsTakenWithinItsLimits) {
    struct Case {
        std::string link;
        std::optional<std::string> expected;
    };
    const std::string sixtyFour(64, 'c');
    const std::string sixtyFive(65, 'c');
    const Case cases[] = {
        {"orbelle://register?invite_code=SECOND&code=FIRST", "FIRST"},
        {"orbelle://register?invite_code=%20ONLY%20", "ONLY"},
        {"orbelle://x?code=", "ONLY"},                // empty: nothing changes
        {"orbelle://x?code=%20%20", "ONLY"},          // blank once trimmed
        {"orbelle://x?code=" + sixtyFive, "ONLY"},    // too long
        {"orbelle://x?code=" + sixtyFour, sixtyFour}, // at the limit
        {"orbelle://activate", sixtyFour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        capture(c.link.c_str());
        EXPECT_EQ(read(store), c.expected);
    }
}

TEST_F(PlatformInviteStoreTest, ACodeLastsThirtyDays) {
    capture("orbelle://x?code=ABC");
    EXPECT_EQ(storedEntry(), R"({"code":"ABC","expires":1706659200000})"); // 2024-01-31Z, 30 days on

    // Another store on the same origin reads it back; another origin does not see it.
    PlatformInviteStore reopened(kInviteBase);
    PlatformInviteStore otherOrigin("https://api2.orbelle.test");
    EXPECT_EQ(read(otherOrigin), std::nullopt);
    clock.advance(std::chrono::hours(24 * 30) - 1ms);
    EXPECT_EQ(read(reopened), "ABC");

    clock.advance(2ms); // 30 days and 1 ms after the capture
    PlatformInviteStore later(kInviteBase);
    EXPECT_EQ(read(later), std::nullopt);
    EXPECT_EQ(storedEntry(), std::nullopt);
}

TEST_F(PlatformInviteStoreTest, ClearForgetsAtOnceAndRemovesTheEntry) {
    capture("orbelle://x?code=ABC");
    store.clear();
    EXPECT_EQ(read(store), std::nullopt);
    EXPECT_EQ(storedEntry(), std::nullopt);
}

TEST_F(PlatformInviteStoreTest, TheLaterOfTwoQuickLinksWins) {
    auto first = test::start(store.capture(QUrl("orbelle://x?code=EARLY")));
    auto second = test::start(store.capture(QUrl("orbelle://x?code=LATE")));
    test::waitTask(store.read());
    EXPECT_TRUE(first->done() && second->done());
    EXPECT_EQ(read(store), "LATE");
    EXPECT_EQ(storedEntry(), R"({"code":"LATE","expires":1706659200000})");
    PlatformInviteStore reopened(kInviteBase);
    EXPECT_EQ(read(reopened), "LATE");
}

TEST_F(PlatformInviteStoreTest, SelectionPrefersATypedCode) {
    EXPECT_EQ(test::waitTask(store.selection("", true)), Json::object());
    capture("orbelle://x?code=LINKED");
    struct Case {
        std::string typed;
        bool offersEntry;
        Json expected;
    };
    const Case cases[] = {
        {" TYPED ", true, {{"invite_code", "TYPED"}, {"invite_source", "form"}}},
        {"   ", true, {{"invite_code", "LINKED"}, {"invite_source", "global"}}},
        {"TYPED", false, {{"invite_code", "LINKED"}, {"invite_source", "global"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(test::waitTask(store.selection(c.typed, c.offersEntry)), c.expected);
    }
}

TEST_F(PlatformInviteStoreTest, AnUnreadableEntryCountsAsNone) {
    auto prefs = test::waitTask(preferences().store());
    for (const char* text : {"not json", "[1]", R"({"code":"A","expires":"soon"})",
                             R"({"code":1,"expires":1})", R"({"code":"A","expires":1.5e12})"}) {
        SCOPED_TRACE(text);
        test::waitTask(prefs->setString(store.preferencesKey(), text));
        PlatformInviteStore fresh(kInviteBase);
        EXPECT_EQ(read(fresh), std::nullopt);
    }
}

} // namespace
} // namespace orbelle
