// The sign-in screens driven as a user would, against the stand-in service platform.
#include "app/common/errors.h"
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/features/platform_auth_widgets.h"
#include "app/features/platform_device_limit_panel.h"
#include "app/features/platform_google_login.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_qr_login.h"
#include "app/features/platform_register_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_invite_store.h"
#include "app/platform/platform_login_store.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"
#include "app/services/dialogs.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "testing/screen_harness.h"
#include "tests/features/coreless_account.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screen_turn.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

class SignInFlowTest : public ::testing::Test {
protected:
    SignInFlowTest()
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(db_.secrets),
                  platformAccountFactoryService.overrideWithValue([] {
                      return std::shared_ptr<PlatformAccount>(std::make_shared<test::CorelessAccount>());
                  })}) {
        // The tests compare English texts, so the language is fixed before a page is built.
        AppLocalizations::load("en");
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform_.platformId();
        config->apiOrigins = service_.origins();
        config->websiteOrigin = state().websiteOrigin();
        config->consoleOrigins = {state().consoleOrigin()};
        PlatformApiOptions options;
        options.config = config;
        options.http = PlatformHttpOptions{platform_.caCertificates(), service_.testHosts()};
        api_ = std::make_shared<PlatformApi>(std::move(options));
        service_.addAccount("user@orbelle.test", "password1");
        host_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .size = QSize(420, 1000),
            .overrides = std::vector<Override>{
                platformGoogleAuthProvider.overrideWithValue(std::make_shared<const PlatformGoogleAuthorize>(
                    [this](std::shared_ptr<PlatformApi> api, Json fields, PlatformCancelToken cancel,
                           bool terms, bool reg) {
                        // Looks the member up on each call, so a test can replace googleAuthorize
                        // long after the container was built.
                        return googleAuthorize(std::move(api), std::move(fields), std::move(cancel), terms,
                                               reg);
                    })),
                platformApiProvider.overrideWithValue(api_),
                platformStorageProvider.overrideWithValue(&db_.secrets)}});
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        navigator_ = new vessa::Navigator(host_->host());
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            // Belongs to the parent it is given. The pointer kept here serves as the context that
            // pages are pushed from and that the theme is read from.
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(navigator_);
        host_->show();
        settle();
    }
    ~SignInFlowTest() override {
        // Pages and their tasks go before the container they read; the focus first, so that no
        // focus change reaches a bar that is half destroyed.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        delete navigator_;
        // Lets whatever the deletion set off run to its end while the host, the service and the
        // clock still exist; the members go only after this body.
        settle();
    }

    standin::StandInPlatformState& state() { return service_.state(); }
    ProviderContainer& container() { return *host_->container(); }
    PlatformAccount& account() { return container().notifier(platformAccountProvider); }

    // One turn: events, a frame, a little application time; at least a millisecond of real time.
    void step() { test::screenTurn(*host_->clock(), clock_, stepTime_, 1ms); }
    // A flow with two handshakes in a row under the sanitizers needs the slower pace.
    std::chrono::milliseconds stepTime_ = 10ms;
    // Runs a fixed number of turns without a condition: 30 turns of 10 ms are 300 ms of
    // application time. Where the wait depends on an answer of the service, until() is the one to
    // use.
    void settle(int turns = 30) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    // Checks before each turn and once more at the end, so a condition that already holds costs no
    // turn and one met by the last turn still counts. The check may run several times and must
    // bear repeating. 8000 turns are 80 s of application time at 10 ms each and at least 8 s of
    // real time.
    bool until(const std::function<bool()>& done, int turns = 8000) {
        for (int i = 0; i < turns && !done(); ++i)
            step();
        return done();
    }
    // Starts the task, runs turns until it has settled, and then take() returns its value or
    // throws its failure into the test.
    template <class T> T wait(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        return settled->take();
    }

    // Only a visible widget counts, so nullptr means hidden as well as absent.
    template <class W> W* find(const char* name) {
        for (W* w : host_->host()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Activates the button through its surface, so its place on the screen does not matter. A
    // disabled button is a failure here, since pressing it without effect would only show up later
    // as a wait that runs out. A failed ASSERT leaves this helper, not the test.
    void press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        auto* styled = qobject_cast<vessa::StyledButton*>(button);
        ASSERT_NE(styled, nullptr) << button->objectName().toStdString();
        ASSERT_TRUE(styled->isActive()) << button->objectName().toStdString() << " is disabled";
        styled->surface()->activate();
        step();
    }
    void press(const char* name) { press(find<QWidget>(name)); }

    // Hands the route's future back through result and returns null if no page came up, which
    // callers check. Waiting for the history means that the remembered sign-in has been loaded
    // before a test reads the fields or types into them.
    PlatformLoginPage* openLogin(vessa::RouteFuture& result) {
        result =
            vessa::BaseNavigator::push(home_, [](QWidget* parent) { return new PlatformLoginPage(parent); });
        settle();
        auto* page = host_->host()->findChild<PlatformLoginPage*>();
        if (page) wait(page->historyReady());
        return page;
    }
    // The page class has no meta-object of its own: found by name.
    PlatformAuthPage* authPage() {
        // The name is the only evidence for the cast below, so no widget of another class may
        // carry one of these two names.
        for (const char* name : {"platform-register-page", "platform-reset-page"})
            if (QWidget* page = host_->host()->findChild<QWidget*>(name))
                return static_cast<PlatformAuthPage*>(page);
        return nullptr;
    }
    // Loads from the store on each call and waits for it, so inside until() it runs turns of its
    // own within the outer ones.
    std::vector<SavedPlatformLogin> remembered() {
        return wait(container().read(platformLoginStoreProvider)->load());
    }
    void signOut() {
        wait(account().logout(false));
        settle();
    }

    // No browser opens in tests: each case says what the authorisation does.
    PlatformGoogleAuthorize googleAuthorize = [](std::shared_ptr<PlatformApi>, Json, PlatformCancelToken,
                                                 bool, bool) -> QCoro::Task<Json> {
        throw MessageException("no browser here");
        // Never reached, but needed: without a co_ keyword the lambda would be a plain function
        // and throw at the call instead of inside the task.
        co_return Json::object();
    };
    // The order of these members matters. scope_ takes prefs_ and db_, service_ takes platform_,
    // and the constructor hands db_ and api_ to host_. Destruction runs the other way, so the host
    // and its container go before the stores, the service and the clock that they use.
    test::FakeClock clock_;
    test::TestHome testHome_;
    Preferences prefs_;
    test::DatabaseFixture db_;
    ServiceScope scope_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 1};
    std::shared_ptr<PlatformApi> api_;
    std::unique_ptr<::test::ScreenHost> host_;
    vessa::Navigator* navigator_ = nullptr;
    QWidget* home_ = nullptr;
};

