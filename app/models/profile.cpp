/*
 * Stores and refreshes the configuration file behind a profile, and works out the profile's label
 * and text forms. A refresh runs from update, which downloads the bytes and derives the label and
 * traffic figures, into saveFile, which stages them, lets the validator judge them and only then
 * replaces the stored file. Each step works on a copy of the record and returns it, so a caller
 * that drops the result has the new file on disk but the old label and update time in memory.
 */
#include "app/models/profile.h"
#include "app/models/profile_rejected.h"

#include "app/common/app_path.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/scope_exit.h"
#include "app/common/snowflake.h"
#include "app/common/string_utils.h"

#include <QCoroTask>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace orbelle {

void JsonCodec<std::chrono::microseconds>::text(std::string& out, std::chrono::microseconds v) {
    long long us = v.count();
    // The sign comes off first because % keeps the sign of its left operand, which would put a
    // minus into the later fields.
    if (us < 0) {
        out += '-';
        us = -us;
    }
    char buffer[64];
    // Hours are not wrapped into days: 90061000005 microseconds gives "25:01:01.000005".
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%06lld", us / 3600000000LL, us / 60000000LL % 60,
                  us / 1000000LL % 60, us % 1000000LL);
    out += buffer;
}

std::optional<std::string> FileResponse::header(std::string_view name) const {
    // The scan stops at the first match, so of repeated headers the earliest in the list counts.
    for (const auto& [key, value] : headers)
        if (QString::fromStdString(key).compare(
                QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), Qt::CaseInsensitive) ==
            0)
            return value;
    return std::nullopt;
}

void readProfileOverrides(const Json& json, ProfileOverrides& v) {
    v = ProfileOverrides::safeFromJson(json);
}

Profile Profile::normal(std::optional<std::string> label, std::string url) {
    Profile p;
    p.id = snowflake().id();
    // Tested before the url is moved from below; afterwards its content is unspecified.
    p.type = url.empty() ? ProfileType::file : ProfileType::url;
    p.label = label.value_or(std::string{});
    p.url = std::move(url);
    return p;
}

std::string Profile::defaultLabel() const {
    if (auto uri = webUri(url)) return uri->host().toStdString();
    return std::to_string(id);
}

std::string Profile::realLabel() const {
    return takeFirstValid(label, {defaultLabel()});
}

namespace {

QCoro::Task<fs::path> profilePath(std::int64_t id) {
    co_return fs::path(co_await appPath().getProfilePath(std::to_string(id)));
}

// Reads errno as it stands, so call it directly after the failing call, before anything else can
// overwrite it.
[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
    throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// The staging folder must be ours alone: a real directory, owned by us, closed to everyone else.
void ensurePrivateDirectory(const fs::path& dir) {
    createPrivateDirectories(dir);
    struct stat st {};
    // With lstat a symbolic link at this path is seen as a link and refused below, where stat
    // would follow it to its target.
    if (::lstat(dir.c_str(), &st) != 0) throwErrno("lstat", dir);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw fs::filesystem_error("not a private directory", dir,
                                   std::make_error_code(std::errc::permission_denied));
    // Our own folder with looser rights, say 0755, is tightened rather than refused.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) throwErrno("chmod", dir);
}

// A new empty file of mode 0600 that no one else can have created or linked in its place.
fs::path createExclusiveFile(const fs::path& dir) {
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = dir / ("temp" + uniqueId());
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a name that is already taken is retried, with a new id; any other error throws at
        // once, as does the seventeenth collision.
        if (errno != EEXIST || attempt >= 16) throwErrno("open", candidate);
    }
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throwErrno("open", file);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throwErrno("read", file);
    return out;
}

} // namespace

QCoro::Task<fs::path> profileStagingDirPath() {
    co_return fs::path(co_await appPath().homeDirPath()) / "tmp";
}

QCoro::Task<fs::path> Profile::file() const {
    const fs::path path = co_await profilePath(id);
    // The empty write is only for a missing file; without the check every call would wipe the
    // stored profile.
    if (!fs::exists(path)) co_await safeWriteAsString(path, std::string{});
    co_return path;
}

QCoro::Task<Profile> Profile::saveFile(QByteArray content, ProfileValidator validator) const {
    Profile self = *this; // the caller's record may be gone once this suspends
    const fs::path dir = co_await profileStagingDirPath();
    ensurePrivateDirectory(dir);
    const fs::path staged = createExclusiveFile(dir);

    {
        // Whatever happens, the staged copy (possibly decrypted by now) goes.
        ScopeExit removeStaged([&staged] {
            // The error_code form does not throw, which matters because this may run while another
            // exception is unwinding.
            std::error_code ignored;
            fs::remove(staged, ignored);
        });
        co_await safeWriteAsBytes(staged, std::move(content));
        // The validator may rewrite the file (decrypt it, wrap a bare proxy list); what it leaves is stored.
        std::optional<std::string> refusal = co_await validator(staged.string(), self.ageSecretKey);
        if (refusal) throw ProfileRejectedException(*refusal);
        // Written through a sibling file and a rename, so a failed store never leaves half a profile.
        const fs::path target = co_await profilePath(self.id);
        // Read back from disk, since content was moved away above and would lack the validator's
        // changes anyway.
        co_await writeAsStringAtomically(target, readAll(staged));
    }

    // Stamped only after the store succeeded; a refusal or failed write has already left by
    // exception.
    self.lastUpdateDate = appClock().now();
    co_return self;
}

QCoro::Task<Profile> Profile::update(FileDownload download, ProfileValidator validator) const {
    Profile self = *this;
    FileResponse response = co_await download(self.url);
    const std::optional<std::string> fileName =
        getFileNameForDisposition(response.header("content-disposition"));
    self.label = takeFirstValid(self.label, {fileName, self.defaultLabel()});
    self.subscriptionInfo = SubscriptionInfo::formHString(response.header("subscription-userinfo"));
    // A response without a body goes on as empty bytes, leaving the verdict to the validator.
    QByteArray body = decompressUnlabeled(response.data.value_or(QByteArray{}));
    co_return co_await self.saveFile(std::move(body), std::move(validator));
}

QCoro::Task<std::optional<Profile>> Profile::checkAndUpdateAndCopy(FileDownload download,
                                                                   ProfileValidator validator) const {
    Profile self = *this;
    if (self.type != ProfileType::url) co_return std::nullopt;
    const fs::path path = co_await profilePath(self.id);
    // Any existing file ends it here, however old; a failed download throws, so none never stands
    // for a failure.
    if (fs::exists(path)) co_return std::nullopt;
    co_return co_await self.update(std::move(download), std::move(validator));
}

std::optional<Profile> getProfile(const std::vector<Profile>& profiles, std::optional<std::int64_t> id) {
    if (!id) return std::nullopt;
    for (const auto& p : profiles)
        if (p.id == *id) return p;
    return std::nullopt;
}

Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile) {
    Profile out = profile;
    out.label = uniqueLabelFor(profile.label, profile.defaultLabel(), [&](const std::string& candidate) {
        // The profile's own entry is skipped by id, so one already in the list as "Home" does not
        // clash with itself and become "Home(1)".
        for (const auto& p : profiles)
            if (p.id != profile.id && p.label == candidate) return true;
        return false;
    });
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(DisabledRule)
ORBELLE_RECORD_CODEC(Profile)
} // namespace orbelle
