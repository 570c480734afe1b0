// The account as the simple screens show it, on a fake clock: the status rules, the remaining data
// and the expiry text.
#include "app/common/string_utils.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/widgets/simple_account_presentation.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Builds account states by hand and checks what SimpleAccountPresentation makes of them: status,
// badge, summary, action label, mascot, remaining data and expiry text. Each test starts from the
// same healthy paid plan, bends one or two fields of the copy and wraps it in a signed-in state.
// Expected texts come partly from the localizations and partly as literal English, so the tests
// depend on the "en" locale. Time comes from the fixture's fake clock, and expiry moments are set
// relative to it. The last test goes through the JSON form instead, to check how the service's
// flags are parsed.
class SimpleAccountPresentationTest : public ::testing::Test {
protected:
    void SetUp() override { l10n = AppLocalizations::load("en"); }

    // Whole seconds since the epoch on the fake clock, the unit of expiredAt. The cast drops any
    // fraction, so after a move of 500 ms this still gives the earlier second.
    std::int64_t nowSeconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    }
    // The baseline is a paid plan with no expiredAt, which is why it reads as "Never expires". It
    // returns by value, so a test can change its copy without touching another case.
    static PlatformSubscription plan() {
        PlatformSubscription s;
        s.email = "a@example.com";
        s.planId = 2;
        s.planName = "Pro";
        s.transferEnable = 10737418240; // 10 GB
        s.subscribeUrl = "https://sub.example/s/a";
        return s;
    }
    // The second constructor argument tells a signed-in account from a guest. With an empty state,
    // true gives unavailable and false gives guest, so passing the wrong one changes the status
    // under test.
    static SimpleAccountPresentation signedIn(PlatformSubscription s) {
        PlatformAccountState state;
        state.subscription = std::move(s);
        return SimpleAccountPresentation(state, true);
    }

    test::FakeClock clock;
    AppLocalizations l10n = AppLocalizations::load("en");
};

