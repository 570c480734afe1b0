// The Advanced settings page: the lock card of a guest and of a plan without advanced settings, the
// LAN address and its copy, the mode selector, and the guard that closes LAN sharing for an account
// that lost it.
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_advanced_settings.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/list_item.h"
#include "app/widgets/simple_view.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kit_testing.h"
#include "tests/support/recording_dialogs_host.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Drives the Advanced settings page and the LAN sharing guard through a real provider container,
// with the account, the config and the local address set by hand. Helpers put the container into
// one of five account situations and switch LAN sharing; the fixture then opens the page, lets it
// settle and finds its widgets by object name. Clicks are checked in both directions, in the
// config provider and on the page. Changes that reach the page need settle() before widgets are
// looked at, while the guard test reads the provider straight after each write. The guard is
// installed only in its own test, so elsewhere the stored value stays as set.
struct AdvancedAccountAccess : PlatformAccount {
    static void sign(PlatformAccount& a, std::optional<std::string> token) {
        // The member pointer is taken through the derived struct, which may name token_, but it
        // applies to a plain PlatformAccount. The object passed in therefore needs no cast.
        a.*(&AdvancedAccountAccess::token_) = std::move(token);
    }
};

// The difference between loading and unavailable is small: both hold a token and no subscription,
// but only loading has the restoring flag. Guest is the one kind without a token.
enum class AdvancedAccount { guest, withoutAdvanced, withAdvanced, loading, unavailable };

// Puts the account into the given situation, replacing the former state completely. The
// unavailable kind matches neither condition, so its state stays as constructed.
void setAdvancedAccount(ProviderContainer& c, AdvancedAccount kind) {
    PlatformAccountState state;
    if (kind == AdvancedAccount::loading) state.restoring = true;
    if (kind == AdvancedAccount::withoutAdvanced || kind == AdvancedAccount::withAdvanced) {
        PlatformSubscription s;
        s.email = "a@example.com";
        s.planId = 1;
        s.planName = "Pro";
        // The LL suffix matters: shifting a 32-bit int by 40 would be undefined behaviour.
        s.transferEnable = 1LL << 40;
        s.subscribeUrl = "https://sub.example/s/a";
        s.advancedFeaturesEnabled = kind == AdvancedAccount::withAdvanced;
        state.subscription = s;
    }
    // The token is written before the state is set, so whoever reacts to setState already finds
    // the token that belongs to it. In the other order, a listener could see the new state with
    // the former token.
    AdvancedAccountAccess::sign(c.notifier(platformAccountProvider), kind == AdvancedAccount::guest
                                                                         ? std::nullopt
                                                                         : std::optional<std::string>("t"));
    c.notifier(platformAccountProvider).setState(state);
}

void setAllowLan(ProviderContainer& c, bool on) {
    c.notifier(patchClashConfigProvider).update([on](PatchClashConfig p) {
        p.allowLan = on;
        return p;
    });
}

// Searches all descendants, at any depth, and does not ask whether a label is visible.
std::vector<QString> advancedTextsOf(const QWidget* widget) {
    std::vector<QString> texts;
    for (const vessa::Text* text : widget->findChildren<vessa::Text*>())
        texts.push_back(text->text());
    return texts;
}

// A label must equal the text as a whole; one that merely contains it does not count.
bool advancedHasText(const QWidget* widget, const std::string& text) {
    const std::vector<QString> texts = advancedTextsOf(widget);
    return std::find(texts.begin(), texts.end(), QString::fromStdString(text)) != texts.end();
}

class SimpleAdvancedSettingsTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingDialogsHost dialogs;
    ::test::ScreenHost host{{.size = QSize(420, 900), .overrides = std::vector<Override>{}}};
    // Taken from host's container, so it has to be declared after host: members are initialised in
    // order of declaration.
    ProviderContainer& c = *host.container();
    SimpleAdvancedSettingsPage* page = nullptr;

    void SetUp() override { AppLocalizations::load("en"); }

    // Accounts and config are set before this call, so the page is built from them. A second call
    // puts a new page in place, and find() then searches the new one.
    void open() {
        page = new SimpleAdvancedSettingsPage(c, host.host());
        host.setContent(page);
        host.show();
        settle();
    }
    // Runs 50 rounds of 50 ms, 2.5 s on the host's frame clock, so that rebuilds and animations
    // finish without real waiting.
    void settle() {
        for (int i = 0; i < 50; ++i) {
            // Widgets released with deleteLater are flushed explicitly, because processEvents
            // alone does not deliver these deletions here. Otherwise find() could still return a
            // row that has been replaced.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            host.clock()->advance(std::chrono::milliseconds(50));
        }
    }
    // Gives null if no child has that object name or if the child is not a W, so the tests check
    // the result before using it. It needs open() first, as page starts out null.
    template <class W = QWidget> W* find(const char* key) { return page->findChild<W*>(key); }
};

