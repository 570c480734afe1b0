// The proxy-chain page, its form and its guide: what the form accepts as typed, the order of store,
// apply and close, the failures that leave the stored settings, and the account changing meanwhile.
#include "app/core/core_controller.h"
#include "app/core/core_method.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_socks5_chain.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_credentials.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/app.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "app/widgets/config_toggle_item.h"
#include "app/widgets/form_page.h"
#include "app/widgets/form_rows.h"
#include "app/widgets/list_item.h"
#include "testing/screen_harness.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kit_testing.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Forming the pointer to token_ through the derived struct is what C++ asks for to reach a
// protected member. Its type belongs to the base, so it applies to a plain PlatformAccount without
// a cast.
struct ChainAccountAccess : PlatformAccount {
    static void sign(PlatformAccount& a, std::optional<std::string> token) {
        a.*(&ChainAccountAccess::token_) = std::move(token);
    }
};

// The origin returned here is the first half of the fixture's store key. Change one and the other
// must follow, or the tests would look under a key the page never writes.
class ChainOriginApi final : public PlatformApi {
public:
    std::optional<std::string> apiOrigin() const override { return "https://api.lines.example"; }
};

// Applies nothing: says what it was asked and whether the settings were stored by then.
class RecordingChainControl final : public ConnectionControl {
public:
    std::vector<std::string>* events = nullptr;
    // Called at the moment of the apply, so the event text freezes what the store held then. It
    // must be set before any apply, since calling an empty std::function throws.
    std::function<bool()> stored;
    bool result = true;
    QCoro::Task<bool> setRunning(bool, bool) override { co_return true; }
    QCoro::Task<bool> applyProfile(ApplyProfileOptions options) override {
        // The event is built from two facts: a silent apply with the key present reads "apply
        // silently after the store".
        events->push_back(std::string("apply") + (options.silence ? " silently" : "") +
                          (stored() ? " after the store" : " before the store"));
        // The event is recorded before the result is returned, so a refused apply still shows up
        // in the list.
        co_return result;
    }
    void applyProfileDebounce(bool) override {}
};

class RecordingChainCore final : public CoreHandlerInterface {
public:
    std::vector<std::string>* events = nullptr;
    QCoro::Task<Json> invokeMethod(CoreMethod method, Json,
                                   std::optional<std::chrono::milliseconds>) override {
        // Core calls go into the same vector as applies, under their wire names, which is what
        // lets a test compare the order of the two.
        events->push_back(std::string(wireName(method)));
        co_return Json();
    }
};

