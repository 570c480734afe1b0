// Scripts, icon sets and rule providers kept fresh on a fake clock, against a local HTTP server and a
// core whose answers the test plans; the geo-update marks and the sweep of stale marks.
#include "app/common/app_path.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/core/core_controller.h"
#include "app/core/core_protocol.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/l10n/app_localizations.h"
#include "app/models/config.h"
#include "app/providers/actions/content_actions.h"
#include "app/providers/actions/resources_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/request_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/setup_harness.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::PlannedCoreHandler;
using test::waitUntil;

// Runs the content, geo and sweep actions inside a provider container and checks both what an
// action returns and what the database or the mark set holds afterwards. SetUp builds a default
// container; a test that needs other settings calls make() before it takes references to
// notifiers, since those belong to the container they came from. An action is either settled at
// once or started and held, for instance at a deferred response, so that the test can change
// stored data in between. Marks of running updates are shared through updatingKeysProvider, where
// downloads, geo updates and the sweep meet.
constexpr const char* kIconsJson =
    R"({"name": "Document name", "icons": [{"name": "HK", "url": "https://icons.example.com/hk.png"},
                                            {"url": "https://icons.example.com/jp.png"}]})";
// The expected parse of kIconsJson. The second entry has no name, so it takes the last part of its
// address, extension included: ".../jp.png" gives "jp.png".
const std::vector<IconSetIcon> kIcons = {{"HK", "https://icons.example.com/hk.png"},
                                         {"jp.png", "https://icons.example.com/jp.png"}};

// Member order matters: controller is built over handler, and keep is declared after container, so
// the subscriptions are destroyed before the container they came from.
class ContentFixture : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::TestHome home;
    test::DatabaseFixture fx;
    test::CaptureLog log;
    test::RecordingDialogsHost dialogsHost;
    test::InstalledRequestReader reader;
    test::HttpTestServer server;
    PlannedCoreHandler handler;
    CoreController controller{handler};
    std::unique_ptr<ProviderContainer> container;
    SubscriptionBag keep;

    // English is loaded before any action runs, because a test compares an error message with its
    // English text.
    void SetUp() override {
        AppLocalizations::load("en");
        make();
    }
    // The pending re-apply is cancelled first, so that it cannot fire into a container that is
    // gone. The database is drained while the container still exists, since its providers follow
    // the stored rows.
    void TearDown() override {
        debouncer().cancel(TaskKey(FunctionTag::applyProfile));
        keep.clear();
        fx.drain();
        container.reset();
    }
    // Replaces the container but leaves the database alone, so rows stored earlier remain. Old
    // subscriptions are cleared before their container goes. It returns once the icon sets have
    // loaded, which storedIconSet() needs to find anything. The ASSERT leaves only this helper:
    // after a time-out the test itself carries on with a recorded failure.
    void make(std::function<void(Config&)> adjust = {}, std::vector<Profile> profiles = {}) {
        keep.clear();
        container.reset();
        Config config = Config::realFromJson(nullptr);
        if (adjust) adjust(config);
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(coreHandlerProvider.overrideWithValue(&controller));
        overrides.push_back(profilesProvider.overrideWithValue(profiles));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // The callbacks are empty on purpose: a subscription is enough to keep a provider
        // observed, so one with automatic disposal does not lose its state between two reads.
        keep.add(container->listen(patchClashConfigProvider, [](const auto*, const auto&) {}));
        keep.add(container->listen(currentProfileIdProvider, [](const auto*, const auto&) {}));
        keep.add(container->listen(scriptsProvider, [](const auto*, const auto&) {}));
        keep.add(container->listen(clashProvidersProvider, [](const auto*, const auto&) {}));
        ASSERT_TRUE(waitUntil([&] { return container->read(iconSetsProvider).hasValue(); }));
    }
    // Hands back the settled task and not its value, so that a test can look at the error as well.
    // EXPECT is used because ASSERT needs a function returning void; after the ten-second limit
    // the unfinished task is returned all the same.
    template <class T> std::shared_ptr<Settled<T>> settle(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return out->done(); }, 10000));
        return out;
    }
    // Counts from the start of the test, by exact path. Steps that use the same path therefore
    // expect 1, 2, 3 and so on.
    std::size_t requestsFor(const std::string& path) const {
        return static_cast<std::size_t>(std::count_if(server.requests.begin(), server.requests.end(),
                                                      [&](const auto& r) { return r.target == path; }));
    }
    // Leaves the icons and the update time unset. The automatic pass takes such a set as due.
    IconSet iconSet(std::int64_t id, std::string name, const std::string& path = "/icons.json") {
        IconSet set;
        set.id = id;
        set.name = std::move(name);
        set.url = server.url(path);
        return set;
    }
    // Writes to the database directly and then waits until iconSetsProvider shows the row, so that
    // an action started next finds it there.
    void storeIconSet(const IconSet& set) {
        fx.waitTask(fx.db->put(db::toCompanion(set)));
        ASSERT_TRUE(waitUntil([&] { return storedIconSet(set.id).has_value(); }));
    }
    // Looks in the provider's list, not in the database, and answers nullopt both for an unknown
    // id and while no list is loaded. The local held keeps the value alive while list points to
    // its contents.
    std::optional<IconSet> storedIconSet(std::int64_t id) {
        const AsyncValue<std::vector<IconSet>> held = container->read(iconSetsProvider);
        const std::vector<IconSet>* list = held.valueOrNull();
        if (!list) return std::nullopt;
        for (const IconSet& s : *list)
            if (s.id == id) return s;
        return std::nullopt;
    }
    // Without a path the address keeps its default, which makes a local script with nothing to
    // download.
    Script script(std::int64_t id, std::string label, std::optional<std::string> path) {
        Script s;
        s.id = id;
        s.label = std::move(label);
        if (path) s.url = server.url(*path);
        return s;
    }
    // Queries the database itself, so writes that an action has queued must be drained first.
    std::vector<Script> storedScripts() { return fx.waitTask(fx.db->scriptsDao().query().get()); }
    UpdatingKeys& marks() { return container->notifier(updatingKeysProvider); }
    // Returns a copy, so a result does not change when marks start or stop later.
    NameSet markedKeys() { return *container->read(updatingKeysProvider); }
};

