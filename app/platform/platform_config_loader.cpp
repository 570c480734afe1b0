/*
 * Picks the configuration for the run from up to three sources: a built-in text, a signed file,
 * and the signed copy saved by an earlier load. load takes the file lock, then choose decodes the
 * built-in text first, because its keys verify the other two. Each signed text passes the
 * signature check before it is decoded, then is compared with the version and digest recorded for
 * its platform id. A signed winner is saved as the accepted copy and then recorded. Rejected
 * sources throw, and choose turns that into a warning or a final error, depending on whether a
 * path was given.
 */
#include "app/platform/platform_config_loader.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/secure_store.h"
#include "app/common/string_utils.h"
#include "app/platform/platform_crypto.h"
#include "app/platform/platform_file.h"

#include <QCoroFuture>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace orbelle {
namespace {

constexpr std::size_t kPlatformSignatureMaxBytes = 1024;
// The accepted copy holds the source as a JSON string plus its signature, so it is longer than the
// source, whose own limit is 65,536 bytes.
constexpr std::size_t kPlatformAcceptedMaxBytes = 131072;
constexpr std::string_view kPlatformConfigOption = "--platform-config";
constexpr std::string_view kPlatformConfigOptionEq = "--platform-config=";

[[noreturn]] void platformLoaderReject(const char* message) {
    throw FormatException(message);
}

// Also raised for a record that cannot be read or has no usable version, not only for an older
// configuration.
[[noreturn]] void platformRollback() {
    throw FormatException("Platform configuration rollback rejected");
}

// The lock file stays open (and locked) for as long as this lives.
class PlatformConfigLockFile {
public:
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_CLOEXEC
    // keeps a started program from inheriting the descriptor, which would hold the lock after this
    // object is gone.
    explicit PlatformConfigLockFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ < 0)
            throw fs::filesystem_error("open", path, std::error_code(errno, std::generic_category()));
    }
    ~PlatformConfigLockFile() { ::close(fd_); }
    // A copy would close the same descriptor twice and could drop the lock early.
    PlatformConfigLockFile(const PlatformConfigLockFile&) = delete;
    PlatformConfigLockFile& operator=(const PlatformConfigLockFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The blocking lock is taken on a worker, so the UI thread keeps turning while another process
// holds it. Gives 0 or the errno of the failure.
QFuture<int> lockPlatformConfigOnWorker(int fd) {
    return runOnWorker<int>([fd] {
        // Only a wait interrupted by a signal is tried again. errno belongs to the thread, so it
        // is read here on the worker and handed back by value.
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return errno;
        return 0;
    });
}

// Malformed text and valid JSON of another type, such as [1], end in the same message.
Json parsePlatformObject(std::string_view text) {
    Json value;
    try {
        value = parsePlatformJson(text);
    } catch (const FormatException&) {
        platformLoaderReject("Expected a platform JSON object");
    }
    if (!value.is_object()) platformLoaderReject("Expected a platform JSON object");
    return value;
}

} // namespace

std::optional<std::string> platformConfigArgument(const std::vector<std::string>& arguments) {
    std::optional<std::string> found;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        if (argument == kPlatformConfigOption) {
            if (found) platformLoaderReject("Duplicate --platform-config argument");
            // A next argument that begins with "--" counts as a missing value. Such a path needs
            // the other form: "--platform-config=--x.json" gives "--x.json".
            if (i + 1 >= arguments.size() || arguments[i + 1].starts_with("--"))
                platformLoaderReject("--platform-config requires a file path");
            // Steps over the value so that the loop does not examine it as an argument of its own.
            value = arguments[++i];
        } else if (argument.starts_with(kPlatformConfigOptionEq)) {
            if (found) platformLoaderReject("Duplicate --platform-config argument");
            value = argument.substr(kPlatformConfigOptionEq.size());
        } else {
            continue;
        }
        if (trim(value).empty()) platformLoaderReject("--platform-config requires a file path");
        found = std::move(value);
    }
    return found;
}

// Hashing the canonical text rather than the source text means that two files with the same
// canonical form count as one configuration in checkRollback.
std::string platformConfigDigest(const Json& raw) {
    return platformSha256Hex(canonicalPlatformJson(raw));
}

PlatformStateReader secureStorePlatformStateReader() {
    // The store is fetched at each call, not when the reader is made.
    return [](std::string key) { return secureStore().read(std::move(key)); };
}

PlatformStateWriter secureStorePlatformStateWriter() {
    return [](std::string key, std::string value) {
        return secureStore().write(std::move(key), std::move(value));
    };
}

// The id is part of the key, so a version is measured only against the record of its own platform.
std::string platformConfigStateKey(std::string_view platformId) {
    return "orbelle.platform.config.v1." + std::string(platformId);
}

