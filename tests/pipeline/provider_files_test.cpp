/*
 * Checks how provider entries of a configuration are tied to files below a per-profile folder, how
 * a file stored under an older name is carried over, and how further providers are merged in. The
 * fixture works out the expected path from the profile id, the kind and a hashed key. Confinement
 * rewrites the Json in place and merely notes file moves, which a separate call to
 * applyPendingMoves then carries out. The injection test works on Json alone and needs no folder.
 */
#include "app/common/string_utils.h"
#include "app/pipeline/provider_files.h"
#include "tests/support/temp_dir.h"

#include "app/common/json.h"
#include "tests/support/json_literal.h"
#include <gtest/gtest.h>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

using test::J;

class ProviderFilesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::string profiles = (dir.path() / "profiles").string();
    // The key is hashed because it can hold slashes, as a URL does; the digest is one plain path
    // component. Id 7 and kind "rules" give profiles/providers/7/rules/ followed by the digest.
    std::string fileFor(std::int64_t id, const std::string& kind, const std::string& key) const {
        return (fs::path(profiles) / "providers" / std::to_string(id) / kind / toMd5(key)).string();
    }
};

// The hashed key depends on the type: an http provider uses name@url, a file provider uses
// kind/name, as in "proxies/local". The configured path plays no part in it, so neither
// "/etc/passwd" nor "../../outside.yaml" survives.
TEST_F(ProviderFilesTest, RewritesPathsOfFileBackedProvidersOnly) {
    Json config = J(R"({"proxy-providers": {
        "sub": {"type": "http", "url": "https://a.example/sub", "path": "/etc/passwd", "interval": 3600},
        "local": {"type": "file", "path": "../../outside.yaml"},
        "inline": {"type": "inline", "payload": []},
        "odd": 3}})");
    ProviderFiles files(profiles, 7);
    files.confineProviders(config, "proxy-providers", "proxies");
    const Json& p = config["proxy-providers"];
    EXPECT_EQ(p["sub"]["path"], fileFor(7, "proxies", "sub@https://a.example/sub"));
    EXPECT_EQ(p["sub"]["interval"], 3600); // the rest stays, in place
    EXPECT_EQ(p["local"]["path"], fileFor(7, "proxies", "proxies/local"));
    EXPECT_EQ(p["inline"], J(R"({"type": "inline", "payload": []})"));
    EXPECT_EQ(p["odd"], 3);
    // Entry order must survive the rewrite. In a sorted map "inline" would come first.
    EXPECT_EQ(p.begin().key(), "sub");

    // Another profile with the same provider gets its own file; the same profile keeps it.
    Json other = J(R"({"proxy-providers": {"sub": {"type": "http", "url": "https://a.example/sub"}}})");
    // This entry has no "path" at all, so confinement has to add one as well as replace one.
    ProviderFiles(profiles, 8).confineProviders(other, "proxy-providers", "proxies");
    EXPECT_EQ(other["proxy-providers"]["sub"]["path"], fileFor(8, "proxies", "sub@https://a.example/sub"));
    Json again = J(R"({"proxy-providers": {"sub": {"type": "http", "url": "https://a.example/sub"}}})");
    ProviderFiles(profiles, 7).confineProviders(again, "proxy-providers", "proxies");
    EXPECT_EQ(again["proxy-providers"]["sub"]["path"], p["sub"]["path"]);

    // A section that is not a map is left as it stands instead of raising an error.
    Json notMap = J(R"({"rule-providers": ["x"]})");
    files.confineProviders(notMap, "rule-providers", "rules");
    EXPECT_EQ(notMap, J(R"({"rule-providers": ["x"]})"));
}

TEST_F(ProviderFilesTest, LinkedFolderThatLeadsOutsideIsRefused) {
    const fs::path outside = dir.path() / "elsewhere";
    fs::create_directories(outside);
    fs::create_directories(fs::path(profiles) / "providers" / "7");
    fs::create_directory_symlink(outside, fs::path(profiles) / "providers" / "7" / "rules");
    Json config = J(R"({"rule-providers": {"ads": {"type": "http", "url": "https://r.example/ads.yaml"}}})");
    // Compared after the throw to show that a refused call leaves no half-rewritten configuration
    // behind.
    const Json before = config;
    ProviderFiles files(profiles, 7);
    EXPECT_THROW(files.confineProviders(config, "rule-providers", "rules"), ProviderPathException);
    EXPECT_EQ(config, before);

    // A provider file that is itself a link is refused too.
    fs::create_directories(fs::path(profiles) / "providers" / "7" / "proxies");
    // The link's target does not exist, so a check that merely asks whether the file exists would
    // miss this link.
    fs::create_symlink(outside / "target", fileFor(7, "proxies", "proxies/local"));
    Json linked = J(R"({"proxy-providers": {"local": {"type": "file"}}})");
    EXPECT_THROW(files.confineProviders(linked, "proxy-providers", "proxies"), ProviderPathException);
}

TEST_F(ProviderFilesTest, LegacyFileMovesOnlyWhenAppliedAndOnlyIntoAFreeName) {
    const std::string url = "https://a.example/sub";
    // The legacy key is the URL alone; the current one puts the provider name in front.
    const std::string legacy = fileFor(7, "proxies", url);
    const std::string current = fileFor(7, "proxies", "sub@" + url);
    test::writeFile(legacy, "old payload");
    Json config = J(R"({"proxy-providers": {"sub": {"type": "http", "url": "https://a.example/sub"}}})");
    ProviderFiles files(profiles, 7);
    files.confineProviders(config, "proxy-providers", "proxies");
    EXPECT_TRUE(fs::exists(legacy)); // noted, not yet moved
    files.applyPendingMoves();
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(test::readFile(current), "old payload");

    // Both present: the current file wins and the legacy one stays.
    test::writeFile(legacy, "older");
    migrateLegacyProviderFile(legacy, current);
    EXPECT_EQ(test::readFile(current), "old payload");
    EXPECT_TRUE(fs::exists(legacy));

    // A move into a missing folder creates it; a missing legacy file does nothing.
    const std::string deep = (dir.path() / "a" / "b" / "file").string();
    migrateLegacyProviderFile(legacy, deep);
    EXPECT_EQ(test::readFile(deep), "older");
    migrateLegacyProviderFile((dir.path() / "none").string(), (dir.path() / "x" / "y").string());
    // With nothing to move, even the target's parent folder must not appear.
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(ProviderInjection, InjectedProvidersComeFirstAndProfileOnesReplaceByName) {
    Json config =
        J(R"({"rule-providers": {"ads": {"type": "file", "path": "/p/ads"}, "mine": {"type": "inline"}}})");
    ProviderFiles::injectUnconfinedProviders(
        config, "rule-providers",
        J(R"({"cn": {"type": "http", "path": "/cache/cn"}, "ads": {"type": "http", "path": "/cache/ads"}})"));
    // Comparing the dumped text pins the order too: "ads" keeps its injected second place but
    // takes the profile's value, and "mine" follows.
    EXPECT_EQ(
        config["rule-providers"].dump(),
        R"({"cn":{"type":"http","path":"/cache/cn"},"ads":{"type":"file","path":"/p/ads"},"mine":{"type":"inline"}})");

    // Unlike confinement, injection replaces a section that is not a map.
    Json notMap = J(R"({"proxy-providers": "junk"})");
    ProviderFiles::injectUnconfinedProviders(notMap, "proxy-providers", J(R"({"a": {"type": "http"}})"));
    EXPECT_EQ(notMap, J(R"({"proxy-providers": {"a": {"type": "http"}}})"));
    // Injecting an empty set must not leave an empty section behind.
    ProviderFiles::injectUnconfinedProviders(notMap, "rule-providers", Json::object());
    EXPECT_FALSE(notMap.contains("rule-providers"));
}

} // namespace
} // namespace orbelle