// ---- icon sets and scripts ----

using IconSetsSyncTest = ContentFixture;

// No row with this id exists when sync begins, and the result is stored. That differs from the row
// deleted during a download in the next test, where nothing may be stored: the two cases are told
// apart by what was there at the start.
TEST_F(IconSetsSyncTest, ASetNotStoredBeforeIsStoredWithTheDownloadedIconsAndTheCallersName) {
    server.route("/icons.json", {200, {}, kIconsJson});
    const IconSet synced =
        settle(container->notifier(iconSetsActionProvider).sync(iconSet(1, "Flags")))->get();
    EXPECT_EQ(synced.name, "Flags"); // not the document's name
    EXPECT_EQ(synced.icons, kIcons);
    // An exact comparison works because the fake clock stands still until a test advances it.
    EXPECT_EQ(synced.lastUpdateTime, clock.now());
    fx.drain();
    EXPECT_EQ(storedIconSet(1), synced);
}

// Each edit is placed between the request and its answer. The request count shows that sync has
// got as far as downloading, the test then changes the row, and release() lets the download
// finish. The four rounds share one path, hence the counts 1 to 4.
TEST_F(IconSetsSyncTest, EditsMadeDuringTheDownloadWin) {
    // A deferred route holds its answer until release(), which opens the gap the edits need.
    server.route("/icons.json", {200, {}, kIconsJson, false, /*defer=*/true});
    IconSetsAction& action = container->notifier(iconSetsActionProvider);

    // Renamed meanwhile: the new name stays, the icons come in.
    const IconSet renamedBefore = iconSet(2, "Old");
    storeIconSet(renamedBefore);
    auto renaming = test::start(action.sync(renamedBefore));
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/icons.json") == 1; }));
    IconSet renamed = renamedBefore;
    renamed.name = "New";
    container->notifier(iconSetsProvider).put(renamed);
    server.release("/icons.json");
    ASSERT_TRUE(waitUntil([&] { return renaming->done(); }));
    EXPECT_EQ(renaming->get().name, "New");
    EXPECT_EQ(renaming->get().icons, kIcons);
    fx.drain();
    EXPECT_EQ(storedIconSet(2)->name, "New");

    // Deleted meanwhile: nothing is stored, the caller gets its own set back.
    const IconSet deletedBefore = iconSet(3, "Gone");
    storeIconSet(deletedBefore);
    auto deleting = test::start(action.sync(deletedBefore));
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/icons.json") == 2; }));
    // The row is deleted by SQL, past the notifier. The wait that follows is needed so that the
    // provider has dropped the set before the answer is released.
    fx.waitTask(fx.db->write([](db::Connection& c) { c.exec("DELETE FROM icon_sets WHERE id = 3"); }));
    ASSERT_TRUE(waitUntil([&] { return !storedIconSet(3); }));
    server.release("/icons.json");
    ASSERT_TRUE(waitUntil([&] { return deleting->done(); }));
    EXPECT_EQ(deleting->get(), deletedBefore);
    fx.drain();
    EXPECT_FALSE(storedIconSet(3));

    // Pointed elsewhere meanwhile: the user's set wins as it is, without the icons of the old address.
    const IconSet movedBefore = iconSet(5, "Moved");
    storeIconSet(movedBefore);
    auto moving = test::start(action.sync(movedBefore));
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/icons.json") == 3; }));
    IconSet moved = movedBefore;
    moved.url = server.url("/elsewhere.json");
    container->notifier(iconSetsProvider).put(moved);
    server.release("/icons.json");
    ASSERT_TRUE(waitUntil([&] { return moving->done(); }));
    EXPECT_EQ(moving->get(), moved);
    fx.drain();
    EXPECT_EQ(storedIconSet(5), moved);

    // A name the caller gives wins over the stored one.
    storeIconSet(iconSet(6, "Stored"));
    // Here the two names differ from the start and nobody edits the row during the download, so
    // the caller's "Given" replaces "Stored". In the first round the caller passed "Old" and the
    // row changed from "Old" to "New" meanwhile, so the row's name won.
    auto naming = test::start(action.sync(iconSet(6, "Given")));
    ASSERT_TRUE(waitUntil([&] { return requestsFor("/icons.json") == 4; }));
    server.release("/icons.json");
    ASSERT_TRUE(waitUntil([&] { return naming->done(); }));
    EXPECT_EQ(naming->get().name, "Given");
    fx.drain();
    EXPECT_EQ(storedIconSet(6)->name, "Given");
}

