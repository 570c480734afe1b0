// The Me tab as a user meets it: each switch stores its one field, a denied notification permission
// warns and keeps the setting, the language and theme choices are stored, the rows open their
// pages, the account rows follow the account, the quota and the unread count follow their values,
// and a wide page puts the account and notifications beside the rest.
#include "app/features/platform_invite_widgets.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_me_model.h"
#include "app/pages/simple_me_view.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_agent.h"
#include "app/providers/platform_devices.h"
#include "app/providers/platform_invite.h"
#include "app/providers/platform_notifications.h"
#include "app/services/local_notification.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/list_item.h"
#include "app/widgets/simple_view.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/navigator_testing.h"
#include "tests/support/recording_dialogs_host.h"

#include "vessa_ui/text/text.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Signs the account in or out without a server. The token is written first through a pointer to
// the protected member, and setState() follows, so whoever reacts to the new state already finds
// the matching token.
struct MeSignedIn : PlatformAccount {
    static void sign(PlatformAccount& a, std::optional<std::string> token) {
        const bool in = token.has_value();
        a.*(&MeSignedIn::token_) = std::move(token);
        PlatformAccountState state;
        state.profileId = in ? std::optional<std::int64_t>(1) : std::nullopt; // a change the page hears
        a.setState(state);
    }
};

// Opens the Me page on a fresh container and checks it against the providers in both directions.
// Taps and choices must end up in the stored settings, and values put into the providers must
// appear on the page. Changes that rebuild the page are deferred, so settle() has to run before
// widgets are looked up again, and a widget pointer taken earlier may no longer be valid.
// Notifications go to a service without a bus, and warnings land in the dialogs recorder.
class SimpleMeViewTest : public ::testing::Test {
protected:
    // Several tests compare visible texts, so the language is fixed before a page is built.
    void SetUp() override { AppLocalizations::load("en"); }

    // Each call starts from a new host and container, so settings changed on an earlier page do
    // not carry over. Pointers into the previous page are invalid afterwards.
    SimpleMeView* open(QSize size = QSize(390, 844)) {
        host = std::make_unique<::test::ScreenHost>(
            ::test::ScreenHostOptions{.size = size, .overrides = std::vector<Override>{}});
        view = new SimpleMeView(*host->container(), host->host());
        host->setContent(view);
        host->show();
        settle();
        return view;
    }
    ProviderContainer& c() { return *host->container(); }
    // Lets the page's deferred rebuild and the tasks it started run.
    void settle() {
        // One round is not enough when a finished task posts another event, so events and due fake
        // timers take turns five times. Advancing by zero leaves the fake time where it is.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0ms);
        }
    }
    // Finds hidden widgets too, and gives null when the page has none with this name.
    template <class W = QWidget> W* find(const char* key) const { return view->findChild<W*>(key); }
    template <class W = QWidget> W* shown(const char* key) const {
        W* w = find<W>(key);
        return w && w->isVisibleTo(view) ? w : nullptr;
    }
    // Settles afterwards, because the account rows appear or vanish only when the page is rebuilt.
    void signIn(bool in) {
        MeSignedIn::sign(c().notifier(platformAccountProvider),
                         in ? std::optional<std::string>("t") : std::nullopt);
        settle();
    }

    test::FakeClock clock;
    test::RecordingDialogsHost dialogsHost;
    // A notification service on no bus: no server answers, so the permission is never granted.
    LocalNotificationService noServer{QDBusConnection(QStringLiteral("orbelle-me-test-no-bus"))};
    // Declared after the service it refers to and before the host. Destruction runs the other way
    // round, so the page is gone before the override ends, and the override before the service.
    ServiceScope services{{LocalNotificationService::service.overrideWith(noServer)}};
    std::unique_ptr<::test::ScreenHost> host;
    SimpleMeView* view = nullptr;
};

