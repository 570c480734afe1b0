// The notification screens against the stand-in service: the pop-up host's queue of checks, the
// pop-up dialog in both modes, the routing of actions, the bell's badge and a tapped desktop
// notification opening the centre on its item.
#include "app/common/preferences.h"
#include "app/features/platform_login_page.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/platform_devices_page.h"
#include "app/pages/platform_notification_actions.h"
#include "app/pages/platform_notification_pages.h"
#include "app/pages/platform_notification_popup.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_installation.h"
#include "app/plugins/window/desktop_window.h"
#include "app/providers/app.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_notifications.h"
#include "app/providers/platform_stores.h"
#include "app/services/local_notification.h"
#include "app/services/window.h"
#include "testing/screen_harness.h"
#include "tests/support/channel_recorder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_notification_server.h"
#include "tests/support/kit_testing.h"
#include "tests/support/path_task.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/screen_turn.h"
#include "tests/support/temp_dir.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using Trigger = PlatformNotificationTrigger;

// An account whose session is set directly by the test, with no login request. The fixture's
// factory override puts it behind platformAccountProvider, so the screens see its changes as they
// would a real sign-in.
class NoticeAccount : public PlatformAccount {
public:
    // The token is stored before setState publishes the new state, so whoever reacts to the change
    // already finds the matching token. Passing nullopt signs out: the state then has no
    // subscription at all, which differs from a subscription with an empty email.
    void signIn(std::optional<std::string> token, std::string email = "user@orbelle.test") {
        token_ = std::move(token);
        PlatformAccountState s;
        if (token_) {
            s.subscription.emplace();
            s.subscription->email = std::move(email);
        }
        setState(std::move(s));
    }
};

// A window facade that only counts how often it was brought forward.
class NoticeDesktopWindow final : public DesktopWindow {
public:
    explicit NoticeDesktopWindow(ChannelMessenger& messenger) : DesktopWindow(messenger) {}
    int shows = 0;
    QCoro::Task<void> show() override {
        ++shows;
        co_return;
    }
    QCoro::Task<void> focus() override { co_return; }
    QCoro::Task<void> setSkipTaskbar(bool) override { co_return; }
};

// Records like its base, but keeps each pop-up open until the test closes it.
class HeldPopups : public test::RecordingDialogsHost {
public:
    std::vector<std::string> shown; // the pop-ups' titles, in order
    std::vector<bool> dismissible;

    // Takes ownership of the dialog and suspends until closeOpen, which is how the tests keep the
    // caller's check running for as long as they like. The dialog is destroyed when this task
    // ends.
    QCoro::Task<QVariant> showFloatingDialog(QWidget* dialog, QWidget*, bool canDismiss) override {
        std::unique_ptr<QWidget> owned(dialog);
        auto* popup = qobject_cast<PlatformNotificationPopupDialog*>(dialog);
        // Anything that is not a notification pop-up with an alert is recorded as an empty title,
        // so it would still show up in the comparison.
        shown.push_back(popup && popup->alert() ? popup->alert()->title().toStdString() : std::string());
        dismissible.push_back(canDismiss);
        Completer<void> closing;
        // The stored copy and the local one complete the same future; closeOpen uses the stored
        // one to resume this task.
        open_ = closing;
        SharedFuture<void> closed = closing.future();
        co_await closed;
        co_return QVariant();
    }
    bool open() const { return open_.has_value(); }
    // Does nothing when no pop-up is open. open_ is cleared before complete(), because the resumed
    // task may lead to the next pop-up, whose own completer must not be wiped afterwards.
    void closeOpen() {
        if (!open_) return;
        Completer<void> closing = *open_;
        open_.reset();
        closing.complete();
    }

private:
    std::optional<Completer<void>> open_;
};

// Builds an item as the service would send it. Without triggers it has no "popup" entry and is an
// ordinary entry of the centre; with them it uses "every_trigger", so having been shown once does
// not keep it from a later check.
standin::StandInJson noticeItem(const std::string& id, std::vector<std::string> triggers = {},
                                const char* mode = "normal") {
    standin::StandInJson item = {{"id", id},
                                 {"title", "Title " + id},
                                 {"summary", "Summary " + id},
                                 {"published_at", 1700000000},
                                 {"updated_at", 1}};
    if (!triggers.empty())
        item["popup"] = {
            {"mode", mode}, {"triggers", standin::StandInJson(triggers)}, {"frequency", "every_trigger"}};
    return item;
}

