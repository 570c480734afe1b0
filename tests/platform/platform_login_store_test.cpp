#include "app/common/secure_store.h"
#include "app/platform/platform_credentials.h"
#include "app/platform/platform_login_store.h"

#include "tests/support/database_fixture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using Logins = std::vector<SavedPlatformLogin>;

const std::string kLoginsOrigin = "https://api.orbelle.test";

class PlatformLoginStoreTest : public ::testing::Test {
protected:
    PlatformLoginStore storeFor(std::optional<std::string> platformId, std::vector<std::string> legacy = {}) {
        return PlatformLoginStore(secrets, std::move(legacy), kLoginsOrigin, std::move(platformId));
    }
    std::string keyOf(const std::string& platformId) { return platformCredentialKey("logins", platformId); }

    test::GatedSecureStore secrets;
    PlatformLoginStore logins{secrets, {}, kLoginsOrigin, "platform-a"};
};

TEST_F(PlatformLoginStoreTest, RecordingKeepsOneEntryPerAddressNewestFirst) {
    test::runTask(logins.record("ada@example.com", "one", true));
    test::runTask(logins.record("bob@example.com", "two", true));
    // The same address in other letter case and with spaces replaces the first, in first place.
    test::runTask(logins.record("  ADA@Example.com ", "three", true));
    EXPECT_EQ(test::runTask(logins.load()),
              (Logins{{"ADA@Example.com", "three"}, {"bob@example.com", "two"}}));

    // Without remembering, the earlier password goes too; forgetting keeps the address.
    test::runTask(logins.record("bob@example.com", "ignored", false));
    test::runTask(logins.forgetPassword(" ada@EXAMPLE.com"));
    EXPECT_EQ(test::runTask(logins.load()),
              (Logins{{"bob@example.com", std::nullopt}, {"ADA@Example.com", std::nullopt}}));
    EXPECT_EQ(secrets.peek(keyOf("platform-a")),
              R"([{"email":"bob@example.com"},{"email":"ADA@Example.com"}])");
}

TEST_F(PlatformLoginStoreTest, AnEleventhAddressDropsTheOldest) {
    for (int i = 0; i < 11; ++i)
        test::runTask(logins.record("user" + std::to_string(i) + "@example.com", std::nullopt, false));
    const Logins stored = test::runTask(logins.load());
    ASSERT_EQ(stored.size(), 10u);
    EXPECT_EQ(stored.front().email, "user10@example.com");
    EXPECT_EQ(stored.back().email, "user1@example.com");
}

