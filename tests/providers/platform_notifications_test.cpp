// The notification feed against the stand-in service: guest and account feeds, the marks in the
// preferences store of a temporary directory, pop-up decisions on the fake clock, and desktop
// notifications through a fake notification server on a private session bus.
#include "app/common/preferences.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_installation.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_notifications.h"
#include "app/providers/platform_stores.h"
#include "app/services/local_notification.h"
#include "tests/providers/platform_stand_in_support.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_notification_server.h"
#include "tests/support/path_task.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QDBusConnection>
#include <QDateTime>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Trigger = PlatformNotificationTrigger;

// An account whose session the test sets, as a sign-in would.
class FeedAccount : public PlatformAccount {
public:
    // The token is set before the state is published, so a reaction to the state sees the session
    // it belongs to. Without a token the state has no subscription, which stands for signed out.
    void signIn(std::optional<std::string> token, std::string email) {
        token_ = std::move(token);
        PlatformAccountState s;
        // A session comes with its subscription, whose e-mail may be empty.
        if (token_) {
            s.subscription.emplace();
            s.subscription->email = std::move(email);
        }
        setState(std::move(s));
    }
};

class UnconfiguredFeedApi : public PlatformApi {
public:
    using PlatformApi::PlatformApi;
    bool configured() const override { return false; }
};

// Fixed, because the id is part of the key under which a guest's marks are stored, and a test
// rebuilds that key to look into the store.
const PlatformInstallation kFeedInstallation{"6a0c6a52-8d57-4c1e-9a3e-7d2b1f0e4c22", std::string(64, 'b'),
                                             std::nullopt};

standin::StandInJson feedItem(const std::string& id, std::int64_t published, std::int64_t updatedAt = 1) {
    return {{"id", id},
            {"title", "Title " + id},
            {"summary", "Summary " + id},
            {"published_at", published},
            {"updated_at", updatedAt}};
}

// Works on its own copy of the item and returns it. The pop-up is due at launch and connect but
// not at login, unless a test replaces the triggers.
standin::StandInJson withPopup(standin::StandInJson item, const char* frequency, const char* mode = "normal",
                               std::int64_t priority = 0) {
    item["popup"] = {{"mode", mode},
                     {"triggers", standin::StandInJson::array({"launch", "connect"})},
                     {"frequency", frequency}};
    item["priority"] = priority;
    return item;
}

class PlatformNotificationsTest : public ::testing::Test {
protected:
    PlatformNotificationsTest() {
        AppLocalizations::load("en");
        // Without a bus client_ stays empty and served_ false. The tests still run, except the one
        // on desktop notifications, which skips itself.
        if (test::PrivateSessionBus::available()) {
            const QString address = bus_.start();
            if (!address.isEmpty()) {
                client_ = std::make_unique<QDBusConnection>(
                    QDBusConnection::connectToBus(address, "feed-test-client"));
                served_ = server_.attach(address, "feed-test-server");
            }
        }
        notifications_ = client_ ? std::make_unique<LocalNotificationService>(*client_)
                                 : std::make_unique<LocalNotificationService>(
                                       QDBusConnection(QStringLiteral("feed-test-no-bus")));
        // The scope must be in place before the container opens, since the account factory in it
        // decides that accounts are FeedAccount objects, which account() relies on for its
        // unchecked cast.
        scope_.emplace(std::vector<ServiceOverride>{
            preferencesService.overrideWith(prefs_),
            LocalNotificationService::service.overrideWith(*notifications_),
            platformAccountFactoryService.overrideWithValue(
                [] { return std::shared_ptr<PlatformAccount>(std::make_shared<FeedAccount>()); })});
        openContainer();
    }
    ~PlatformNotificationsTest() override {
        // Users go before what they use: container, scope, service, server, then the client
        // connection. The bus name is released last, because Qt closes a named connection only
        // when no QDBusConnection object refers to it any more.
        container_.reset();
        scope_.reset();
        notifications_.reset();
        server_.detach();
        client_.reset();
        QDBusConnection::disconnectFromBus("feed-test-client");
    }

