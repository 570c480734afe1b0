/*
 * Checks the conversion of a settings document in the earlier layout into the current records, ids
 * and files. Most tests parse a JSON text, run the migration against a temporary home folder and
 * inspect the returned data as well as the files left on disk. The old text ids become numeric
 * ones drawn from a shared generator, so the fixture fixes the clock and resets that generator to
 * make each new id predictable. Further tests cover sparse documents, documents that must be
 * refused, and profile ids that lead out of the profiles folder.
 */
#include "app/common/snowflake.h"
#include "app/models/config.h"
#include "app/models/legacy_migration.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

// A document of the earlier layout: settings, two scripts, global rules, and three profiles with
// their own rules, switched-off rules and scripts.
constexpr const char* kLegacyDocument = R"({
  "isAccessControl": true,
  "accessControl": {"mode": "acceptSelected", "acceptList": ["org.app"]},
  "vpnProps": {"ipv6": true},
  "dav": {"uri": "https://dav.example", "user": "me", "password": "clear"},
  "appSetting": {"recoveryStrategy": "override", "showLabel": false, "testUrl": "https://t.example/204"},
  "proxiesStyle": {"cardType": "expand", "iconStyle": "icon"},
  "scripts": [],
  "scriptProps": {"scripts": [
    {"id": "s1", "label": "Rewrite", "content": "function main(c) { return c; }"},
    {"id": "s2", "label": "No content"}
  ]},
  "rules": [
    {"id": "r1", "value": "DOMAIN-SUFFIX,example.com,DIRECT"},
    {"id": "shared", "value": "MATCH,Proxy"}
  ],
  "profiles": [
    {"id": "p1", "label": "Sub", "url": "https://sub.example/t", "autoUpdateDuration": 3600000000,
     "overwrite": {"type": "script",
                   "standardOverwrite": {"addedRules": [{"id": "a1", "value": "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"}],
                                         "disabledRuleIds": ["r1", "a2", "gone"]},
                   "scriptOverwrite": {"scriptId": "s1"}}},
    {"id": "p2", "label": "Local", "url": "", "autoUpdateDuration": 86400000000,
     "overwrite": {"type": "standard",
                   "standardOverwrite": {"addedRules": [{"id": "a2", "value": "DOMAIN,x.com,REJECT"}]},
                   "scriptOverwrite": {"scriptId": "unknown"}}},
    {"label": "No id", "autoUpdateDuration": 1},
    {"id": "shared", "label": "Plain", "autoUpdateDuration": 1}
  ],
  "currentProfileId": "p2"
})";

// The fake clock stands still, so the ids of one test share a millisecond and count up from base
// in the order they are drawn.
struct LegacyMigrationTest : ::testing::Test {
    test::TestHome home;
    test::FakeClock clock;
    std::int64_t base = 0;

    // Computes the first id the way the generator lays it out: milliseconds since its epoch from
    // bit 22 up, the node from bit 12, and the sequence in the low 12 bits. Those low bits are
    // zero here, so base + 3 is the fourth id drawn.
    LegacyMigrationTest() {
        // The generator outlives a test. A sequence left over from an earlier one would shift
        // every expected id.
        snowflake().resetForTesting();
        // Ids drawn in one millisecond differ only in their sequence.
        base =
            ((std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count() -
              Snowflake::kEpochMs)
             << 22) |
            (Snowflake::kNode << 12);
    }
    // Resets once more so that tests running later in the same process don't start from this
    // fixture's clock and sequence.
    ~LegacyMigrationTest() override { snowflake().resetForTesting(); }

    fs::path profiles() const { return home.home() / "profiles"; }
};

