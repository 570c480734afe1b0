// Approving a computer's QR sign-in from this installation and managing the account's devices,
// driven as a user would against the stand-in service platform. The computer is a second container
// running the QR sign-in against the same service.
#include "app/common/preferences.h"
#include "app/features/platform_qr_login.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_devices_page.h"
#include "app/pages/platform_qr_approve_page.h"
#include "app/pages/scan_page.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_devices.h"
#include "app/services/qr_scanner.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "testing/screen_harness.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/screen_turn.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// This installation's account on the stand-in service, without the core: nothing to stop, and a
// plan that is not active, so no profile is imported.
class ApprovingAccount : public PlatformAccount {
public:
    // The service gives no subscription (so no e-mail either).
    static inline bool noSubscription = false;

protected:
    QCoro::Task<void> stopConnection() override { co_return; }
    // Since this is a coroutine, the throw is not raised at the call: it is held in the task and
    // reaches whoever awaits it. The flag is static because the fixture's factory builds the
    // account, so a test can set it before any instance is within reach. The fixture's destructor
    // puts it back to false for the next test.
    QCoro::Task<PlatformSubscription> fetchSubscription(std::string, PlatformCancelToken) override {
        if (noSubscription) throw PlatformApiException("no subscription");
        PlatformSubscription plan;
        plan.email = "user@orbelle.test";
        plan.planName = "Demo";
        co_return plan;
    }
};

// The computer's QR sign-in: its own installation fields, and the session it is given kept aside.
class DesktopQrLogin : public PlatformQrLogin {
public:
    // The confirm page shows what the computer sent here, so the tests look for the model "Desk
    // PC" on the phone's side.
    Json fields = {{"platform", "linux"},
                   {"model", "Desk PC"},
                   {"os_version", "Debian 12"},
                   {"app_version", "2.1.0"},
                   {"device_fingerprint", "desk"}};
    // One entry per session handed over. A count of exactly one shows that the computer was signed
    // in, and only once.
    std::vector<std::string> sessions;

protected:
    // Hands out a copy, so the caller owns its fields and cannot change the ones kept here.
    QCoro::Task<Json> installationFields() override { co_return Json(fields); }
    // Records the session instead of signing an account in, which leaves the count in `sessions`
    // as the only trace of a finished sign-in.
    QCoro::Task<void> adopt(PlatformAuthSession session) override {
        sessions.push_back(session.authData);
        co_return;
    }
};

// A camera that never reads anything: the tests hand the scanner page its result.
class StillScanner : public QrScanner {
public:
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    void stop() override {}
    void toggleTorch() override {}
    // The parent owns the returned widget by Qt's rules, so nothing here has to keep or delete it.
    QWidget* createPreview(QWidget* parent) override { return new QWidget(parent); }
};