TEST_F(SignInFlowTest, PasswordSignInRemembersAndFillsTheNextVisit) {
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    // The blanks around the address are deliberate: it is stored, and filled in on the next visit,
    // without them.
    page->emailController()->setText(" user@orbelle.test ");
    page->passwordController()->setText("password1");
    press("platform-login-remember");
    EXPECT_TRUE(page->rememberPassword());
    EXPECT_TRUE(remembered().empty()) << "turning it on stores nothing";
    press("platform-login-submit");
    EXPECT_TRUE(page->progress()->busy());
    // The password leaves the field on submission, while the request is still under way.
    EXPECT_TRUE(page->passwordController()->text().isEmpty());
    ASSERT_TRUE(until([&] { return result.isDone(); }));
    EXPECT_EQ(result.value(), QVariant(true));
    EXPECT_TRUE(account().token().has_value());
    // The entry may be written after the page has closed, so the result of the route is no sign
    // that it is there.
    until([&] { return !remembered().empty(); });
    EXPECT_EQ(remembered(), (std::vector<SavedPlatformLogin>{{"user@orbelle.test", "password1"}}));

    signOut();
    page = openLogin(result);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->emailController()->text(), "user@orbelle.test");
    EXPECT_EQ(page->passwordController()->text(), "password1");
    EXPECT_TRUE(page->rememberPassword());
    // Another letter case of the same address leaves the password alone.
    page->emailController()->setText("USER@orbelle.test ");
    EXPECT_EQ(page->passwordController()->text(), "password1");
    // Turning remember off forgets the stored password at once.
    press("platform-login-remember");
    // Only the password is dropped; the address stays remembered.
    until([&] { return !remembered().empty() && !remembered().front().password; });
    EXPECT_EQ(remembered(), (std::vector<SavedPlatformLogin>{{"user@orbelle.test", std::nullopt}}));
    page->emailController()->setText("user@orbelle.test"); // the stand-in matches addresses exactly
    // The field still holds the password that was filled in when the page opened. Forgetting it in
    // the store does not empty the field, so this sign-in needs no typing.
    press("platform-login-submit");
    ASSERT_TRUE(until([&] { return result.isDone(); }));
    // Signing in with remember turned off must not bring the password back into the store.
    until([&] { return remembered().size() == 1 && !remembered().front().password; });
    EXPECT_EQ(remembered(), (std::vector<SavedPlatformLogin>{{"user@orbelle.test", std::nullopt}}));
}