// Builds the expected records by hand and compares them in one go, then looks at the settings map,
// the files and the text form one by one.
TEST_F(LegacyMigrationTest, DocumentMigratesToTheExpectedData) {
    // Only p1 and p2 get a file. The third migrated profile has none, which must not stop the
    // migration.
    test::writeFile(profiles() / "p1.yaml", "proxies: [p1]");
    test::writeFile(profiles() / "p2.yaml", "proxies: [p2]");
    MigrationData data = test::waitTask(oldToNowTask(Json::parse(kLegacyDocument)));

    // Processing order: scripts, global rules, then each profile and its added rules.
    const std::int64_t s1 = base, r1 = base + 1, shared = base + 2, p1 = base + 3, a1 = base + 4,
                       p2 = base + 5, a2 = base + 6;
    // Script s2 has no content, so it is left out and draws no id: rule r1 follows s1 directly
    // with base + 1.
    MigrationData expected;
    expected.scripts = {Script{s1, "Rewrite", clock.now(), std::nullopt, std::nullopt}};
    // An added rule becomes an ordinary rule tied to its profile by profileId, while the global
    // rules keep that field at its default.
    Rule added1 = Rule::parse("IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", a1);
    added1.profileId = p1;
    Rule added2 = Rule::parse("DOMAIN,x.com,REJECT", a2);
    added2.profileId = p2;
    expected.rules = {Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", r1), Rule::parse("MATCH,Proxy", shared),
                      added1, added2};
    // Profile p1 switches off r1, a2 and gone. Only r1 is known at that point: a2 belongs to p2,
    // which is processed later, and gone exists nowhere.
    expected.disabledRules = {DisabledRule{p1, r1}};

    // A url makes the profile a subscription. The old interval counts microseconds, so 3600000000
    // is one hour.
    Profile sub;
    sub.id = p1;
    sub.type = ProfileType::url;
    sub.label = "Sub";
    sub.url = "https://sub.example/t";
    sub.autoUpdateDuration = std::chrono::hours{1};
    sub.extendType = ExtendType::script;
    sub.scriptId = s1;
    // The empty url leaves the default type, and the script id "unknown" matches no script, so
    // scriptId stays unset.
    Profile local;
    local.id = p2;
    local.label = "Local";
    local.autoUpdateDuration = std::chrono::hours{24};
    Profile plain;
    plain.id = shared; // the same legacy text as a rule: the same new id
    plain.label = "Plain";
    plain.autoUpdateDuration = std::chrono::microseconds{1};
    expected.profiles = {sub, local, plain};

    // The map is copied into the expected data so that the comparison below decides on the records
    // alone. Its keys are checked separately afterwards.
    ASSERT_TRUE(data.configMap);
    expected.configMap = data.configMap;
    EXPECT_EQ(data, expected) << toString(data.rules) << "\n" << toString(data.profiles);

    const Json& map = *data.configMap;
    EXPECT_EQ(map["currentProfileId"], p2);
    EXPECT_EQ(map["profiles"][1]["scriptId"], nullptr);
    // Index 3 is the profile labelled Plain: the entry without an id gives no record but keeps its
    // place in the map. Without an overwrite block no extend keys are added.
    EXPECT_FALSE(map["profiles"][3].contains("extendType"));
    EXPECT_FALSE(map["profiles"][3].contains("scriptId"));
    EXPECT_EQ(map["rules"][0]["id"], r1);

    // Files: the script text, and each profile file under its new name.
    EXPECT_EQ(test::readFile(home.home() / "scripts" / (std::to_string(s1) + ".js")),
              "function main(c) { return c; }");
    EXPECT_EQ(test::readFile(profiles() / (std::to_string(p1) + ".yaml")), "proxies: [p1]");
    EXPECT_EQ(test::readFile(profiles() / (std::to_string(p2) + ".yaml")), "proxies: [p2]");
    EXPECT_FALSE(fs::exists(profiles() / (std::to_string(shared) + ".yaml"))); // its old file was missing

    // The settings map reads as the current document.
    Config config = Config::realFromJson(map);
    // Old keys and values move to new places: accessControl goes under vpnProps, recoveryStrategy
    // becomes restoreStrategy, testUrl lands in patchClashConfig, "expand" reads as loose and
    // "icon" as plain. The file name backup.zip is not in the old document and is filled in.
    EXPECT_EQ(config.currentProfileId, p2);
    EXPECT_TRUE(config.vpnProps.ipv6);
    EXPECT_TRUE(config.vpnProps.accessControlProps.enable);
    EXPECT_EQ(config.vpnProps.accessControlProps.currentList(), std::vector<std::string>{"org.app"});
    EXPECT_EQ(config.davProps, (DAVProps{"https://dav.example", "me", "clear", "backup.zip"}));
    EXPECT_EQ(config.appSettingProps.restoreStrategy, RestoreStrategy::override);
    EXPECT_FALSE(config.appSettingProps.sidebarExpanded);
    EXPECT_EQ(config.patchClashConfig.testUrl, "https://t.example/204");
    EXPECT_EQ(config.proxiesStyleProps.cardType, ProxyCardType::loose);
    EXPECT_EQ(config.proxiesStyleProps.iconStyle, ProxiesIconStyle::plain);

    // Secrets inside the map stay out of the text form.
    EXPECT_EQ(toString(data).find("clear"), std::string::npos);
}