// Member order matters here. The host's overrides take the addresses of control and controller, so
// those are declared first; destruction runs in reverse, so the host goes while they still exist.
class SimpleSocks5ChainTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::RecordingDialogsHost dialogs;
    test::GatedSecureStore store;
    ServiceScope scope{{secureStoreService.overrideWith(store)}};
    std::vector<std::string> events;
    RecordingChainControl control;
    RecordingChainCore core;
    CoreController controller{core};
    ::test::ScreenHost host{
        {.size = QSize(900, 760),
         .overrides = std::vector<Override>{
             platformApiProvider.overrideWithValue(
                 std::shared_ptr<PlatformApi>(std::make_shared<ChainOriginApi>())),
             connectionControlProvider.overrideWithValue(static_cast<ConnectionControl*>(&control)),
             coreHandlerProvider.overrideWithValue(&controller)}}};
    ProviderContainer& c = *host.container();
    vessa::Navigator* navigator = nullptr;
    QWidget* home = nullptr;
    // The key joins the origin and the email of signIn()'s default account. Settings saved for
    // another email would not appear under it.
    const std::string key =
        platformCredentialKey("socks5-chain", "https://api.lines.example|ana@example.com");

    void SetUp() override {
        AppLocalizations::load("en");
        control.events = &events;
        // True once the key holds any text, whichever save wrote it.
        control.stored = [this] { return store.peek(key).has_value(); };
        core.events = &events;
        navigator = new vessa::Navigator;
        navigator->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            // Sheets and the guide are opened from this widget. The settle() at the end of SetUp()
            // runs before a test can use it.
            home = new QWidget(parent);
            return home;
        }));
        host.setContent(navigator);
        host.show();
        settle();
    }

    // Calling this again with another email replaces the account directly, with no signed-out
    // state in between.
    void signIn(bool chainAllowed, const std::string& email = "ana@example.com") {
        PlatformSubscription s;
        s.email = email;
        s.planId = 1;
        s.planName = "Pro";
        // The LL suffix is needed: 1 << 40 would overflow a 32-bit int, while here the value is
        // 1,099,511,627,776.
        s.transferEnable = 1LL << 40;
        s.subscribeUrl = "https://api.lines.example/s/abc";
        s.socks5ChainEnabled = chainAllowed;
        PlatformAccountState state;
        state.subscription = s;
        // The token goes in before setState(), so whatever reacts to the new state already finds
        // it.
        ChainAccountAccess::sign(c.notifier(platformAccountProvider), "session");
        c.notifier(platformAccountProvider).setState(state);
    }
    void signOut() {
        ChainAccountAccess::sign(c.notifier(platformAccountProvider), std::nullopt);
        c.notifier(platformAccountProvider).setState({});
    }
    // Writes behind the page's back and then reloads the provider, so the settings count as stored
    // earlier and no apply or close is recorded.
    void storeSettings(const Socks5ChainConfig& config) {
        test::runTask(store.write(key, toJson(config).dump()));
        test::runTask(c.notifier(socks5ChainProvider).reload());
        settle();
    }
    // Reads the raw store and not the provider, so checks see what was really written. An absent
    // key gives nullopt, which tests assert on before they dereference.
    std::optional<Socks5ChainConfig> stored() {
        const std::optional<std::string> text = store.peek(key);
        if (!text) return std::nullopt;
        return fromJson<Socks5ChainConfig>(Json::parse(*text));
    }

    // Runs until the interface is quiet: neither a ticker nor a post-frame callback is left. Each
    // round delivers events and then pumps one frame, because a frame can post new events. The cap
    // of 400 rounds ends the loop if an animation never stops; reaching it reports nothing by
    // itself.
    void settle() {
        for (int i = 0; i < 400; ++i) {
            // Outside an event loop, Qt's plain sendPostedEvents() holds back deleteLater()
            // requests, so they are sent by type. Without this a closed page or form could still
            // be found by findChild().
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents();
            if (!host.clock()->hasTickers() && !host.clock()->postFrameCallbackCount()) return;
            host.clock()->pump();
        }
    }

    // The route's builder fills the pointer, so it is valid only after settle(); it stays null if
    // the page was not built. The widget belongs to its Qt parent and must not be used once its
    // route is gone.
    SimpleSocks5ChainPage* openPage() {
        SimpleSocks5ChainPage* page = nullptr;
        navigator->push(std::make_unique<vessa::CardPageRoute>([&](QWidget* parent) {
            page = new SimpleSocks5ChainPage(c, parent);
            return static_cast<QWidget*>(page);
        }));
        settle();
        return page;
    }
    // Searches from the host's root widget, as the sheet is not assumed to lie inside the page.
    // Null means that no form is open.
    Socks5ChainForm* form() { return host.host()->findChild<Socks5ChainForm*>(); }

    // Opens the form on the settings in a sheet, as the page does, and keeps its result.
    Socks5ChainForm* openForm(const Socks5ChainConfig& config, vessa::RouteFuture* closed) {
        Socks5ChainForm* opened = nullptr;
        *closed = vessa::showFormSheet(home, [&](QWidget* parent) {
            // The email is read while the form is built, which ties the form to the account signed
            // in at that moment. The builder holds references to this function's locals, so it has
            // to run before the return; settle() follows for that.
            opened = new Socks5ChainForm(c, config, socks5ChainAccountEmail(c), parent);
            return static_cast<QWidget*>(opened);
        });
        settle();
        return opened;
    }
};

// Replaces the field's text the way a user does: select it all, then type.
void chainType(Socks5ChainForm* form, const char* key, const QString& text) {
    QWidget* field = form->findChild<QWidget*>(key);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(field, nullptr) << key;
    FormRowTextField* plain = qobject_cast<FormRowTextField*>(field);
    // A field is either a plain row or a secret one that wraps a text field. The second cast is
    // unchecked, so the key must name one of these two kinds.
    if (!plain) plain = static_cast<FormRowSecretTextField*>(field)->textField();
    QLineEdit* edit = plain->textField()->lineEdit();
    edit->selectAll();
    // Typing would replace the selection by itself, but an empty text types nothing. The Backspace
    // is what clears the field in that case.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Key by key, so that the field's own input handling sees each character, as with the "80x80"
    // port below.
    QTest::keyClicks(edit, text);
}