// Fixture with two sides in one process: `host_` holds this installation's container and pages,
// `desktop_` the computer's container. They share `api_` and the one service, so an approval made
// on a page is seen by the computer's sign-in as the turns go by. Nothing moves by itself: a test
// has to run step(), or a helper built on it, for requests, timers and frames to progress.
class AccountScreensTest : public ::testing::Test {
protected:
    // The service overrides in `scope_` are in place before the body runs, so both containers are
    // created under them. The API must exist before the containers, which take it as an override,
    // and the scanner factory is swapped before a scanner page can be opened.
    AccountScreensTest()
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(db_.secrets),
                  platformAccountFactoryService.overrideWithValue([] {
                      // Built as the derived type but returned as a pointer to the base, since the
                      // lambda's return type has to be the one the factory service holds.
                      return std::shared_ptr<PlatformAccount>(std::make_shared<ApprovingAccount>());
                  })}) {
        // The tests compare whole English sentences, so the language is fixed rather than taken
        // from the machine.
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
        // The same address and password are used by signInHere() and otherDevice(), so both
        // sessions belong to one account and count against one quota.
        service_.addAccount("user@orbelle.test", "password1");
        // The factory is a static of ScanPage and outlives the test, so the old one is kept and
        // put back in the destructor.
        previousScanner_ = ScanPage::makeScanner;
        ScanPage::makeScanner = [] { return std::unique_ptr<QrScanner>(std::make_unique<StillScanner>()); };
        // The computer's container first: the pages here find the newest one, this installation's.
        desktop_ = std::make_unique<ProviderContainer>(std::vector<Override>{
            platformApiProvider.overrideWithValue(api_), platformQrLoginFactoryService.overrideWithValue([] {
                return std::shared_ptr<PlatformQrLogin>(std::make_shared<DesktopQrLogin>());
            })});
        // Unlike the computer's container, this one also gets the storage override, pointing at
        // the same secret store as the service scope.
        host_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .size = QSize(420, 1000),
            .overrides = std::vector<Override>{platformApiProvider.overrideWithValue(api_),
                                               platformStorageProvider.overrideWithValue(&db_.secrets)}});
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        navigator_ = new vessa::Navigator(host_->host());
        // `home_` is null until the route's builder has run. The tests pass it as the widget from
        // which the flows and pages are opened.
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(navigator_);
        host_->show();
        settle();
    }
    // Takes things down from the pages inwards while the containers, the API and the service are
    // still alive, since pages and flows use them. The static scanner factory and the subscription
    // flag are restored last, or they would leak into the next test.
    ~AccountScreensTest() override {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        // The flows end with their pages.
        while (navigator_->history().size() > 1) {
            // Pops one page at a time and gives each 30 turns to close before the next. The home
            // route is left, so the loop stops at a history of one.
            navigator_->pop();
            settle();
        }
        // Deleted by hand ahead of `host_`; a deleted child leaves its Qt parent, so the host does
        // not delete it again. The turns after it let events caused by the deletion run while the
        // service still exists.
        delete navigator_;
        settle();
        desktop_.reset();
        ScanPage::makeScanner = previousScanner_;
        ApprovingAccount::noSubscription = false;
    }

    standin::StandInPlatformState& state() { return service_.state(); }
    ProviderContainer& container() { return *host_->container(); }
    PlatformAccount& account() { return container().notifier(platformAccountProvider); }
    // The cast holds because the factory override in the constructor makes a DesktopQrLogin for
    // this container. It would not hold for the container of `host_`, which has no such override.
    DesktopQrLogin& desktopQr() {
        return static_cast<DesktopQrLogin&>(desktop_->notifier(platformQrLoginProvider));
    }
    // Returns a copy, so a caller that needs several fields to agree should keep it in a local
    // instead of calling again between turns.
    PlatformDevicesState devices() { return container().read(platformDevicesProvider); }

    // One turn: events (a millisecond for the loopback service's sockets to answer), a frame, a
    // little application time, slow enough that the client's time-outs never beat a real handshake.
    void step() { test::screenTurn(*host_->clock(), clock_, 10ms, 1ms); }
    // At 10 ms of application time a turn, the default 30 turns make about 300 ms.
    void settle(int turns = 30) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    // The condition is tested before each turn, so one that already holds costs no time, and once
    // more at the end, so it must be fit to call repeatedly. The default limit of 8000 turns is
    // about 80 seconds of application time, long enough for a client time-out to run its course.
    bool until(const std::function<bool()>& done, int turns = 8000) {
        for (int i = 0; i < turns && !done(); ++i)
            step();
        return done();
    }
    // Starts the task and keeps turning until it settles, because a task waiting on the service
    // needs the event loop to go on. It also serves tasks without a value: returning a void
    // expression is valid when T is void.
    template <class T> T wait(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        return settled->take();
    }
    // Gives the first visible match, and null when a widget is hidden as well as when it does not
    // exist. A check against null therefore means "not shown to the user".
    template <class W = QWidget> W* find(const char* name) {
        for (W* w : host_->host()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Also false when the button is missing, hidden or of another type, so a false here does not
    // by itself mean a disabled button.
    bool active(const char* name) {
        auto* button = qobject_cast<vessa::StyledButton*>(find(name));
        return button && button->isActive();
    }
    // A failed ASSERT returns from this helper only, and the calling test goes on. The single turn
    // afterwards starts the action's work; callers wait for the outcome with until().
    void press(const char* name) {
        auto* button = qobject_cast<vessa::StyledButton*>(find(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isActive()) << name << " is disabled";
        button->surface()->activate();
        step();
    }
    // An absent or hidden message reads as an empty string, so comparing it with a real sentence
    // fails without a null check.
    QString message(const char* name) {
        auto* m = find<InlineMessage>(name);
        return m ? m->message() : QString();
    }

    void signInHere() {
        wait(account().login("user@orbelle.test", "password1"));
        ASSERT_TRUE(account().token().has_value()) << account().state().message.value_or("");
        settle();
    }
    // Another session of the account, as another phone would hold.
    std::string otherDevice() {
        // Logs in through the API directly, so this installation's account is untouched and the
        // service merely holds one more session. Two slots are then in use.
        return wait(api_->login("user@orbelle.test", "password1", Json::object())).authData;
    }
    // The computer shows its code.
    PlatformQrCode desktopCode() {
        // Needs no account on the computer's side. The code is returned by value, so a test keeps
        // the one it scanned even when the sign-in's state moves on.
        wait(desktopQr().start());
        EXPECT_TRUE(until([&] { return desktopQr().state().code.has_value(); }));
        return *desktopQr().state().code;
    }
    // Scans `code` here: through the scan entry's flow, the scanner page answering with the code.
    PlatformQrConfirmPage* scan(const PlatformQrCode& code) {
        // Kept in a member because the flow is still running when this helper returns: it lives on
        // behind the confirm page until that page closes.
        flow_ = startSettled(openPlatformScanLogin(home_, container()));
        EXPECT_TRUE(until([&] { return host_->host()->findChild<QWidget*>("scan-page") != nullptr; }));
        settle();
        // The popped value becomes the scanner page's result, as if a camera had read the code. It
        // must be wrapped as a PlatformQrPayload, with both the id and the secret.
        navigator_->pop(QVariant::fromValue(PlatformQrPayload{code.qrId, code.scanSecret}));
        PlatformQrConfirmPage* page = nullptr;
        // Waits for any phase other than loading, so a page that could not load also ends the
        // wait. Tests that depend on a usable page check the phase or its contents themselves.
        EXPECT_TRUE(until([&] {
            page = host_->host()->findChild<PlatformQrConfirmPage*>();
            return page && page->phase() != PlatformConfirmPhase::loading;
        }));
        settle();
        return page;
    }
    // Rows share one object name and are told apart by their "deviceId" property. A hidden row is
    // found too, unlike with find().
    ListItem* deviceRow(std::int64_t id) {
        for (ListItem* row : host_->host()->findChildren<ListItem*>("platform-confirm-device-row"))
            if (row->property("deviceId").toLongLong() == id) return row;
        return nullptr;
    }
    // Zero means that no device is marked as current. The scan must carry a device summary, which
    // a web sign-in does not have, so this is for computer codes only.
    std::int64_t ownDeviceId(const PlatformQrConfirmPage& page) {
        for (const PlatformDevice& d : page.scan()->deviceSummary->devices)
            if (d.isCurrent) return d.id;
        return 0;
    }
    std::int64_t otherDeviceId(const PlatformQrConfirmPage& page) {
        for (const PlatformDevice& d : page.scan()->deviceSummary->devices)
            if (!d.isCurrent) return d.id;
        return 0;
    }

    test::FakeClock clock_;
    test::TestHome testHome_;
    Preferences prefs_;
    test::DatabaseFixture db_;
    test::RecordingDialogsHost dialogs_;
    // Members are built from top to bottom and destroyed in reverse. The scope refers to `prefs_`
    // and `db_`, and the service below refers to `platform_`, so these must stay declared ahead of
    // their users.
    ServiceScope scope_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 1};
    std::shared_ptr<PlatformApi> api_;
    ScanPage::ScannerFactory previousScanner_;
    std::unique_ptr<::test::ScreenHost> host_;
    std::unique_ptr<ProviderContainer> desktop_;
    vessa::Navigator* navigator_ = nullptr;
    QWidget* home_ = nullptr;
    std::shared_ptr<Settled<void>> flow_;
};

// One slot of three is used and the computer takes a second, so nobody has to leave and `need` is
// 0. Approval has two stages: approved once the service accepts it, done once the computer has
// fetched its session, which happens during the same turns.
TEST_F(AccountScreensTest, ApprovingSignsTheComputerInAndThisInstallationStays) {
    signInHere();
    const PlatformQrCode code = desktopCode();
    PlatformQrConfirmPage* page = scan(code);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->phase(), PlatformConfirmPhase::ready);
    EXPECT_EQ(page->scan()->model, "Desk PC");
    EXPECT_EQ(page->need(), 0) << "one of three slots is used";
    EXPECT_EQ(find("platform-confirm-devices"), nullptr);
    press("platform-confirm-approve");
    ASSERT_TRUE(until([&] { return page->phase() == PlatformConfirmPhase::approved; }));
    EXPECT_EQ(message("platform-confirm-approved"), "Approved. Waiting for the computer.");
    ASSERT_TRUE(until([&] { return page->phase() == PlatformConfirmPhase::done; }));
    EXPECT_EQ(message("platform-confirm-done"), "The computer is signed in; this phone keeps working.");
    EXPECT_EQ(desktopQr().sessions.size(), 1u);
    EXPECT_TRUE(account().token().has_value());
    // The page asks for the status only until the computer is in; a poll still running here would
    // go on for as long as the page stays open.
    EXPECT_FALSE(page->polling());
}