    void openContainer() {
        container_.reset();
        container_ = std::make_unique<ProviderContainer>(std::vector<Override>{
            platformApiProvider.overrideWithValue(api_),
            platformInstallationProvider.overrideWithValue(
                AsyncValue<PlatformInstallation>::data(kFeedInstallation)),
        });
    }
    PlatformNotifications& feed() { return container_->notifier(platformNotificationsProvider); }
    const PlatformNotificationState& state() { return feed().state(); }
    FeedAccount& account() {
        return static_cast<FeedAccount&>(container_->notifier(platformAccountProvider));
    }
    standin::StandInPlatformState& service() { return stand_.service.state(); }

    void refresh() { test::waitTask(feed().refresh()); }
    // nextPopup() brings in the service's current items by itself, so tests change the service and
    // call this without a refresh() between.
    std::optional<std::string> popupFor(Trigger trigger) {
        const auto item = test::waitTask(feed().nextPopup(trigger));
        return item ? std::optional<std::string>(item->id) : std::nullopt;
    }
    // The item has to be in the state already, so popupFor() or refresh() comes first. ASSERT only
    // leaves this helper, not the test that called it.
    void showPopup(const std::string& id) {
        const PlatformNotificationItem* item = state().find(id);
        ASSERT_NE(item, nullptr);
        test::waitTask(feed().markPopupShown(*item));
    }
    void hideWindowWithSystemNotifications() {
        container_->notifier(appSettingProvider).update([](AppSettingProps p) {
            p.showSystemNotifications = true;
            return p;
        });
        container_->notifier(appVisibleProvider).setState(false);
    }
    std::string signIn() {
        const std::string token = stand_.service.openSession("user@orbelle.test");
        account().signIn(token, "user@orbelle.test");
        return token;
    }
    std::vector<std::string> announcedTitles() {
        // A round trip to the server: every Notify sent before it has been answered.
        test::waitTask(notifications_->requestPermission());
        std::vector<std::string> titles;
        for (const auto& sent : server_.sent)
            titles.push_back(sent.summary.toStdString());
        return titles;
    }
    std::size_t requests(const char* route) const { return stand_.requestsTo(route).size(); }
    std::shared_ptr<SharedPreferencesStore> store() { return test::waitTask(prefs_.store()); }

