// The start-up's hook for a recovery decision after failed starts. Switched off here: every start
// gets the same decision, "no recovery".
#pragma once

#include "app/enum/enum_table.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

ORBELLE_ENUM_CLASS(BootRecovery, none)

struct BootDecision {
    BootRecovery recovery = BootRecovery::none;
    int failures = 0;
    std::optional<std::int64_t> profile; // the profile to fall back to
    bool confirmed = false;
    std::optional<int> exit;
    bool operator==(const BootDecision&) const = default;
};

// "BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)"
std::string toString(const BootDecision& decision);

class BootGuard {
public:
    bool enabled() const { return enabled_; }
    // The decision for this start, given the current profile of the migrated settings.
    BootDecision evaluate(std::optional<std::int64_t> profileId) const;
    // Called once the launch steps are done.
    void complete() const {}

private:
    bool enabled_ = false;
    BootDecision decision_;
};

const BootGuard& bootGuard();

} // namespace orbelle
