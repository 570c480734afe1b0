/*
 * Covers an update from finding a release to having a checked file on disk: version order,
 * checksum lists, release notes, the search for the newest release, the download and the clean-up.
 * Parsing and comparing are tested as plain functions. The server tests drive the shared request()
 * object against a local HTTP server, whose routes are replaced between steps and whose recorded
 * requests show what was asked. When the fixture's state holds a configured platform API, that
 * feed takes the place of the code host.
 */
#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/services/app_update.h"
#include "app/services/request.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/request_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orbelle {
namespace {

using test::HttpTestServer;

TEST(AppUpdateTest, VersionsCompareBySemanticOrder) {
    // A pre-release comes before its release, and of two with the same beginning the shorter comes
    // first. Numbers compare as numbers, so beta.2 precedes beta.11, and a number precedes a word,
    // so alpha.1 precedes alpha.beta. Unlike in plain semantic versioning, the build part counts
    // too: 1.2.3+4 comes after 1.2.3.
    const std::vector<std::string> ascending = {
        "1.2.3-alpha", "1.2.3-alpha.1", "1.2.3-alpha.beta", "1.2.3-beta", "1.2.3-beta.2", "1.2.3-beta.11",
        "1.2.3-rc.1",  "1.2.3",         "1.2.3+4",          "1.2.10",     "1.10.0",       "2.0.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        // Each pair of neighbours is compared both ways, since swapping the arguments must flip
        // the sign.
        EXPECT_LT(compareVersions(ascending[i], ascending[i + 1]), 0)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compareVersions(ascending[i + 1], ascending[i]), 0)
            << ascending[i + 1] << " > " << ascending[i];
    }
    EXPECT_GT(compareVersions("1.2.3+4", "1.2.3+3"), 0);
    // A missing part counts as zero, while a part that is not a number, as in the last check,
    // throws instead of being given some rank.
    EXPECT_EQ(compareVersions("1.2", "1.2.0"), 0);
    EXPECT_EQ(compareVersions("1.2.3-rc.1+5", "1.2.3-rc.1+5"), 0);
    EXPECT_THROW(compareVersions("1.x.3", "1.2.3"), FormatException);
}

TEST(AppUpdateTest, ChecksumsTargetsAndReleaseNotes) {
    const std::string digest(64, 'a');
    const std::string upper(64, 'A');
    // The list mixes the forms a line may take: leading blanks, a star before the name, a "./"
    // prefix and a carriage return at the end. The second and third lines name the same file once
    // these are stripped.
    const std::string sums = "  " + std::string(64, 'b') + "  other.deb\n" + upper + " *./Orbelle.deb\r\n" +
                             digest + "  Orbelle.deb\n";
    EXPECT_EQ(releaseChecksum(sums, "Orbelle.deb"), digest); // the first matching line, lower-cased
    EXPECT_EQ(releaseChecksum(sums, "missing.deb"), std::nullopt);
    // A matching name is not enough: "zz" is no digest, so the line does not count.
    EXPECT_EQ(releaseChecksum("zz  Orbelle.deb", "Orbelle.deb"), std::nullopt);

    EXPECT_EQ(platformUpdateTarget("x86_64"), (UpdateTarget{"linux", "x64", "deb"}));
    EXPECT_EQ(platformUpdateTarget("arm64"), (UpdateTarget{"linux", "arm64", "deb"}));
    // ADD_FAILURE is reached only when nothing is thrown; an exception of another type escapes the
    // handler and fails the test as well.
    try {
        platformUpdateTarget("mips");
        ADD_FAILURE();
    } catch (const UnsupportedError& e) {
        EXPECT_STREQ(e.what(), "Unsupported update ABI: mips");
    }
    EXPECT_EQ(selfUpdateSuffix(), std::nullopt);
    // The tag's leading "v" is dropped in the file name, so "v1.2.3" becomes "1.2.3".
    EXPECT_EQ(releaseAssetName("v1.2.3", "amd64.deb"), "Orbelle VPN-1.2.3-amd64.deb");

    // A dash makes an entry only with white space after it, so "-three" is left out, while a tab
    // will do. An entry that is empty after trimming is dropped.
    EXPECT_EQ(parseReleaseBody("- one\n  -\ttwo \n-three\n- \n"), (std::vector<std::string>{"one", "two"}));
    // Once a begin marker is present, entries before it no longer count. Without an end marker the
    // scope runs to the end of the text.
    EXPECT_EQ(parseReleaseBody("- out\n<!-- tervane:changelog:begin -->\n- in\n"),
              std::vector<std::string>{"in"});
    EXPECT_EQ(parseReleaseBody(
                  "- a\n<!-- tervane:changelog:begin -->- b\n- c\n<!-- tervane:changelog:end -->\n- d"),
              (std::vector<std::string>{"b", "c"})); // the scope starts right after the marker
    test::CaptureLog log;
    EXPECT_EQ(
        parseReleaseChangelog("<!-- tervane:changelog:json {\"schemaVersion\": 2, \"versions\": []} -->"),
        std::nullopt);
    // An unknown schema is reported in the log and gives no changelog, so the caller gets an empty
    // result and not an exception.
    EXPECT_TRUE(log.contains("[APP] " + std::string("changelog schema 2 is not supported")));
    // The JSON sits between other text and has to be cut out at the marker and the closing arrow
    // before it is parsed.
    const auto version = parseReleaseChangelog(
        R"(notes <!-- tervane:changelog:json {"schemaVersion": 1, "versions": [{"version": "1.2.0", "tag": "v1.2.0",
        "groups": [{"type": "fix", "entries": [{"id": "1", "text": "Fixed"}]}]}]} --> end)");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->tag, "v1.2.0");
}