// All four answers come with status 200, so the failure has to come from the content: text that is
// not JSON, an empty icon list, an array in place of an object, and an empty body. They share one
// message.
TEST_F(IconSetsSyncTest, ADocumentThatIsNoIconSetFailsAndStoresNothing) {
    for (const char* body : {"<html>not json</html>", R"({"icons": []})", "[1, 2]", ""}) {
        SCOPED_TRACE(body);
        server.route("/icons.json", {200, {}, body});
        auto synced = settle(container->notifier(iconSetsActionProvider).sync(iconSet(4, "Bad")));
        EXPECT_EQ(test::errorOfType<MessageException>(*synced, MessageException("")).message(),
                  "Not a valid icon set");
    }
    fx.drain();
    EXPECT_FALSE(storedIconSet(4));
}

// Profile 1 is current and runs script 7, so saving script 8 must leave the debouncer alone while
// updating script 7 must schedule applyProfile. The profile needs both the script extend type and
// the script id for this.
TEST_F(ContentFixture, AScriptReappliesOnlyWhenTheCurrentProfileRunsIt) {
    Profile profile = Profile::normal("Scripted");
    profile.id = 1;
    profile.extendType = ExtendType::script;
    profile.scriptId = 7;
    make([](Config& c) { c.currentProfileId = 1; }, {profile});
    const TaskKey apply(FunctionTag::applyProfile);
    ScriptsAction& scripts = container->notifier(scriptsActionProvider);

    scripts.putScript(script(8, "Other", std::nullopt));
    EXPECT_FALSE(debouncer().isPending(apply));

    // Downloaded under its mark, stamped, stored, and the profile re-applied.
    server.route("/s7.js", {200, {}, "function main(config) { return config; }"});
    auto updated = test::start(scripts.updateScript(script(7, "Mine", "/s7.js")));
    // Checked straight after the start, without waiting: the mark has to be set before the task
    // first suspends, or the interface would show nothing at the beginning of a download.
    EXPECT_TRUE(markedKeys().contains("script_7"));
    ASSERT_TRUE(waitUntil([&] { return updated->done(); }));
    updated->get();
    EXPECT_FALSE(markedKeys().contains("script_7"));
    EXPECT_TRUE(debouncer().isPending(apply));
    fx.drain();
    const std::vector<Script> rows = storedScripts();
    // One row is script 8 from putScript(). Script 7 was not stored beforehand, so the other row
    // shows that updateScript() also inserts.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].lastUpdateTime, clock.now()); // ordered by id after order: 7 before 8
    // The downloaded text is looked up in the file that belongs to the script's id, not in the
    // row.
    const std::string path = fx.waitTask(appPath().getScriptPath("7"));
    EXPECT_EQ(test::readFile(path), "function main(config) { return config; }");

    // A failed download ends the mark and keeps the stored script.
    server.route("/s7.js", {404, {}, "gone"});
    // Without this step a failed update that stamped the script anyway would write the same time
    // as before, and the last check could not tell.
    clock.advance(1h);
    auto failed = settle(scripts.updateScript(rows[0]));
    EXPECT_TRUE(failed->error);
    EXPECT_FALSE(markedKeys().contains("script_7"));
    fx.drain();
    EXPECT_EQ(storedScripts()[0].lastUpdateTime, rows[0].lastUpdateTime);
}