// The widget must be a ConfigToggleItem, as the cast is unchecked. The click lands on the switch
// itself and not on the row around it.
void chainClickSwitch(QWidget* toggle) {
    vessa::Switch* control = static_cast<ConfigToggleItem*>(toggle)->item()->switchControl();
    ::test::kitClick(control, control->rect().center());
}

// Each case types into a fresh form and submits. An accepted case closes the sheet with a config
// as its result; a refused one leaves it open with a message, a banner and marked rows.
TEST_F(SimpleSocks5ChainTest, TheFormAcceptsWhatTheChecksAcceptAsTyped) {
    signIn(true);
    const AppLocalizations& l10n = currentAppLocalizations();
    struct Case {
        QString host, port, username, password;
        std::optional<Socks5ChainIssue> issue;
    };
    // One character over the limit: the SOCKS5 username and password exchange gives the length in
    // a single byte, so 255 is the longest name it can carry.
    const QString longName(256, 'u');
    // Ports 65535 and 65536 sit on either side of the upper limit. Username and password are
    // accepted when both are given or both are empty, and a lone one is refused. Brackets are
    // accepted as a pair around an IPv6 address, but not unclosed or in the middle of a host.
    const Case cases[] = {
        {"[2001:db8::1]", "1080", "", "", std::nullopt},
        {"203.0.113.7", "1080", "", "", std::nullopt},
        {"EXIT.Example.COM", "65535", "user", "pass", std::nullopt},
        {"socks5://exit.example", "1080", "", "", Socks5ChainIssue::host},
        {"user@exit.example", "1080", "", "", Socks5ChainIssue::host},
        {"[1.2.3.4", "1080", "", "", Socks5ChainIssue::host},
        {"1.2[.3.4", "1080", "", "", Socks5ChainIssue::host},
        {"[::1", "1080", "", "", Socks5ChainIssue::host},
        {"exit.example", "65536", "", "", Socks5ChainIssue::port},
        {"exit.example", "99999999999999999999999", "", "", Socks5ChainIssue::port}, // no overflow
        {"exit.example", "1080", "user", "", Socks5ChainIssue::authentication},
        {"exit.example", "1080", "", "pass", Socks5ChainIssue::authentication},
        {"exit.example", "1080", longName, "pass", Socks5ChainIssue::authentication},
    };
    for (const Case& k : cases) {
        // The name is cut to eight characters so that the 256 character case does not flood the
        // failure output.
        SCOPED_TRACE((k.host + " " + k.port + " " + k.username.left(8)).toStdString());
        vessa::RouteFuture closed;
        Socks5ChainForm* f = openForm(Socks5ChainConfig{}, &closed);
        ASSERT_NE(f, nullptr);
        chainType(f, "socks5-chain-host", k.host);
        chainType(f, "socks5-chain-port", k.port);
        chainType(f, "socks5-chain-username", k.username);
        chainType(f, "socks5-chain-password", k.password);
        f->submit();
        settle();
        if (!k.issue) {
            ASSERT_TRUE(closed.isDone());
            const Socks5ChainConfig accepted = closed.value().value<Socks5ChainConfig>();
            // The form was opened on a default config, which is off, so submitting it also turns
            // the chain on.
            EXPECT_TRUE(accepted.enabled);
            // Compared with the text as typed: the brackets of "[2001:db8::1]" and the capitals of
            // "EXIT.Example.COM" are kept.
            EXPECT_EQ(accepted.host, k.host.toStdString());
            EXPECT_EQ(accepted.username, k.username.toStdString());
            continue;
        }
        ASSERT_FALSE(closed.isDone());
        const std::map<Socks5ChainIssue, std::string> messages = {
            {Socks5ChainIssue::host, l10n.socks5ChainInvalidHost()},
            {Socks5ChainIssue::port, l10n.portTip(l10n.port())},
            {Socks5ChainIssue::authentication, l10n.socks5ChainInvalidAuth()}};
        EXPECT_EQ(f->message(), QString::fromStdString(messages.at(*k.issue)));
        EXPECT_EQ(f->page()->errorBanner()->message(), f->message());
        // Only the row at fault is marked. An authentication issue marks both username and
        // password, even when just one of them is missing.
        EXPECT_EQ(f->row(Socks5ChainForm::Field::host)->hasError(), k.issue == Socks5ChainIssue::host);
        EXPECT_EQ(f->row(Socks5ChainForm::Field::port)->hasError(), k.issue == Socks5ChainIssue::port);
        for (auto field : {Socks5ChainForm::Field::username, Socks5ChainForm::Field::password})
            EXPECT_EQ(f->row(field)->hasError(), k.issue == Socks5ChainIssue::authentication);
        // A refused form is still open, so it is popped here; otherwise the next case would open
        // its sheet on top of it.
        navigator->pop();
        settle();
    }
}

