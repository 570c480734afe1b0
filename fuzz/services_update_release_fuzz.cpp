// The update check's release data: the service platform's update record, release tags, SHA256SUMS,
// release bodies and their changelog, the "latest release" redirect, and version order. The first
// line of the input also names the file looked up in the sums.
#include "app/services/app_update.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

// Feeds one input to several independent checks, with no byte set aside to choose between them.
// The bytes are read once as text and once as JSON; the record check runs only when the JSON
// parses, while the tag, checksum, body, redirect and version checks run on the text either way. A
// refused input ends only its own check, so the later ones still run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

namespace {

using namespace orbelle;

// Reduces a comparison result to -1, 0 or 1: 7 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int sign(int v) {
    return (v > 0) - (v < 0);
}

void platformUpdate(const Json& json, bool force) {
    fuzz::readOrRefuse([&] {
        const PlatformUpdate update = PlatformUpdate::fromJson(json, force);
        fuzz::expect(!fuzz::hasControlBytes(update.fileName) &&
                         update.fileName.find('/') == std::string::npos,
                     "an update's file name is one plain path segment", update.fileName);
        // What was accepted reads back from its own members unchanged.
        const Json again = {{"version", update.version},
                            {"build_number", update.buildNumber},
                            {"release_notes", update.releaseNotes},
                            {"filename", update.fileName},
                            {"sha256", update.sha256},
                            {"download_url", update.downloadUrl.toString(QUrl::FullyEncoded).toStdString()}};
        // Both reads must use the same force value, or the comparison would mix two ways of
        // reading.
        fuzz::expect(PlatformUpdate::fromJson(again, force) == update, "an update reads back unchanged",
                     again.dump(-1, ' ', false, Json::error_handler_t::replace));
    });
}

void tag(const std::string& text) {
    try {
        checkReleaseTag(text);
    } catch (const FormatException&) {
        // A refusal is a valid outcome; the expectations below apply only to accepted tags.
        return;
    }
    fuzz::expect(!fuzz::hasControlBytes(text), "an accepted tag holds no control byte", text);
    const std::string name = releaseAssetName(text, "linux-x64.deb");
    fuzz::expect(name.find('/') == std::string::npos && name.find("..") == std::string::npos,
                 "an accepted tag names a file in the update directory", name);
}

void checksum(std::string_view text) {
    // Without a newline, find returns npos and the whole text becomes the name. The first line
    // also stays in the text being searched.
    const std::string_view name = text.substr(0, text.find('\n'));
    const auto digest = releaseChecksum(text, name);
    if (!digest) return;
    fuzz::expect(fuzz::isLowerHexDigest(*digest), "a checksum is 64 lower-case hex digits", *digest);
}

void body(const std::string& text) {
    // The body readers are lenient: nothing escapes them.
    for (const std::string& bullet : parseReleaseBody(text))
        fuzz::expect(!bullet.empty() && bullet.find('\n') == std::string::npos, "a bullet is one line",
                     bullet);
    (void)parseReleaseChangelog(text);
}

void redirect(const std::string& text) {
    try {
        const std::string found = releaseTagOfRedirect(text);
        fuzz::expect(!found.empty(), "a redirect's tag is not empty", text);
        // A tag found in a redirect meets the same expectations as one given directly.
        tag(found);
    } catch (const FormatException&) {
    }
}

void versions(std::string_view text) {
    const std::size_t cut = text.find(' ');
    if (cut == std::string_view::npos) return;
    // Only the first space splits: "1.2 1.10 x" gives "1.2" and "1.10 x".
    const std::string_view a = text.substr(0, cut), b = text.substr(cut + 1);
    try {
        const int ab = compareVersions(a, b), ba = compareVersions(b, a);
        // Signs are compared because the two results may differ in size.
        fuzz::expect(sign(ab) == -sign(ba), "version order is antisymmetric", text);
        fuzz::expect(compareVersions(a, a) == 0, "a version equals itself", text);
    } catch (const FormatException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::textOf(data, size));
    const Json json = fuzz::jsonOf(data, size);
    if (!json.is_discarded()) {
        platformUpdate(json, false);
        platformUpdate(json, true);
    }
    tag(text);
    checksum(text);
    body(text);
    redirect(text);
    // The shortened copy is a temporary that lives until the call returns, so the views taken from
    // it stay valid.
    versions(text.substr(0, 512));
    return 0;
}