// ---- the automatic pass ----

using ResourcesPassTest = ContentFixture;

// The geo switch governs the whole pass, not just geo data. A set that was never updated, a script
// with an address and a connected core are all in place, so only the switch can explain that
// neither the server nor the core is called.
TEST_F(ResourcesPassTest, WithGeoAutoUpdateOffNothingIsTouched) {
    // Comes before the rows are stored, because storeIconSet() waits on the container in use at
    // that moment.
    make([](Config& c) { c.patchClashConfig.geoAutoUpdate = false; });
    server.route("/icons.json", {200, {}, kIconsJson});
    storeIconSet(iconSet(1, "Never updated"));
    fx.waitTask(fx.db->put(db::toCompanion(script(2, "Old", "/s.js"))));
    container->notifier(coreStatusProvider).setState(CoreStatus::connected);
    ASSERT_FALSE(settle(container->notifier(resourcesActionProvider).autoUpdate())->error);
    EXPECT_TRUE(server.requests.empty());
    EXPECT_TRUE(handler.calls.empty());
}

// With an interval of 2 hours, "Old" at 3 hours is due, "Recent" and "Fresh" at 1 hour are not,
// and entries without an update time are due if they have an address.
TEST_F(ResourcesPassTest, APassUpdatesWhatIsOlderThanTheIntervalInHoursAndRuleProvidersOnlyWhileConnected) {
    make([](Config& c) { c.patchClashConfig.geoUpdateInterval = 2; });
    const DateTime now = clock.now();
    server.route("/icons.json", {200, {}, kIconsJson});
    server.route("/broken.json", {500, {}, "down"});
    server.route("/old.js", {200, {}, "// old"});
    server.route("/fresh.js", {200, {}, "// fresh"});

    storeIconSet(iconSet(1, "Never updated"));
    IconSet recent = iconSet(2, "Recent");
    recent.lastUpdateTime = now - 1h;
    storeIconSet(recent);
    storeIconSet(iconSet(3, "Broken", "/broken.json")); // fails: logged, the pass goes on
    IconSet local = iconSet(4, "Local");
    // This set has no update time either, so the missing address is the only thing that keeps it
    // out of the pass. The local script below is the same case.
    local.url.clear();
    storeIconSet(local);

    Script old = script(5, "Old", "/old.js");
    old.lastUpdateTime = now - 3h;
    Script fresh = script(6, "Fresh", "/fresh.js");
    fresh.lastUpdateTime = now - 1h;
    Script localScript = script(7, "Local", std::nullopt);
    for (const Script& s : {old, fresh, localScript})
        fx.waitTask(fx.db->put(db::toCompanion(s)));

    ClashProvider rules;
    rules.id = 8;
    rules.label = "ads";
    // Needs no route on the test server: the provider is fetched through the core, whose answer is
    // planned further down.
    rules.url = "https://rules.example.com/ads.yaml";
    rules.behavior = RuleProviderBehavior::domain;
    fx.waitTask(fx.db->put(db::toCompanion(rules)));

    ResourcesAction& resources = container->notifier(resourcesActionProvider);
    // Started without settling, so that the running state and a second call can be observed while
    // the first pass is under way.
    auto pass = test::start(resources.autoUpdate());
    EXPECT_TRUE(resources.autoUpdating());
    auto overlapping = settle(resources.autoUpdate()); // one pass at a time: returns at once
    ASSERT_TRUE(waitUntil([&] { return pass->done(); }, 10000));
    ASSERT_FALSE(pass->error);
    EXPECT_FALSE(resources.autoUpdating());

    // "Recent" uses the same path, so a count of 2 would mean that it was fetched too, or that the
    // overlapping call did work of its own.
    EXPECT_EQ(requestsFor("/icons.json"), 1u); // the never-updated set only
    EXPECT_EQ(requestsFor("/broken.json"), 1u);
    EXPECT_TRUE(log.containsSubstring("auto update Broken: "));
    EXPECT_EQ(requestsFor("/old.js"), 1u);
    EXPECT_EQ(requestsFor("/fresh.js"), 0u);
    EXPECT_EQ(handler.count("ruleSet.compile"), 0u); // the core is disconnected
    fx.drain();
    EXPECT_EQ(storedIconSet(1)->icons, kIcons);
    // Also covers the failed set: its mark must end with the error.
    EXPECT_TRUE(markedKeys().empty());

    // Connected: the rule provider without a cached file is fetched through the core.
    container->notifier(coreStatusProvider).setState(CoreStatus::connected);
    // The answer is planned before the pass starts, since the core is asked during it.
    handler.answerNext(CoreMethod::ruleSetCompile, Json{{"behavior", "domain"}, {"format", "yaml"}});
    ASSERT_FALSE(settle(resources.autoUpdate())->error);
    EXPECT_EQ(handler.count("ruleSet.compile"), 1u);
    // The first pass stamped the set with the current fake time, so its age is zero and it is not
    // due.
    EXPECT_EQ(requestsFor("/icons.json"), 1u); // updated by the first pass
    EXPECT_TRUE(markedKeys().empty());
}