struct AppUpdateServerTest : ::testing::Test {
    // Both addresses lead to the local server, so API requests arrive under /repos/o/r and web
    // requests under /o/r, and a test can answer or fail each separately.
    void SetUp() override { request().setCodeHost({server.url(""), server.url(""), "o", "r"}); }

    test::FakeClock clock;
    test::InstalledRequestReader state;
    HttpTestServer server;
    test::TempDir dir;
    test::CaptureLog log;

    // Turns the outcome into text, so that one comparison checks both that a download failed and
    // why; "no error" means that it went through.
    std::string downloadError(const std::string& tag, const std::string& name) {
        try {
            test::waitTask(request().downloadVerifiedRelease(tag, name, dir.path().string()));
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(AppUpdateServerTest, TheLatestReleaseFromTheApiOrItsRedirect) {
    server.route("/repos/o/r/releases/latest", {200, {}, R"({"tag_name": "v1.10.0", "body": "- faster"})"});
    // Compared as text, 1.10.0 would come before 1.9.9; as numbers, 10 is more than 9, so the
    // release is newer. The "v" in the tag must not disturb this.
    state->package.version = "1.9.9";
    const auto newer = test::waitTask(request().checkForUpdate());
    ASSERT_TRUE(newer);
    EXPECT_EQ((*newer)["body"], "- faster");
    EXPECT_EQ(server.requests[0].headers["user-agent"], Request::kBrowserUserAgent);
    state->package.version = "1.10.0";
    EXPECT_EQ(test::waitTask(request().checkForUpdate()), std::nullopt);

    // With the API failing, the tag is taken from the end of the address the web page redirects
    // to. That is all the redirect tells, so the result holds tag_name alone, without a body.
    server.route("/repos/o/r/releases/latest", {503, {}, "busy"});
    server.route("/o/r/releases/latest", {302, {{"Location", server.url("/o/r/releases/tag/v2.0.0")}}, ""});
    EXPECT_EQ(test::waitTask(request().latestRelease()), Json({{"tag_name", "v2.0.0"}}));
    EXPECT_TRUE(log.contains(
        "[APP] " + std::string("latest release API failed: RequestException(badResponse, HTTP 503)")));
    EXPECT_EQ(server.requests.back().target, "/o/r/releases/latest"); // the redirect was not followed

    // The API route still answers 503, so this redirect is the last resort. Its address ends
    // before any tag, which must raise an error and not produce a made-up release.
    server.route("/o/r/releases/latest", {302, {{"Location", server.url("/o/r/releases")}}, ""});
    try {
        test::waitTask(request().latestRelease());
        ADD_FAILURE();
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "No release tag in the redirect");
    }
}

TEST_F(AppUpdateServerTest, ADownloadIsKeptOnlyWithItsPublishedDigest) {
    const std::string package = "package bytes";
    const std::string digest =
        "b7f9c4a0a7c0ed2c7b2b3e5cd1fae0d2bfc3ec0b7ee2a3a52a3f3c6e5d0f7f4e"; // not the file's
    // Only wrong.deb is listed, so f.deb has no published digest even though the server would
    // deliver it.
    server.route("/o/r/releases/download/v1.2.0/SHA256SUMS",
                 {200, {}, QByteArray::fromStdString(digest + "  wrong.deb\n")});
    server.route("/o/r/releases/download/v1.2.0/wrong.deb", {200, {}, QByteArray::fromStdString(package)});
    server.route("/o/r/releases/download/v1.2.0/f.deb", {200, {}, QByteArray::fromStdString(package)});

    // Without a line for the file nothing is downloaded.
    EXPECT_EQ(downloadError("v1.2.0", "f.deb"), "ReleaseNotVerifiedException: f.deb");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "f.deb"));
    // A mismatch leaves the file for the caller to discard.
    EXPECT_EQ(downloadError("v1.2.0", "wrong.deb"), "ReleaseNotVerifiedException: wrong.deb");
    EXPECT_EQ(test::readFile(dir.path() / "wrong.deb"), package);

