// The account on the simple screens: the membership card's shares, tone and usage block, the
// account card's title, the guest store entry, the reset countdown on the fake clock, and signing
// out through the safe-run wrapper.
#include "app/features/platform_logout_button.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_membership_card.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"
#include "testing/screen_harness.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// The account as the widgets read it: signed in by hand, counting refreshes, and a service sign-out
// that can fail.
class MembershipAccount : public PlatformAccount {
public:
    int refreshes = 0;
    // While this holds a text, signing out at the service throws it as a PlatformApiException.
    // Left empty, the sign-out succeeds.
    std::optional<std::string> signOutFailure;
    void signIn(PlatformAccountState state) {
        // The token is set before the state is published, so whoever the state change wakes
        // already finds an account with a token.
        token_ = "t";
        setState(std::move(state));
    }
    QCoro::Task<void> refresh() override {
        ++refreshes;
        co_return;
    }

protected:
    QCoro::Task<void> signOutDevice(std::string) override {
        // A throw inside a coroutine is kept in its task and comes out where the task is awaited,
        // so the failure reaches the caller as a real service error would.
        if (signOutFailure) throw PlatformApiException(*signOutFailure);
        co_return;
    }
    QCoro::Task<void> stopConnection() override { co_return; }
};

// Builds a signed-in state with the given traffic. The total is passed on unchanged, so a test can
// hand in -1 to get a plan without a usable limit.
PlatformAccountState planState(std::int64_t used, std::int64_t total,
                               std::string email = "reader@example.com") {
    PlatformSubscription s;
    s.email = std::move(email);
    s.planId = 3;
    s.planName = "Pro";
    s.u = used / 2;
    // The second part is what the first leaves over, so an odd figure loses nothing to integer
    // division: 801 becomes 400 and 401.
    s.d = used - used / 2;
    s.transferEnable = total;
    s.subscribeUrl = "https://sub.example/s/t";
    PlatformAccountState state;
    state.subscription = s;
    return state;
}

class MembershipCardTest : public ::testing::Test {
protected:
    // The factory override is in place before the host is made, so the account the host's
    // container builds is a MembershipAccount. The cast in account() rests on this.
    MembershipCardTest()
        : scope_({platformAccountFactoryService.overrideWithValue(
              [] { return std::shared_ptr<PlatformAccount>(std::make_shared<MembershipAccount>()); })}) {
        AppLocalizations::load("en");
        host_ = std::make_unique<::test::ScreenHost>(
            ::test::ScreenHostOptions{.size = QSize(420, 900), .overrides = std::vector<Override>{}});
        host_->show();
    }
    ProviderContainer& c() { return *host_->container(); }
    MembershipAccount& account() {
        return static_cast<MembershipAccount&>(c().notifier(platformAccountProvider));
    }
    // Handling one event can queue another, hence several rounds. Advancing by 0 ms fires timers
    // that are already due without moving the time, so countdowns are not disturbed.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock_.advance(0ms);
        }
    }
    template <class W> W* show(W* widget) {
        host_->setContent(widget);
        settle();
        return widget;
    }
    QString text(QWidget* root, const char* key) {
        auto* t = root->findChild<vessa::Text*>(key);
        // A missing child gives an empty string, so a test fails on the comparison and does not
        // crash on a null pointer.
        return t ? t->text() : QString();
    }

    // Members are destroyed in reverse order. The host goes first, while the clock, the database,
    // the dialogs and the service override it was built on still exist.
    test::FakeClock clock_;
    test::DatabaseFixture db_;
    test::RecordingDialogsHost dialogs_;
    ServiceScope scope_;
    std::unique_ptr<::test::ScreenHost> host_;
};

TEST(PlatformMembershipFiguresTest, SharesAndTheirText) {
    AppLocalizations::load("en");
    struct Case {
        double share;
        const char* text;
    };
    // 0.004 would round to 0%, but something is left, so it gets its own wording, and a share of
    // exactly 0 does show 0%. At the other end 0.996 rounds up to 100%.
    for (const Case& k : {Case{0.004, "Less than 1% remaining"}, Case{0, "0% remaining"},
                          Case{0.996, "100% remaining"}, Case{0.01, "1% remaining"}}) {
        SCOPED_TRACE(k.share);
        EXPECT_EQ(platformRemainingShareText(k.share), k.text);
    }
    // A time already past counts as zero. In the next check 360000 s / 3600 gives 100 hours, which
    // takes three digits.
    EXPECT_EQ(platformCountdownText(-5), "00:00:00");
    EXPECT_EQ(platformCountdownText(360000), "100:00:00") << "hours are not capped";
    EXPECT_EQ(platformCountdownText(3 * 3600 + 4 * 60 + 5), "03:04:05");
}