TEST_F(SignInFlowTest, RefusalsShowTheirTextAndKeepThePageUp) {
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    // The address is checked before the password. Both texts are there right after the press, with
    // no answer of the service to wait for.
    press("platform-login-submit");
    EXPECT_EQ(page->error(), "Email cannot be empty");
    page->emailController()->setText("user@orbelle.test");
    press("platform-login-submit");
    EXPECT_EQ(page->error(), "Password cannot be empty");
    page->passwordController()->setText("wrong-password");
    press("platform-login-submit");
    // This time the service refuses, so the page is busy until its answer is in.
    ASSERT_TRUE(until([&] { return !page->progress()->busy(); }));
    EXPECT_EQ(page->error(), "Incorrect email or password.");
    // The password has to be typed again while the address stays, and the route stays open without
    // a result.
    EXPECT_TRUE(page->passwordController()->text().isEmpty());
    EXPECT_EQ(page->emailController()->text(), "user@orbelle.test");
    EXPECT_FALSE(result.isDone());
    EXPECT_FALSE(account().token().has_value());
}

// Disabled: about every second run the replacement request after the service's device-limit
// refusal never reaches the stand-in and the client gives up on its connect time-out.
TEST_F(SignInFlowTest, AtTheDeviceLimitThePanelSignsOutTheChosenDevice) {
    // At 10 ms a turn, application time can run up to ten times as fast as real time; at 1 ms it
    // does not run ahead.
    stepTime_ = 1ms;
    state().deviceLimit = 1;
    service_.openSession("user@orbelle.test"); // the one slot is taken elsewhere
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    page->emailController()->setText("user@orbelle.test");
    page->passwordController()->setText("password1");
    press("platform-login-submit");
    // The panel alone is not enough: its button is pressed next, so the submission that brought it
    // up must be over too.
    ASSERT_TRUE(until([&] { return page->limitPanel() != nullptr && !page->progress()->busy(); }));
    PlatformLoginLimitPanel* panel = page->limitPanel();
    EXPECT_FALSE(panel->submitButton()->isActive()) << "one device must be chosen first";
    ASSERT_EQ(panel->rows().size(), 1u);
    // The id comes from the list in the account's state, which was filled by the service's
    // refusal.
    panel->setSelected(account().state().loginLimit->devices.front().id, true);
    // Gives the submit button its turns to become active; press() would fail on it otherwise.
    settle(2);
    press(panel->submitButton());
    ASSERT_TRUE(until([&] { return result.isDone(); }));
    EXPECT_EQ(result.value(), QVariant(true));
    EXPECT_TRUE(account().token().has_value());
    until([&] { return !remembered().empty(); });
    EXPECT_EQ(remembered().front().email, "user@orbelle.test");
}

TEST_F(SignInFlowTest, BackFromTheDeviceLimitReturnsToAnEmptyPasswordField) {
    state().deviceLimit = 1;
    service_.openSession("user@orbelle.test");
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    page->emailController()->setText("user@orbelle.test");
    page->passwordController()->setText("password1");
    press("platform-login-submit");
    ASSERT_TRUE(until([&] { return page->limitPanel() != nullptr && !page->progress()->busy(); }));
    press(page->limitPanel()->backButton());
    ASSERT_TRUE(until([&] { return page->limitPanel() == nullptr; }));
    // Going back clears the limit in the account's state and not just the panel on the page.
    EXPECT_FALSE(account().state().loginLimit.has_value());
    // The password left the field with the first submission and is not put back, so another try
    // needs it typed again.
    EXPECT_TRUE(page->passwordController()->text().isEmpty());
    EXPECT_EQ(page->emailController()->text(), "user@orbelle.test");
    EXPECT_FALSE(page->error().has_value());
    EXPECT_FALSE(result.isDone());
}

