// The account end to end: the stand-in service in this process, the stand-in core as a child
// process, the real database, secure store layout and actions in a temporary directory. Signing in
// imports the plan's profile, Connect starts the core and carries a page through the demo line.
#include "app/platform/platform_installation.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/platform_lines.h"
#include "app/providers/platform_stores.h"
#include "app/providers/request_reader.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/services/request.h"
#include "tests/providers/platform_stand_in_support.h"
#include "tests/support/connect_support.h"
#include "tools/orbelle-platform/demo_account.h"

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// One fixed installation for each container a test opens, so the fingerprint expected in the first
// heartbeat is known and stays the same after a reopening.
const PlatformInstallation kEndToEndInstallation{"5f0c6a52-8d57-4c1e-9a3e-7d2b1f0e4c11", std::string(64, 'a'),
                                                 std::string(64, 'f')};

// Each test calls open() and launch() itself, since some change the service's state in between or
// open a second container on the same store.
class AccountEndToEndTest : public test::StandInConnection {
protected:
    void SetUp() override {
        StandInConnection::SetUp();
        // A fatal failure here makes gtest skip the test body, so tests may use demo_ without
        // checking it for null.
        ASSERT_TRUE(line_.start());
        demo_ = &standin::addDemoAccount(stand_.service, line_);
        // The plan name and traffic figures are distinct values that the sign-in test finds again
        // in the imported profile.
        demo_->planName = "Pro";
        demo_->upload = 1000;
        demo_->download = 2000;
        demo_->transferEnable = 1 << 30;
    }
    void TearDown() override {
        // The reader was made from the container, so it is taken away before the base class tears
        // down.
        request().setReader(nullptr);
        StandInConnection::TearDown();
    }