class NotificationScreensTest : public ::testing::Test {
protected:
    NotificationScreensTest()
        : scope_({preferencesService.overrideWith(prefs_),
                  LocalNotificationService::service.overrideWith(*notifications_),
                  windowService.overrideWith(window_), platformAccountFactoryService.overrideWithValue([] {
                      return std::shared_ptr<PlatformAccount>(std::make_shared<NoticeAccount>());
                  })}) {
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
            .size = QSize(420, 900),
            .overrides = std::vector<Override>{
                platformApiProvider.overrideWithValue(api_),
                platformInstallationProvider.overrideWithValue(AsyncValue<PlatformInstallation>::data(
                    {"7b0c6a52-8d57-4c1e-9a3e-7d2b1f0e4c33", std::string(64, 'c'), std::nullopt}))}});
        container().notifier(initProvider).setState(true);
        root_ = new vessa::Navigator(host_->host(), &vessa::rootNavigatorKey());
        (void)root_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            // home_ is set only when the navigator builds this route, so the content is set, shown
            // and settled before a test may use it.
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(root_);
        host_->show();
        settle();
    }
    // Tears down from the top: open pages are popped so that the tasks awaiting them finish, then
    // the pop-up host and the navigator go while the container they use still exists. The last
    // settle lets deferred deletions run before the members are destroyed.
    ~NotificationScreensTest() override {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        closeAll();
        delete popupHost_;
        delete root_;
        settle();
    }
    // Every page and dialog closed, so that the tasks waiting for them end.
    void closeAll() {
        if (!root_) return;
        // The count is bounded because a route may refuse to go, which would otherwise loop here
        // for good.
        for (int i = 0; i < 20 && root_->canPop(); ++i) {
            root_->pop();
            settle(10);
        }
        settle();
    }

    ProviderContainer& container() { return *host_->container(); }
    NoticeAccount& account() {
        // The cast holds because the factory override in the constructor creates nothing but
        // NoticeAccount.
        return static_cast<NoticeAccount&>(container().notifier(platformAccountProvider));
    }
    standin::StandInPlatformState& state() { return service_.state(); }
    PlatformNotifications& feed() { return container().notifier(platformNotificationsProvider); }

    // One turn: events, a frame, the timers due now.
    void step() { test::screenTurn(*host_->clock(), clock_, 0ms, 0ms, 16ms); }
    void settle(int turns = 30) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    // Turns until `done`, moving the clock on to short waits (the host's own) but never as far as a
    // request's time-out, so a handshake under the sanitizers always has the real time it needs.
    bool until(const std::function<bool()>& done) {
        // Measures real time, unlike clock_, so a condition that never comes true ends the loop
        // after ten seconds instead of hanging the test.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) {
            step();
            // A timer due in 500 ms or less is jumped to at once; one due later is left alone, and
            // the loop goes on waiting in real time.
            if (const auto next = clock_.nextDue(); next && *next <= 500ms) clock_.advance(*next);
        }
        return done();
    }
    // Runs a task to its end from ordinary test code. The task needs the event loop to progress,
    // so until supplies the turns before the result is taken.
    template <class T> T wait(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        return settled->take();
    }
    // Call it after state().notifications is filled, because the host begins with a launch check
    // of its own that reads the feed.
    void startHost() {
        popupHost_ = new PlatformNotificationPopupHost(container(), host_->host());
        popupHost_->resize(10, 10);
    }
    // Activates the button directly instead of sending a mouse event, so it also works when
    // another page covers it. A failed assertion here leaves only this helper, not the calling
    // test.
    void press(QWidget* button) {
        auto* styled = qobject_cast<vessa::StyledButton*>(button);
        ASSERT_NE(styled, nullptr);
        ASSERT_TRUE(styled->isActive());
        styled->surface()->activate();
        step();
    }
    // Returns the first visible widget of the type, or null. A page that exists but is hidden is
    // passed over.
    template <class W> W* shown() {
        for (W* w : host_->host()->findChildren<W*>())
            if (w->isVisible()) return w;
        return nullptr;
    }
    // The pop-up dialog on the root navigator, over the home page, for an item of the feed.
    QPointer<PlatformNotificationPopupDialog> showDialog(const std::string& id, bool dismissible) {
        // The dialog is given only an id and looks its item up in the feed, so the feed must be
        // loaded first.
        wait(feed().refresh());
        auto* dialog = new PlatformNotificationPopupDialog(container(), id);
        // The route's future is kept in the fixture while the dialog is open. The caller gets a
        // QPointer, which turns null once the dialog is deleted; tests use that to see whether it
        // has closed.
        dialogClosed_ =
            std::make_unique<vessa::RouteFuture>(vessa::showFloatingDialog(dialog, root_, dismissible));
        settle();
        return dialog;
    }
    // Counts the requests for a one-time sign-in address, so a test can prove that a public page
    // was opened without one.
    std::size_t quickLogins() const {
        std::size_t n = 0;
        for (const auto& r : service_.requests(0))
            if (r.path.find("user/getQuickLoginUrl") != std::string::npos) ++n;
        return n;
    }
    std::vector<QString> bannerTexts() const {
        std::vector<QString> texts;
        for (const auto& b : dialogs_.banners)
            texts.push_back(b.message);
        return texts;
    }

    // The order of the members matters: they are built from top to bottom and destroyed in
    // reverse. The clock comes first so that everything using timers is created under it and gone
    // before it.
    test::FakeClock clock_;
    test::TempDir dir_;
    Preferences prefs_{
        [path = dir_.file("shared_preferences.json").string()] { return test::pathTask(path); }};
    std::unique_ptr<LocalNotificationService> notifications_ =
        std::make_unique<LocalNotificationService>(QDBusConnection(QStringLiteral("notice-screens-no-bus")));
    ChannelMessenger messenger_;
    NoticeDesktopWindow desktop_{messenger_};
    Window window_{desktop_};
    // Declared after the preferences, notification service and window it hands out, because its
    // initializer refers to them and they must outlive it.
    ServiceScope scope_;
    HeldPopups dialogs_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 1};
    std::shared_ptr<PlatformApi> api_;
    // Declared after the scope and the service, so the screens are destroyed while both are still
    // there.
    std::unique_ptr<::test::ScreenHost> host_;
    vessa::Navigator* root_ = nullptr;
    QWidget* home_ = nullptr;
    QPointer<PlatformNotificationPopupHost> popupHost_;
    std::unique_ptr<vessa::RouteFuture> dialogClosed_;
};