// Labels of the page's buttons wrap or fit on a narrow window: none is cut.
bool signInLabelCut(const vessa::StyledButton* button) {
    // A label that is no vessa::Text counts as cut, so a change of its type fails the test instead
    // of passing unchecked. The height test catches wrapped text: a label 20 high that needs 40 at
    // its width is cut. The static_cast requires the caller to pass a LabelButton.
    auto* label = qobject_cast<vessa::Text*>(static_cast<const vessa::LabelButton*>(button)->label());
    return !label || label->isCut() || label->height() < label->heightForWidth(label->width());
}

TEST_F(SignInFlowTest, TheTabsTakeTheWindowsThemeAndTheButtonsShowTheirWholeLabels) {
    // Narrowed from 420 to 340 before the page opens, so the page is laid out at this width from
    // the start.
    host_->host()->resize(340, 1000);
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    settle();
    auto* password = find<vessa::StyledButton>("platform-login-tab-password");
    auto* qr = find<vessa::StyledButton>("platform-login-tab-qr");
    ASSERT_TRUE(password && qr);
    // Built before the page joined the window, the tabs still read the window's colours.
    const vessa::ColorScheme& scheme = vessa::Theme::of(home_).colorScheme();
    // The password tab is the one selected when the page opens, so it has the primary colour and
    // the other tab the muted one.
    EXPECT_EQ(password->resolved().foregroundColor, scheme.primary);
    EXPECT_EQ(qr->resolved().foregroundColor, scheme.onSurfaceVariant);
    for (const char* name : {"platform-login-tab-password", "platform-login-tab-qr",
                             "platform-login-remember", "platform-login-forgot"})
        EXPECT_FALSE(signInLabelCut(find<vessa::StyledButton>(name))) << name;

    // The device-limit panel's buttons, too.
    state().deviceLimit = 1;
    service_.openSession("user@orbelle.test");
    page->emailController()->setText("user@orbelle.test");
    page->passwordController()->setText("password1");
    press("platform-login-submit");
    ASSERT_TRUE(until([&] { return page->limitPanel() != nullptr && !page->progress()->busy(); }));
    // The label sizes mean nothing until the new panel has been laid out.
    settle();
    EXPECT_FALSE(signInLabelCut(page->limitPanel()->submitButton()));
    EXPECT_FALSE(signInLabelCut(page->limitPanel()->backButton()));
}

TEST_F(SignInFlowTest, RegistrationWithACodeAndATypedInvitationSignsIn) {
    std::shared_ptr<PlatformInviteStore> invites = container().read(platformInviteStoreProvider);
    // Captured before the page opens, since the page fills its field from this store. The link's
    // code=LINKED is what turns up there.
    wait(invites->capture(QUrl("https://www.orbelle.test/register?code=LINKED")));
    vessa::RouteFuture result;
    PlatformLoginPage* login = openLogin(result);
    ASSERT_NE(login, nullptr);
    press("platform-login-register");
    settle();
    auto* page = authPage();
    ASSERT_NE(page, nullptr);
    // The options and the stored invitation are both loaded after the page is shown, so the test
    // waits for the two of them.
    ASSERT_TRUE(until([&] { return !page->optionsLoading() && page->inviteFromLink(); }));
    EXPECT_EQ(page->inviteController()->text(), "LINKED");
    EXPECT_NE(find<QWidget>("platform-invite-autofilled"), nullptr);
    // Typing over the code ends its mark as coming from the link.
    page->inviteController()->setText("FRIEND1");
    EXPECT_FALSE(page->inviteFromLink());

    const std::string email = "new@orbelle.test";
    page->emailController()->setText(QString::fromStdString(email));
    press(page->sendCodeButton());
    ASSERT_TRUE(until([&] { return page->countdown() > 0; }));
    EXPECT_EQ(page->notice(), "Verification code sent. Check your email.");
    const std::optional<std::string> code = state().emailCode(email);
    ASSERT_TRUE(code.has_value());
    page->codeController()->setText(QString::fromStdString(*code));
    page->passwordController()->setText("password1");
    page->confirmationController()->setText("password1");
    EXPECT_FALSE(page->submitButton()->isActive()) << "the terms come first";
    page->setTermsAccepted(true);
    settle(2);
    press(page->submitButton());
    ASSERT_TRUE(until([&] { return result.isDone(); }));
    EXPECT_EQ(result.value(), QVariant(true));
    EXPECT_TRUE(account().token().has_value());
    // The typed code reaches the service, not the captured one: FRIEND1 and not LINKED.
    EXPECT_EQ(state().registrations().at(email), std::make_pair(std::string("FRIEND1"), std::string("form")));
    // The stored invitation is gone after the registration, even though another code was sent, so
    // LINKED cannot fill in a later form.
    EXPECT_EQ(wait(invites->read()), std::nullopt);
}