TEST_F(SimpleMeViewTest, EachSwitchStoresItsOneFieldAndShowsTheStoredValue) {
    struct Case {
        const char* key;
        // Applies the expected change to copies taken before the tap. Comparing the whole settings
        // afterwards also catches a switch that changes a second field.
        std::function<void(AppSettingProps&, PatchClashConfig&)> expect;
    };
    const Case cases[] = {
        {"me-auto-run", [](AppSettingProps& a, PatchClashConfig&) { a.autoRun = true; }},
        {"me-auto-launch", [](AppSettingProps& a, PatchClashConfig&) { a.autoLaunch = true; }},
        {"me-tun", [](AppSettingProps&, PatchClashConfig& p) { p.tun.enable = true; }},
        {"me-system-notifications",
         [](AppSettingProps& a, PatchClashConfig&) { a.showSystemNotifications = true; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.key);
        // A new page for each case, so every switch starts from the default settings and is off.
        open();
        AppSettingProps app = c().read(appSettingProvider);
        PatchClashConfig patch = c().read(patchClashConfigProvider);
        auto* item = find<ConfigToggleItem>(test.key);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->value());
        // rowTap() returns the row's handler and the second pair of parentheses calls it, as a tap
        // would.
        item->item()->rowTap()();
        settle();
        test.expect(app, patch);
        EXPECT_EQ(c().read(appSettingProvider), app);
        // Both settings objects are compared in every case, so a switch that wrote to the wrong
        // one would fail here.
        EXPECT_EQ(c().read(patchClashConfigProvider), patch);
        EXPECT_TRUE(item->value());
    }
}

TEST_F(SimpleMeViewTest, ADeniedNotificationPermissionWarnsAndTheSettingStaysOn) {
    open();
    auto* system = find<ConfigToggleItem>("me-system-notifications");
    system->item()->rowTap()();
    QElapsedTimer t;
    // The refusal arrives asynchronously, so the wait runs on real time and not on the fake clock.
    // It ends with the first banner, or after three seconds, when the assertion below fails.
    t.start();
    while (dialogsHost.banners.empty() && t.elapsed() < 3000)
        settle();
    ASSERT_EQ(dialogsHost.banners.size(), 1u);
    EXPECT_EQ(dialogsHost.banners[0].message, "System notification permission was not granted.");
    EXPECT_EQ(dialogsHost.banners[0].level, BannerLevel::warning);
    // The refusal only warns: the user's wish stays stored.
    EXPECT_TRUE(c().read(appSettingProvider).showSystemNotifications);

    // Switching off never asks.
    system->item()->rowTap()();
    settle();
    EXPECT_FALSE(c().read(appSettingProvider).showSystemNotifications);
    // Still the one banner from switching on, so switching off added no second warning.
    EXPECT_EQ(dialogsHost.banners.size(), 1u);
}

TEST_F(SimpleMeViewTest, LanguageAndThemeChoicesAreStored) {
    open();
    c().notifier(appSettingProvider).update([](AppSettingProps p) {
        p.locale = "ja";
        return p;
    });
    settle();
    auto* language = find<ListItem>("me-language");
    // This reference points into the current language row. Both choices below are made before the
    // next settle(), because the rebuild replaces the row and would leave the reference dangling.
    const ListItemChoices& languages = language->choices();
    ASSERT_EQ(languages.labels.size(), 8u);
    EXPECT_EQ(languages.labels[0], "Default");
    // The first label is "Default", so the languages themselves start at index 1.
    EXPECT_EQ(languages.selected, std::optional<std::size_t>(4)); // ja
    languages.onChosen(7);
    EXPECT_EQ(c().read(appSettingProvider).locale, std::optional<std::string>("zh_CN"));
    languages.onChosen(0);
    // "Default" is stored as no locale at all and not as the name of a language.
    EXPECT_EQ(c().read(appSettingProvider).locale, std::nullopt);
    settle();
    // The page was built again around the stored value.
    EXPECT_EQ(find<ListItem>("me-language")->choices().selected, std::optional<std::size_t>(0));

    // Looked up only after the rebuild, for the same reason as the language row.
    const ListItemChoices& themes = find<ListItem>("me-theme")->choices();
    EXPECT_EQ(themes.labels, (std::vector<QString>{"Auto", "Light", "Dark"}));
    themes.onChosen(2);
    EXPECT_EQ(c().read(themeSettingProvider).themeMode, ThemeMode::dark);
}