// Walks the host through its queue rules: a check in progress blocks others, at most one trigger
// waits, and the newest replaces the one before it. HeldPopups keeps a check running until
// closeOpen, which gives the test time to add triggers.
TEST_F(NotificationScreensTest, ChecksRunOneAtATimeAndOnlyTheLatestWaitingTriggerFollows) {
    state().notifications = {noticeItem("L", {"login"}), noticeItem("C", {"connect"})};
    startHost();
    // The launch check waits before deciding: a sign-in meanwhile is dropped, a connection waits.
    ASSERT_TRUE(until([&] { return popupHost_->checkRunning(); }));
    popupHost_->requestCheck(Trigger::login);
    container().notifier(coreStatusProvider).setState(CoreStatus::connected);
    ASSERT_TRUE(until([&] { return dialogs_.open(); }));
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"Title C"});
    EXPECT_EQ(dialogs_.dismissible, std::vector<bool>{true});

    // Two triggers while a pop-up shows: only the later one runs once it closes.
    container().notifier(coreStatusProvider).setState(CoreStatus::disconnected);
    // Reconnecting queues the connect trigger and the login request then replaces it, so "Title L"
    // follows. Had both been kept, "Title C" would appear a second time.
    container().notifier(coreStatusProvider).setState(CoreStatus::connected);
    popupHost_->requestCheck(Trigger::login);
    settle();
    dialogs_.closeOpen();
    ASSERT_TRUE(until([&] { return dialogs_.open(); }));
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"Title C", "Title L"}));
    dialogs_.closeOpen();
    ASSERT_TRUE(until([&] { return !popupHost_->checkRunning(); }));
    EXPECT_EQ(dialogs_.shown.size(), 2u);

    // Nothing pops up over a hidden window or over another page.
    container().notifier(appVisibleProvider).setState(false);
    popupHost_->requestCheck(Trigger::connect);
    container().notifier(appVisibleProvider).setState(true);
    (void)vessa::BaseNavigator::push(home_, [](QWidget* parent) { return new QWidget(parent); });
    settle();
    popupHost_->requestCheck(Trigger::connect);
    // Many more turns than usual, so that a check wrongly started would have time to show its
    // pop-up before the count is compared.
    settle(100);
    EXPECT_FALSE(popupHost_->checkRunning());
    EXPECT_EQ(dialogs_.shown.size(), 2u);
}