TEST_F(SignInFlowTest, ResetShowsItsNoticeAndEmptiesItsFields) {
    vessa::RouteFuture result;
    ASSERT_NE(openLogin(result), nullptr);
    press("platform-login-forgot");
    settle();
    auto* page = authPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(until([&] { return !page->optionsLoading(); }));
    page->emailController()->setText("user@orbelle.test");
    press(page->sendCodeButton());
    ASSERT_TRUE(until([&] { return page->countdown() > 0; }));
    ASSERT_TRUE(state().emailCode("user@orbelle.test").has_value());
    const auto sendLabel = [&] { return static_cast<vessa::Text*>(page->sendCodeButton()->label())->text(); };
    // Compared with the live countdown and not with a fixed number, because the turns run since
    // the request may have used up part of it.
    EXPECT_EQ(sendLabel(), QString("%1 seconds").arg(page->countdown()));
    EXPECT_FALSE(page->sendCodeButton()->isActive());
    // Moves the clock directly instead of by turns, which lands exactly on the last second. With
    // 60 left, say, 59 pass and the label has to use the singular; one second later the button is
    // free again.
    clock_.advance(std::chrono::seconds(page->countdown() - 1));
    EXPECT_EQ(sendLabel(), "1 second");
    clock_.advance(1s);
    EXPECT_EQ(sendLabel(), "Send code");
    EXPECT_TRUE(page->sendCodeButton()->isActive());
    page->codeController()->setText(QString::fromStdString(*state().emailCode("user@orbelle.test")));
    page->passwordController()->setText("password2");
    page->confirmationController()->setText("password2");
    settle(2);
    press(page->submitButton());
    // The notice about the sent code may still be standing, so a notice alone does not prove that
    // the reset is done; the page must have stopped being busy as well.
    ASSERT_TRUE(until([&] { return page->notice().has_value() && !page->progress()->busy(); }));
    EXPECT_EQ(page->notice(), "Password updated. Sign in with your new password.");
    EXPECT_EQ(page->error(), std::nullopt);
    EXPECT_TRUE(page->passwordController()->text().isEmpty());
    EXPECT_TRUE(page->confirmationController()->text().isEmpty());
    EXPECT_TRUE(page->codeController()->text().isEmpty());
    EXPECT_EQ(service_.account("user@orbelle.test")->password, "password2");
    // Back on the sign-in page, which stays: nobody is signed in.
    navigator_->pop();
    settle();
    EXPECT_FALSE(result.isDone());
}

TEST_F(SignInFlowTest, AWebVerificationLeavesOnlyTheBrowserButton) {
    // Set before the page is pushed, because the page loads its options as it opens. The captcha
    // flag asks for a check that is done on the web, and the page then leaves its own form out.
    state().answerWith("guest/comm/config",
                       standin::replies::ok({{"is_email_verify", 1}, {"is_captcha", 1}}));
    std::vector<QString> opened;
    // Records the address in place of opening a browser, and true reports the launch as done. The
    // launcher refers to the local vector, so it has to be taken out again before the vector goes.
    dialogs().setUrlLauncher([&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    });
    auto pushed = vessa::BaseNavigator::push(
        home_, [](QWidget* parent) { return new PlatformAuthPage(true, true, parent); });
    settle();
    auto* page = authPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(until([&] { return !page->optionsLoading(); }));
    // The button is missing altogether, not merely disabled, because the form it belongs to is not
    // built.
    EXPECT_EQ(page->submitButton(), nullptr);
    EXPECT_EQ(find<QWidget>("platform-auth-form"), nullptr);
    EXPECT_NE(find<QWidget>("platform-auth-invite"), nullptr);
    press(page->browserButton());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().startsWith("https://")) << opened.front().toStdString();
    // The agreement is one paragraph whose links open the two legal pages in the browser.
    auto* agreement = find<QLabel>("platform-auth-agreement");
    ASSERT_NE(agreement, nullptr);
    EXPECT_TRUE(agreement->text().contains("Terms of service"));
    EXPECT_TRUE(agreement->text().contains("Privacy policy"));
    // Emits the label's signal as a click on the link would, without having to find the link's
    // place in the wrapped text.
    Q_EMIT agreement->linkActivated("privacypolicy");
    // A link that is not one of the page's own opens nothing. Two signals follow the browser
    // button's one address, but the count becomes 2 and not 3.
    Q_EMIT agreement->linkActivated("javascript:alert(1)");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened.back().startsWith("https://")) << opened.back().toStdString();
    EXPECT_TRUE(opened.back().contains("privacypolicy")) << opened.back().toStdString();
    dialogs().setUrlLauncher(nullptr);
}