// With a limit of 2 and two sessions signed in, a third needs 2 + 1 - 2 = 1 device to leave.
// Picking this phone is allowed but needs a second consent, and that consent belongs to the
// current tick: it must be given again after the row was unticked.
TEST_F(AccountScreensTest, AFullQuotaWaitsForATickedDeviceAndTheOwnDeviceNeedsTheAcceptance) {
    state().deviceLimit = 2;
    signInHere();
    otherDevice();
    PlatformQrConfirmPage* page = scan(desktopCode());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->need(), 1);
    EXPECT_FALSE(active("platform-confirm-approve"));
    const std::int64_t own = ownDeviceId(*page);
    ASSERT_NE(own, 0);
    ASSERT_NE(deviceRow(own), nullptr);
    page->setSelected(own, true);
    EXPECT_EQ(message("platform-confirm-self-warning"),
              "This phone will sign out and lose this account's plan after you approve.");
    EXPECT_FALSE(active("platform-confirm-approve")) << "the own device needs the acceptance box";
    page->setSelfLogoutAccepted(true);
    EXPECT_TRUE(active("platform-confirm-approve"));
    page->setSelected(own, false);
    page->setSelected(own, true);
    EXPECT_FALSE(active("platform-confirm-approve")) << "unticking the own row cleared the acceptance";
    page->setSelfLogoutAccepted(true);
    press("platform-confirm-approve");
    ASSERT_TRUE(until([&] { return page->phase() == PlatformConfirmPhase::done; }));
    EXPECT_EQ(message("platform-confirm-done"), "The computer is signed in; this phone has signed out.");
    EXPECT_FALSE(account().token().has_value()) << "signed out here";
    EXPECT_EQ(desktopQr().sessions.size(), 1u);
}