// Guest and lesser plan differ only in the card's two texts; the locked rows, the absent LAN
// address and the working mode selector are the same for both.
TEST_F(SimpleAdvancedSettingsTest, WithoutAdvancedSettingsTheLockCardNamesWhyAndTheRowsAreLocked) {
    const AppLocalizations& l10n = currentAppLocalizations();
    struct Case {
        AdvancedAccount account;
        std::string heading;
        std::string text;
    };
    for (const Case& k : {Case{AdvancedAccount::guest, l10n.advancedSettingsLoginRequired(),
                               l10n.advancedSettingsDescription()},
                          Case{AdvancedAccount::withoutAdvanced, l10n.advancedSettingsProfessionalRequired(),
                               l10n.advancedSettingsUpgradeHint()}}) {
        SCOPED_TRACE(k.heading);
        setAdvancedAccount(c, k.account);
        setAllowLan(c, true); // stored on, but not the page's to show
        open();
        QWidget* card = find("advanced-lock-card");
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(advancedHasText(card, k.heading));
        EXPECT_TRUE(advancedHasText(card, k.text));
        EXPECT_NE(card->findChild<QWidget*>("platform-membership-action"), nullptr);
        // A locked row is a plain ListItem under this name, with neither switch nor tap handler.
        // Unlocked, the same name belongs to a ConfigToggleItem, as the LAN test shows.
        for (const char* key : {"advanced-bypass-private", "advanced-allow-lan"}) {
            auto* row = find<ListItem>(key);
            ASSERT_NE(row, nullptr) << key;
            EXPECT_EQ(row->switchControl(), nullptr) << key;
            EXPECT_FALSE(row->rowTap()) << key;
        }
        EXPECT_EQ(find("advanced-lan-endpoint"), nullptr);
        EXPECT_TRUE(c.read(patchClashConfigProvider).allowLan); // the page itself changes nothing

        // The mode selector is not part of the lock: choosing the second segment must change the
        // stored mode even for a guest.
        auto* mode = find<SimpleSegmentedControlBase>("advanced-routing-mode");
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->selectedIndex(), 0);
        mode->segment(1)->activate();
        settle();
        EXPECT_EQ(c.read(patchClashConfigProvider).mode, Mode::global);
        EXPECT_EQ(mode->selectedIndex(), 1);
        // Puts the mode back, since both cases share one container and the next one expects
        // segment 0 to be selected at the start.
        c.notifier(setupActionProvider).changeMode(Mode::rule);
    }
}