TEST_F(PlatformLoginStoreTest, StoredTextIsReadTolerantly) {
    struct Case {
        const char* name;
        std::string text;
        Logins expected;
    };
    const Case cases[] = {
        {"not JSON", "{[", {}},
        {"not a list", R"({"email":"a@b.c"})", {}},
        {"duplicates by case", R"([{"email":"A@b.c","password":"p"},{"email":" a@B.c "}])", {{"A@b.c", "p"}}},
        {"bad entries skipped",
         R"([1,{"email":7},{"email":"   "},{"email":" c@d.e ","password":5},{"password":"x"}])",
         {{"c@d.e", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::runTask(secrets.write(keyOf("platform-a"), c.text));
        EXPECT_EQ(test::runTask(logins.load()), c.expected);
    }
    std::string many = "[";
    for (int i = 0; i < 12; ++i)
        many += std::string(i ? "," : "") + R"({"email":"u)" + std::to_string(i) + R"(@x.y"})";
    test::runTask(secrets.write(keyOf("platform-a"), many + "]"));
    EXPECT_EQ(test::runTask(logins.load()).size(), 10u);
}

TEST_F(PlatformLoginStoreTest, EachPlatformKeepsItsOwnList) {
    test::runTask(logins.record("ada@example.com", "pw", true));
    PlatformLoginStore other = storeFor("platform-b");
    EXPECT_TRUE(test::runTask(other.load()).empty());

    // Without a platform id the list is keyed by the current origin, in the earlier layout.
    PlatformLoginStore unconfigured = storeFor(std::nullopt, {"https://old.orbelle.test"});
    EXPECT_EQ(unconfigured.storageKey(), platformCredentialKey("logins", kLoginsOrigin, 1));
    test::runTask(unconfigured.record("x@y.z", std::nullopt, false));
    EXPECT_EQ(test::runTask(logins.load()).size(), 1u);
}

TEST_F(PlatformLoginStoreTest, MigrationTakesTheFirstFilledLegacyKeyAndDeletesThemAll) {
    const std::vector<std::string> origins = {
        "https://empty.orbelle.test", "https://one.orbelle.test:443/api", "https://two.orbelle.test:8443"};
    const std::string empty = platformCredentialKey("logins", "https://empty.orbelle.test", 1);
    const std::string one = platformCredentialKey("logins", "https://one.orbelle.test", 1);
    const std::string two = platformCredentialKey("logins", "https://two.orbelle.test:8443", 1);
    test::runTask(secrets.write(one, R"([{"email":"first@x.y"}])"));
    test::runTask(secrets.write(two, R"([{"email":"second@x.y"}])"));

    // A refused write leaves the marker unwritten and the legacy entries in place.
    PlatformLoginStore migrating = storeFor("platform-a", origins);
    secrets.failNextWrites = 1;
    EXPECT_ANY_THROW(test::runTask(migrating.load()));
    EXPECT_EQ(secrets.peek(keyOf("platform-a") + ".migrated"), std::nullopt);
    EXPECT_TRUE(secrets.peek(one));

    EXPECT_EQ(test::runTask(migrating.load()), (Logins{{"first@x.y", std::nullopt}}));
    EXPECT_EQ(secrets.peek(keyOf("platform-a") + ".migrated"), "1");
    for (const std::string& legacy : {empty, one, two})
        EXPECT_EQ(secrets.peek(legacy), std::nullopt);

    // Once marked, a legacy entry that turns up again is left alone.
    test::runTask(secrets.write(two, R"([{"email":"late@x.y"}])"));
    EXPECT_EQ(test::runTask(migrating.load()), (Logins{{"first@x.y", std::nullopt}}));
    EXPECT_TRUE(secrets.peek(two));
}

TEST(PlatformCredentialMigration, CopiesCompanionsOfTheWinnerAndKeepsAFilledTarget) {
    MemorySecureStore secrets;
    test::runTask(secrets.write("old.a.profiles", "stale"));
    test::runTask(secrets.write("old.b", "session-b"));
    test::runTask(secrets.write("old.b.profiles", "profiles-b"));
    test::runTask(
        migratePlatformCredential(secrets, "new", {"old.a", "old.b", "old.b", "new"}, {".profiles"}));
    EXPECT_EQ(secrets.peek("new"), "session-b");
    EXPECT_EQ(secrets.peek("new.profiles"), "profiles-b");
    EXPECT_EQ(secrets.size(), 3u); // new, new.profiles, new.migrated

    MemorySecureStore filled;
    test::runTask(filled.write("new", "kept"));
    test::runTask(filled.write("old", "dropped"));
    test::runTask(migratePlatformCredential(filled, "new", {"old"}));
    EXPECT_EQ(filled.peek("new"), "kept");
    EXPECT_EQ(filled.peek("new.migrated"), "1");
    EXPECT_EQ(filled.peek("old"), std::nullopt);
}

TEST_F(PlatformLoginStoreTest, OperationsRunInCallOrderAndAFailureDoesNotStopTheNext) {
    secrets.writeGate.emplace();
    auto first = test::start(logins.record("a@x.y", std::nullopt, false));
    auto second = test::start(logins.record("b@x.y", std::nullopt, false));
    auto loaded = test::start(logins.load());
    EXPECT_EQ(secrets.mostWriting, 1);
    EXPECT_FALSE(loaded->done());

    secrets.failNextWrites = 1; // the first write, once the gate opens
    Completer<void> gate = *secrets.writeGate;
    secrets.writeGate.reset();
    gate.complete();
    ASSERT_TRUE(first->done() && second->done() && loaded->done());
    EXPECT_TRUE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(loaded->get(), (Logins{{"b@x.y", std::nullopt}}));
    EXPECT_EQ(toString(SavedPlatformLogin{"a@x.y", "secret"}).find("secret"), std::string::npos);
}

} // namespace
} // namespace orbelle