// The page loaded with 1 of 3 slots used and sends its approval on that basis. The limit is then
// 1, so 1 + 1 - 1 = 1 device has to leave. The page must return to ready with a fresh list, keep
// the scanned computer and tick nothing on the user's behalf.
TEST_F(AccountScreensTest, AQuotaChangedByTheServiceRefreshesTheList) {
    signInHere();
    PlatformQrConfirmPage* page = scan(desktopCode());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->need(), 0);
    // Meanwhile the plan shrinks to the one device already signed in.
    state().deviceLimit = 1;
    press("platform-confirm-approve");
    // The press has already run a turn, so the request is under way. Busy ends only when the page
    // can be used again, so the new list is read after that.
    ASSERT_TRUE(until([&] { return !page->busy(); }));
    EXPECT_EQ(page->phase(), PlatformConfirmPhase::ready);
    EXPECT_EQ(page->error(), "Every slot is taken; choose the devices to sign out.");
    EXPECT_EQ(page->need(), 1);
    EXPECT_EQ(page->scan()->model, "Desk PC") << "the computer as scanned";
    EXPECT_NE(deviceRow(ownDeviceId(*page)), nullptr);
    EXPECT_TRUE(page->selected().empty());
}

// Holds the page in the approved phase, then lets a cancel overtake a status request. If the late
// "consumed" answer were still obeyed, the page would report a finished sign-in after the user had
// cancelled it.
TEST_F(AccountScreensTest, CancelWhileApprovedStopsThePollAndALateAnswerChangesNothing) {
    signInHere();
    const PlatformQrCode code = desktopCode();
    // The computer never hears of the approval, so it does not come for its session.
    state().answerWith("passport/app/qr/status",
                       standin::replies::ok({{"state", "pending"}, {"expires_at", code.expiresAt}}));
    PlatformQrConfirmPage* page = scan(code);
    ASSERT_NE(page, nullptr);
    press("platform-confirm-approve");
    ASSERT_TRUE(until([&] { return page->phase() == PlatformConfirmPhase::approved; }));
    // Every status answer says the computer used the grant.
    state().answerWith("passport/app/qr/scan-status",
                       standin::replies::ok({{"state", "consumed"}, {"expires_at", 0}}));
    // Counts by part of the path. The computer's own requests to "qr/status" do not contain
    // "qr/scan-status", so only this page's poll is counted.
    auto statusRequests = [&] {
        std::size_t n = 0;
        for (const auto& r : service_.requests(0))
            n += r.path.find("qr/scan-status") != std::string::npos;
        return n;
    };
    const std::size_t before = statusRequests();
    // No turn runs between this line and the cancel, so the answer to the request cannot be
    // handled first. That fixes the order the test is about.
    clock_.advance(PlatformQrConfirmPage::kPollPeriod); // a status request leaves
    page->cancel();                                     // and the user cancels before it answers
    ASSERT_TRUE(until([&] { return page->phase() == PlatformConfirmPhase::cancelled; }));
    EXPECT_EQ(message("platform-confirm-done"), "This QR sign-in was cancelled");
    EXPECT_FALSE(page->polling());
    // About 6 seconds of application time, for the late answer to arrive and for any further poll
    // to show itself in the count.
    settle(600);
    // The one extra request is the one that left just before the cancel.
    EXPECT_EQ(statusRequests(), before + 1) << "the poll stopped";
    EXPECT_EQ(page->phase(), PlatformConfirmPhase::cancelled);
    EXPECT_TRUE(account().token().has_value()) << "the late answer signed nothing out";
}