TEST_F(SimpleSocks5ChainTest, AnEmptyPortMarksItsRowUntilADigitStringFixesIt) {
    signIn(true);
    vessa::RouteFuture closed;
    Socks5ChainForm* f = openForm(Socks5ChainConfig{}, &closed);
    chainType(f, "socks5-chain-host", "exit.example");
    // The form starts out with a port, so an empty one has to be made by clearing the field.
    chainType(f, "socks5-chain-port", "");
    // No message before the first refused submit.
    EXPECT_EQ(f->message(), std::nullopt);
    EXPECT_FALSE(f->row(Socks5ChainForm::Field::port)->hasError());
    f->submit();
    EXPECT_EQ(f->message(), QString::fromStdString(currentAppLocalizations().portTip("Port")));
    EXPECT_TRUE(f->row(Socks5ChainForm::Field::port)->hasError());
    chainType(f, "socks5-chain-port", "80x80"); // the field keeps digits only
    // The "x" is dropped and the digits join to 8080. The row's error and the message then clear
    // while typing, without another submit.
    EXPECT_EQ(f->config().port, 8080);
    EXPECT_FALSE(f->row(Socks5ChainForm::Field::port)->hasError());
    EXPECT_EQ(f->message(), std::nullopt);
    // Valid input alone does not close the form; that takes a submit.
    EXPECT_FALSE(closed.isDone());
}

TEST_F(SimpleSocks5ChainTest, SigningOutWhileTheFormIsOpenLocksItAndItRefusesToClose) {
    signIn(true);
    vessa::RouteFuture closed;
    Socks5ChainForm* f = openForm(Socks5ChainConfig{}, &closed);
    // With a host typed the form would pass its checks, so the refusal below comes from the lock
    // alone.
    chainType(f, "socks5-chain-host", "exit.example");
    signOut();
    settle();
    const QString locked = QString::fromStdString(currentAppLocalizations().socks5ChainLocked());
    EXPECT_EQ(f->page()->errorBanner()->message(), locked);
    f->submit();
    EXPECT_FALSE(closed.isDone());
    // Another account with the chain: still not the account the form is for.
    signIn(true, "bo@example.com");
    settle();
    // The lock compares against the account the form was opened for. That the new account may use
    // the chain does not lift it.
    EXPECT_EQ(f->page()->errorBanner()->message(), locked);
}

TEST_F(SimpleSocks5ChainTest, SwitchingOnWithoutAHostOpensTheFormAndStoresNothing) {
    signIn(true);
    SimpleSocks5ChainPage* page = openPage();
    ASSERT_NE(page, nullptr);
    QWidget* toggle = page->findChild<QWidget*>("socks5-chain-toggle");
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(page->findChild<QWidget*>("socks5-chain-edit"), nullptr);
    chainClickSwitch(toggle);
    settle();
    // Without a host there is nothing to switch on, so the page asks for one through the form and
    // leaves the store alone.
    EXPECT_NE(form(), nullptr);
    EXPECT_FALSE(store.peek(key));
    // Popping without a value is how a cancel looks to the page, which must then store nothing.
    navigator->pop(); // cancelled: the page's wait for the form ends
    settle();
    EXPECT_FALSE(store.peek(key));
}