void verifyPlatformSignature(std::string_view message, const Json& signature,
                             const PlatformKeys& trustedKeys) {
    if (!signature.is_object()) platformLoaderReject("Expected a platform JSON object");
    const auto keyId = signature.find("key_id");
    const auto text = signature.find("signature");
    const std::string* key = keyId != signature.end() && keyId->is_string()
                                 ? findPlatformKey(trustedKeys, keyId->get_ref<const std::string&>())
                                 : nullptr;
    // The 64 bytes of an Ed25519 signature take 88 base64 characters, well within this limit,
    // which is applied before decoding.
    if (!key || text == signature.end() || !text->is_string() ||
        text->get_ref<const std::string&>().size() > 128)
        platformLoaderReject("Untrusted platform signature key");
    std::string bytes;
    try {
        bytes = decodePlatformBase64(text->get_ref<const std::string&>());
    } catch (const FormatException&) {
        platformLoaderReject("Invalid platform signature");
    }
    if (bytes.size() != 64 || !verifyEd25519(*key, message, bytes))
        platformLoaderReject("Invalid platform signature");
}

// The exact text stays beside the decoded configuration because the signature covers its bytes.
// Both are saved so that readAccepted can verify them again.
struct PlatformConfigLoader::Source {
    PlatformConfig config;
    std::string text;
    Json signature;
};

PlatformConfigLoader::PlatformConfigLoader(fs::path dataDirectory, BuiltInSource builtIn, WarningLogger warn,
                                           StateReader readState, StateWriter writeState)
    : dataDirectory_(std::move(dataDirectory)), builtIn_(std::move(builtIn)), warn_(std::move(warn)),
      readState_(std::move(readState)), writeState_(std::move(writeState)) {
    // Each function is tested on its own, so a caller may replace just one of them.
    if (!readState_) readState_ = secureStorePlatformStateReader();
    if (!writeState_) writeState_ = secureStorePlatformStateWriter();
}

QCoro::Task<PlatformConfig> PlatformConfigLoader::load(std::optional<std::string> externalPath) {
    // The directory must exist before the lock file can be created in it.
    createPrivateDirectories(dataDirectory_);
    PlatformConfigLockFile lock(dataDirectory_ / "platform-config.lock");
    const int lockError = co_await lockPlatformConfigOnWorker(lock.fd());
    if (lockError != 0)
        throw fs::filesystem_error("lock", dataDirectory_ / "platform-config.lock",
                                   std::error_code(lockError, std::generic_category()));
    // The lock is released when `lock` closes the file, whatever the choice's outcome.
    co_return co_await choose(std::move(externalPath));
}

QCoro::Task<PlatformConfig> PlatformConfigLoader::choose(std::optional<std::string> externalPath) {
    const PlatformConfig builtIn = PlatformConfig::decode(co_await builtIn_());
    bool builtInCurrent = true;
    try {
        // Throws a FormatException when the record is newer. The built-in configuration can then
        // no longer be returned, but its keys still verify the other sources.
        co_await record(builtIn);
    } catch (const FormatException&) {
        builtInCurrent = false;
    }

    const fs::path external = externalPath ? fs::path(*externalPath) : dataDirectory_ / "platform.json";
    std::error_code ec;
    // With an error code, a failed look-up counts as a missing file instead of throwing.
    const bool externalExists = fs::exists(external, ec);
    if (externalPath && !externalExists) platformLoaderReject("Specified platform configuration is missing");

    std::optional<Source> candidate;
    if (externalExists) {
        bool rejected = false;
        try {
            candidate = co_await readCandidate(external, builtIn.configurationVerificationKeys);
        } catch (const std::exception&) {
            rejected = true;
        }
        // A bad default file costs only a warning and the other sources are still tried. A path
        // given by the user ends the load instead, so no fallback hides the failure.
        if (rejected) {
            if (externalPath) platformLoaderReject("Specified platform configuration is invalid");
            warn_("Default platform configuration was rejected");
        }
    }

    std::optional<Source> accepted;
    // A given path is used or fails, so the accepted copy is not read at all.
    if (!externalPath) {
        bool rejected = false;
        try {
            accepted = co_await readAccepted(builtIn.configurationVerificationKeys);
        } catch (const std::exception&) {
            rejected = true;
        }
        if (rejected) warn_("Accepted platform configuration was rejected");
    }

    std::optional<Source> choice;
    // Versions are compared only within one platform id. A candidate for another id wins whatever
    // the numbers, and so does one with an equal version.
    if (candidate && accepted && candidate->config.platformId == accepted->config.platformId &&
        accepted->config.configVersion > candidate->config.configVersion)
        choice = std::move(accepted);
    else if (candidate)
        choice = std::move(candidate);
    else
        choice = std::move(accepted);

    // A signed choice for another platform id, or with the same version, is kept. The built-in
    // configuration is returned without saving, since it was recorded above.
    if (!externalPath && builtInCurrent &&
        (!choice || (choice->config.platformId == builtIn.platformId &&
                     choice->config.configVersion < builtIn.configVersion)))
        co_return builtIn;
    if (!choice) platformLoaderReject("No current trusted platform configuration is available");

    co_await checkRollback(choice->config);
    Json copy = Json::object();
    copy["source"] = choice->text;
    copy["signature"] = choice->signature;
    // The copy is saved before the record moves up. In the other order, a stop between the two
    // steps could leave a record newer than the saved copy, which checkRollback would then refuse.
    co_await writeAsStringAtomically(dataDirectory_ / "platform.accepted.json", copy.dump());
    co_await record(choice->config);
    co_return PlatformConfig(choice->config);
}