TEST_F(SimpleMeViewTest, TheRowsOpenTheirPages) {
    ServiceScope state({globalStateService.overrideWithNew()});
    globalState().setPackageInfo({"Orbelle VPN", "orbelle-vpn", "2.3.1", "45"}); // the About page shows it
    // Declared before the navigator, so it outlives the pages that read from it. This test does
    // without open(), because the rows need a real navigator to push onto.
    ProviderContainer container;
    ::test::NavigatorHarness desktop(false);
    SimpleMeView* me = nullptr;
    // The harness supplies the parent, and the callback keeps a pointer to the page, since its
    // rows are tapped later from underneath the pages they open.
    desktop.pushCard([&](QWidget* parent) {
        me = new SimpleMeView(container, parent);
        return me;
    });
    desktop.settle();
    settle();
    ASSERT_NE(me, nullptr);
    const std::pair<const char*, const char*> rows[] = {{"me-advanced-settings", "simple-advanced-settings"},
                                                        {"me-socks5-chain", "simple-socks5-chain"},
                                                        {"me-about-entry", "about-view"}};
    for (const auto& [row, page] : rows) {
        SCOPED_TRACE(row);
        // Checked before the tap, so a page that was already there cannot pass for one the row has
        // opened.
        EXPECT_EQ(desktop.navigator->findChild<QWidget*>(page), nullptr);
        auto* item = me->findChild<ListItem*>(row);
        ASSERT_NE(item, nullptr);
        item->rowTap()();
        desktop.settle();
        EXPECT_NE(desktop.navigator->findChild<QWidget*>(page), nullptr);
    }
}

TEST_F(SimpleMeViewTest, TheAccountRowsFollowTheAccount) {
    open();
    // The invitation entry shows even when signed out, while the agent entry needs an account.
    EXPECT_EQ(find("me-agent-entry"), nullptr); // signed out
    EXPECT_NE(find<InviteEntry>("invite-entry"), nullptr);
    signIn(true);
    EXPECT_NE(find("me-agent-entry"), nullptr);

    // An agent never sees the invitation entry.
    PlatformAgentOverview agent;
    agent.status = PlatformAgentStatus::active;
    ASSERT_TRUE(agent.isAgent());
    // The account stays signed in, so the agent status alone takes the invitation entry away.
    c().notifier(platformAgentProvider).setState({agent, false, std::nullopt});
    settle();
    EXPECT_EQ(find<InviteEntry>("invite-entry"), nullptr);
}