TEST_F(SimpleSocks5ChainTest, ASaveStoresThenAfterStartUpAppliesAndClosesConnections) {
    signIn(true);
    SimpleSocks5ChainPage* page = openPage();
    // The row is looked up anew on each call, so the lambda does not rely on the row surviving the
    // previous save.
    auto saveThroughTheForm = [&](const char* host) {
        auto* edit = page->findChild<ListItem*>("socks5-chain-edit");
        ASSERT_NE(edit, nullptr);
        edit->rowTap()();
        settle();
        ASSERT_NE(form(), nullptr);
        // Only the host is typed; the port stays at the form's starting value, which is why the
        // row later reads 1080.
        chainType(form(), "socks5-chain-host", host);
        form()->submit();
        settle();
    };
    // Before start-up has finished: stored only.
    saveThroughTheForm("early.example");
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->host, "early.example");
    // The start-up flag is not set yet, so the save writes the settings but neither applies the
    // profile nor closes connections.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(page->saving());

    c.notifier(initProvider).setState(true);
    saveThroughTheForm("exit.example");
    EXPECT_EQ(stored()->host, "exit.example");
    // Comparing the whole list also rules out a second apply or close, and shows that the first
    // save left nothing behind to run later.
    EXPECT_EQ(events, (std::vector<std::string>{"apply silently after the store", "connection.closeAll"}));
    EXPECT_TRUE(dialogs.banners.empty());
    // The row shows what was saved.
    auto* edit = page->findChild<ListItem*>("socks5-chain-edit");
    bool shown = false;
    // The label is searched for among the row's texts because its place inside the row is of no
    // interest here.
    for (const vessa::Text* t : edit->findChildren<vessa::Text*>())
        shown = shown || t->text() == "exit.example:1080";
    EXPECT_TRUE(shown);
}

TEST_F(SimpleSocks5ChainTest, AFailedApplyShowsTheBannerAndKeepsWhatWasStored) {
    signIn(true);
    Socks5ChainConfig settings;
    settings.host = "exit.example";
    // Stored switched off but with a host, so the click below goes straight to the store without
    // opening the form.
    storeSettings(settings);
    c.notifier(initProvider).setState(true);
    control.result = false;
    SimpleSocks5ChainPage* page = openPage();
    chainClickSwitch(page->findChild<QWidget*>("socks5-chain-toggle"));
    settle();
    ASSERT_EQ(dialogs.banners.size(), 1u);
    EXPECT_EQ(dialogs.banners[0].message.toStdString(), currentAppLocalizations().socks5ChainSaveFailed());
    EXPECT_EQ(dialogs.banners[0].level, BannerLevel::error);
    ASSERT_TRUE(stored());
    // A failed apply is not rolled back: the banner reports it, and the switched-on settings stay
    // for the next apply.
    EXPECT_TRUE(stored()->enabled);
    EXPECT_EQ(events.size(), 2u); // applied, then closed all the same
    EXPECT_FALSE(page->saving());

    // A refused store: the banner again, nothing new stored.
    store.failNextWrites = 1;
    // The apply would succeed now, so the second banner can only come from the refused write.
    control.result = true;
    chainClickSwitch(page->findChild<QWidget*>("socks5-chain-toggle"));
    settle();
    EXPECT_EQ(dialogs.banners.size(), 2u);
    // This click tried to switch the chain off. The stored value is still on, since the write
    // failed.
    EXPECT_TRUE(stored()->enabled);
}

TEST_F(SimpleSocks5ChainTest, AResultForAnAccountThatChangedMeanwhileIsDropped) {
    signIn(true);
    SimpleSocks5ChainPage* page = openPage();
    page->findChild<ListItem*>("socks5-chain-edit")->rowTap()();
    settle();
    ASSERT_NE(form(), nullptr);
    // The sheet closes with settings after another account signed in.
    signIn(true, "bo@example.com");
    Socks5ChainConfig settings;
    settings.enabled = true;
    settings.host = "exit.example";
    // Hands the page a complete, enabled config, just as a submitted form would, so only the
    // change of account can stop the save.
    navigator->pop(QVariant::fromValue(settings));
    settle();
    // The size counts every key, so the settings were saved neither for the old account nor for
    // the new one. The result is dropped without a banner.
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(dialogs.banners.empty());
    EXPECT_FALSE(page->saving());
}

