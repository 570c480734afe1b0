/*
 * Formats a boot decision as one line and hands out the single process-wide guard, whose evaluate
 * returns its stored decision whatever profile it is given.
 */
#include "app/common/boot_guard.h"

namespace orbelle {

std::string toString(const BootDecision& d) {
    return "BootDecision(" + std::string(enumName(d.recovery)) + ", failures: " + std::to_string(d.failures) +
           ", profile: " + (d.profile ? std::to_string(*d.profile) : std::string("null")) +
           ", confirmed: " + (d.confirmed ? "true" : "false") + ", exit: -)";
}

BootDecision BootGuard::evaluate(std::optional<std::int64_t>) const {
    return decision_;
}

const BootGuard& bootGuard() {
    static const BootGuard instance;
    return instance;
}

} // namespace orbelle
