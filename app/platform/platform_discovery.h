// Discovery lets the service move its API to new origins without a release: small signed (and
// normally AES-256-GCM encrypted) documents at the configuration's discovery sources carry the
// current API origins with a version and an expiry. The newest valid one is cached on disk and its
// version and digest kept as an anti-rollback floor in the secure store; once a floor exists, a
// missing or altered cache is never silently replaced by the configured origins.
//
//   PlatformDiscovery discovery(dataDir / "platform-discovery", config);
//   auto cached = co_await discovery.loadCached();   // at start
//   auto fresh = co_await discovery.refresh();       // when a fresh list is needed
#pragma once

#include "app/common/date_time.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_config_loader.h"
#include "app/platform/platform_http.h"

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

constexpr std::string_view kPlatformDiscoveryFormat = "orbelle-bootstrap-v1";
constexpr std::size_t kPlatformDiscoveryMaxBytes = 65536;

struct PlatformDiscoverySnapshot {
    std::vector<std::string> origins;
    std::int64_t version = 0;
    DateTime expiresAt;
    std::string digest; // SHA-256 of the payload after decryption
    bool operator==(const PlatformDiscoverySnapshot&) const = default;
};

// The floor: the highest version accepted so far and its digest.
struct PlatformDiscoveryState {
    std::int64_t version = 0;
    std::string digest;
};

// No trustworthy discovery document is available.
class PlatformDiscoveryUnavailableException : public std::runtime_error {
public:
    PlatformDiscoveryUnavailableException()
        : std::runtime_error("Trusted platform discovery requires a refresh") {}
};

// Each part's length (4 bytes, big-endian) followed by its bytes.
std::string platformSignatureMessage(const std::vector<std::string>& parts);
// Checks the envelope and its signature; gives the payload bytes, decrypted when encrypted.
std::string openPlatformDiscovery(std::string_view text, const PlatformConfig& config);
// The snapshot a document carries, checked against the configuration and the current time.
PlatformDiscoverySnapshot parsePlatformDiscovery(std::string_view text, const PlatformConfig& config);
// The snapshot an opened payload carries (the second half of parsePlatformDiscovery).
PlatformDiscoverySnapshot parsePlatformDiscoveryPayload(std::string_view payload,
                                                        const PlatformConfig& config);

std::string platformDiscoveryStateKey(std::string_view platformId);
std::string platformDiscoveryCacheFileName(std::string_view platformId);

struct PlatformDiscoveryOptions {
    PlatformHttpClientFactory http;
    PlatformStateReader readState; // default: the process-wide secure store
    PlatformStateWriter writeState;
    // A download fails when connecting takes longer, or when no data arrives for `receiveTimeout`.
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds receiveTimeout{4000};
};

class PlatformDiscovery {
public:
    PlatformDiscovery(std::filesystem::path folder, PlatformConfig config,
                      PlatformDiscoveryOptions options = {});
    ~PlatformDiscovery();
    PlatformDiscovery(const PlatformDiscovery&) = delete;
    PlatformDiscovery& operator=(const PlatformDiscovery&) = delete;

    // The cached document's snapshot, or none without cache and floor; anything untrustworthy
    // raises PlatformDiscoveryUnavailableException.
    QCoro::Task<std::optional<PlatformDiscoverySnapshot>> loadCached();
    // A fresh snapshot (or the cached one when no source has a newer document); none when the
    // configuration has no source and no floor exists. Concurrent calls share one refresh.
    QCoro::Task<std::optional<PlatformDiscoverySnapshot>> refresh();
    // Cancels downloads in progress; later downloads fail at once.
    void close();

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};

} // namespace orbelle