// One account per outcome of the status rules, each checked for all its texts and its mascot. A
// new status needs a row here, since nothing in the loop notices one that is absent.
TEST_F(SimpleAccountPresentationTest, EveryStatusWithItsTexts) {
    PlatformAccountState restoring;
    restoring.restoring = true;
    PlatformAccountState syncing;
    syncing.busy = true;
    syncing.step = PlatformSyncStep::profile;
    PlatformSubscription free = plan();
    free.isFree = true;
    // Used data is the allowance minus 1.5 × 1024³ = 1610612736 bytes, so exactly that much
    // remains and the summary must read 1.5 GB.
    free.u = 10737418240 - 1610612736; // 1.5 GB left
    PlatformSubscription noPlan = plan();
    // Only the id is cleared; the plan's name and allowance stay. The noPlan status therefore has
    // to follow from the absent id alone.
    noPlan.planId.reset();
    PlatformSubscription expired = plan();
    expired.expiredAt = nowSeconds() - 10;
    PlatformSubscription exhausted = plan();
    // Download alone uses up the whole allowance, leaving exactly 0. That is enough for exhausted;
    // going past the allowance is not required.
    exhausted.d = exhausted.transferEnable;
    PlatformSubscription broken = plan();
    // A negative counter makes the figures invalid, and the account then shows the same status and
    // texts as one whose sync brought no subscription.
    broken.u = -1;

    struct Case {
        const char* name;
        SimpleAccountPresentation account;
        SimpleAccountStatus status;
        std::string badge;
        std::string summary;
        std::string action;
        WrenlyMascotExpression expression;
    };
    // Two rows share the loading status but differ in summary: a restore shows the plain loading
    // text, while a sync shows the label of its current step.
    const std::vector<Case> cases = {
        {"restoring a stored session", SimpleAccountPresentation(restoring, true),
         SimpleAccountStatus::loading, "Loading…", "Loading…", "Loading…",
         WrenlyMascotExpression::connecting},
        {"signed out", SimpleAccountPresentation({}, false), SimpleAccountStatus::guest,
         l10n.simpleSignedOut(), l10n.simpleLoginSyncNotice(), l10n.simpleLoginAccount(),
         WrenlyMascotExpression::guest},
        {"syncing, nothing received yet", SimpleAccountPresentation(syncing, true),
         SimpleAccountStatus::loading, "Loading…", label(PlatformSyncStep::profile), "Loading…",
         WrenlyMascotExpression::connecting},
        {"the sync ended without a subscription", SimpleAccountPresentation({}, true),
         SimpleAccountStatus::unavailable, l10n.platformRequestFailed(), l10n.platformRequestFailed(),
         "Retry", WrenlyMascotExpression::failed},
        {"free plan", signedIn(free), SimpleAccountStatus::free, "Never expires", "Remaining data 1.5 GB",
         l10n.platformUpgradePlan(), WrenlyMascotExpression::free},
        {"paid plan without an end", signedIn(plan()), SimpleAccountStatus::paid,
         l10n.platformSubscriptionActive(), "Never expires", l10n.platformRenewPlan(),
         WrenlyMascotExpression::paid},
        {"no plan", signedIn(noPlan), SimpleAccountStatus::noPlan, l10n.simpleNotSubscribed(),
         l10n.simpleChoosePlanNotice(), l10n.platformVisitStore(), WrenlyMascotExpression::noPlan},
        {"expired", signedIn(expired), SimpleAccountStatus::expired, "Expired", l10n.simpleExpiredNotice(),
         l10n.platformRenewPlan(), WrenlyMascotExpression::expired},
        {"exhausted", signedIn(exhausted), SimpleAccountStatus::exhausted, l10n.platformTrafficExhausted(),
         l10n.simpleExhaustedNotice("0 GB"), l10n.platformVisitStore(), WrenlyMascotExpression::exhausted},
        {"invalid figures", signedIn(broken), SimpleAccountStatus::unavailable, l10n.platformRequestFailed(),
         l10n.platformRequestFailed(), "Retry", WrenlyMascotExpression::failed},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; without it, a failed comparison in this loop would
        // not say which account it belongs to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.account.status(), c.status);
        EXPECT_EQ(c.account.badge(l10n), c.badge);
        EXPECT_EQ(c.account.summary(l10n), c.summary);
        EXPECT_EQ(c.account.actionLabel(l10n), c.action);
        EXPECT_EQ(c.account.mascotExpression(), c.expression);
    }
    // The connection texts of the two statuses that name the way out.
    EXPECT_EQ(SimpleAccountPresentation({}, false).connectionLabel(l10n), "Sign in to connect");
    EXPECT_EQ(signedIn(noPlan).connectionLabel(l10n), l10n.simpleChoosePlanToConnect());
    EXPECT_EQ(signedIn(plan()).connectionLabel(l10n), l10n.platformSubscriptionActive());
}

// Remaining data is the allowance less upload and download, held at 0 or above. The text of a zero
// takes its unit from the allowance, so a used-up 10 GB plan reads "0 GB" and not "0 B".
TEST_F(SimpleAccountPresentationTest, RemainingDataIsClampedAndZeroKeepsTheAllowancesUnit) {
    struct Case {
        std::int64_t allowance, up, down, remaining;
        std::string traffic;
    };
    // The last row shows the plain sum: 2048 - 512 - 0 = 1536 bytes, which is 1.5 KB. A zero or
    // negative allowance has no unit to borrow and falls back to bytes.
    const std::vector<Case> cases = {
        {10737418240, 0, 10737418240, 0, "0 GB"}, // used up exactly
        {10737418240, 10737418240, 5, 0, "0 GB"}, // used past the allowance: never negative
        {0, 3, 4, 0, "0 B"},                      // no allowance
        {-5, 0, 0, 0, "0 B"},
        {2048, 512, 0, 1536, "1.5 KB"},
    };
    for (const Case& c : cases) {
        PlatformSubscription s = plan();
        s.transferEnable = c.allowance;
        s.u = c.up;
        s.d = c.down;
        const SimpleAccountPresentation account = signedIn(s);
        SCOPED_TRACE(c.traffic);
        EXPECT_EQ(account.remaining(), c.remaining);
        EXPECT_EQ(account.traffic(), c.traffic);
    }
    // The label for today's free traffic is checked with both flags set, the free plan and its
    // reset method.
    PlatformSubscription daily = plan();
    daily.isFree = true;
    daily.resetMethod5 = true;
    EXPECT_EQ(signedIn(daily).remainingLabel(l10n), l10n.simpleTodayFreeTraffic());
    // Signed in but without a subscription, remaining() must still answer, with 0.
    EXPECT_EQ(SimpleAccountPresentation({}, true).remaining(), 0);
}

