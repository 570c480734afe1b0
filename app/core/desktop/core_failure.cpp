/*
 * Builds the one-line text of a lifecycle failure from its fields at the time what() is called.
 */
#include "app/core/desktop/core_failure.h"

#include <utility>

namespace orbelle {
namespace {

template <class T> std::string orNull(const std::optional<T>& value) {
    if (!value) return "null";
    if constexpr (std::is_same_v<T, std::string>)
        return *value;
    else if constexpr (std::is_enum_v<T>)
        return std::string(enumName(*value));
    else
        return std::to_string(*value);
}

} // namespace

DesktopCoreFailure::DesktopCoreFailure(std::string code, DesktopCorePhase phase, std::int64_t revision)
    : code(std::move(code)), phase(phase), revision(revision) {}

// The fields are public and filled in after construction, so the text is rebuilt on each call; an
// earlier pointer does not survive the next one.
const char* DesktopCoreFailure::what() const noexcept {
    try {
        text_ = "DesktopCoreFailure(" + code + ", " + std::string(enumName(phase)) +
                ", revision: " + std::to_string(revision) + ", session: " + orNull(session) +
                ", owner: " + orNull(owner) + ", pid: " + orNull(pid) +
                ", generation: " + orNull(generation) + ", cause: " + errorText(cause) + ")";
    } catch (...) {
        // Building the text can throw, which would end the program in a noexcept function; a
        // literal needs no memory.
        return "DesktopCoreFailure";
    }
    return text_.c_str();
}

} // namespace orbelle