// Adopting the session signs out first, which waits for the profile list to load.
TEST_F(SignInFlowTest, QrCodeApprovedByASecondSessionSignsIn) {
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    press("platform-login-tab-qr");
    ASSERT_TRUE(until([&] { return page->qrPanel() && page->qrPanel()->showsCode(); }));
    EXPECT_EQ(page->qrPanel()->title(), "Open the scan tool on your phone");
    // Only the fixed words are compared, since the time after them runs down.
    EXPECT_EQ(page->qrPanel()->expiresText().left(11), "Expires in ");
    // A copy, because the state moves on while the test plays the phone. Its id and scan secret
    // are what a phone would read from the picture.
    const PlatformQrCode code = *container().read(platformQrLoginProvider).code;

    // The phone, signed in to the same account, scans and confirms.
    const std::string phone = wait(api_->login("user@orbelle.test", "password1", Json::object())).authData;
    // The phone's session comes from a direct call of the API and is passed along by hand, so the
    // account under test stays signed out until the exchange.
    wait(api_->scanQr(code.qrId, code.scanSecret, phone));
    // The page learns of the scan only through its next poll. Confirming before that could take it
    // straight to approved, and "Scanned" would never show.
    ASSERT_TRUE(until([&] { return page->qrPanel()->title() == "Scanned"; }));
    wait(api_->confirmQr(code.qrId, code.scanSecret, {}, false, phone));
    ASSERT_TRUE(until([&] { return result.isDone(); }));
    EXPECT_EQ(result.value(), QVariant(true));
    EXPECT_TRUE(account().token().has_value());
}

// The exchange's answer is held back while the user leaves the QR tab: the session that then
// arrives is signed out at the service, and nobody is signed in.
TEST_F(SignInFlowTest, CancelDuringTheQrExchangeSignsTheArrivingSessionOut) {
    // Keeps application time from running ahead of the real requests, of which this flow makes
    // many.
    stepTime_ = 1ms;
    vessa::RouteFuture result;
    PlatformLoginPage* page = openLogin(result);
    ASSERT_NE(page, nullptr);
    press("platform-login-tab-qr");
    ASSERT_TRUE(until([&] { return page->qrPanel() && page->qrPanel()->showsCode(); }));
    const PlatformQrCode code = *container().read(platformQrLoginProvider).code;

    const std::string arriving = service_.openSession("user@orbelle.test");
    standin::StandInRoute held =
        standin::replies::ok({{"auth_data", arriving}, {"device_id", 77}, {"expires_at", 4102444800}});
    // The answer stops partway, which keeps the exchange open until pushSlowBytes() below sends
    // the rest.
    held.stallAfter = 8;
    state().answerWith("passport/app/qr/exchange", held);
    const std::string phone = wait(api_->login("user@orbelle.test", "password1", Json::object())).authData;
    wait(api_->scanQr(code.qrId, code.scanSecret, phone));
    wait(api_->confirmQr(code.qrId, code.scanSecret, {}, false, phone));
    // Only once the answer has stalled is the exchange known to be under way; leaving the tab
    // earlier would test a cancel before the exchange.
    ASSERT_TRUE(until([&] { return service_.server(0).stalledConnections() == 1; }));
    EXPECT_EQ(container().read(platformQrLoginProvider).phase, PlatformQrPhase::exchanging);
    // Counted after the phone's login has added its own session, so from here on the number
    // changes only through the sign-out being tested.
    const std::size_t sessions = service_.sessionCount();

    press("platform-login-tab-password"); // the QR panel goes and cancels its attempt
    settle();
    EXPECT_EQ(page->qrPanel(), nullptr);
    service_.server(0).pushSlowBytes();
    ASSERT_TRUE(until([&] { return service_.sessionCount() == sessions - 1; }));
    settle();
    // The count shows that one session ended, the requests show which: the logout must carry the
    // arriving session's auth data and not the phone's.
    const std::vector<standin::StandInRequest> requests = service_.requests(0);
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const standin::StandInRequest& r) {
        auto header = r.headers.find("authorization");
        return r.path == "/api/v1/user/devices/logout" && header != r.headers.end() &&
               header->second == arriving;
    }));
    EXPECT_FALSE(account().token().has_value());
    EXPECT_FALSE(result.isDone());
    EXPECT_EQ(container().read(platformQrLoginProvider).phase, PlatformQrPhase::idle);
}