// ---- geo marks and the sweep ----

using UpdatingMarksTest = ContentFixture;

// Three spellings lead to one key, geo_resource_GEOSITE. Two starts followed by a single stop
// leave no mark, so starts are not counted. A name that matches no database throws and does not
// become a key of its own.
TEST_F(UpdatingMarksTest, OneTokenPerGeoDatabaseReadLowerCased) {
    GeoResourceAction& geo = container->notifier(geoResourceActionProvider);
    geo.handleCoreUpdate("GEOSITE", true, false, std::nullopt);
    geo.handleCoreUpdate("geo-site", true, false, std::nullopt); // the same database: no second token
    EXPECT_EQ(markedKeys(), NameSet{"geo_resource_GEOSITE"});
    EXPECT_EQ(marks().scopeOf("geo_resource_GEOSITE"), UpdatingScope::core);
    geo.handleCoreUpdate("GeoSite", false, true, std::string("skipped"));
    EXPECT_TRUE(markedKeys().empty());
    EXPECT_THROW(geo.handleCoreUpdate("geodata", true, false, std::nullopt), std::invalid_argument);

    // A disconnect ends the core's marks and the tokens held for them, so after the reconnect the
    // core's next update of the same database is marked again.
    auto& status = container->notifier(coreStatusProvider);
    // Connecting first makes the later disconnect a real change of status, which is what the marks
    // react to.
    status.setState(CoreStatus::connected);
    geo.handleCoreUpdate("mmdb", true, false, std::nullopt);
    status.setState(CoreStatus::disconnected);
    EXPECT_TRUE(markedKeys().empty());
    status.setState(CoreStatus::connected);
    geo.handleCoreUpdate("mmdb", true, false, std::nullopt);
    EXPECT_EQ(markedKeys(), NameSet{"geo_resource_MMDB"});
    // The third argument is false here and true in the earlier stop; the mark ends either way.
    geo.handleCoreUpdate("mmdb", false, false, std::nullopt);
    EXPECT_TRUE(markedKeys().empty());
}

// Sweeps come every 30 seconds and run only while something is marked. The core's mark survives
// five of them, 150 seconds, and goes at the sixth, 180 seconds, with one warning.
TEST_F(UpdatingMarksTest, TheSweepDropsCoreMarksAtTheSixthSweepAndNeverLocalOnes) {
    UpdatingAction& sweeper = container->notifier(updatingActionProvider);
    EXPECT_FALSE(sweeper.sweeping()); // nothing marked: no timer
    container->notifier(coreStatusProvider).setState(CoreStatus::connected);
    container->notifier(geoResourceActionProvider).handleCoreUpdate("mmdb", true, false, std::nullopt);
    // The returned token is kept because stop() needs it to end this mark.
    const std::int64_t local = marks().start("icon_set_9", UpdatingScope::local);
    EXPECT_TRUE(sweeper.sweeping());

    clock.advance(150s); // five sweeps
    EXPECT_EQ(markedKeys(), (NameSet{"geo_resource_MMDB", "icon_set_9"}));
    EXPECT_TRUE(test::warnings(log).empty());
    clock.advance(30s);
    EXPECT_EQ(markedKeys(), NameSet{"icon_set_9"});
    EXPECT_EQ(test::warnings(log),
              std::vector<std::string>{"[APP] discard stale updating state: geo_resource_MMDB"});

    // Twenty more sweeps: the local mark outlasts them and keeps the timer running until its owner
    // stops it.
    clock.advance(10min);
    EXPECT_EQ(markedKeys(), NameSet{"icon_set_9"});
    marks().stop("icon_set_9", local);
    EXPECT_FALSE(sweeper.sweeping()); // idle again
    EXPECT_EQ(test::warnings(log).size(), 1u);
}

} // namespace
} // namespace orbelle