// Missing sections give empty lists and null settings instead of an error.
TEST_F(LegacyMigrationTest, SmallDocuments) {
    MigrationData empty =
        migrateLegacyConfig(Json::parse(R"({"proxiesStyle": {}})"), home.home(), home.home());
    EXPECT_TRUE(empty.rules.empty() && empty.scripts.empty() && empty.profiles.empty());
    EXPECT_EQ((*empty.configMap)["currentProfileId"], nullptr);
    // The restoreStrategy key is written even when the old document has no appSetting at all.
    EXPECT_EQ((*empty.configMap)["appSettingProps"], Json::parse(R"({"restoreStrategy": null})"));
    EXPECT_EQ((*empty.configMap)["davProps"], nullptr);

    // An unknown current profile becomes none; a later profile's rule is not known yet when disabled.
    MigrationData data = migrateLegacyConfig(Json::parse(R"({"currentProfileId": "ghost", "profiles": [
        {"id": "p1", "autoUpdateDuration": 1, "overwrite": {"standardOverwrite": {"disabledRuleIds": ["later"]}}},
        {"id": "p2", "autoUpdateDuration": 1, "overwrite": {"standardOverwrite": {"addedRules": [{"id": "later"}]}}}]})"),
                                             home.home(), home.home());
    EXPECT_EQ((*data.configMap)["currentProfileId"], nullptr);
    EXPECT_TRUE(data.disabledRules.empty());
    // A rule without a value is still migrated, whereas a rule without an id is an error.
    ASSERT_EQ(data.rules.size(), 1u);
    EXPECT_EQ(data.rules[0].profileId, data.profiles[1].id);
    EXPECT_EQ(data.profiles[0].extendType, ExtendType::standard);
}

// Each document has one wrong type or one missing required key, and the error must reach the
// caller through the task. The top-level scripts list is read too, although the full document
// above keeps its scripts under scriptProps.
TEST_F(LegacyMigrationTest, DamagedDocumentsFail) {
    for (
        const char* bad : {
            R"({"rules": [{"value": "MATCH,DIRECT"}]})",
            R"({"rules": [{"id": 5, "value": "MATCH,DIRECT"}]})",
            R"({"rules": {"id": "r"}})",
            R"({"scripts": [{"id": 1, "label": "x", "content": "y"}]})",
            R"({"profiles": [{"id": 7, "autoUpdateDuration": 1}]})",
            R"({"profiles": [{"id": "p", "autoUpdateDuration": 1, "overwrite": {"scriptOverwrite": {"scriptId": 3}}}]})",
            R"({"profiles": [{"id": "p", "autoUpdateDuration": 1, "overwrite": "script"}]})",
            R"({"profiles": [{"id": "p"}]})",
            R"({"accessControl": "on"})",
        })
        EXPECT_THROW(test::waitTask(oldToNowTask(Json::parse(bad))), JsonReadError) << bad;
}

// Three ids that lead outside in different ways: a parent step, an absolute path, which replaces
// the folder when paths are joined, and a plain name whose file is a link.
TEST_F(LegacyMigrationTest, ProfileFileNamesStayInsideTheProfilesFolder) {
    test::CaptureLog log;
    // The targets really exist, so a migration that followed the id "../elsewhere" or the link
    // would find a file to move and the checks below would notice.
    test::writeFile(home.root() / "outside.yaml", "secret outside");
    test::writeFile(home.home() / "elsewhere.yaml", "not a profile");
    fs::create_directories(profiles());
    fs::create_symlink(home.root() / "outside.yaml", profiles() / "link.yaml");
    MigrationData data = migrateLegacyConfig(Json::parse(R"({"profiles": [
        {"id": "../elsewhere", "autoUpdateDuration": 1},
        {"id": "/etc/passwd", "autoUpdateDuration": 1},
        {"id": "link", "autoUpdateDuration": 1}]})"),
                                             home.home(), home.home());
    ASSERT_EQ(data.profiles.size(), 3u); // migrated all the same, without a file
    // The exists call follows links, so a link moved to the new name would be caught as well.
    for (const auto& p : data.profiles)
        EXPECT_FALSE(fs::exists(profiles() / (std::to_string(p.id) + ".yaml")));
    // One warning is expected for each refused id, so none of the three is dropped silently.
    int warned = 0;
    for (const auto& line : log.lines())
        if (line.find("names no file inside the profiles folder") != std::string::npos) ++warned;
    EXPECT_EQ(warned, 3);
}

} // namespace
} // namespace orbelle
