#include "common/async_utils.h"

#include "common/errors.h"
#include "common/print.h"

namespace orbelle {

namespace detail {

void logDetachedFailure(const std::exception_ptr& error) {
    commonPrint().log("Unhandled task failure: " + compactError(error), LogLevel::warning);
}

} // namespace detail

void runAfterFrame(std::function<void()> callback) {
    appClock().startTimer(std::chrono::milliseconds(0), std::move(callback));
}

} // namespace orbelle