    // A container as the application builds it, on this test's store and database.
    void open() {
        // A second call stands for a restart of the app. Pending work is drained while the old
        // container still lives, and the request reader is cleared before the container it reads
        // from is destroyed.
        if (container) {
            fx.drain();
            request().setReader(nullptr);
            keepSettings_.clear();
            container.reset();
        }
        openContainer({
            coreHandlerProvider.overrideWithValue(&controller),
            platformApiProvider.overrideWithValue(api_),
            platformStorageProvider.overrideWithValue(&fx.secrets),
            platformInstallationProvider.overrideWithValue(
                AsyncValue<PlatformInstallation>::data(kEndToEndInstallation)),
        });
        // Has to follow openContainer(), because it dereferences the new container.
        request().setReader(containerRequestReader(*container));
    }
    // The start-up: the core, then the stored session.
    void launch() {
        startCore();
        finish(account().restore());
    }
    // Order matters: the core must be connected before the app counts as initialised and the setup
    // action takes up its status. ASSERT needs a function returning void, which is why the helpers
    // using it return nothing.
    void startCore() {
        finish(coreAction().startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        container->notifier(initProvider).setState(true);
        finish(container->notifier(setupActionProvider).initStatus());
    }

    // What the core manager does when the current profile changes; the groups show once the core
    // has the profile.
    void applyCurrentProfile() {
        EXPECT_TRUE(finish(container->notifier(setupActionProvider).fullSetup()));
        ASSERT_TRUE(waitUntil([&] { return !container->read(groupsProvider).empty(); }, 10000));
    }
    // Looked up anew on each call, since open() replaces the container and a kept reference would
    // dangle.
    PlatformAccount& account() { return container->notifier(platformAccountProvider); }
    std::string key() { return account().storageKey(); }
    bool setRunning(bool on) { return finish(container->notifier(setupActionProvider).setRunning(on)); }
    // Empty when the account has no profile id, and also when the id is no longer in the list. The
    // result is a copy, so it stays valid when the list changes.
    std::optional<Profile> platformProfile() {
        const std::optional<std::int64_t> id = account().state().profileId;
        for (const Profile& p : container->read(profilesProvider))
            if (id && p.id == *id) return p;
        return std::nullopt;
    }
    // Reads what the service received, so it shows the bodies as sent rather than what the account
    // meant to send.
    std::vector<Json> heartbeatBodies() {
        std::vector<Json> bodies;
        for (const auto& r : stand_.requestsTo("user/devices/heartbeat"))
            bodies.push_back(Json::parse(r.body));
        return bodies;
    }
    void signIn() {
        finish(account().login(standin::kDemoEmail, standin::kDemoPassword));
        // A refused login does not throw; it leaves a message in the state, so that is checked
        // before the token.
        ASSERT_EQ(account().state().message, std::nullopt);
        ASSERT_TRUE(account().token().has_value());
    }

    // Members are built in this order: the client comes from the service, so stand_ must stay
    // above api_.
    test::StandInService stand_;
    standin::StandInSocks5Line line_{"demo-line", "line-secret"};
    standin::StandInAccount* demo_ = nullptr;
    // Gives each test its own request service, which open() and TearDown() then attach a reader to
    // and detach it from.
    ServiceScope requests_{{requestService.overrideWithInstance(std::make_shared<Request>())}};
    std::shared_ptr<PlatformApi> api_ = stand_.client();
};

TEST_F(AccountEndToEndTest, SigningInMakesThePlanTheProfileAndConnectCarriesTrafficThroughItsLine) {
    open();
    launch();
    EXPECT_FALSE(setRunning(true)); // signed out: Connect is refused
    EXPECT_FALSE(container->read(isStartProvider));

    signIn();
    // The token is stored under the bare key; records about profiles and lines use the same key
    // with a suffix.
    EXPECT_EQ(fx.secrets.peek(key()), account().token());
    const std::optional<Profile> profile = platformProfile();
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->label, "Pro");
    EXPECT_EQ(profile->url, stand_.service.subscriptionUrl(*demo_));
    EXPECT_EQ(profile->autoUpdateDuration, std::chrono::hours(24));
    ASSERT_TRUE(profile->subscriptionInfo.has_value());
    EXPECT_EQ(profile->subscriptionInfo->upload, 1000);
    EXPECT_EQ(profile->subscriptionInfo->download, 2000);
    EXPECT_EQ(profile->subscriptionInfo->total, 1 << 30);
    EXPECT_EQ(profile->subscriptionInfo->expire, demo_->expiredAt);
    EXPECT_EQ(container->read(currentProfileIdProvider), profile->id);
    // The ids of imported profiles are kept as a JSON array, so a profile with id 7 would be
    // stored as [7]. Sign-out uses this record to tell the account's profiles from the user's own.
    EXPECT_EQ(fx.secrets.peek(key() + ".profiles"), "[" + std::to_string(profile->id) + "]");
    const std::optional<PlatformLineCatalog> lines = container->read(platformLinesProvider);
    ASSERT_TRUE(lines.has_value());
    ASSERT_NE(lines->lineNamed(standin::kDemoLineName), nullptr);
    // The catalog maps the name shown to the user to a stable key, here the one line_ was created
    // with.
    EXPECT_EQ(lines->lineNamed(standin::kDemoLineName)->key, "demo-line");
    EXPECT_FALSE(account().state().busy);
    ASSERT_TRUE(account().canConnect());

    // Nothing in this test reacts to the new current profile by itself, so the core is given it by
    // hand before connecting.
    applyCurrentProfile();
    auto& connect = container->notifier(simpleConnectionActionProvider);
    finish(connect.toggle());
    EXPECT_FALSE(connect.state().hasError());
    ASSERT_TRUE(container->read(isStartProvider));
    EXPECT_TRUE(portListening(mixedPort));
    EXPECT_EQ(fetchThroughCore(), QByteArray(test::TestWebServer::kPage));
    // The page alone could have been fetched directly; a connection opened on the line shows that
    // the traffic went through it.
    EXPECT_GE(line_.connectionsOpened(), 1u);
    setRunning(false);
}

