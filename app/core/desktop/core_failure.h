// What a start, restart or close of the core process yields, and what it fails with.
#pragma once

#include "app/common/errors.h" // errorText
#include "app/enum/enum_table.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace orbelle {

ORBELLE_ENUM_CLASS(CoreProcessOwner, direct)

ORBELLE_ENUM_CLASS(DesktopCorePhase, idle, starting, running, stopping, failed, closed)

// applied: the command's own intent was reached; coalesced: a later compatible command was reached
// and satisfies it; superseded: a later incompatible command replaced it.
ORBELLE_ENUM_CLASS(CoreLifecycleOutcome, applied, coalesced, superseded)

struct CoreLifecycleResult {
    CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
    bool operator==(const CoreLifecycleResult&) const = default;
};

namespace core_failure {
inline constexpr const char* lifecycleClosed = "lifecycle_closed";
inline constexpr const char* startFailed = "start_failed";
inline constexpr const char* sessionMismatch = "session_mismatch";
inline constexpr const char* processExitUnconfirmed = "process_exit_unconfirmed";
inline constexpr const char* processCleanupFailed = "process_cleanup_failed";
inline constexpr const char* stopFailed = "stop_failed";
inline constexpr const char* lifecycleError = "lifecycle_error";
inline constexpr const char* unexpectedDisconnect = "unexpected_disconnect";
inline constexpr const char* transportFailed = "transport_failed";
} // namespace core_failure

// what(): "DesktopCoreFailure(<code>, <phase>, revision: <n>, session: <id>, owner: <owner>, pid: <pid>,
// generation: <g>, cause: <cause>)", absent values written as null.
class DesktopCoreFailure : public std::exception {
public:
    DesktopCoreFailure(std::string code, DesktopCorePhase phase, std::int64_t revision);

    const char* what() const noexcept override;

    std::string code;
    DesktopCorePhase phase;
    std::int64_t revision;
    std::optional<std::string> session;
    std::optional<CoreProcessOwner> owner;
    std::optional<std::int64_t> pid;
    std::optional<int> generation;
    std::exception_ptr cause;
    std::optional<std::string> stackTrace;

private:
    mutable std::string text_;
};

} // namespace orbelle