// The code is made through the API, so no computer polls for it and the test ends at approved. A
// web sign-in takes no device slot: there is no summary, no quota and nothing to tick before
// approving.
TEST_F(AccountScreensTest, AWebSignInApprovesAtOnce) {
    signInHere();
    const PlatformQrCode code = wait(api_->createQrCode(Json{{"target", "web"}}));
    PlatformQrConfirmPage* page = scan(code);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->scan()->deviceSummary.has_value());
    EXPECT_EQ(find("platform-confirm-quota"), nullptr);
    EXPECT_TRUE(active("platform-confirm-approve"));
    press("platform-confirm-approve");
    EXPECT_TRUE(until([&] { return page->phase() == PlatformConfirmPhase::approved; }));
}

// The flow is started here rather than through scan(), which always answers with a code. Popping
// without a value is how a user leaves the scanner, and the flow has to finish instead of waiting
// for a result.
TEST_F(AccountScreensTest, TheScannerLeftWithoutACodeOpensNothing) {
    signInHere();
    auto flow = startSettled(openPlatformScanLogin(home_, container()));
    ASSERT_TRUE(until([&] { return host_->host()->findChild<QWidget*>("scan-page") != nullptr; }));
    settle();
    navigator_->pop();
    ASSERT_TRUE(until([&] { return flow->done(); }));
    EXPECT_EQ(host_->host()->findChild<PlatformQrConfirmPage*>(), nullptr);
}

// ---- devices ----