TEST_F(SimpleSocks5ChainTest, WithoutChainingTheLockCardStandsAloneUnlessTheStoredChainIsOn) {
    signIn(false);
    SimpleSocks5ChainPage* page = openPage();
    EXPECT_NE(page->findChild<QWidget*>("socks5-chain-lock-card"), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>("socks5-chain-toggle"), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>("socks5-chain-edit"), nullptr);
    EXPECT_EQ(page->findChild<QWidget*>("socks5-chain-blocked"), nullptr);

    // Enabled while no longer allowed: the switch stays so that it can be turned off.
    Socks5ChainConfig on;
    on.enabled = true;
    on.host = "exit.example";
    // Stored while the page is open: the reload alone must make the page rebuild and show the
    // switch.
    storeSettings(on);
    EXPECT_NE(page->findChild<QWidget*>("socks5-chain-toggle"), nullptr);
    EXPECT_NE(page->findChild<QWidget*>("socks5-chain-blocked"), nullptr);
    // Editing stays closed to an account without chaining; switching off is the one change
    // offered.
    EXPECT_EQ(page->findChild<QWidget*>("socks5-chain-edit"), nullptr);
    chainClickSwitch(page->findChild<QWidget*>("socks5-chain-toggle"));
    settle();
    ASSERT_TRUE(stored());
    EXPECT_FALSE(stored()->enabled);
    // Once the chain is off the reason for the switch is gone, and the page returns to the lock
    // card.
    EXPECT_EQ(page->findChild<QWidget*>("socks5-chain-toggle"), nullptr);
}

TEST_F(SimpleSocks5ChainTest, AnUnreadableStoreShowsRetryWhichReadsAgain) {
    signIn(true);
    // This text cannot be parsed as settings. The reload puts the provider in its failed state
    // before the page opens.
    test::runTask(store.write(key, "not json"));
    test::runTask(c.notifier(socks5ChainProvider).reload());
    SimpleSocks5ChainPage* page = openPage();
    ASSERT_NE(page->findChild<QWidget*>("socks5-chain-load-failed"), nullptr);
    // The store is repaired without a reload, so the page can recover only if the retry button
    // reads it again.
    test::runTask(store.write(key, toJson(Socks5ChainConfig{}).dump()));
    auto* retry = page->findChild<vessa::TextButton*>("socks5-chain-retry");
    ASSERT_NE(retry, nullptr);
    ::test::kitClick(retry->surface(), retry->surface()->rect().center());
    settle();
    EXPECT_EQ(page->findChild<QWidget*>("socks5-chain-load-failed"), nullptr);
    EXPECT_NE(page->findChild<QWidget*>("socks5-chain-toggle"), nullptr);
}

TEST_F(SimpleSocks5ChainTest, TheGuideScrollsAndItsButtonGoesBack) {
    pushSocks5ChainHelpPage(home);
    settle();
    auto* guide = host.host()->findChild<Socks5ChainHelpPage*>();
    ASSERT_NE(guide, nullptr);
    auto* scroll = guide->findChild<vessa::ScrollView*>("simple-page-body-scroll");
    ASSERT_NE(scroll, nullptr);
    // It also makes the jump below meaningful: with an extent of 0 the position could not move.
    EXPECT_GT(scroll->position()->maxScrollExtent(), 0); // longer than the 760 high window
    scroll->position()->jumpTo(scroll->position()->maxScrollExtent());
    settle();
    EXPECT_GT(scroll->position()->pixels(), 0);
    auto* back = guide->findChild<vessa::StyledButton*>("socks5-chain-help-return");
    ASSERT_NE(back, nullptr);
    ::test::kitClick(back->surface(), back->surface()->rect().center());
    settle();
    // Null because settle() has delivered the deferred deletion, so the route's page is really
    // gone and not merely hidden.
    EXPECT_EQ(host.host()->findChild<Socks5ChainHelpPage*>(), nullptr);
}

TEST_F(SimpleSocks5ChainTest, TheHelpButtonTakesAtMostAlmostHalfTheWindow) {
    signIn(true);
    SimpleSocks5ChainPage* page = openPage();
    QWidget* help = page->findChild<QWidget*>("socks5-chain-help");
    ASSERT_NE(help, nullptr);
    // The fixture's window is 900 wide, so the limit is 405.
    EXPECT_LE(help->width(), int(900 * 0.45));
}

} // namespace
} // namespace orbelle