TEST_F(AccountEndToEndTest, TheHeartbeatCarriesTheFingerprintOnceAndANewContainerRestoresTheSession) {
    open();
    launch();
    signIn();
    EXPECT_TRUE(heartbeatBodies().empty());
    // Stops one millisecond short of the period, so the single millisecond further down is what
    // triggers the first heartbeat.
    clock.advance(PlatformAccount::kHeartbeatPeriod - 1ms);
    // The condition is never true, so this just lets 100 ms of real time pass, in which a
    // heartbeat sent too early would arrive.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(heartbeatBodies().empty());
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return heartbeatBodies().size() == 1; }));
    // A tick while the first answer is on its way is dropped; one after it sends the next.
    for (int tick = 0; tick < 50 && heartbeatBodies().size() < 2; ++tick) {
        clock.advance(PlatformAccount::kHeartbeatPeriod);
        // The ticks come from the fake clock, but the answers travel in real time. Each tick
        // therefore gets up to 200 ms, and 50 ticks limit the loop to about ten seconds.
        waitUntil([&] { return heartbeatBodies().size() == 2; }, 200);
    }
    const std::vector<Json> bodies = heartbeatBodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The first heartbeat carries the fingerprint; once that was delivered, the next body is an
    // empty object.
    EXPECT_EQ(bodies[0], (Json{{"device_fingerprint", *kEndToEndInstallation.fingerprint}}));
    EXPECT_EQ(bodies[1], Json::object());

    const std::optional<std::string> token = account().token();
    const std::int64_t profileId = platformProfile()->id;
    // Noted before the reopening, to show later that restoring reuses the stored session and opens
    // no new one.
    const std::size_t sessions = stand_.service.sessionCount();
    open(); // the next run: the same store, database and core
    // A new container knows nothing of the session until restore() has read the store.
    EXPECT_EQ(account().token(), std::nullopt);
    finish(account().restore());
    EXPECT_EQ(account().token(), token);
    EXPECT_FALSE(account().state().restoring);
    EXPECT_EQ(account().state().profileId, profileId);
    EXPECT_EQ(stand_.service.sessionCount(), sessions);
    EXPECT_TRUE(account().canConnect());
}

TEST_F(AccountEndToEndTest, AnExpiredPlanStopsTheProxyAndASuspensionSignsOutLocally) {
    open();
    launch();
    signIn();
    ASSERT_TRUE(setRunning(true));

    // The expiry is in whole seconds since the epoch; one second before the app clock's present
    // makes the plan expired.
    demo_->expiredAt =
        std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count() - 1;
    // The account learns of the change only by asking the service, so the refresh comes before the
    // checks.
    finish(account().refresh());
    EXPECT_EQ(account().state().subscription->status(), "expired");
    EXPECT_FALSE(container->read(isStartProvider));
    EXPECT_FALSE(account().canConnect());
    // Connect has to be refused as well as stopped, or the user could start again on an expired
    // plan.
    EXPECT_FALSE(setRunning(true));
    EXPECT_TRUE(platformProfile().has_value()); // kept for a renewal

    // An expiry later than the present, in the same unit, makes the plan usable again without a
    // new sign-in.
    demo_->expiredAt = 4102444800;
    finish(account().refresh());
    ASSERT_TRUE(account().canConnect());
    // Stores a line selection so that the sign-out below has a .lines record to delete; otherwise
    // its absence would prove nothing.
    container->notifier(platformLineKeysProvider).record(platformProfile()->id, "Lines", "Demo line");
    fx.drain();
    ASSERT_TRUE(fx.secrets.peek(key() + ".lines").has_value());

    demo_->suspended = true;
    // Read before the suspension takes effect, since platformProfile() finds nothing once the
    // account is signed out.
    const std::int64_t profileId = platformProfile()->id;
    clock.advance(PlatformAccount::kHeartbeatPeriod);
    ASSERT_TRUE(waitUntil([&] { return account().state().errorCode.has_value(); }));
    EXPECT_EQ(account().state().error(), "Your account has been suspended. Contact support.");
    EXPECT_EQ(account().token(), std::nullopt);
    // The suspension ended the session on the service's side, so the account only clears its own
    // data and sends no logout.
    EXPECT_TRUE(stand_.requestsTo("user/devices/logout").empty());
    fx.drain();
    for (const Profile& p : container->read(profilesProvider))
        EXPECT_NE(p.id, profileId);
    // The empty suffix is the token's own entry. All four have to go, or the next start would find
    // remains of the old session.
    for (const char* suffix : {"", ".profiles", ".lines", ".adopted"})
        EXPECT_EQ(fx.secrets.peek(key() + suffix), std::nullopt) << suffix;
}

