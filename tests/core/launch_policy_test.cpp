/*
 * Checks how launch failures are read and how the settings and texts around them are formed.
 * launchOsError looks through nested exceptions for the system's error number, and
 * isPolicyBlockedLaunch tells whether that number means the launch was blocked by policy. The
 * other tests cover the digest read from a manifest file, the helper client's default settings and
 * the text of a DesktopCoreFailure. The first two are tables whose rows all pass through the same
 * checks.
 */
#include "app/core/desktop/core_failure.h"
#include "app/core/desktop/core_launcher.h"
#include "app/core/launch_policy.h"
#include "tests/support/core_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Adds one level around a cause, so passing the result in again nests it deeper. A null cause
// gives a failure with nothing beneath it.
std::exception_ptr startFailure(std::exception_ptr cause) {
    DesktopCoreFailure failure(core_failure::startFailed, DesktopCorePhase::starting, 3);
    failure.cause = std::move(cause);
    return std::make_exception_ptr(failure);
}

TEST(LaunchPolicyTest, FollowsFailuresDownToTheStartErrorNumber) {
    struct Case {
        std::exception_ptr error;
        std::optional<std::int64_t> osError;
        bool blocked;
    };
    const auto started = [](int n) { return std::make_exception_ptr(ProcessStartException("start", n)); };
    // A number can be found without being a block: 2 is reported but not blocked, while 577 is
    // found two levels down and is. Number 0 counts as no number. A HelperServiceException gives
    // its number from the osError detail or from the message text, but only under the code
    // processLaunchFailed.
    const Case cases[] = {
        {startFailure(started(2)), 2, false},
        {startFailure(started(1260)), 1260, true},
        {startFailure(startFailure(started(577))), 577, true}, // nested failures
        {started(225), 225, true},
        {started(0), std::nullopt, false},
        {startFailure(nullptr), std::nullopt, false},
        // Only start errors count: a text that looks like a number or an exit status never does.
        {startFailure(std::make_exception_ptr(std::runtime_error("os error 1260"))), std::nullopt, false},
        {std::make_exception_ptr(HelperServiceException("processLaunchFailed", "x", {{"osError", 577}})), 577,
         true},
        {std::make_exception_ptr(HelperServiceException("processLaunchFailed", "spawn: os error 1260")), 1260,
         true},
        {std::make_exception_ptr(HelperServiceException("other", "os error 1260")), std::nullopt, false},
        {nullptr, std::nullopt, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(launchOsError(cases[i].error), cases[i].osError) << i;
        EXPECT_EQ(isPolicyBlockedLaunch(cases[i].error), cases[i].blocked) << i;
    }
}

TEST(LaunchPolicyTest, ManifestDigestMustBeLowercaseHex) {
    test::TempDir dir;
    const auto file = dir.file("manifest.json");
    const std::string digest(64, 'a');
    // Only a string of exactly 64 lowercase hex digits under coreSha256 is accepted. Uppercase, 63
    // digits, a number, an array and broken JSON all give an empty result instead of an exception.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"({"coreSha256":")" + digest + R"("})", digest},
        {R"({"coreSha256":")" + std::string(64, 'A') + R"("})", std::nullopt},
        {R"({"coreSha256":")" + std::string(63, 'a') + R"("})", std::nullopt},
        {R"({"coreSha256":1})", std::nullopt},
        {R"([")" + digest + R"("])", std::nullopt},
        {"{broken", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        // Each row overwrites the same file, so a result remembered from an earlier row would show
        // up as a mismatch.
        test::writeFile(file, content);
        EXPECT_EQ(CoreManifest::readCoreSha256From(file.string()), expected) << content;
    }
    EXPECT_EQ(CoreManifest::readCoreSha256From(dir.file("missing.json").string()), std::nullopt);
}

TEST(HelperClientTest, DefaultsToTheLoopbackServiceAndTheFilesBesideTheApplication) {
    // Must exist before the client is created, as the expected paths depend on it.
    test::TestHome home; // the application runs from /opt/orbelle/bin
    const HelperClient client;
    EXPECT_EQ(client.settings().baseAddress(), "http://127.0.0.1:47890");
    EXPECT_EQ(client.settings().helperPath(), "/opt/orbelle/bin/OrbelleHelperService");
    EXPECT_EQ(client.settings().coreSha256(), ""); // no manifest there

    // A fresh Settings already carries the defaults, so replacing one function leaves the others
    // working.
    HelperClient::Settings replaced;
    replaced.coreSha256 = [] { return std::string(64, 'b'); };
    EXPECT_EQ(HelperClient(replaced).settings().coreSha256(), std::string(64, 'b'));
    EXPECT_EQ(HelperClient(replaced).settings().baseAddress(), "http://127.0.0.1:47890");
}

TEST(DesktopCoreFailureTest, TextFormNamesEveryField) {
    DesktopCoreFailure failure(core_failure::unexpectedDisconnect, DesktopCorePhase::running, 4);
    EXPECT_STREQ(failure.what(),
                 "DesktopCoreFailure(unexpected_disconnect, running, revision: 4, session: null, "
                 "owner: null, pid: null, generation: null, cause: null)");
    // The fields are filled in after construction, so what() must show their current values and
    // not a text fixed earlier.
    failure.session = "00ff";
    failure.owner = CoreProcessOwner::direct;
    failure.pid = 42;
    failure.generation = 2;
    failure.cause = std::make_exception_ptr(std::logic_error("IPC error: gone"));
    EXPECT_STREQ(failure.what(),
                 "DesktopCoreFailure(unexpected_disconnect, running, revision: 4, session: 00ff, "
                 "owner: direct, pid: 42, generation: 2, cause: IPC error: gone)");
}

} // namespace
} // namespace orbelle
