// Finding, fetching and proving a newer version of the application: the update target of this
// build, the service platform's update record, the code host's release files and their SHA-256
// sums, version order and the release-note parsers. Request runs the checks and downloads.
#pragma once

#include "app/common/json.h"
#include "app/models/changelog.h"

#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// An operation this build cannot do ("Unsupported update ABI: ...").
class UnsupportedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UpdateTarget {
    std::string platform;    // "linux"
    std::string arch;        // "x64" or "arm64"
    std::string packageType; // "deb"
    bool operator==(const UpdateTarget&) const = default;
};

// From the processor architecture ("x86_64", "arm64"; QSysInfo's names); throws UnsupportedError.
UpdateTarget platformUpdateTarget(std::string_view abi);
UpdateTarget currentUpdateTarget();
// This build installs no package of its own.
std::optional<std::string> selfUpdateSuffix();

// The service platform's description of the one package for this build, validated.
struct PlatformUpdate {
    std::string version;
    std::int64_t buildNumber = 0;
    std::string releaseNotes;
    std::string fileName;
    std::string sha256; // lower-case hex
    QUrl downloadUrl;   // https, with a host, no user information, no fragment
    bool forceUpdate = false;
    bool operator==(const PlatformUpdate&) const = default;

    // Throws JsonReadError for a missing member or one of another type, FormatException
    // "Invalid platform update metadata" for a value that breaks its rule.
    static PlatformUpdate fromJson(const Json& release, bool forceUpdate);
};

// "Orbelle VPN-<version>-<suffix>", the version being the tag without one leading "v".
std::string releaseAssetName(std::string_view tag, std::string_view suffix);
// A release file on the code host; the tag and the name are one path segment each.
QUrl releaseAssetUri(std::string_view tag, std::string_view name);
// The tag the code host's "latest release" page redirects to: the path segment after "tag" in the
// location, decoded; FormatException "No release tag in the redirect" without one.
std::string releaseTagOfRedirect(std::string_view location);
// The digest for `name` in a SHA256SUMS text, lower-cased; none when no line names it.
std::optional<std::string> releaseChecksum(std::string_view sums, std::string_view name);
// The lower-case hex SHA-256 of a file, read as a stream.
std::string fileSha256(const std::string& path);
QCoro::Task<std::string> fileSha256OnWorker(std::string path);
// Removes the update directory; a failure is only logged.
QCoro::Task<void> clearUpdateDownloads();

// Throws FormatException for a tag that could leave the update directory ("/", "\\", "..").
void checkReleaseTag(std::string_view tag);

// Negative, 0 or positive; major.minor.patch, an optional pre-release after "-" and build after
// "+". A core part that is not an integer throws FormatException.
int compareVersions(std::string_view a, std::string_view b);

std::string scopeReleaseNotes(std::string_view body);
std::vector<std::string> parseReleaseBody(const std::optional<std::string>& body);
std::optional<ChangelogVersion> parseReleaseChangelog(const std::optional<std::string>& body);

} // namespace orbelle
