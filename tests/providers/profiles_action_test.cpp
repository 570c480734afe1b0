// Profiles added, refreshed and deleted: a local HTTP server plays the subscription service and the
// stand-in core validates what it serves.
#include "app/common/app_path.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/l10n/app_localizations.h"
#include "app/models/proxy_group.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/platform_account.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/request_test_support.h"
#include "tests/support/run_task.h"
#include "tests/support/setup_harness.h"
#include "tests/support/stand_in_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::waitUntil;

using LineKeyRecord = std::tuple<std::int64_t, std::string, std::string>;

// Remembers every line key recorded, as the account's catalogue-backed notifier would.
class RecordingLineKeys final : public PlatformLineKeys {
public:
    // Keeps a reference, so the vector must outlive every recorder built on it.
    explicit RecordingLineKeys(std::vector<LineKeyRecord>& out) : out_(out) {}
    void record(std::int64_t profileId, const std::string& groupName, const std::string& proxyName) override {
        out_.emplace_back(profileId, groupName, proxyName);
    }

private:
    std::vector<LineKeyRecord>& out_;
};

// The smallest document these tests need: one proxy "Up" in one selectable group "Lines". The
// tests that pick a line use these two names.
constexpr const char* kSubscriptionYaml = "proxies:\n"
                                          "  - {name: Up, type: socks5, server: 127.0.0.1, port: 1080}\n"
                                          "proxy-groups:\n"
                                          "  - {name: Lines, type: select, proxies: [Up]}\n"
                                          "rules:\n"
                                          "  - MATCH,Lines\n";

class ProfilesActionTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::TestHome home;
    test::DatabaseFixture fx;
    test::CaptureLog log;
    test::RecordingDialogsHost dialogsHost;
    test::InstalledRequestReader reader;
    test::HttpTestServer server;
    test::StandInCore standIn{home.root() / "TervaneSocket_6.sock"};
    test::RecordedCore& core = standIn.core;
    std::unique_ptr<ProviderContainer> container;
    SubscriptionBag keep;

    // The core is started before the container that gets its controller. An ASSERT here ends the
    // setup, and the test body is then not run.
    void SetUp() override {
        AppLocalizations::load("en");
        ASSERT_TRUE(standIn.start());
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{coreHandlerProvider.overrideWithValue(&standIn.controller)});
        // The settings live while the application's saving listener holds them.
        keep.add(container->listen(currentProfileIdProvider, [](const auto*, const auto&) {}));
        // The first read starts the stream of stored profiles. Waiting for its first value lets
        // each test begin from a loaded list, not from one that could still arrive and change it.
        container->read(profilesProvider);
        ASSERT_TRUE(waitUntil([&] { return container->read(profilesStreamProvider).hasValue(); }));
        serve("/sub", kSubscriptionYaml);
    }
    void TearDown() override {
        // A refresh may have left a delayed apply behind. It is cancelled first, so that it cannot
        // fire while the parts it uses are being taken down.
        debouncer().cancel(TaskKey(FunctionTag::applyProfile));
        keep.clear();
        fx.drain();
        container.reset();
        // A read the teardown started finishes while the secure store it reads from lives: left
        // queued, it ran in the next test of the process, on this test's freed store.
        fx.drain();
        standIn.close();
    }

    // True when the task ended in time without an exception. A timeout and a failure look the same
    // here; use settle() where the error matters.
    template <class T> bool finished(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        return waitUntil([&] { return out->done(); }, 15000) && !out->error;
    }
    // Returns the finished task with its error still inside, for tests that expect a failure. The
    // limit is 15 seconds of real time.
    template <class T> std::shared_ptr<Settled<T>> settle(QCoro::Task<T> task) {
        auto out = test::start(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return out->done(); }, 15000));
        return out;
    }
    // Answers as a subscription service does: usage figures in one header, a suggested file name
    // in another. The file name becomes the label of a profile that has none.
    void serve(const std::string& path, const std::string& body, const std::string& fileName = "Work.yaml") {
        server.route(path, {200,
                            {{"subscription-userinfo", "upload=1; download=2; total=1000; expire=1767225600"},
                             {"content-disposition", "attachment; filename=\"" + fileName + "\""}},
                            QByteArray::fromStdString(body)});
    }
    // Compares the whole request target and counts from the start of the test, so tests that need
    // separate counts use separate paths.
    std::size_t requestsFor(const std::string& path) const {
        return static_cast<std::size_t>(std::count_if(server.requests.begin(), server.requests.end(),
                                                      [&](const auto& r) { return r.target == path; }));
    }
    ProfilesAction& action() { return container->notifier(profilesActionProvider); }
    Profiles& profiles() { return container->notifier(profilesProvider); }
    // The id is set by the caller, so that a test can name the profile's file and row without
    // looking them up.
    Profile urlProfile(std::int64_t id, std::string label, const std::string& path = "/sub") {
        Profile p = Profile::normal(std::move(label), server.url(path));
        p.id = id;
        return p;
    }
    std::optional<Profile> listed(std::int64_t id) {
        return getProfile(container->read(profilesProvider), id);
    }
    std::filesystem::path fileOf(std::int64_t id) {
        return fx.waitTask(appPath().getProfilePath(std::to_string(id)));
    }
    std::vector<Profile> storedRows() { return fx.waitTask(fx.db->profilesDao().query().get()); }
    // Stores the profiles as if downloaded before, each with a file.
    void seed(const std::vector<Profile>& list) {
        // Goes through the profiles notifier and not through the action, so no current profile is
        // chosen on the way. The final drain makes sure the rows are stored before the test goes
        // on.
        for (const Profile& p : list) {
            profiles().put(p);
            test::writeFile(fileOf(p.id), kSubscriptionYaml);
        }
        fx.drain();
    }
};