    // Taken from the bytes just stored, so that the next round has a digest that really matches
    // the content.
    const std::string real = fileSha256((dir.path() / "wrong.deb").string());
    std::string upper = real;
    // std::toupper is undefined for negative values, and a plain char may be negative, hence the
    // cast to unsigned char.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Replaces the earlier list. The upper-case digest and the "*./" before the name must both be
    // normalised, or the check would refuse a correct file.
    server.route("/o/r/releases/download/v1.2.0/SHA256SUMS",
                 {200, {}, QByteArray::fromStdString(upper + " *./f.deb\n")});
    std::vector<qint64> progress;
    const std::string path = test::waitTask(
        request().downloadVerifiedRelease("v1.2.0", "f.deb", dir.path().string(), std::nullopt,
                                          [&](qint64 got, qint64) { progress.push_back(got); }));
    EXPECT_EQ(path, (dir.path() / "f.deb").string());
    EXPECT_EQ(test::readFile(path), package);
    ASSERT_FALSE(progress.empty());
    // The last report must equal the full size, here 13 bytes for "package bytes".
    EXPECT_EQ(progress.back(), static_cast<qint64>(package.size()));
}

TEST_F(AppUpdateServerTest, TagsAndNamesThatLeaveTheDirectoryAreRefused) {
    // Control bytes too: a redirect can decode to any byte, and the tag names the downloaded file.
    for (const char* tag : {"../../etc", "v1/../x", "a/b", "..", "v1\n.0", "v1\x1b[2J", "v1\x7f"})
        EXPECT_EQ(downloadError(tag, "f.deb").rfind("Invalid release tag", 0), 0u) << tag;
    // The redirect parser decodes "%0A" to a real line feed and returns it unchanged, so it is the
    // tag check ahead of the download that has to refuse it.
    EXPECT_EQ(releaseTagOfRedirect("https://h/o/r/releases/tag/v1%0A2"), "v1\n2");
    // The tag is valid here, so the name check is reached; it has its own message.
    for (const char* name : {"../f.deb", "a/f.deb", ".."})
        EXPECT_EQ(downloadError("v1.0.0", name), "Invalid release file name") << name;
    // The refusals come before any traffic: not even a checksum list was requested.
    EXPECT_TRUE(server.requests.empty());
    // The tag is one path segment of the asset's address.
    EXPECT_EQ(releaseAssetUri("v1.0+b 2", "f.deb").path(QUrl::FullyEncoded).toStdString(),
              "/o/r/releases/download/v1.0%2Bb%202/f.deb");
}

