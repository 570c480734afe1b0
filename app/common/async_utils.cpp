/*
 * Gives failures of detached tasks a last place to go and defers callbacks through the application
 * clock.
 */
#include "app/common/async_utils.h"
#include "app/common/detached_failure.h"

#include "app/common/errors.h"
#include "app/common/print.h"

namespace orbelle {

const Service<DetachedFailureHandler> detachedFailureHandlerService{"detachedFailureHandler"};

namespace detail {

void logDetachedFailure(const std::exception_ptr& error) {
    // A handler that is set replaces the log line; an empty one falls through to the warning
    // below.
    if (const auto& handler = detachedFailureHandlerService.get()) {
        handler(error);
        return;
    }
    commonPrint().log("Unhandled task failure: " + compactError(error), LogLevel::warning);
}

} // namespace detail

void runAfterFrame(std::function<void()> callback) {
    appClock().startTimer(std::chrono::milliseconds(0), std::move(callback));
}

} // namespace orbelle