TEST_F(ProfilesActionTest, AddingAndRefreshingKeepsWhatTheUserChangedDuringTheDownload) {
    // Added without a label: listed at once under its mark, named by the service's file name.
    const Profile added = urlProfile(1, "");
    // Started but not awaited: the profile must be listed and marked as updating before the event
    // loop has run at all.
    auto adding = test::start(action().updateProfile(added, /*showLoading=*/true));
    ASSERT_TRUE(listed(1));
    EXPECT_TRUE(container->read(isUpdatingProvider(added.updatingKey())));
    ASSERT_TRUE(waitUntil([&] { return adding->done(); }, 15000));
    adding->get();
    EXPECT_FALSE(container->read(isUpdatingProvider(added.updatingKey())));
    std::optional<Profile> first = listed(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->label, "Work.yaml");
    // The four numbers are those of the served header, in the order upload, download, total,
    // expire.
    EXPECT_EQ(first->subscriptionInfo, (SubscriptionInfo{1, 2, 1000, 1767225600}));
    // The fake clock stands still during the download, so the time can be compared exactly.
    EXPECT_EQ(first->lastUpdateDate, clock.now());
    EXPECT_EQ(test::readFile(fileOf(1)), kSubscriptionYaml);
    EXPECT_EQ(core.count("config.validate"), 1u);
    EXPECT_EQ(container->read(currentProfileIdProvider), std::nullopt); // updating does not pick it

    // Refreshed while the user renames it and picks a line: both survive, the new data comes in.
    clock.advance(1h);
    // The service now suggests another file name. If a refresh took the label from it again, the
    // profile would end up as "Renamed.yaml" and not "Mine".
    serve("/sub", kSubscriptionYaml, "Renamed.yaml");
    // The refresh works from a copy taken before the edit. Its result must be merged into the
    // profile as listed at the end, or the new label and the picked line would be lost.
    auto refreshing = test::start(action().updateProfile(*first));
    Profile edited = *first;
    edited.label = "Mine";
    edited.selectedMap = {{"Lines", "Up"}};
    profiles().put(edited);
    ASSERT_TRUE(waitUntil([&] { return refreshing->done(); }, 15000));
    refreshing->get();
    fx.drain();
    const std::optional<Profile> second = listed(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->label, "Mine");
    EXPECT_EQ(second->selectedMap, (std::map<std::string, std::string>{{"Lines", "Up"}}));
    EXPECT_EQ(second->lastUpdateDate, clock.now());
    // Checks the database as well as the list, so an edit that survived in memory but was
    // overwritten in storage would be noticed.
    ASSERT_EQ(storedRows().size(), 1u);
    EXPECT_EQ(storedRows()[0].label, "Mine");
}

