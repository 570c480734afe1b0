#include "app/common/preferences.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_invite_store.h"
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
    explicit OriginOnlyPlatformApi(std::optional<std::string> origin) : origin_(std::move(origin)) {}
    std::optional<std::string> apiOrigin() const override { return origin_; }

private:
    std::optional<std::string> origin_;
};

TEST(PlatformStoresTest, TheInviteStoreIsKeyedByTheCurrentOrigin) {
    test::FakeClock clock;
    test::TempDir dir;
    Preferences prefs([path = dir.file("shared_preferences.json").string()] { return test::pathTask(path); });
    ServiceScope scope({preferencesService.overrideWith(prefs)});
    struct Case {
        std::optional<std::string> origin;
        std::string key;
    };
    const Case cases[] = {
        {"https://api.orbelle.test:8443/api/v1", "orbelle.invite.v1.https://api.orbelle.test:8443"},
        {"https://api.orbelle.test:443", "orbelle.invite.v1.https://api.orbelle.test"},
        {std::nullopt, "orbelle.invite.v1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ProviderContainer container(
            {platformApiProvider.overrideWithValue(std::make_shared<OriginOnlyPlatformApi>(c.origin))});
        const std::shared_ptr<PlatformInviteStore> store = container.read(platformInviteStoreProvider);
        EXPECT_EQ(store->preferencesKey(), c.key);
        test::waitTask(store->capture(QUrl("orbelle://register?code=FRIEND")));
        EXPECT_TRUE(test::waitTask(prefs.store())->getString(c.key).has_value());
        EXPECT_EQ(test::waitTask(store->read()), "FRIEND");
    }
}

} // namespace
} // namespace orbelle