// Follows the LAN row through its life: shown with an address, copied, left without an address,
// and removed when sharing is switched off.
TEST_F(SimpleAdvancedSettingsTest, TheLanRowShowsTheAddressCopiesItAndGoesWithTheSwitch) {
    EXPECT_EQ(simpleLanAddress(std::string("192.168.1.5"), 7890), "192.168.1.5:7890");
    EXPECT_EQ(simpleLanAddress(std::string(), 7890), std::nullopt); // empty counts as none
    EXPECT_EQ(simpleLanAddress(std::nullopt, 7890), std::nullopt);

    setAdvancedAccount(c, AdvancedAccount::withAdvanced);
    c.notifier(localIpProvider).setState(std::string("192.168.1.5"));
    c.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.mixedPort = 7890;
        p.allowLan = true;
        return p;
    });
    open();
    EXPECT_EQ(find("advanced-lock-card"), nullptr);
    QWidget* endpoint = find("advanced-lan-endpoint");
    ASSERT_NE(endpoint, nullptr);
    EXPECT_TRUE(advancedHasText(endpoint, "192.168.1.5:7890"));
    auto* copy = find<vessa::IconButton>("advanced-lan-copy");
    ASSERT_NE(copy, nullptr);
    ::test::kitClick(copy->surface(), copy->surface()->rect().center());
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "192.168.1.5:7890");
    // Exactly one banner, so a single click must not report its success twice.
    ASSERT_EQ(dialogs.banners.size(), 1u);
    EXPECT_EQ(dialogs.banners[0].message.toStdString(), currentAppLocalizations().copySuccess());
    EXPECT_EQ(dialogs.banners[0].level, BannerLevel::success);

    // No address: the row says so and cannot copy.
    c.notifier(localIpProvider).setState(std::string());
    settle();
    // Looked up again after the address changed, because the earlier pointer need not outlive a
    // rebuild of the row.
    endpoint = find("advanced-lan-endpoint");
    ASSERT_NE(endpoint, nullptr);
    EXPECT_TRUE(advancedHasText(endpoint, currentAppLocalizations().noNetwork()));
    EXPECT_FALSE(find<vessa::IconButton>("advanced-lan-copy")->isActive());

    auto* lan = find<ConfigToggleItem>("advanced-allow-lan");
    ASSERT_NE(lan, nullptr);
    vessa::Switch* control = lan->item()->switchControl();
    ASSERT_NE(control, nullptr);
    ::test::kitClick(control, control->rect().center());
    settle();
    EXPECT_FALSE(c.read(patchClashConfigProvider).allowLan);
    EXPECT_EQ(find("advanced-lan-endpoint"), nullptr);
}

// The selector offers rule and global only, so direct leaves it with no selection, not with a
// default. Clicking segment 0 must then still store rule.
TEST_F(SimpleAdvancedSettingsTest, DirectModeSelectsNoSegmentAndRuleLeavesIt) {
    setAdvancedAccount(c, AdvancedAccount::withAdvanced);
    c.notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
        p.mode = Mode::direct;
        return p;
    });
    open();
    auto* mode = find<SimpleSegmentedControlBase>("advanced-routing-mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->selectedIndex(), std::nullopt);
    ::test::kitClick(mode->segment(0), mode->segment(0)->rect().center());
    settle();
    EXPECT_EQ(c.read(patchClashConfigProvider).mode, Mode::rule);
    EXPECT_EQ(mode->selectedIndex(), 0);
}

// Loading and unavailable leave sharing on, because the plan is not known at that point; closing
// it then would drop the setting of an entitled user during each restore. A guest counts as known.
TEST_F(SimpleAdvancedSettingsTest, TheGuardClosesLanSharingOnlyForAKnownAccountWithoutAdvancedSettings) {
    struct Case {
        AdvancedAccount account;
        bool staysOn;
    };
    Subscription guard = installAllowLanGuard(c);
    for (const Case& k :
         {Case{AdvancedAccount::loading, true}, Case{AdvancedAccount::unavailable, true},
          Case{AdvancedAccount::withAdvanced, true}, Case{AdvancedAccount::withoutAdvanced, false},
          Case{AdvancedAccount::guest, false}}) {
        SCOPED_TRACE(int(k.account));
        // Each round starts from an entitled account with sharing on. The account must come first:
        // with the guard active, switching on under the previous round's plan would be undone at
        // once.
        setAdvancedAccount(c, AdvancedAccount::withAdvanced);
        setAllowLan(c, true);
        setAdvancedAccount(c, k.account);
        EXPECT_EQ(c.read(patchClashConfigProvider).allowLan, k.staysOn);
    }
    // Switched on again while the plan lacks it (from elsewhere): closed again.
    setAdvancedAccount(c, AdvancedAccount::withoutAdvanced);
    // Here the config changes and the account does not, so the guard has to watch both.
    setAllowLan(c, true);
    EXPECT_FALSE(c.read(patchClashConfigProvider).allowLan);
    // Once cancelled, the same write stays on under the same plan, which shows that the guard was
    // what closed it before.
    guard.cancel();
    setAllowLan(c, true);
    EXPECT_TRUE(c.read(patchClashConfigProvider).allowLan);
}

} // namespace
} // namespace orbelle
