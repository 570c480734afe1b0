#include "app/common/secure_store.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_discovery.h"
#include "app/platform/platform_endpoints.h"
#include "app/platform/run_platform_config.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_public_config.h"
#include "tests/providers/platform_stand_in_support.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

// Holds the clock, the service and one container per test. The container is declared last, so it
// is destroyed before the service its client talks to.
class PlatformPublicConfigTest : public ::testing::Test {
protected:
    PlatformPublicConfigTest() { AppLocalizations::load("en"); }

    // Overrides the API client and nothing else, so no session exists. A second call in one test
    // would replace container_ and leave the earlier reference dangling.
    ProviderContainer& signedOutContainer() {
        container_ = std::make_unique<ProviderContainer>(
            std::vector<Override>{platformApiProvider.overrideWithValue(stand_.client())});
        return *container_;
    }
    // The log is cumulative over both origins, so the expected numbers are totals since the test
    // began, not differences between steps.
    std::size_t optionRequests() const { return stand_.requestsTo("guest/comm/config").size(); }

    test::FakeClock clock_;
    test::StandInService stand_;
    std::unique_ptr<ProviderContainer> container_;
};

TEST_F(PlatformPublicConfigTest, RefreshesShareOneRequestAndAFailedOneKeepsTheOptionsShown) {
    ProviderContainer& container = signedOutContainer();
    auto& options = container.notifier(platformPublicConfigProvider);
    const Json first = test::waitTask(options.future());
    EXPECT_EQ(first["app_description"], "The stand-in platform");
    EXPECT_EQ(optionRequests(), 1u);

    // Both refreshes start before the event loop runs again, so the second finds the first still
    // under way. The total therefore goes from 1 to 2, not to 3.
    auto a = startSettled(options.refresh());
    auto b = startSettled(options.refresh());
    ASSERT_TRUE(test::waitUntil([&] { return a->done() && b->done(); }));
    EXPECT_EQ(a->get(), first);
    EXPECT_EQ(b->get(), first);
    EXPECT_EQ(optionRequests(), 2u);

    stand_.setAllFaults(standin::OriginFault::unavailable);
    // The caller gets the exception while the provider state stays as it was: the checks below
    // find the old value and no error.
    EXPECT_THROW(test::waitTask(options.refresh()), PlatformApiException);
    const AsyncValue<Json> shown = container.read(platformPublicConfigProvider);
    EXPECT_FALSE(shown.hasError());
    ASSERT_TRUE(shown.hasValue());
    EXPECT_EQ(*shown.valueOrNull(), first);
}

TEST_F(PlatformPublicConfigTest, TheErrorShowsOnlyWhileNothingWasEverLoaded) {
    stand_.setAllFaults(standin::OriginFault::unavailable);
    ProviderContainer& container = signedOutContainer();
    auto& options = container.notifier(platformPublicConfigProvider);
    // Neither the first load nor the refresh has a value to fall back on, so here the failure
    // becomes the state itself.
    EXPECT_THROW(test::waitTask(options.future()), PlatformApiException);
    EXPECT_THROW(test::waitTask(options.refresh()), PlatformApiException);
    EXPECT_TRUE(container.read(platformPublicConfigProvider).hasError());

    stand_.setAllFaults(standin::OriginFault::none);
    clock_.advance(std::chrono::minutes(10)); // the failed origins' cool-down
    test::waitTask(options.refresh());
    EXPECT_TRUE(container.read(platformPublicConfigProvider).hasValue());
    EXPECT_FALSE(container.read(platformPublicConfigProvider).hasError());
}

TEST_F(PlatformPublicConfigTest, AboutChannelsComeFromTheOptionsAndNeedAConfiguredClient) {
    ProviderContainer& container = signedOutContainer();
    const auto channels = test::waitTask(container.notifier(platformAboutChannelsProvider).future());
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].id, "website");
    EXPECT_EQ(channels[0].icon, "globe");
    EXPECT_EQ(optionRequests(), 1u);

    // Without a configuration: no client origin, no request, no channels, nothing preloaded.
    test::TestHome home;
    // No override at all, so the client comes from the providers' own defaults. The count of 1
    // checked at the end is still the request of the first container.
    ProviderContainer bare;
    EXPECT_FALSE(bare.read(platformConfiguredProvider));
    EXPECT_TRUE(test::waitTask(bare.notifier(platformAboutChannelsProvider).future()).empty());
    test::waitTask(preloadPlatformData(bare));
    EXPECT_FALSE(bare.read(platformPublicConfigProvider).hasValue());
    EXPECT_FALSE(fs::exists(home.home() / "platform-discovery"));
    EXPECT_EQ(optionRequests(), 1u);
}

TEST_F(PlatformPublicConfigTest, PreloadingLoadsTheOptionsOnceAndSwallowsFailures) {
    ProviderContainer& container = signedOutContainer();
    test::waitTask(preloadPlatformData(container));
    EXPECT_TRUE(container.read(platformPublicConfigProvider).hasValue());
    EXPECT_EQ(optionRequests(), 1u);

    stand_.setAllFaults(standin::OriginFault::unavailable);
    // A new container is needed because the first one already holds the options, and a failure
    // would not replace them as the state.
    ProviderContainer failing({platformApiProvider.overrideWithValue(stand_.client())});
    EXPECT_NO_THROW(test::waitTask(preloadPlatformData(failing)));
    EXPECT_TRUE(failing.read(platformPublicConfigProvider).hasError());
}

TEST_F(PlatformPublicConfigTest, TheClientReadsDiscoveryFromTheDataDirectoryOnlyWithSourcesOrKeys) {
    test::TestHome home;
    MemorySecureStore secrets;
    ServiceScope scope({secureStoreService.overrideWith(secrets)});
    standin::DiscoveryPublication publication;
    // An origin the configuration does not name, so finding it in the client shows that the cached
    // document was read.
    publication.apiOrigins = {"https://api7.orbelle.test"};
    const fs::path folder = home.home() / "platform-discovery";
    fs::create_directories(folder);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // client looks for the file.
    std::ofstream(folder / platformDiscoveryCacheFileName(stand_.platform.platformId()))
        << stand_.platform.discoveryEnvelopeText(publication);

    struct Case {
        const char* name;
        std::vector<std::string> sources;
        bool keys;
        std::vector<std::string> origins;
    };
    const PlatformConfig discovering = PlatformConfig::fromJson(stand_.platform.configDocument(11, {"main"}));
    // The rows switch sources and keys together. With both, the client takes api7 from the file;
    // with neither, it stays on the configured origins although the same file is there.
    for (const Case& c : {Case{"sources", {"main"}, true, {"https://api7.orbelle.test"}},
                          Case{"neither", {}, false, discovering.apiOrigins}}) {
        SCOPED_TRACE(c.name);
        // Each row changes its own copy, so clearing the keys does not reach the shared
        // configuration.
        auto config = std::make_shared<PlatformConfig>(discovering);
        config->discoverySources = c.sources;
        if (!c.keys) config->discoveryVerificationKeys.clear();
        // Overrides the configuration instead of the client, so that platformApiProvider builds
        // the client being checked.
        ProviderContainer container(
            {runPlatformConfigService.overrideWithValue(std::shared_ptr<const PlatformConfig>(config))});
        const std::shared_ptr<PlatformApi> api = container.read(platformApiProvider);
        // The origins are compared after preparation has finished, since that is the step given
        // the chance to replace the configured ones.
        test::waitTask(api->endpoints().prepare());
        EXPECT_EQ(api->endpoints().origins(), c.origins);
    }
}

} // namespace
} // namespace orbelle