// The session, not the email, decides whether a sign-in counts. A later change to the same account
// state must not trigger a second check.
TEST_F(NotificationScreensTest, ASignInWithoutAnEmailTriggersTheSignInCheckOncePerSession) {
    state().notifications = {noticeItem("L", {"login"})};
    startHost();
    // Waits for the launch check to start and then to end. Waiting only for the end could succeed
    // before it had begun, and the sign-in would then be dropped as in the previous test.
    ASSERT_TRUE(until([&] { return popupHost_->checkRunning(); }));
    ASSERT_TRUE(until([&] { return !popupHost_->checkRunning(); })); // the launch check finds nothing
    account().signIn(service_.openSession("user@orbelle.test"), "");
    ASSERT_TRUE(until([&] { return dialogs_.open(); }));
    dialogs_.closeOpen();
    // Changes the plan name but leaves the token alone, as a repeated sync does.
    account().update([](PlatformAccountState s) {
        s.subscription->planName = "Pro"; // the same session synced again
        return s;
    });
    settle(100);
    EXPECT_FALSE(popupHost_->checkRunning());
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"Title L"});
}

// A required pop-up can be left only by acknowledging it. Each other way out is tried in turn, and
// the dialog must still be on the navigator afterwards.
TEST_F(NotificationScreensTest, ARequiredPopupStaysThroughEscapeTheBarrierDetailsAndItsAction) {
    standin::StandInJson item = noticeItem("R", {"launch"}, "required");
    item["content_text"] = "The whole text";
    item["action"] = {{"type", "client"}, {"route", "notifications"}, {"label", "Open"}};
    state().notifications = {item};
    QPointer<PlatformNotificationPopupDialog> dialog = showDialog("R", false);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->required());
    EXPECT_EQ(dialog->closeButton(), nullptr);
    ASSERT_NE(dialog->detailsButton(), nullptr);
    ASSERT_NE(dialog->actionButton(), nullptr);
    ASSERT_NE(dialog->acknowledgeButton(), nullptr);

    QTest::keyClick(dialog, Qt::Key_Escape);
    // True means the request to go back was consumed, although the dialog stayed; a false result
    // would let the caller act on it instead.
    EXPECT_TRUE(vessa::rootMaybePop());
    settle();
    ::test::kitClick(dialog->alert(), QPoint(5, 5));
    settle();
    ASSERT_TRUE(dialog);
    // Two routes: the home page and the dialog.
    EXPECT_EQ(root_->history().size(), 2u);

    press(dialog->detailsButton());
    settle();
    EXPECT_NE(shown<PlatformNotificationDetailPage>(), nullptr);
    // The detail page now lies over the dialog, but press activates the button itself, so the
    // action still runs and adds the notifications page on top.
    press(dialog->actionButton());
    settle();
    EXPECT_NE(shown<PlatformNotificationsPage>(), nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(root_->history().size(), 4u); // the dialog, then the two pages above it
}