TEST_F(SignInFlowTest, TheGateAnswersFromTheSession) {
    QPointer<QWidget> context(home_);
    // Only started and not waited for, because it answers when the login page closes and the test
    // itself has to close that page.
    auto gate = startSettled(ensurePlatformLogin(home_, container()));
    settle();
    auto* page = host_->host()->findChild<PlatformLoginPage*>();
    ASSERT_NE(page, nullptr);
    navigator_->pop(QVariant(true)); // a result without a session counts for nothing
    ASSERT_TRUE(until([&] { return gate->done(); }));
    EXPECT_FALSE(gate->take());

    wait(account().login("user@orbelle.test", "password1"));
    ASSERT_TRUE(account().token().has_value());
    int ran = 0;
    auto action = [&ran]() -> QCoro::Task<void> {
        ++ran;
        co_return;
    };
    // With a session present the action runs at once, and the login page stays away.
    wait(runPlatformLoginAction(home_, container(), action));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(navigator_->history().size(), 1u) << "nothing was shown";
}

TEST_F(SignInFlowTest, GoogleStopsAfterFiveRetriesWithTheLastFailure) {
    int authorizations = 0;
    std::vector<std::chrono::seconds> waits;
    std::optional<Clock::SteadyTime> last;
    googleAuthorize = [&](std::shared_ptr<PlatformApi>, Json, PlatformCancelToken, bool,
                          bool) -> QCoro::Task<Json> {
        // The gap is taken from the fake clock and cut to whole seconds, so the few milliseconds
        // that the turns add fall away: 2.01 s counts as 2 s.
        const Clock::SteadyTime now = clock_.steadyNow();
        if (last) waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(now - *last));
        last = now;
        ++authorizations;
        // The number in the text shows which failure is kept at the end: one first try and five
        // retries make it number 6.
        throw TimeoutException("No answer from the browser " + std::to_string(authorizations));
        co_return Json::object();
    };
    ProviderContainer& c = container();
    std::vector<bool> busy;
    auto* google = new PlatformGoogleLogin(c, {.onBusy = [&](bool b) { busy.push_back(b); }}, home_);
    google->resize(380, 200);
    google->submit();
    // The pauses add up to 2 + 4 + 8 + 16 + 32 = 62 s, or 6200 turns of 10 ms. That leaves little
    // of the usual 8000 for the attempts themselves, hence the higher limit.
    ASSERT_TRUE(until([&] { return !google->busy(); }, 20000));
    EXPECT_EQ(authorizations, 1 + kPlatformGoogleMaxRetries);
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s}));
    EXPECT_EQ(google->message(), "No answer from the browser 6");
    EXPECT_EQ(busy.front(), true);
    EXPECT_EQ(busy.back(), false);
    // Deleted here because its callback refers to the local busy list, while its parent home_
    // would keep it alive beyond this test body.
    delete google;
}

TEST_F(SignInFlowTest, TheBusyCoverOutlastsAnInstantFailure) {
    auto instant = []() -> QCoro::Task<void> {
        throw PlatformApiException("refused at once");
        co_return;
    };
    // The task fails at once, but the submission holds the failure back for 1500 ms: after 1499 ms
    // it is still running, one millisecond later it is done and take() throws what the task threw.
    auto run = startSettled(runAuthSubmission(instant));
    host_->clock()->pump(); // the frame the submission began in ends
    clock_.advance(1499ms);
    EXPECT_FALSE(run->done());
    clock_.advance(1ms);
    ASSERT_TRUE(run->done());
    EXPECT_THROW(run->take(), PlatformApiException);
}

} // namespace
} // namespace orbelle