// A configured platform whose update feed answers what the test says.
struct UpdateFeedPlatform final : PlatformApi {
    Json answer;
    // Holds the arguments of the latest call only, since each call replaces them.
    std::vector<std::string> asked;
    bool configured() const override { return true; }
    QCoro::Task<Json> checkUpdate(std::string platform, std::string arch, std::string packageType,
                                  std::string version, std::string buildNumber) override {
        asked = {platform, arch, packageType, version, buildNumber};
        // A copy, so the same answer can serve several calls.
        co_return Json(answer);
    }
};

TEST_F(AppUpdateServerTest, ThePlatformFeedIsTheOnlySourceWhenConfigured) {
    // The test keeps a pointer to the same object it installs, so it can change the answer between
    // checks and read what was asked.
    auto feed = std::make_shared<UpdateFeedPlatform>();
    state->api = feed;
    // Taken from the running machine, so that the release below fits whichever architecture the
    // test runs on.
    const UpdateTarget target = currentUpdateTarget();
    Json release = {{"platform", "linux"},
                    {"arch", target.arch},
                    {"package_type", "deb"},
                    {"channel", "stable"},
                    {"version", "1.2.3"},
                    {"build_number", 7},
                    {"release_notes", "notes"},
                    {"filename", "orbelle.deb"},
                    {"sha256", std::string(64, 'c')},
                    {"download_url", "https://dl.example.com/orbelle.deb"}};
    const auto check = [&](Json r, bool force = false) {
        feed->answer = {{"release", std::move(r)}, {"force_update", force}};
        return test::waitTask(request().checkForUpdate());
    };
    EXPECT_EQ(check(release), std::nullopt); // same version, same build
    EXPECT_EQ(feed->asked, (std::vector<std::string>{"linux", target.arch, "deb", "1.2.3", "7"}));
    // 8.9 becomes build 8, which is above the installed build 7, so the same version 1.2.3 now
    // counts as an update. The tag joins the two as "1.2.3+8".
    release["build_number"] = 8.9; // truncated
    const auto record = check(release, true);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["tag_name"], "1.2.3+8");
    EXPECT_EQ((*record)["body"], "notes");
    EXPECT_EQ((*record)["platform_update"]["force_update"], true);
    // A release for "universal" is accepted whatever architecture this machine has.
    release["arch"] = "universal";
    EXPECT_TRUE(check(release));

    const auto failure = [&](Json r) {
        try {
            check(std::move(r));
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    Json other = release;
    other["package_type"] = "rpm";
    EXPECT_EQ(failure(other), "Update target does not match this build");
    // A digest in upper case is refused here, although the checksum list accepts one. The other
    // rows are a name that leaves the directory, a version with two parts, an address without
    // https and one with a user part.
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, Json>>{{"sha256", std::string(64, 'C')},
                                                   {"filename", "../x.deb"},
                                                   {"version", "1.2"},
                                                   {"download_url", "http://dl.example.com/x"},
                                                   {"download_url", "https://u@dl.example.com/x"}}) {
        // Starting again from the good release leaves one bad field per round, so a failure can be
        // traced to it.
        Json bad = release;
        bad[key] = value;
        EXPECT_EQ(failure(bad), "Invalid platform update metadata") << key << " " << value.dump();
    }
    // An answer without a release simply means no update to the check, but latestRelease has to
    // return one and therefore throws.
    feed->answer = Json::object();
    EXPECT_EQ(test::waitTask(request().checkForUpdate()), std::nullopt);
    try {
        test::waitTask(request().latestRelease());
        ADD_FAILURE();
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "No published release for this platform");
    }
    // This also covers the refused and empty answers above: none of them may fall back to the code
    // host.
    EXPECT_TRUE(server.requests.empty()); // the code host was never asked
}

TEST_F(AppUpdateServerTest, ClearingRemovesTheUpdateDirectory) {
    const test::TestHome home;
    const std::string updates = test::waitTask(appPath().updateDirPath());
    // The directory gets a file inside, so clearing it has to remove the contents too and not just
    // an empty directory.
    std::filesystem::create_directories(updates);
    test::writeFile(std::filesystem::path(updates) / "old.deb", "x");
    test::waitTask(clearUpdateDownloads());
    EXPECT_FALSE(std::filesystem::exists(updates));
    EXPECT_TRUE(test::warnings(log).empty());
}

} // namespace
} // namespace orbelle