// Acknowledges the same item twice, first against a refusing route and then against the normal
// one. The failure must leave the dialog open with a working button, and the success must both
// close it and reach the service.
TEST_F(NotificationScreensTest, AFailedAcknowledgementShowsTheBannerAndOffersTheButtonAgain) {
    standin::StandInJson item = noticeItem("R", {"launch"}, "required");
    item["source"] = "system";
    item["action"] = {{"type", "url"}, {"url", "http://plain.example/offer"}};
    state().notifications = {item};
    // Acknowledgements are kept per account on the service, so a session is needed for the check
    // by email at the end.
    account().signIn(service_.openSession("user@orbelle.test"));
    QPointer<PlatformNotificationPopupDialog> dialog = showDialog("R", false);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->actionButton(), nullptr); // an unencrypted link is no action
    EXPECT_EQ(dialog->detailsButton(), nullptr);
    ASSERT_NE(dialog->acknowledgeButton(), nullptr);

    standin::StandInRoute down;
    down.status = 422; // refused, without marking the origin as failing
    down.body = R"({"message":"Not now"})";
    state().answerWith("user/notification/ack", down);
    press(dialog->acknowledgeButton());
    ASSERT_TRUE(until([&] { return !dialog->acknowledging(); }));
    settle();
    EXPECT_EQ(bannerTexts(), std::vector<QString>{"Unable to contact the platform. Please try again."});
    ASSERT_TRUE(dialog);
    // press needs an active button, so this also guards the second attempt below.
    ASSERT_TRUE(qobject_cast<vessa::StyledButton*>(dialog->acknowledgeButton())->isActive());

    state().stopAnswering("user/notification/ack");
    press(dialog->acknowledgeButton());
    // The QPointer becomes null when the dialog is deleted, which shows that it really closed
    // rather than just finished its request.
    ASSERT_TRUE(until([&] { return !dialog; }));
    EXPECT_EQ(state().acknowledgedItems("user@orbelle.test"), std::set<std::string>{"R"});
}

// Runs each kind of action from the home page. The tasks are started with startSettled rather than
// wait, because some stay open for as long as the page they opened, and the test has to pop that
// page itself.
TEST_F(NotificationScreensTest, ActionsOpenTheirDestinationBehindTheSignInWhereNeeded) {
    auto action = [](const char* type, const char* route) {
        PlatformNotificationItem item;
        item.id = "a";
        item.action.type = type;
        item.action.route = route;
        return item;
    };
    // The devices page is always behind the sign-in.
    auto devices =
        startSettled(runPlatformNotificationAction(home_, container(), action("client", "devices")));
    settle();
    EXPECT_NE(shown<PlatformLoginPage>(), nullptr);
    EXPECT_EQ(shown<PlatformDevicesPage>(), nullptr);
    // Leaving the sign-in page without a session ends the action, and the devices page must not
    // follow.
    root_->pop();
    ASSERT_TRUE(until([&] { return devices->done(); }));
    EXPECT_EQ(shown<PlatformDevicesPage>(), nullptr);
    // Signed in on the sign-in page: the devices page follows it.
    auto again = startSettled(runPlatformNotificationAction(home_, container(), action("client", "devices")));
    ASSERT_TRUE(until([&] { return shown<PlatformLoginPage>() != nullptr; }));
    // Signing in through NoticeAccount does not close the page, so the test pops it; the action
    // then finds a session and goes on.
    account().signIn(service_.openSession("user@orbelle.test"));
    root_->pop();
    ASSERT_TRUE(until([&] { return shown<PlatformDevicesPage>() != nullptr; }));
    root_->pop();
    ASSERT_TRUE(until([&] { return again->done(); }));
    account().signIn(std::nullopt);

    // The plans page of the website needs no account.
    auto plan = startSettled(runPlatformNotificationAction(home_, container(), action("web", "plan")));
    ASSERT_TRUE(until([&] { return plan->done(); }));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // The recorded message is the address to be opened. The plans page is the API origin followed
    // by "#/plan", with no one-time sign-in request, as the next check confirms.
    EXPECT_EQ(dialogs_.messages[0].message.toStdString(), *api_->apiOrigin() + "#/plan");
    EXPECT_TRUE(quickLogins() == 0);

    // An order page opens signed in, through the one-time address.
    account().signIn(service_.openSession("user@orbelle.test"));
    auto order = startSettled(runPlatformNotificationAction(home_, container(), action("web", "order")));
    ASSERT_TRUE(until([&] { return order->done(); }));
    ASSERT_EQ(dialogs_.messages.size(), 2u);
    const std::string opened = dialogs_.messages[1].message.toStdString();
    // rfind with position 0 tests for a prefix: the address must begin with the console origin,
    // and the redirect then names the order page.
    EXPECT_EQ(opened.rfind(state().consoleOrigin(), 0), 0u) << opened;
    EXPECT_NE(opened.find("redirect=order"), std::string::npos) << opened;

    auto unknown =
        startSettled(runPlatformNotificationAction(home_, container(), action("client", "nowhere")));
    ASSERT_TRUE(until([&] { return unknown->done(); }));
    // An unknown route ends with the general error banner. It is the only banner of the test, so
    // the earlier actions raised none.
    EXPECT_EQ(bannerTexts(), std::vector<QString>{"Unable to contact the platform. Please try again."});
}