TEST_F(MembershipCardTest, TheDetailedCardShowsTheShareAndTheToneOfTheUse) {
    struct Case {
        std::int64_t used;
        std::int64_t total;
        const char* share;
        bool usage;
    };
    const vessa::ColorScheme& scheme = host_->colorScheme();
    // 996 of 1000 used leaves a share of 0.004, and 800 of 1000 leaves 0.2. With a total of -1
    // there is no share to work out, so the text falls to 0%.
    for (const Case& k : {Case{996, 1000, "Less than 1% remaining", true},
                          Case{800, 1000, "20% remaining", true}, Case{100, -1, "0% remaining", false}}) {
        SCOPED_TRACE(k.share);
        account().signIn(planState(k.used, k.total));
        auto* card = show(new PlatformMembershipCard(c(), {.detailed = true}));
        EXPECT_EQ(text(card, "platform-membership-share"), k.share);
        auto* bar = card->findChild<vessa::LinearProgressIndicator*>("platform-membership-usage");
        EXPECT_EQ(bar != nullptr, k.usage) << "a negative total shows no usage block";
        if (k.used == 800) {
            EXPECT_EQ(card->tone(), vessa::warning(scheme)) << "a used share of 0.8 warns";
        }
    }
    // Used up: the error colour whatever the share.
    account().signIn(planState(1000, 1000));
    auto* exhausted = show(new PlatformMembershipCard(c(), {.detailed = true, .prominent = true}));
    EXPECT_EQ(exhausted->tone(), scheme.error);
}

TEST_F(MembershipCardTest, TheAccountCardNamesTheBrandWithoutAnEmail) {
    account().signIn(planState(0, 1000, ""));
    auto* card = show(new PlatformAccountCard(c()));
    EXPECT_EQ(card->title(), "Orbelle VPN");
    // The state changes under the same card, so this also checks that the title follows the
    // account without a new widget.
    account().signIn(planState(0, 1000));
    settle();
    EXPECT_EQ(card->title(), "reader@example.com");
}

TEST_F(MembershipCardTest, TheStoreEntryIsForGuestsWhoAskForIt) {
    struct Case {
        bool signedIn;
        bool ask;
        bool shown;
    };
    // The signed-in case has to come last: the account is shared by the cases and nothing signs it
    // out again.
    for (const Case& k : {Case{false, true, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(std::to_string(k.signedIn) + std::to_string(k.ask));
        if (k.signedIn) account().signIn(planState(0, 1000));
        auto* card = show(new PlatformMembershipCard(c(), {.showStoreEntry = k.ask}));
        EXPECT_EQ(card->findChild<QWidget*>("connection-store-entry") != nullptr, k.shown);
    }
}

TEST_F(MembershipCardTest, TheResetCountdownRefreshesOnceThirtySecondsAfterTheReset) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count();
    auto* countdown = show(new PlatformResetCountdown(c(), now + 2));
    EXPECT_EQ(countdown->text(), "00:00:02");
    clock_.advance(2s);
    EXPECT_EQ(countdown->text(), "00:00:00");
    // 2 s and 29 s make 31 s since the start, which is 29 s after the reset and one short of the
    // refresh. The next single second reaches it.
    clock_.advance(29s);
    EXPECT_EQ(countdown->text(), "00:00:00") << "never below zero";
    EXPECT_EQ(account().refreshes, 0);
    clock_.advance(1s);
    EXPECT_EQ(account().refreshes, 1);
    clock_.advance(120s);
    EXPECT_EQ(account().refreshes, 1) << "once per reset time";
    // By now 2 + 29 + 1 + 120 = 152 s have passed, so a reset at now + 60 is already 92 s old.
    // That is beyond the 30 s wait, and the next tick refreshes at once.
    countdown->setResetAt(now + 60);
    clock_.advance(1s);
    EXPECT_EQ(account().refreshes, 2) << "a new reset time arms it again";
}

TEST_F(MembershipCardTest, SignOutRunsThroughTheSafeRunWrapper) {
    auto* button = show(new PlatformLogoutButton(c()));
    EXPECT_EQ(button->button(), nullptr) << "empty while signed out";
    account().signIn(planState(0, 1000));
    settle();
    ASSERT_NE(button->button(), nullptr);
    account().signOutFailure = "The service is away.";
    button->button()->surface()->activate();
    // Signing out waits for the profile store's worker.
    for (int i = 0; i < 3000 && dialogs_.messages.empty() && dialogs_.banners.empty(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
        clock_.advance(0ms);
    }
    // The token is gone although the service refused: a failed call there does not keep the user
    // signed in here.
    EXPECT_FALSE(account().token().has_value()) << "signed out here";
    // The text may arrive as a message or as a banner, and either one satisfies the test.
    const bool shown =
        (!dialogs_.messages.empty() && dialogs_.messages.back().message == "The service is away.") ||
        (!dialogs_.banners.empty() && dialogs_.banners.back().message == "The service is away.");
    EXPECT_TRUE(shown)
        << "the failing sign-out shows its message: "
        << (dialogs_.messages.empty() ? QString() : dialogs_.messages.back().message).toStdString()
        << (dialogs_.banners.empty() ? QString() : dialogs_.banners.back().message).toStdString();
    EXPECT_EQ(button->button(), nullptr);
}

} // namespace
} // namespace orbelle