class DevicesPageTest : public AccountScreensTest {
protected:
    // Call after signing in, since a summary is needed to end the wait. The loading check matters
    // as well: a summary from an earlier load may already be there while a newer one is on its
    // way.
    PlatformDevicesPage* openDevices() {
        vessa::BaseNavigator::push(home_, [](QWidget* parent) { return new PlatformDevicesPage(parent); });
        PlatformDevicesPage* page = nullptr;
        EXPECT_TRUE(until([&] {
            page = host_->host()->findChild<PlatformDevicesPage*>();
            return page && devices().summary && !devices().loading;
        }));
        settle();
        return page;
    }
    // Null either when the device has no row or when its row has no Remove button, as for the
    // current device.
    QWidget* removeButtonOf(std::int64_t id) {
        for (QWidget* row : host_->host()->findChildren<QWidget*>("platform-device-row"))
            if (row->property("deviceId").toLongLong() == id)
                return row->findChild<QWidget*>("platform-device-remove");
        return nullptr;
    }
    // The local copy is needed: looping straight over a member of the temporary that devices()
    // returns would leave the loop with a destroyed list. Zero means that no other device is
    // listed.
    std::int64_t otherId() {
        const PlatformDevicesState shown = devices();
        for (const PlatformDevice& d : shown.summary->devices)
            if (!d.isCurrent) return d.id;
        return 0;
    }
    // To be read before a removal, because the entry and its name are gone from the list
    // afterwards.
    std::string modelOf(std::int64_t id) {
        const PlatformDevicesState shown = devices();
        for (const PlatformDevice& d : shown.summary->devices)
            if (d.id == id) return d.model;
        return {};
    }
    // The answer is queued before the button is pressed, so the confirmation finds it waiting.
    // `removingId` is empty before the dialog as well as after the removal, so the count of
    // messages must also have grown, or the wait would end before anything happened.
    void removeFromPage(PlatformDevicesPage* page, std::int64_t id) {
        auto* button = qobject_cast<vessa::StyledButton*>(removeButtonOf(id));
        ASSERT_NE(button, nullptr);
        const std::size_t asked = dialogs_.messages.size();
        dialogs_.answers.push_back(true);
        button->surface()->activate();
        ASSERT_TRUE(until([&] { return dialogs_.messages.size() > asked && !devices().removingId; }));
        EXPECT_TRUE(dialogs_.messages.back().destructive);
        settle();
        (void)page;
    }
};

// This phone and one other session give "2 / 3". The removal must bring `used` to 1 and drop the
// row before the test waits for the reload to end.
TEST_F(DevicesPageTest, ShowsTheQuotaAndRemovingAnotherDeviceDropsItAtOnce) {
    signInHere();
    otherDevice();
    PlatformDevicesPage* page = openDevices();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(find<vessa::Text>("platform-devices-quota-value")->text(), "2 / 3");
    EXPECT_NE(find("device-scan-login"), nullptr);
    const std::int64_t other = otherId();
    const std::string model = modelOf(other);
    EXPECT_EQ(host_->host()->findChildren<QWidget*>("platform-device-remove").size(), 1u)
        << "the current device has no Remove";
    // A refresh that never answers would leave the drop to the removal alone.
    removeFromPage(page, other);
    EXPECT_EQ(devices().summary->used, 1);
    EXPECT_EQ(page->notice().toStdString(), model + " was removed and its slot was released.");
    EXPECT_EQ(removeButtonOf(other), nullptr);
    ASSERT_TRUE(until([&] { return !devices().loading; }));
    EXPECT_EQ(message("platform-devices-only-current"),
              "Only this device is signed in; there is nothing else to remove.");
}