    test::FakeClock clock_;
    test::TempDir dir_;
    // The path is taken from dir_ while the members are built, which is why dir_ stands above; it
    // is copied into the function, which then no longer needs dir_ to find it.
    Preferences prefs_{
        [path = dir_.file("shared_preferences.json").string()] { return test::pathTask(path); }};
    test::PrivateSessionBus bus_;
    std::unique_ptr<QDBusConnection> client_;
    test::FakeNotificationServer server_;
    bool served_ = false;
    std::unique_ptr<LocalNotificationService> notifications_;
    std::optional<ServiceScope> scope_;
    test::StandInService stand_;
    // Built from stand_, so it has to stay below it.
    std::shared_ptr<PlatformApi> api_ = stand_.client();
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(PlatformNotificationsTest, TheFirstFetchOnlyNotesTheTimeAndLaterOnesAnnounceTheThreeOldestNewItems) {
    if (!served_) GTEST_SKIP() << "no private session bus";
    stand_.service.addAccount("user@orbelle.test", "password1");
    // Declares that bodies are read as markup, so plain text has to be escaped before it is sent;
    // the marked item below tests that.
    server_.capabilities << "body-markup";
    hideWindowWithSystemNotifications();
    service().notificationServerTime = 1000;
    service().notifications = {feedItem("old", 900)};
    refresh();
    EXPECT_TRUE(announcedTitles().empty()); // the backlog of a first fetch is not news
    const std::string prefix =
        platform_notification_keys::prefix(*api_->apiOrigin() + "|guest|" + kFeedInstallation.id);
    // The mark is the service's time of 1000, not the local clock's, and is stored under origin,
    // guest and installation id.
    EXPECT_EQ(store()->getInt(prefix + ".last_sync"), 1000);

    standin::StandInJson marked = feedItem("d", 1400);
    marked["summary"] = "<b>Half</b> price & more";
    service().notifications = {feedItem("c", 1300), marked, feedItem("a", 1100), feedItem("b", 1200),
                               feedItem("old", 900)};
    service().notificationServerTime = 2000;
    refresh();
    // Four items are newer than the last sync of 1000, and the list is out of order. Sorted by
    // date they are 1100, 1200, 1300 and 1400; the first three are shown and d is left out. The
    // item at 900 is no news.
    EXPECT_EQ(announcedTitles(), (std::vector<std::string>{"Title a", "Title b", "Title c"}));
    ASSERT_EQ(server_.sent.size(), 3u);
    EXPECT_EQ(server_.sent[0].body, "Summary a");

    // The fourth is older than the new last sync: never announced, and the three are not repeated.
    refresh();
    EXPECT_EQ(announcedTitles().size(), 3u);

    // A new version of an item is news again; its markup reaches the server escaped.
    marked["published_at"] = 2100;
    // Together with a date of 2100, past the last sync of 2000, this makes d news again.
    marked["updated_at"] = 2;
    service().notifications = {marked};
    service().notificationServerTime = 3000;
    refresh();
    ASSERT_EQ(server_.sent.size(), 4u);
    EXPECT_EQ(server_.sent[3].summary, "Title d");
    EXPECT_EQ(server_.sent[3].body, "&lt;b&gt;Half&lt;/b&gt; price &amp; more");

    // Visible, or with the setting off, the time moves on and nothing shows.
    container_->notifier(appVisibleProvider).setState(true);
    service().notifications = {feedItem("e", 3100)};
    service().notificationServerTime = 4000;
    // No refresh() is called: coming back into view starts a fetch by itself. Waiting for it to
    // end lets the last sync reach 4000 before the window is hidden again.
    ASSERT_TRUE(test::waitUntil([&] { return state().find("e") && !state().loading; }));
    container_->notifier(appVisibleProvider).setState(false);
    // Item e dates from 3100, before the last sync of 4000, so hiding the window does not announce
    // it late.
    refresh();
    EXPECT_EQ(server_.sent.size(), 4u);
    EXPECT_EQ(store()->getInt(prefix + ".last_sync"), 4000);
}

TEST_F(PlatformNotificationsTest, PopupsFollowPriorityThenDateAndTheirFrequency) {
    service().notifications = {
        withPopup(feedItem("low-new", 2000), "every_trigger", "normal", 1),
        withPopup(feedItem("high-old", 1000), "onceDevice", "normal", 5),
        withPopup(feedItem("high-new", 1500), "onceDevice", "normal", 5),
        withPopup(feedItem("login-only", 3000), "every_trigger", "normal", 9),
    };
    // Without this its priority of 9 would win at launch and connect.
    service().notifications[3]["popup"]["triggers"] = standin::StandInJson::array({"login"});
    // Two items share priority 5, and the newer one, 1500 against 1000, goes first. The item
    // low-new is newer still but has only priority 1.
    EXPECT_EQ(popupFor(Trigger::launch), "high-new");
    showPopup("high-new");
    EXPECT_EQ(popupFor(Trigger::launch), "high-old");
    showPopup("high-old");
    EXPECT_EQ(popupFor(Trigger::connect), "low-new");
    showPopup("low-new"); // every trigger: nothing is recorded
    EXPECT_EQ(popupFor(Trigger::launch), "low-new");
    EXPECT_EQ(popupFor(Trigger::login), "login-only");

    // A new version of a once-per-device pop-up shows again.
    service().notifications = {withPopup(feedItem("high-old", 1000, 2), "onceDevice", "normal", 5)};
    EXPECT_EQ(popupFor(Trigger::launch), "high-old");
}

TEST_F(PlatformNotificationsTest, ADailyPopupComesBackAfterLocalMidnight) {
    service().notifications = {withPopup(feedItem("daily", 1000), "daily")};
    const QDate day(2024, 3, 10);
    // Built from local time, since the day changes at local midnight in any time zone. From 23:59
    // to 0:01 only two minutes pass, so a rule of 24 hours would fail here.
    clock_.setWall(Clock::SystemTime(
        std::chrono::milliseconds(QDateTime(day, QTime(23, 59), Qt::LocalTime).toMSecsSinceEpoch())));
    EXPECT_EQ(popupFor(Trigger::launch), "daily");
    showPopup("daily");
    EXPECT_EQ(popupFor(Trigger::launch), std::nullopt);
    clock_.setWall(Clock::SystemTime(std::chrono::milliseconds(
        QDateTime(day.addDays(1), QTime(0, 1), Qt::LocalTime).toMSecsSinceEpoch())));
    EXPECT_EQ(popupFor(Trigger::launch), "daily");
}

TEST_F(PlatformNotificationsTest, AnAcknowledgedRequiredPopupNeverComesBackAndAFailedOneChangesNothing) {
    stand_.service.addAccount("user@orbelle.test", "password1");
    service().notifications = {withPopup(feedItem("must", 1000), "every_trigger", "required")};
    // A guest's acknowledgement is kept on this device.
    EXPECT_EQ(popupFor(Trigger::launch), "must");
    EXPECT_EQ(state().unreadCount, 1);
    // The frequency every_trigger would bring the item back each time; for a required one the
    // acknowledgement outweighs that. It also counts as reading, so unread falls from 1 to 0.
    EXPECT_TRUE(test::waitTask(feed().acknowledge(*state().find("must"))));
    EXPECT_EQ(state().unreadCount, 0);
    EXPECT_EQ(popupFor(Trigger::launch), std::nullopt);

    // Signed in, the service holds it; a refused call leaves the item as it was.
    signIn();
    // The guest's acknowledgement does not carry over to the account, so the same item is due
    // again.
    EXPECT_EQ(popupFor(Trigger::launch), "must");
    stand_.setAllFaults(standin::OriginFault::unavailable);
    // The call returns false and must leave both the flag and the unread count alone, so the item
    // stays due until the service has it on record.
    EXPECT_FALSE(test::waitTask(feed().acknowledge(*state().find("must"))));
    EXPECT_FALSE(state().find("must")->acknowledged);
    EXPECT_EQ(state().unreadCount, 1);
    stand_.setAllFaults(standin::OriginFault::none);
    clock_.advance(std::chrono::minutes(10)); // the failed origins' cool-down
    EXPECT_TRUE(test::waitTask(feed().acknowledge(*state().find("must"))));
    EXPECT_EQ(service().acknowledgedItems("user@orbelle.test"), std::set<std::string>{"must"});
    EXPECT_EQ(popupFor(Trigger::launch), std::nullopt);
}

TEST_F(PlatformNotificationsTest, GuestMarksStayWithTheGuestAndTheServiceFlagsApplyAfterSignIn) {
    stand_.service.addAccount("user@orbelle.test", "password1");
    service().notifications = {feedItem("a", 1000), feedItem("b", 1100), feedItem("c", 1200)};
    refresh();
    EXPECT_EQ(state().unreadCount, 3);
    test::waitTask(feed().markRead("a"));
    EXPECT_TRUE(state().find("a")->read);
    EXPECT_EQ(state().unreadCount, 2);
    test::waitTask(feed().markRead("a")); // already read: nothing is sent, nothing counts twice
    EXPECT_EQ(state().unreadCount, 2);
    // A guest's mark stays on the device: the service is not told.
    EXPECT_EQ(requests("user/notification/read"), 0u);

    // A new run of the application reads the guest's marks back.
    openContainer();
    refresh();
    EXPECT_TRUE(state().find("a")->read);
    EXPECT_EQ(state().unreadCount, 2);

    // Signed in: the service's flags and count, whatever the guest marked.
    const std::size_t fetches = requests("user/notification/fetch");
    signIn();
    ASSERT_TRUE(
        test::waitUntil([&] { return requests("user/notification/fetch") > fetches && !state().loading; }));
    EXPECT_FALSE(state().find("a")->read);
    EXPECT_EQ(state().unreadCount, 3);

    test::waitTask(feed().markRead("b"));
    test::waitTask(feed().markRead("b"));
    EXPECT_EQ(requests("user/notification/read"), 1u);
    EXPECT_EQ(service().readItems("user@orbelle.test"), std::set<std::string>{"b"});
    EXPECT_EQ(state().unreadCount, 2);
    test::waitTask(feed().markAllRead());
    EXPECT_EQ(state().unreadCount, 0);
    EXPECT_EQ(service().readItems("user@orbelle.test").size(), 3u);

    // Signing out is a change of account too: the guest's own marks again.
    account().signIn(std::nullopt, "");
    // Three items less the guest's own mark on a leaves 2; the account's three marks do not count.
    ASSERT_TRUE(test::waitUntil([&] { return !state().loading && state().unreadCount == 2; }));
}

TEST_F(PlatformNotificationsTest, ANewSessionWithoutAnEmailFetchesAgain) {
    stand_.service.addAccount("user@orbelle.test", "password1");
    service().notifications = {feedItem("a", 1000)};
    refresh();
    const std::string token = stand_.service.openSession("user@orbelle.test");
    account().signIn(token, "");
    // The guest's refresh() went to another route, so the first request on this one comes from the
    // sign-in, whose e-mail is empty and whose token must be enough to show a change.
    ASSERT_TRUE(
        test::waitUntil([&] { return requests("user/notification/fetch") == 1 && !state().loading; }));
    // The same session again is no change.
    account().signIn(token, "");
    refresh();
    // One fetch from the sign-in and one from the refresh(); publishing the same token again adds
    // none.
    EXPECT_EQ(requests("user/notification/fetch"), 2u);
}

TEST_F(PlatformNotificationsTest, AFailedFetchKeepsTheItemsAndShowsTheErrorUntilTheNextSuccess) {
    service().notifications = {feedItem("a", 1000)};
    refresh();
    ASSERT_EQ(state().items.size(), 1u);
    stand_.setAllFaults(standin::OriginFault::unavailable);
    // The service is emptied while it cannot be reached, so a fetch that cleared the list on
    // failure would show.
    service().notifications = {};
    refresh();
    EXPECT_EQ(state().items.size(), 1u);
    EXPECT_EQ(state().unreadCount, 1);
    EXPECT_TRUE(state().error.has_value());
    EXPECT_FALSE(state().loading);
    stand_.setAllFaults(standin::OriginFault::none);
    clock_.advance(std::chrono::minutes(10));
    refresh();
    EXPECT_TRUE(state().items.empty());
    EXPECT_EQ(state().error, std::nullopt);
}

TEST_F(PlatformNotificationsTest, RefreshesForOneAccountShareOneFetchAndAnUnconfiguredServiceFetchesNothing) {
    // Both refreshes are started before the wait below turns the event loop, so the second finds
    // the first still under way and joins it.
    auto a = startSettled(feed().refresh());
    auto b = startSettled(feed().refresh());
    ASSERT_TRUE(test::waitUntil([&] { return a->done() && b->done(); }));
    EXPECT_EQ(requests("guest/notification/fetch"), 1u);
    const auto fetch = stand_.requestsTo("guest/notification/fetch").at(0);
    EXPECT_NE(fetch.path.find("platform=linux"), std::string::npos);

    PlatformApiOptions options;
    options.config = stand_.config();
    ProviderContainer bare(
        {platformApiProvider.overrideWithValue(std::make_shared<UnconfiguredFeedApi>(std::move(options)))});
    test::waitTask(bare.notifier(platformNotificationsProvider).refresh());
    EXPECT_EQ(bare.read(platformNotificationsProvider), PlatformNotificationState{});
    EXPECT_EQ(requests("guest/notification/fetch"), 1u);
}

} // namespace
} // namespace orbelle