// Counts up to 99 appear as they are and 100 becomes "99+". The final 0 checks that the badge
// empties again after having shown a number.
TEST_F(NotificationScreensTest, TheBellShowsTheUnreadCountCappedAt99) {
    auto* bell = new PlatformNotificationBell(container(), home_);
    bell->show();
    for (const auto& [count, text] : std::vector<std::pair<std::int64_t, QString>>{
             {0, ""}, {3, "3"}, {99, "99"}, {100, "99+"}, {0, ""}}) {
        // The badge is read straight after update with no turn in between, so the bell must follow
        // the feed at once.
        feed().update([count](PlatformNotificationState s) {
            s.unreadCount = count;
            return s;
        });
        EXPECT_EQ(bell->badgeText(), text) << count;
    }
    press(bell->button());
    settle();
    EXPECT_NE(shown<PlatformNotificationsPage>(), nullptr);
}

// Sends a real notification over a private bus and lets the fake server answer as if the user had
// clicked it. That covers the whole path from the signal to the open page.
TEST_F(NotificationScreensTest, ATappedDesktopNotificationBringsTheWindowForwardAndOpensTheItem) {
    if (!test::PrivateSessionBus::available()) GTEST_SKIP() << "no dbus-daemon";
    test::PrivateSessionBus bus;
    const QString address = bus.start();
    ASSERT_FALSE(address.isEmpty());
    test::FakeNotificationServer server;
    ASSERT_TRUE(server.attach(address, "notice-screens-server"));
    auto client =
        std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "notice-screens-client"));
    LocalNotificationService onBus(*client);
    // Overrides the fixture's service, which has no bus, and must be in place before startHost so
    // that the pop-up host works with this one.
    ServiceScope services({LocalNotificationService::service.overrideWith(onBus)});
    state().notifications = {noticeItem("n1")};
    startHost();
    wait(onBus.show({"n1", "Title n1", "Summary n1", ""}));
    ASSERT_EQ(server.sent.size(), 1u);
    ASSERT_TRUE(
        server.sendSignal("ActionInvoked", {QVariant::fromValue(server.sent[0].id), QString("default")}));
    ASSERT_TRUE(until([&] { return shown<PlatformNotificationDetailPage>() != nullptr; }));
    EXPECT_EQ(desktop_.shows, 1);
    // The list lies beneath the detail page and may be hidden, so it is looked up without the
    // visibility check that shown makes.
    EXPECT_NE(host_->host()->findChild<PlatformNotificationsPage*>(), nullptr);
    EXPECT_TRUE(feed().state().find("n1")->read);
    // The widgets are removed here rather than in the destructor, because onBus and the inner
    // scope end with this test and the pop-up host must not outlive them.
    closeAll();
    delete popupHost_;
    delete root_;
    // root_ is a plain pointer, so it is cleared to keep the destructor from deleting it again;
    // popupHost_ is a QPointer and clears itself.
    root_ = nullptr;
    settle();
    // The handle is released before the connection is closed by name, since Qt keeps a connection
    // open while a QDBusConnection object still refers to it.
    client.reset();
    QDBusConnection::disconnectFromBus("notice-screens-client");
}

} // namespace
} // namespace orbelle
