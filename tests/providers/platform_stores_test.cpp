/*
 * Checks how the platform's persistent stores are keyed and that the installation fields are read
 * once per container. Each test puts in-memory or temporary storage behind the real providers and
 * gives them a client that merely reports an origin. It then compares the key a store chose with
 * the expected one and looks into the storage to see what was written or removed. The service
 * scope must exist before a container reads a provider, since the stores pick up their storage
 * from it.
 */
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_credentials.h"
#include "app/platform/platform_invite_store.h"
#include "app/platform/platform_login_store.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_stores.h"

#include "tests/support/fake_clock.h"
#include "tests/support/path_task.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// A client whose current origin the test names.
class OriginOnlyPlatformApi final : public PlatformApi {
public:
    // Passes on the configuration, which may be null, and the origin reported below is the test's
    // own. No request is sent by these tests.
    explicit OriginOnlyPlatformApi(std::optional<std::string> origin,
                                   std::shared_ptr<const PlatformConfig> config = nullptr)
        : PlatformApi(PlatformApiOptions{std::move(config), nullptr, std::nullopt}),
          origin_(std::move(origin)) {}
    std::optional<std::string> apiOrigin() const override { return origin_; }

private:
    std::optional<std::string> origin_;
};

TEST(PlatformStoresTest, TheInviteStoreIsKeyedByTheCurrentOrigin) {
    test::FakeClock clock;
    test::TempDir dir;
    // The path is resolved through a function returning a task, so the preferences open their file
    // when first used, not here.
    Preferences prefs([path = dir.file("shared_preferences.json").string()] { return test::pathTask(path); });
    ServiceScope scope({preferencesService.overrideWith(prefs)});
    struct Case {
        std::optional<std::string> origin;
        std::string key;
    };
    // The key ends in scheme, host and port. A path such as /api/v1 is cut off, 8443 stays, and
    // 443 is dropped as the default port of https. Without an origin the bare prefix is the key.
    const Case cases[] = {
        {"https://api.orbelle.test:8443/api/v1", "orbelle.invite.v1.https://api.orbelle.test:8443"},
        {"https://api.orbelle.test:443", "orbelle.invite.v1.https://api.orbelle.test"},
        {std::nullopt, "orbelle.invite.v1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A container per row, because a store that was already created keeps the key of its
        // origin.
        ProviderContainer container(
            {platformApiProvider.overrideWithValue(std::make_shared<OriginOnlyPlatformApi>(c.origin))});
        const std::shared_ptr<PlatformInviteStore> store = container.read(platformInviteStoreProvider);
        EXPECT_EQ(store->preferencesKey(), c.key);
        // The code is taken from the link's query and stored under the key just checked; reading
        // it back goes through the same store.
        test::waitTask(store->capture(QUrl("orbelle://register?code=FRIEND")));
        EXPECT_TRUE(test::waitTask(prefs.store())->getString(c.key).has_value());
        EXPECT_EQ(test::waitTask(store->read()), "FRIEND");
    }
}

TEST(PlatformStoresTest, TheLoginStoreIsKeyedByThePlatformIdElseTheOrigin) {
    test::FakeClock clock;
    MemorySecureStore secrets;
    ServiceScope scope({secureStoreService.overrideWith(secrets)});
    auto config = std::make_shared<PlatformConfig>();
    config->platformId = "orbelle-test";
    config->legacyOrigins = {"https://old.orbelle.test"};
    // The entry must be in place before the first load, which is the moment old entries are looked
    // for.
    const std::string legacy = platformCredentialKey("logins", "https://old.orbelle.test", 1);
    test::waitTask(secrets.write(legacy, R"([{"email":"old@orbelle.test"}])"));

    ProviderContainer configured({platformApiProvider.overrideWithValue(
        std::make_shared<OriginOnlyPlatformApi>("https://api.orbelle.test", config))});
    const auto logins = configured.read(platformLoginStoreProvider);
    EXPECT_EQ(logins->storageKey(), platformCredentialKey("logins", "orbelle-test"));
    // Loading finds nothing under the platform id, takes the entry of the legacy origin and
    // removes it there. The second field is empty because the old entry held just an e-mail.
    EXPECT_EQ(test::waitTask(logins->load()),
              (std::vector<SavedPlatformLogin>{{"old@orbelle.test", std::nullopt}}));
    EXPECT_EQ(secrets.peek(legacy), std::nullopt);

    // Without a configuration there is no platform id, so the origin takes its place in the key,
    // again without its path /x.
    ProviderContainer unconfigured({platformApiProvider.overrideWithValue(
        std::make_shared<OriginOnlyPlatformApi>("https://api.orbelle.test/x"))});
    EXPECT_EQ(unconfigured.read(platformLoginStoreProvider)->storageKey(),
              platformCredentialKey("logins", "https://api.orbelle.test", 1));
}

TEST(PlatformStoresTest, TheInstallationFieldsAreLoadedOnceForTheRun) {
    test::FakeClock clock;
    MemorySecureStore secrets;
    ServiceScope scope({secureStoreService.overrideWith(secrets), globalStateService.overrideWithNew()});
    // The version reported among the fields comes from here, so it has to be set before the
    // provider is first read.
    globalState().setPackageInfo({"Orbelle VPN", "orbelle", "2.3.4", "9"});
    ProviderContainer container;
    const Json fields = test::waitTask(container.notifier(platformInstallationFieldsProvider).future());
    EXPECT_EQ(fields["installation_id"], secrets.peek(std::string(PlatformInstallationStore::kIdKey)));
    EXPECT_EQ(fields["app_version"], "2.3.4");
    EXPECT_EQ(fields["platform"], "linux");
    // With the stored id gone, a second read of the storage could not return the same fields.
    // Equality therefore shows that the first result was kept.
    test::waitTask(secrets.remove(std::string(PlatformInstallationStore::kIdKey)));
    EXPECT_EQ(test::waitTask(container.notifier(platformInstallationFieldsProvider).future()), fields);
}

} // namespace
} // namespace orbelle