QCoro::Task<PlatformConfigLoader::Source> PlatformConfigLoader::readCandidate(fs::path path,
                                                                              PlatformKeys trusted) {
    fs::path signaturePath = path;
    // Appends to the whole name instead of replacing the extension: "platform.json" becomes
    // "platform.json.sig".
    signaturePath += ".sig";
    Source source;
    source.text =
        readPlatformFile(path, kPlatformConfigMaxBytes, "Platform configuration exceeds size limit");
    const std::string signatureText =
        readPlatformFile(signaturePath, kPlatformSignatureMaxBytes, "Platform signature exceeds size limit");
    source.signature = parsePlatformObject(signatureText);
    verifyPlatformSignature(source.text, source.signature, trusted);
    source.config = PlatformConfig::decode(source.text);
    co_await checkRollback(source.config);
    co_return source;
}

QCoro::Task<std::optional<PlatformConfigLoader::Source>>
PlatformConfigLoader::readAccepted(PlatformKeys trusted) {
    const fs::path path = dataDirectory_ / "platform.accepted.json";
    std::error_code ec;
    // No saved copy is a normal case and gives no warning, while a damaged one throws.
    if (!fs::exists(path, ec)) co_return std::nullopt;
    const Json copy = parsePlatformObject(
        readPlatformFile(path, kPlatformAcceptedMaxBytes, "Accepted platform configuration is too large"));
    const auto text = copy.find("source");
    if (text == copy.end() || !text->is_string())
        platformLoaderReject("Accepted platform configuration is invalid");
    const auto signature = copy.find("signature");
    if (signature == copy.end() || !signature->is_object())
        platformLoaderReject("Expected a platform JSON object");
    Source source;
    source.text = text->get<std::string>();
    source.signature = *signature;
    // The saved copy is verified again with the current built-in keys, so it is refused once its
    // signing key has left that list.
    verifyPlatformSignature(source.text, source.signature, trusted);
    source.config = PlatformConfig::decode(source.text);
    co_await checkRollback(source.config);
    co_return std::optional<Source>(std::move(source));
}

// With version 7 on record, 8 passes, 6 is refused, and 7 passes only with the same digest. No
// record at all passes.
QCoro::Task<void> PlatformConfigLoader::checkRollback(const PlatformConfig& config) {
    std::function<QCoro::Task<std::optional<std::string>>()> reading = [this, &config] {
        return readState_(platformConfigStateKey(config.platformId));
    };
    Settled<std::optional<std::string>> read = co_await settle(std::move(reading));
    // A record that cannot be read might hold a newer version: never treat it as absent.
    if (read.error) platformRollback();
    const std::optional<std::string> stored = std::move(*read.value);
    if (!stored) co_return;
    const Json state = parsePlatformObject(*stored);
    const auto version = state.find("version");
    if (version == state.end() || !version->is_number_integer()) platformRollback();
    std::int64_t recorded;
    if (version->is_number_unsigned()) {
        const auto value = version->get<std::uint64_t>();
        // A larger value would not fit the signed type and could turn negative, so it is refused
        // before the cast.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) platformRollback();
        recorded = static_cast<std::int64_t>(value);
    } else {
        recorded = version->get<std::int64_t>();
    }
    if (recorded < 1 || recorded > config.configVersion) platformRollback();
    if (recorded == config.configVersion) {
        const auto digest = state.find("digest");
        if (digest == state.end() || !digest->is_string() ||
            digest->get_ref<const std::string&>() != platformConfigDigest(config.raw))
            platformRollback();
    }
}

// Checking first means the recorded version never goes down. The read and the write are separate
// steps, so this relies on the lock held by load.
QCoro::Task<void> PlatformConfigLoader::record(const PlatformConfig& config) {
    co_await checkRollback(config);
    Json state = Json::object();
    state["version"] = config.configVersion;
    state["digest"] = platformConfigDigest(config.raw);
    co_await writeState_(platformConfigStateKey(config.platformId), state.dump());
}

} // namespace orbelle
