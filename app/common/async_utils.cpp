#include "common/async_utils.h"

#include "common/print.h"

#include <stdexcept>

namespace orbelle {

std::string errorText(const std::exception_ptr& error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

namespace detail {

void logDetachedFailure(const std::exception_ptr& error) {
    commonPrint().log("Unhandled task failure: " + errorText(error), LogLevel::warning);
}

} // namespace detail

void runAfterFrame(std::function<void()> callback) { appClock().startTimer(std::chrono::milliseconds(0), std::move(callback)); }

} // namespace orbelle
