/*
 * Replays the committed fuzz inputs in an ordinary test run, so that an input which once mattered
 * keeps being checked without a fuzzer. Each test sends a whole corpus folder through its fuzz
 * entry function and then calls the parser directly on chosen files. The direct calls are needed
 * because a replay shows only that nothing escaped, not whether an input was accepted or why it
 * was refused.
 */
#include "app/l10n/app_localizations.h"
#include "testing/platform_targets.h"

#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace orbelle {
namespace {

namespace fs = std::filesystem;

// Every committed input of a target's corpus, through the function its fuzz target calls.
std::size_t replayPlatformCorpus(const std::string& target,
                                 const std::function<void(std::string_view)>& entry) {
    // A missing folder makes the directory iterator throw, which fails the test.
    const fs::path folder = fs::path(ORBELLE_FUZZ_CORPUS_DIR) / target;
    std::size_t count = 0;
    for (const auto& file : fs::directory_iterator(folder)) {
        SCOPED_TRACE(file.path().filename().string());
        const std::string input = test::readFile(file.path());
        // The entry function has to deal with expected refusals itself; an exception that gets out
        // is reported under the file's name, and the replay goes on with the next file.
        EXPECT_NO_THROW(entry(input));
        ++count;
    }
    // Callers compare the count with a lower bound, as an empty folder would otherwise pass
    // without testing anything.
    return count;
}

std::string platformCorpusFile(const std::string& target, const std::string& name) {
    return test::readFile(fs::path(ORBELLE_FUZZ_CORPUS_DIR) / target / name);
}

TEST(PlatformCorpus, ConfigurationDocuments) {
    EXPECT_GT(replayPlatformCorpus("platform_config", fuzz::fuzzPlatformConfig), 10u);
    // Copying or printing a value recurses once per level: deep documents are refused before that.
    try {
        PlatformConfig::decode(platformCorpusFile("platform_config", "nested-extra.json"));
        ADD_FAILURE() << "a document nested 30,000 levels deep was decoded";
    } catch (const FormatException& e) {
        EXPECT_STREQ(e.what(), "Platform JSON is nested too deeply");
    }
}

TEST(PlatformCorpus, DiscoveryDocuments) {
    test::FakeClock clock; // before every seed's expiry
    EXPECT_GT(replayPlatformCorpus("platform_discovery", fuzz::fuzzPlatformDiscovery), 5u);
    // The harness keys still open the seeds, so the corpus reaches past the signature check.
    for (const char* seed : {"encrypted.json", "plain.json"})
        EXPECT_NO_THROW(parsePlatformDiscovery(platformCorpusFile("platform_discovery", seed),
                                               fuzz::platformFuzzConfig()))
            << seed;
}

TEST(PlatformCorpus, DiscoveryPayloads) {
    test::FakeClock clock;
    EXPECT_GT(replayPlatformCorpus("platform_discovery_payload", fuzz::fuzzPlatformDiscoveryPayload), 5u);
    // At least this payload must be accepted, or the corpus could consist of early refusals alone.
    EXPECT_NO_THROW(parsePlatformDiscoveryPayload(
        platformCorpusFile("platform_discovery_payload", "valid.json"), fuzz::platformFuzzConfig()));
}

TEST(PlatformCorpus, ApiAnswers) {
    // The fallback message compared below comes from the localizations, so they are loaded before
    // any answer is read.
    AppLocalizations::load("en");
    EXPECT_GT(replayPlatformCorpus("platform_envelope", fuzz::fuzzPlatformEnvelope), 5u);
    try {
        // The seed begins with the line "409 token", which is not part of the answer. It is cut
        // off by its length, and the status is passed as a number instead.
        readPlatformEnvelope(
            409,
            QByteArray::fromStdString(platformCorpusFile("platform_envelope", "device-limit.txt")
                                          .substr(std::string("409 token\n").size())),
            true);
        ADD_FAILURE() << "an error status was read as a success";
    } catch (const PlatformApiException& e) {
        EXPECT_EQ(e.code, "DEVICE_LIMIT_EXCEEDED");
        EXPECT_EQ(e.message, currentAppLocalizations().platformRequestFailed())
            << "a message that is no text";
        // The data survives although the message and the errors beside it are unusable: each field
        // falls back on its own.
        EXPECT_EQ(e.data, (Json{{"login_ticket", "t"}, {"devices", Json::array()}}));
        EXPECT_EQ(e.errors, Json::object()) << "errors that are no object";
    }
}

} // namespace
} // namespace orbelle