// Checks the two rules on the plain model, with no page. The entry shows for everyone but agents
// unless the invitation is loaded and closed. The banner asks for more: an open invitation, a
// signed-in account, and no earlier dismissal.
TEST_F(SimpleMeViewTest, InvitationRules) {
    PlatformInviteOverview opened;
    opened.enabled = true;
    PlatformInviteOverview closed;
    struct Case {
        const char* name;
        std::optional<PlatformInviteOverview> invite;
        bool agent, signedIn, dismissed;
        bool entry, banner;
    };
    // After the invitation the columns are agent, signed in and dismissed, then the expected entry
    // and banner. In "open, dismissed" the entry stays and only the banner goes.
    const Case cases[] = {
        {"nothing loaded", std::nullopt, false, true, false, true, false},
        {"open, signed in", opened, false, true, false, true, true},
        {"open, signed out", opened, false, false, false, true, false},
        {"open, dismissed", opened, false, true, true, true, false},
        {"closed", closed, false, true, false, false, false},
        {"agent", opened, true, true, false, false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SimpleMeModel m;
        m.invite = test.invite;
        m.agent = test.agent;
        m.signedIn = test.signedIn;
        m.inviteBannerDismissed = test.dismissed;
        EXPECT_EQ(m.showInvite(), test.entry);
        EXPECT_EQ(m.showInviteBanner(), test.banner);
    }
}

TEST_F(SimpleMeViewTest, TheDeviceQuotaAndTheUnreadCountFollowTheirValues) {
    open();
    auto* quota = find("me-devices-quota");
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(find("me-devices-quota-text"), nullptr); // the chevron alone before the summary loads
    PlatformDeviceSummary summary;
    summary.unlimited = true;
    c().notifier(platformDevicesProvider).update([&](PlatformDevicesState s) {
        s.summary = summary;
        return s;
    });
    // There is no settle() before this check: the text follows the provider at once and does not
    // wait for the deferred rebuild.
    EXPECT_EQ(find<vessa::Text>("me-devices-quota-text")->text(), "Unlimited");
    summary.unlimited = false;
    summary.used = 2;
    summary.limit = 5;
    c().notifier(platformDevicesProvider).update([&](PlatformDevicesState s) {
        s.summary = summary;
        return s;
    });
    EXPECT_EQ(find<vessa::Text>("me-devices-quota-text")->text(), "2 / 5");
    EXPECT_EQ(find("me-devices-quota"), quota); // the quota changed, not the page

    // The label exists from the start and is merely hidden while nothing is unread, so this
    // pointer serves for both checks.
    auto* unread = find<vessa::Text>("me-unread-count-text");
    EXPECT_FALSE(unread->isVisibleTo(view));
    c().notifier(platformNotificationsProvider).update([](PlatformNotificationState s) {
        s.unreadCount = 3;
        return s;
    });
    EXPECT_TRUE(unread->isVisibleTo(view));
    EXPECT_EQ(unread->text(), "3");
    EXPECT_EQ(unread->effective().style.color, host->colorScheme().primary);
}

TEST_F(SimpleMeViewTest, NarrowIsOneColumnAndWidePutsTheAccountAndNotificationsOnTheLeft) {
    // Reduces the sections to their object names, so one comparison covers both which are shown
    // and in what order.
    auto keys = [](const std::vector<QWidget*>& items) {
        std::vector<QString> out;
        for (QWidget* item : items)
            out.push_back(item->objectName());
        return out;
    };
    open(QSize(390, 844));
    EXPECT_FALSE(view->body()->isWide());
    EXPECT_EQ(keys(view->body()->shownChildren()),
              (std::vector<QString>{"platform-membership-card-detailed", "me-account-section",
                                    "me-connect-section", "me-notifications-section", "me-general-section",
                                    "me-support-section", "platform-logout-button"}));
    open(QSize(1100, 720));
    // An assertion, because the checks below take the first child to be the left column.
    ASSERT_TRUE(view->body()->isWide());
    // Three of the seven narrow sections move into the left column, which counts as one child, so
    // five remain.
    EXPECT_EQ(keys(view->body()->shownChildren()),
              (std::vector<QString>{"me-wide-left", "me-connect-section", "me-general-section",
                                    "me-support-section", "platform-logout-button"}));
    QWidget* left = view->body()->shownChildren().front();
    EXPECT_NE(left->findChild<QWidget*>("platform-membership-card-detailed"), nullptr);
    EXPECT_NE(left->findChild<QWidget*>("me-account-section"), nullptr);
    EXPECT_NE(left->findChild<QWidget*>("me-notifications-section"), nullptr);
    EXPECT_EQ(left->findChild<QWidget*>("me-connect-section"), nullptr);
}

} // namespace
} // namespace orbelle