// Days are rounded up, so any started day counts as a whole one, until less than a second is left
// and the expired form takes over.
TEST_F(SimpleAccountPresentationTest, ExpiryCountsDaysUpAndShowsTheExpiredFormOnceNoDayIsLeft) {
    const auto expiryIn = [&](std::chrono::milliseconds left) {
        PlatformSubscription s = plan();
        // The clock stands on a whole second; a fraction left is set by moving the clock instead.
        s.expiredAt = nowSeconds() + std::chrono::duration_cast<std::chrono::seconds>(left).count();
        return s;
    };
    const auto dateOf = [](const PlatformSubscription& s) {
        return showDate(fromEpochSeconds(*s.expiredAt));
    };
    // The edges of the rounding: 1 s left is already 1 day, 86400 s is exactly 1 day, and one
    // second more starts the second day.
    for (auto [left, days] :
         std::vector<std::pair<std::chrono::seconds, int>>{{1s, 1}, {86400s, 1}, {86401s, 2}}) {
        const PlatformSubscription s = expiryIn(left);
        EXPECT_EQ(signedIn(s).expiry(l10n), l10n.simplePlanExpiry(dateOf(s), days)) << left.count();
    }

    // Still active in the snapshot, but less than a second is left: never "0 days".
    const PlatformSubscription closing = expiryIn(1s);
    // Built while a full second is left, before the clock moves. The loop above shows that such a
    // plan reads as 1 day, so the expired text below proves that expiry() looks at the clock when
    // called, not at construction.
    const SimpleAccountPresentation open = signedIn(closing);
    clock.advance(500ms);
    EXPECT_EQ(open.status(), SimpleAccountStatus::paid);
    EXPECT_EQ(open.expiry(l10n), dateOf(closing) + " · Expired");
    // Past the end, whatever the snapshot said.
    clock.advance(10s);
    EXPECT_EQ(open.expiry(l10n), dateOf(closing) + " · Expired");

    // Without a plan id the end date is ignored, even though a day is left, and a dash is shown.
    PlatformSubscription noPlanId = expiryIn(86400s);
    noPlanId.planId.reset();
    EXPECT_EQ(signedIn(noPlanId).expiry(l10n), "—");
    EXPECT_EQ(signedIn(plan()).expiry(l10n), "Never expires");
}

// Parses a subscription from JSON, follows its flags into the presentation, and checks that
// writing it out and reading it back gives an equal value.
TEST_F(SimpleAccountPresentationTest, TheServiceFlagsAreReadFromTheSubscription) {
    // The reset method is written as 5.0 on purpose: a number stored as floating point must still
    // match 5.
    const Json json = {{"email", "a@example.com"},
                       {"is_free", true},
                       {"advanced_features_enabled", true},
                       {"plan", {{"name", "Free"}, {"reset_traffic_method", 5.0}}},
                       {"plan_id", 1},
                       {"u", 0},
                       {"d", 0},
                       {"transfer_enable", 1024},
                       {"subscribe_url", "https://x.example/s/a"}};
    const auto s = fromJson<PlatformSubscription>(json);
    EXPECT_TRUE(s.isFree);
    EXPECT_TRUE(s.advancedFeaturesEnabled);
    EXPECT_TRUE(s.resetMethod5);
    EXPECT_EQ(s.planName, "Free");
    EXPECT_EQ(fromJson<PlatformSubscription>(toJson(s)), s);
    EXPECT_TRUE(signedIn(s).freeDaily());
    EXPECT_TRUE(signedIn(s).hasAdvancedFeatures());
    // Works on a copy, so both flags are turned off by value alone while their keys stay present:
    // 1 is not accepted for true, and 4 is not the reset method looked for.
    Json plain = json;
    plain["is_free"] = 1; // only the JSON value true
    plain["plan"]["reset_traffic_method"] = 4;
    const auto p = fromJson<PlatformSubscription>(plain);
    EXPECT_FALSE(p.isFree);
    EXPECT_FALSE(p.resetMethod5);
}

} // namespace
} // namespace orbelle
