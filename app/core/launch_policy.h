// Whether a failed core start was blocked by the operating system's security policy, the digest of
// the shipped core from its manifest, and the client side of the privileged helper service (created
// with the core service, never called on this platform: the core always starts as a child process).
#pragma once
#include "app/common/json.h"
#include "app/common/service.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

// A failure reported by the privileged helper service.
class HelperServiceException : public std::runtime_error {
public:
    HelperServiceException(std::string code, const std::string& message,
                           nlohmann::ordered_json details = nullptr);
    const std::string& code() const { return code_; }
    const nlohmann::ordered_json& details() const { return details_; }

private:
    std::string code_;
    nlohmann::ordered_json details_;
};

// The operating-system error number behind a failed core start: followed down nested core failures
// to the process-start error (its errno; none when 0) or a helper "processLaunchFailed" error. Exit
// statuses of a process that did start are never taken for an error number.
std::optional<std::int64_t> launchOsError(const std::exception_ptr& error);

// True for the policy error numbers 225, 577 and 1260. No errno of a Linux process start takes these
// values, so here the check answers false for every real start failure.
bool isPolicyBlockedLaunch(const std::exception_ptr& error);

namespace CoreManifest {
// "coreSha256" of manifest.json beside the executable when it is 64 lowercase hex digits; else none.
std::optional<std::string> readCoreSha256();
std::optional<std::string> readCoreSha256From(const std::string& manifestPath);
} // namespace CoreManifest

class HelperClient {
public:
    struct Settings {
        std::function<std::string()> baseAddress; // http://127.0.0.1:47890
        std::function<std::string()> helperPath;  // OrbelleHelperService beside the executable
        std::function<std::string()> coreSha256;  // the manifest's digest, or ""
    };
    explicit HelperClient(Settings settings = {});
    const Settings& settings() const { return settings_; }

private:
    Settings settings_;
};

// Created with the core service.
extern const Service<HelperClient> helperClientService;
HelperClient& helperClient();

} // namespace orbelle