TEST_F(AccountEndToEndTest, AProfileTheUserAddedIsAdoptedAndSurvivesSignOut) {
    open();
    launch();
    // Has the same subscription address as the demo plan, so signing in must take over this
    // profile instead of adding a second one.
    Profile mine = Profile::normal("Mine", stand_.service.subscriptionUrl(*demo_));
    mine.selectedMap = {{"Lines", standin::kDemoLineName}};
    finish(container->notifier(profilesActionProvider).updateProfile(mine));
    ASSERT_EQ(container->read(profilesProvider).size(), 1u);

    signIn();
    EXPECT_EQ(account().state().profileId, mine.id);
    EXPECT_EQ(container->read(profilesProvider).size(), 1u);
    // Adopted profiles have their own record, which is what lets sign-out leave them in place
    // while it removes imported ones.
    EXPECT_EQ(fx.secrets.peek(key() + ".adopted"), "[" + std::to_string(mine.id) + "]");
    EXPECT_EQ(platformProfile()->autoUpdateDuration, std::chrono::hours(24));

    finish(account().logout());
    fx.drain();
    ASSERT_EQ(container->read(profilesProvider).size(), 1u);
    EXPECT_EQ(container->read(profilesProvider)[0].id, mine.id);
    // The selection the user made before signing in has to survive both the adoption and the
    // sign-out.
    EXPECT_EQ(container->read(profilesProvider)[0].selectedMap.at("Lines"), standin::kDemoLineName);
    EXPECT_EQ(fx.secrets.peek(key() + ".adopted"), std::nullopt);
    // An ordinary logout tells the service once, unlike the local sign-out after a suspension.
    EXPECT_EQ(stand_.requestsTo("user/devices/logout").size(), 1u);
}

TEST_F(AccountEndToEndTest, ADeviceLimitWaitsForTheChoiceAndReplacingADeviceSignsIn) {
    open();
    launch();
    stand_.service.state().deviceLimit = 1;
    // With a limit of one, this session from elsewhere takes the only place, so the login that
    // follows cannot succeed at once.
    const std::string other = stand_.service.openSession(standin::kDemoEmail);
    finish(account().login(standin::kDemoEmail, standin::kDemoPassword));
    ASSERT_TRUE(account().state().loginLimit.has_value());
    // The limit is a question to the user and not an error, so it is reported in loginLimit with
    // no message and no token.
    EXPECT_EQ(account().state().message, std::nullopt);
    EXPECT_EQ(account().token(), std::nullopt);
    const std::vector<PlatformDevice> devices = account().state().loginLimit->devices;
    ASSERT_EQ(devices.size(), 1u);

    finish(account().replaceDevices({devices[0].id}));
    EXPECT_EQ(account().state().loginLimit, std::nullopt);
    ASSERT_TRUE(account().token().has_value());
    // The replacement must open a session of its own rather than hand over the one it replaced.
    EXPECT_NE(*account().token(), other);
    EXPECT_TRUE(account().canConnect());
}

} // namespace
} // namespace orbelle