TEST_F(ProfilesActionTest, ARefusedDocumentKeepsTheOldFileAndADeletedProfileIsNotStoredAgain) {
    seed({urlProfile(1, "Work")});
    const std::string before = test::readFile(fileOf(1));

    // The server still answers with status 200, so the refusal comes from the content and not from
    // an HTTP error.
    serve("/sub", "<html>Please sign in</html>");
    auto refused = settle(action().updateProfile(*listed(1), true));
    EXPECT_FALSE(test::errorOfType<MessageException>(*refused, MessageException("")).message().empty());
    EXPECT_EQ(test::readFile(fileOf(1)), before);
    // The seeded profile had no update date, and a refused download must not set one.
    EXPECT_FALSE(listed(1)->lastUpdateDate);
    EXPECT_FALSE(container->read(isUpdatingProvider(listed(1)->updatingKey()))); // the mark ended anyway

    // Deleted while its download runs: the finished download neither lists it nor leaves its file.
    serve("/sub", kSubscriptionYaml);
    // Both tasks are started before either is awaited, so the deletion overtakes a download that
    // is already running.
    auto updating = test::start(action().updateProfile(*listed(1)));
    auto deleting = test::start(action().deleteProfile(1));
    ASSERT_TRUE(waitUntil([&] { return updating->done() && deleting->done(); }, 15000));
    // Rethrows an error if there was one: losing its profile on the way is not a failure for the
    // download.
    updating->get();
    deleting->get();
    fx.drain();
    EXPECT_FALSE(listed(1));
    EXPECT_TRUE(storedRows().empty());
    EXPECT_FALSE(std::filesystem::exists(fileOf(1)));
    EXPECT_EQ(core.count("profile.clearEffect"), 2u); // the deletion's and the download's
}

TEST_F(ProfilesActionTest, TheAutomaticRefreshTakesOnlyTheAccountsDueUrlProfile) {
    const DateTime now = clock.now();
    // One row per condition: the first two are refreshed, and each later row breaks a single
    // condition. The update interval lies between the 23 and 25 hours used here.
    struct Case {
        const char* name;
        std::optional<DateTime> lastUpdate;
        ProfileType type;
        bool autoUpdate;
        bool accountProfile;
        bool refreshed;
    } cases[] = {
        {"due", now - 25h, ProfileType::url, true, true, true},
        {"never updated", std::nullopt, ProfileType::url, true, true, true},
        {"within its interval", now - 23h, ProfileType::url, true, true, false},
        {"not the account's", now - 25h, ProfileType::url, true, false, false},
        {"auto-update off", now - 25h, ProfileType::url, false, true, false},
        {"a file profile", now - 25h, ProfileType::file, true, true, false},
    };
    // Each row uses two ids and its own path: the first has 10, 11 and "/sub10", the next 12, 13
    // and "/sub12". The request counts of the rows therefore stay apart.
    std::int64_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/sub" + std::to_string(id);
        serve(path, kSubscriptionYaml);
        Profile p = urlProfile(id, c.name, path);
        p.type = c.type;
        p.autoUpdate = c.autoUpdate;
        p.lastUpdateDate = c.lastUpdate;
        seed({p});
        // Shares the path of the profile under test. Refreshing it by mistake would make the count
        // 2 instead of 1, or 1 instead of 0.
        Profile other = urlProfile(id + 1, "Other", path); // due, never the account's
        seed({other});
        // Names the account's profile. In the row that is not the account's, it is id 99, which is
        // not in the list.
        test::allowConnecting(*container, c.accountProfile ? p : urlProfile(99, "Elsewhere"));

        ASSERT_TRUE(finished(action().autoUpdateProfiles()));
        EXPECT_EQ(requestsFor(path), c.refreshed ? 1u : 0u);
        // A skipped profile keeps its old date, including none; a refreshed one gets the current
        // time.
        EXPECT_EQ(listed(id)->lastUpdateDate, c.refreshed ? std::optional<DateTime>(now) : c.lastUpdate);
        // Both profiles are removed so that the next row starts with an empty list.
        ASSERT_TRUE(finished(action().deleteProfile(id)));
        ASSERT_TRUE(finished(action().deleteProfile(id + 1)));
        id += 2;
    }

    // A failure is logged and the run goes on with the next profile.
    server.route("/broken", {500, {}, "down"});
    Profile broken = urlProfile(1, "Broken", "/broken");
    broken.lastUpdateDate = std::nullopt;
    seed({broken});
    test::allowConnecting(*container, broken);
    // The run as a whole must succeed although the download got status 500; the log line with the
    // profile's id is the trace that remains.
    ASSERT_TRUE(finished(action().autoUpdateProfiles()));
    EXPECT_TRUE(log.containsSubstring("auto update profile 1: "));
}