// Sets up the service's answer before each removal, to tell apart a device that is already gone, a
// refusal and a removal still in progress.
TEST_F(DevicesPageTest, RemovalAnswersTellWhatHappened) {
    signInHere();
    otherDevice();
    PlatformDevicesPage* page = openDevices();
    ASSERT_NE(page, nullptr);
    const std::int64_t other = otherId();
    PlatformDevices& notifier = container().notifier(platformDevicesProvider);

    // Removed meanwhile by another session: the gone notice, then the list reloads.
    state().answerWith("user/devices/revoke",
                       standin::replies::refuse(404, "DEVICE_NOT_FOUND", "That device is not signed in."));
    removeFromPage(page, other);
    EXPECT_EQ(page->notice(),
              "Another session already removed that device; the list and quota are up to date.");

    // Refused: the list stays with the refresh notice.
    state().answerWith("user/devices/revoke", standin::replies::refuse(403, "FORBIDDEN", "Not allowed."));
    // Calls the notifier directly, so no confirmation dialog opens and no answer has to be queued.
    const PlatformDeviceRemoval refused = wait(notifier.revoke(other));
    settle();
    EXPECT_EQ(refused, PlatformDeviceRemoval::failed);
    EXPECT_TRUE(devices().summary.has_value());
    EXPECT_EQ(message("platform-devices-error"),
              "Could not refresh the device list; showing the last synced result.");

    // One removal at a time: the second is refused without a request.
    state().stopAnswering("user/devices/revoke");
    // Adds up the requests over all origins, so a repeat sent to another one would be counted too.
    const std::size_t before = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < service_.originCount(); ++i)
            for (const auto& r : service_.requests(i))
                n += r.path.find("devices/revoke") != std::string::npos;
        return n;
    }();
    // Started but not waited for, so it is still pending when the second call comes. With the
    // service silent it can finish only through the client giving up, which the wait further down
    // allows for.
    auto first = startSettled(notifier.revoke(other));
    const PlatformDeviceRemoval second = wait(notifier.revoke(other));
    EXPECT_EQ(second, PlatformDeviceRemoval::failed);
    ASSERT_TRUE(until([&] { return first->done(); }));
    std::size_t after = 0;
    for (std::size_t i = 0; i < service_.originCount(); ++i)
        for (const auto& r : service_.requests(i))
            after += r.path.find("devices/revoke") != std::string::npos;
    EXPECT_EQ(after, before + 1);
}

// A 401 on a plain refresh ends the session for the whole installation. The sign-out may come
// after the refresh has returned, so it is waited for separately. The state must then equal a
// fresh one, leaving nothing of the old account's list.
TEST_F(DevicesPageTest, ASessionEndedAnswerSignsOutAndShowsTheSignedOutBody) {
    signInHere();
    PlatformDevicesPage* page = openDevices();
    ASSERT_NE(page, nullptr);
    state().answerWith("user/devices", standin::replies::refuse(401, "SESSION_INVALID", "Signed out."));
    wait(container().notifier(platformDevicesProvider).refresh());
    ASSERT_TRUE(until([&] { return !account().token().has_value(); }));
    settle();
    EXPECT_EQ(devices(), PlatformDevicesState{});
    EXPECT_NE(find("platform-devices-login-required"), nullptr);
}

TEST_F(DevicesPageTest, TheLayoutIsWideFrom760) {
    signInHere();
    PlatformDevicesPage* page = openDevices();
    ASSERT_NE(page, nullptr);
    // The two widths sit on either side of the limit: 759 still stacks the two parts, so their
    // tops differ, and 760 puts them side by side, so their tops are equal.
    for (const auto& [width, wide] : {std::pair{759, false}, std::pair{760, true}}) {
        SCOPED_TRACE(width);
        page->resize(width, 800);
        settle();
        QWidget* quota = find("platform-devices-quota");
        QWidget* section = find("platform-devices-section");
        ASSERT_NE(quota, nullptr);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(page->isWide(), wide);
        EXPECT_EQ(quota->geometry().top() == section->geometry().top(), wide);
    }
}

// Neither account has an e-mail here, so an e-mail cannot tell them apart. The first has two
// devices and the second one, so a list left over from the first would show as 2 instead of 1.
TEST_F(DevicesPageTest, AccountsWithoutAnEmailLoadTheirOwnDevices) {
    // Set before signing in, because the account reads the flag when it fetches its subscription.
    ApprovingAccount::noSubscription = true;
    signInHere();
    otherDevice();
    ASSERT_TRUE(until([&] { return devices().summary && devices().summary->used == 2; }))
        << "signed in without an e-mail still loads";
    service_.addAccount("second@orbelle.test", "password2");
    wait(account().logout(false));
    wait(account().login("second@orbelle.test", "password2"));
    ASSERT_TRUE(account().token().has_value());
    ASSERT_TRUE(until([&] { return devices().summary && !devices().loading; }));
    EXPECT_EQ(devices().summary->used, 1) << "the second account's devices, not the first one's";
}

} // namespace
} // namespace orbelle
