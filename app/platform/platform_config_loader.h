// The platform configuration of the run: the built-in document, an external file signed by one of
// the built-in configuration's keys (`--platform-config <path>`, else `platform.json` in the data
// directory), or the copy accepted on an earlier start (`platform.accepted.json`). An anti-rollback
// record per platform id in the secure store keeps an older or altered configuration from replacing
// a newer one. The whole choice runs under an exclusive lock on `platform-config.lock`, so two
// processes sharing the data directory never choose at the same time.
//
//   auto path = platformConfigArgument(arguments);        // throws FormatException
//   PlatformConfigLoader loader(dataDir, builtInPlatformConfigText, warn);
//   PlatformConfig config = co_await loader.load(path);
#pragma once

#include "app/platform/platform_config.h"

#include <QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// The value of "--platform-config <path>" or "--platform-config=<path>" among the process's
// arguments (the program name not included), untrimmed; none when the option is absent.
std::optional<std::string> platformConfigArgument(const std::vector<std::string>& arguments);

// Lower-case hexadecimal SHA-256 of the canonical JSON text of the configuration's whole object.
std::string platformConfigDigest(const Json& raw);

// Completes when `signature` ({"key_id", "signature"}) is a valid Ed25519 signature of `message` by
// the named trusted key; throws FormatException ("Untrusted platform signature key", "Invalid
// platform signature") otherwise.
void verifyPlatformSignature(std::string_view message, const Json& signature,
                             const PlatformKeys& trustedKeys);

// One value of the secure key-value store, read or written; by default the process-wide store.
using PlatformStateReader = std::function<QCoro::Task<std::optional<std::string>>(std::string key)>;
using PlatformStateWriter = std::function<QCoro::Task<void>(std::string key, std::string value)>;
PlatformStateReader secureStorePlatformStateReader();
PlatformStateWriter secureStorePlatformStateWriter();

// The secure-store key of a platform id's anti-rollback record.
std::string platformConfigStateKey(std::string_view platformId);

class PlatformConfigLoader {
public:
    using BuiltInSource = std::function<QCoro::Task<std::string>()>;
    using WarningLogger = std::function<void(const std::string& message)>;
    using StateReader = PlatformStateReader;
    using StateWriter = PlatformStateWriter;

    // Without a reader and writer the process-wide secure store keeps the records.
    PlatformConfigLoader(std::filesystem::path dataDirectory, BuiltInSource builtIn, WarningLogger warn,
                         StateReader readState = {}, StateWriter writeState = {});

    // The configuration to use for the whole run; `externalPath` is platformConfigArgument's value.
    // Failures are FormatExceptions whose text the start-up error screen shows.
    QCoro::Task<PlatformConfig> load(std::optional<std::string> externalPath = std::nullopt);

private:
    struct Source;
    QCoro::Task<PlatformConfig> choose(std::optional<std::string> externalPath);
    QCoro::Task<Source> readCandidate(std::filesystem::path path, PlatformKeys trusted);
    QCoro::Task<std::optional<Source>> readAccepted(PlatformKeys trusted);
    QCoro::Task<void> checkRollback(const PlatformConfig& config);
    QCoro::Task<void> record(const PlatformConfig& config);

    std::filesystem::path dataDirectory_;
    BuiltInSource builtIn_;
    WarningLogger warn_;
    StateReader readState_;
    StateWriter writeState_;
};

} // namespace orbelle