TEST_F(ProfilesActionTest, RefreshingReappliesTheCurrentProfileOrTheCustomProfileThatUsesIt) {
    // A custom profile is built from the other profiles, so it can depend on a refresh of one that
    // is not current itself.
    Profile custom = Profile::normal("Mine");
    custom.id = 5;
    custom.type = ProfileType::custom;
    seed({urlProfile(1, "Work"), urlProfile(2, "Home"), custom});
    // The key under which a delayed apply waits. Whether it is pending tells if a refresh asked
    // for one, without running the apply.
    const TaskKey apply(FunctionTag::applyProfile);

    // The current profile: a re-apply after the quiet period.
    container->notifier(currentProfileIdProvider).setState(1);
    ASSERT_TRUE(finished(action().updateProfile(*listed(1))));
    EXPECT_TRUE(debouncer().isPending(apply));
    // Cleared so that the negative check in the next step does not see this request.
    debouncer().cancel(apply);

    // Another profile: only when the current custom profile takes it as a proxy provider.
    container->notifier(currentProfileIdProvider).setState(5);
    ASSERT_TRUE(finished(action().updateProfile(*listed(2))));
    // Whether the custom profile uses the refreshed one is looked up in the database. Draining
    // lets that lookup finish before its absence of effect is checked.
    fx.drain();
    EXPECT_FALSE(debouncer().isPending(apply));

    ProxyGroup group;
    group.profileId = 5;
    group.name = "Providers";
    // The group refers to the profile by its label: "Home" is profile 2.
    group.use = std::vector<std::string>{"Home"};
    fx.waitTask(fx.db->put(db::toCompanion(group)));
    ASSERT_TRUE(finished(action().updateProfile(*listed(2))));
    // The lookup can end after the refresh has returned, so this waits, while the direct case
    // above could be checked at once.
    ASSERT_TRUE(waitUntil([&] { return debouncer().isPending(apply); }));
}

