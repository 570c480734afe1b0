// Rule providers prepared for a setup and refreshed through the core: what is fetched, what is
// stored, and how a change reaches the running configuration.
#include "app/common/debouncer.h"
#include "app/core/core_controller.h"
#include "app/core/core_protocol.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/models/config.h"
#include "app/models/rule.h"
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/setup_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace orbelle {
namespace {

using test::PlannedCoreHandler;

class ClashProvidersActionTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::TestHome home;
    test::DatabaseFixture fx;
    test::CaptureLog log;
    PlannedCoreHandler handler;
    CoreController controller{handler};
    std::unique_ptr<ProviderContainer> container;
    Subscription keepList;

    void make(std::optional<Profile> current = std::nullopt) {
        Config config = Config::realFromJson(nullptr);
        std::vector<Profile> profiles;
        if (current) {
            config.currentProfileId = current->id;
            profiles.push_back(*current);
        }
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(profilesProvider.overrideWithValue(profiles));
        overrides.push_back(coreHandlerProvider.overrideWithValue(&controller));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        keepList = container->listen(clashProvidersProvider, [](const auto*, const auto&) {});
    }
    void TearDown() override {
        debouncer().cancel(TaskKey(FunctionTag::applyProfile));
        keepList.cancel();
        fx.drain();
        container.reset();
    }
    ClashProvidersAction& action() { return container->notifier(clashProvidersActionProvider); }
    static ClashProvider provider(std::string url,
                                  RuleProviderBehavior behavior = RuleProviderBehavior::domain) {
        ClashProvider p;
        p.id = 3;
        p.label = "ads";
        p.url = std::move(url);
        p.behavior = behavior;
        return p;
    }
    std::string path(QCoro::Task<std::string> task) { return fx.waitTask(std::move(task)); }
    void touch(const std::string& file) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << "payload:\n  - example.com\n";
    }
    static Json learned(const char* behavior, const char* format) {
        return Json{{"behavior", behavior}, {"format", format}};
    }
    std::vector<ClashProvider> storedRows() { return fx.waitTask(fx.db->clashProvidersDao().query().get()); }
    // The list's first answer may predate the row just stored; the action reads the list.
    bool listed(const ClashProvider& p) {
        return fx.spinUntil([&] {
            const AsyncValue<std::vector<ClashProvider>> held = container->read(clashProvidersProvider);
            const std::vector<ClashProvider>* list = held.valueOrNull();
            return list && std::find(list->begin(), list->end(), p) != list->end();
        });
    }
};

TEST_F(ClashProvidersActionTest, PrepareFetchesOnlyARemoteSetWhoseSourceIsMissingAndNeverFails) {
    make();
    const ClashProvider remote = provider("https://rules.example.com/ads.yaml");

    // The file the core reads is there: nothing to do.
    touch(path(remote.corePath()));
    EXPECT_EQ(fx.waitTask(action().prepare(remote)), remote);
    EXPECT_TRUE(handler.calls.empty());
    std::filesystem::remove(path(remote.corePath()));

    // The source is there: compiled from it, without fetching.
    touch(path(remote.path()));
    handler.answerNext(CoreMethod::ruleSetCompile, learned("domain", "yaml"));
    EXPECT_EQ(fx.waitTask(action().prepare(remote)), remote);
    EXPECT_EQ(handler.arguments.back()["url"], "");
    std::filesystem::remove(path(remote.path()));

    // Nothing there: fetched, and what the core learned is stored. A set the core does not compile
    // is read from its source, so a compiled file left from when it was compiled goes.
    ClashProvider plain = remote;
    plain.behavior = RuleProviderBehavior::classical;
    plain.format = RuleProviderFormat::text;
    touch(path(plain.compiledPath()));
    handler.answerNext(CoreMethod::ruleSetCompile, learned("classical", "yaml"));
    const ClashProvider prepared = fx.waitTask(action().prepare(plain));
    EXPECT_EQ(handler.arguments.back()["url"], remote.url);
    EXPECT_EQ(prepared.format, RuleProviderFormat::yaml);
    EXPECT_FALSE(std::filesystem::exists(path(plain.compiledPath())));
    EXPECT_EQ(path(prepared.corePath()), path(prepared.path()));
    ASSERT_EQ(storedRows().size(), 1u);
    EXPECT_EQ(storedRows()[0].format, RuleProviderFormat::yaml);

    // The core fails: the provider goes to the setup unchanged.
    handler.failNext(CoreMethod::ruleSetCompile,
                     CoreMethodException("rule_set_empty", "The rule set is empty"));
    EXPECT_EQ(fx.waitTask(action().prepare(remote)), remote);
    EXPECT_TRUE(log.containsSubstring("prepare rule set ads: "));
}

TEST_F(ClashProvidersActionTest, AProviderEditedWhileTheCoreFetchedIsNotWrittenBack) {
    make();
    const ClashProvider remote = provider("https://rules.example.com/ads.yaml");
    fx.waitTask(fx.db->put(db::toCompanion(remote)));
    ASSERT_TRUE(listed(remote));

    Completer<void> held = handler.holdNext(CoreMethod::ruleSetCompile, learned("domain", "yaml"));
    auto put = test::start(action().putProvider(remote, remote));
    fx.drain();
    ClashProvider moved = remote;
    moved.url = "https://rules.example.com/other.yaml"; // another cache file
    container->notifier(clashProvidersProvider).put(moved);
    fx.drain();
    touch(path(remote.path())); // what the fetch left behind
    held.complete();
    ASSERT_TRUE(fx.spinUntil([&] { return put->done(); }));
    fx.drain();

    EXPECT_EQ(put->get(), moved);                               // the latest stored version
    EXPECT_FALSE(std::filesystem::exists(path(remote.path()))); // the fetched files are cleared
    ASSERT_EQ(storedRows().size(), 1u);
    EXPECT_EQ(storedRows()[0].url, moved.url); // nothing was written back over the edit
}

TEST_F(ClashProvidersActionTest, AFailedReloadInTheRunningCoreFallsBackToAForcedReapply) {
    Profile custom = Profile::normal("Mine");
    custom.id = 5;
    custom.type = ProfileType::custom;
    fx.waitTask(fx.db->profilesDao().put(custom));
    Rule rule = Rule::parse("RULE-SET,ads,REJECT", 40);
    rule.profileId = custom.id;
    rule.order = "a";
    fx.waitTask(fx.db->put(db::toCompanion(rule)));
    make(custom);

    const ClashProvider remote = provider("https://rules.example.com/ads.yaml");
    fx.waitTask(fx.db->put(db::toCompanion(remote)));
    ASSERT_TRUE(listed(remote));

    // Same behaviour and format: only the rule-set files changed, so the core reloads it.
    handler.answerNext(CoreMethod::ruleSetCompile, learned("domain", "yaml"));
    handler.failNext(CoreMethod::providerUpdate,
                     CoreMethodException("provider_not_found", "No provider named ads"));
    EXPECT_EQ(fx.waitTask(action().putProvider(remote, remote)), remote);
    ASSERT_TRUE(fx.spinUntil([&] { return handler.count("provider.update") == 1; }));
    ASSERT_TRUE(fx.spinUntil([&] { return debouncer().isPending(TaskKey(FunctionTag::applyProfile)); }));
    EXPECT_TRUE(log.containsSubstring("reload ads failed: "));
}

} // namespace
} // namespace orbelle