TEST_F(ProfilesActionTest, DeletingChoosesTheNextCurrentProfileOrStopsProxying) {
    // Seeding leaves the current profile unset, so profile 4 below is the first to go through
    // putProfile() and becomes current although three others are listed.
    seed({urlProfile(1, "Work"), urlProfile(2, "Home"), urlProfile(3, "Spare")});
    action().putProfile(urlProfile(4, "Later"));
    test::writeFile(fileOf(4), kSubscriptionYaml);
    EXPECT_EQ(container->read(currentProfileIdProvider), 4); // the first one stored becomes current
    action().putProfile(urlProfile(5, "Other"));
    EXPECT_EQ(container->read(currentProfileIdProvider), 4); // and stays

    // A run time that is set means proxying is on. It is set directly here, without starting
    // anything, to watch which deletion clears it.
    container->notifier(runTimeProvider).setState(1000); // proxying
    ASSERT_TRUE(finished(action().deleteProfile(3)));    // not current: nothing else changes
    EXPECT_EQ(container->read(currentProfileIdProvider), 4);
    ASSERT_TRUE(finished(action().deleteProfile(4)));
    // With 1, 2 and 5 left, profile 1 takes over. Proxying goes on, because there is still a
    // profile to use.
    EXPECT_EQ(container->read(currentProfileIdProvider), 1);
    EXPECT_EQ(container->read(runTimeProvider), 1000);
    EXPECT_FALSE(std::filesystem::exists(fileOf(4)));

    // Neither is current, so both go without effect and profile 1 remains as the last one.
    for (std::int64_t id : {2, 5})
        ASSERT_TRUE(finished(action().deleteProfile(id)));
    // Not awaited through finished(): deleting the last profile stops proxying, and that would
    // wait for a clock nobody moves.
    auto last = test::start(action().deleteProfile(1));
    ASSERT_TRUE(waitUntil(
        [&] {
            clock.advance(100ms); // the stop's own waits run on the application clock
            return last->done();
        },
        15000));
    last->get();
    EXPECT_EQ(container->read(currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(container->read(runTimeProvider), std::nullopt);
}

TEST_F(ProfilesActionTest, RefreshingEveryProfileStopsAtTheFirstFailure) {
    server.route("/broken", {404, {}, "gone"});
    serve("/later", kSubscriptionYaml);
    // Still has the address "/sub" and differs in its type alone, so a download by mistake would
    // be visible as a request there.
    Profile local = urlProfile(1, "Local");
    local.type = ProfileType::file;
    // The order decides the result: 1 is skipped as a file, 2 fails with status 404, and 3 is not
    // reached.
    seed({local, urlProfile(2, "Broken", "/broken"), urlProfile(3, "Later", "/later")});
    auto run = settle(action().updateProfiles());
    EXPECT_TRUE(run->error);
    EXPECT_EQ(requestsFor("/sub"), 0u); // the file profile is not downloaded
    EXPECT_EQ(requestsFor("/broken"), 1u);
    EXPECT_EQ(requestsFor("/later"), 0u);
    // The mark must end on failure too, or the profile would appear to be updating for good.
    EXPECT_FALSE(container->read(isUpdatingProvider(listed(2)->updatingKey())));
}

TEST_F(ProfilesActionTest, ClearingAProfileNeverFailsAndLogsAtTheLevelOfTheCoreFailure) {
    // The code of the core's error picks the log level: debug for a lost connection, warning for a
    // refusal.
    const struct {
        const char* code;
        LogLevel level;
    } cases[] = {
        {"transport_disconnected", LogLevel::debug}, // the core is not there to answer
        {"service_refused", LogLevel::warning},
    };
    std::int64_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        test::writeFile(fileOf(id), kSubscriptionYaml);
        // Makes the core refuse the call. The profile's file must be deleted all the same, and the
        // task must end without an error.
        core.failWith["profile.clearEffect"] = c.code;
        // Entries of the setup or the previous row are dropped, so the search below finds a line
        // of this call.
        log.clear();
        ASSERT_TRUE(finished(action().clearEffect(id)));
        EXPECT_FALSE(std::filesystem::exists(fileOf(id)));
        const std::string expected = "clearEffect(" + std::to_string(id) + ") failed: ";
        const auto entries = log.entries();
        const auto line = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
            return entry.first.find(expected) != std::string::npos;
        });
        // Must stop the test here if no line was found, because the next check reads through the
        // iterator.
        ASSERT_NE(line, entries.end());
        EXPECT_EQ(line->second, c.level);
        ++id;
    }
}

TEST_F(ProfilesActionTest, APickInTheCurrentProfileIsStoredAndItsLineKeyRecordedOnce) {
    std::vector<LineKeyRecord> recorded;
    // The recorder has to be in the scope before the action runs. The vector is declared first, so
    // it outlives the scope whose factory refers to it.
    ServiceScope keys({platformLineKeysFactoryService.overrideWithValue([&recorded] {
        return std::shared_ptr<PlatformLineKeys>(std::make_shared<RecordingLineKeys>(recorded));
    })});
    // Without a current profile there is nothing to store a pick in, so the call does nothing and
    // raises no error.
    action().updateCurrentSelectedMap("Lines", "Up"); // no current profile
    EXPECT_TRUE(recorded.empty());

    Profile work = urlProfile(1, "Work");
    // A pick already present for another group, to show that a new one is added to the map and
    // does not replace it.
    work.selectedMap = {{"Auto", "Down"}};
    seed({work, urlProfile(2, "Home")});
    container->notifier(currentProfileIdProvider).setState(1);
    action().updateCurrentSelectedMap("Lines", "Up");
    action().updateCurrentSelectedMap("Lines", "Up"); // already the pick: nothing written or recorded
    const std::map<std::string, std::string> picked{{"Auto", "Down"}, {"Lines", "Up"}};
    EXPECT_EQ(listed(1)->selectedMap, picked);
    EXPECT_TRUE(listed(2)->selectedMap.empty());
    // Two calls, one record: repeating the same pick stops before anything is recorded.
    EXPECT_EQ(recorded, (std::vector<LineKeyRecord>{{1, "Lines", "Up"}}));
    // The row is written in the background, so the queue is drained before the database is read.
    fx.drain();
    EXPECT_EQ(storedRows()[0].selectedMap, picked);
}

} // namespace
} // namespace orbelle
