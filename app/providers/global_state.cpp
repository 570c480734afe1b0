/*
 * Carries the process-wide start-up values and turns a failing operation into a log line plus a
 * message on screen. The container isn't stored here: container(), hasContainer(), ua() and the
 * log sink look it up through stateContainerService at each call, so they follow whichever
 * container is in force. loadingOptions builds the hooks that switch a loading flag on and off,
 * and runGuarded calls them around the operation.
 */
#include "app/providers/global_state.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/utf8.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/services/dialogs.h"

#include <stdexcept>

namespace orbelle {

const Service<RunState> runStateService{"runState", ServiceBase::Reach::scope};

RunState& runState() {
    return runStateService.get();
}

const Service<GlobalState> globalStateService{"globalState"};

GlobalState& globalState() {
    return globalStateService.get();
}

const std::string& GlobalState::appEnv() const {
    if (!appEnv_) throw std::logic_error("GlobalState.appEnv read before it was set");
    return *appEnv_;
}

const PackageInfo& GlobalState::packageInfo() const {
    if (!packageInfo_) throw std::logic_error("GlobalState.packageInfo read before it was set");
    return *packageInfo_;
}

const vessa::Measure& GlobalState::measure() const {
    if (!measure_) throw std::logic_error("GlobalState.measure read before it was set");
    return *measure_;
}

ProviderContainer& GlobalState::container() const {
    ProviderContainer* container = stateContainerService.overridden();
    if (!container) throw std::logic_error("GlobalState.container read before it was set");
    return *container;
}

bool GlobalState::hasContainer() const {
    return stateContainerService.overridden() != nullptr;
}

void GlobalState::setAttached(bool attached) {
    isAttached_ = attached;
    if (!attached) {
        commonPrint().clearAttachedSink();
        return;
    }
    // The sink captures nothing and looks the container up for each line, so it can't hold on to
    // one that has gone. A line logged while there is none is left out of the list.
    commonPrint().setAttachedSink([](const std::string& line, LogLevel level) {
        ProviderContainer* container = stateContainerService.overridden();
        if (!container) return;
        Log log = Log::app(line);
        log.logLevel = level;
        container->notifier(logsProvider).add(std::move(log));
    });
}

std::string GlobalState::ua() const {
    if (ProviderContainer* container = stateContainerService.overridden()) {
        const std::optional<std::string> global = container->read(patchClashConfigProvider).globalUa;
        // Trimming only decides whether the value counts: "  " falls through to the package's
        // agent, while " x " is returned with its spaces. packageInfo() must have been set only
        // for the fallback.
        if (global && !trim(*global).empty()) return *global;
    }
    return packageUserAgent(packageInfo());
}

QCoro::Task<bool> GlobalState::runGuarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options) {
    if (options.onStart) options.onStart();
    std::exception_ptr error;
    try {
        co_await body();
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        if (options.onEnd) options.onEnd();
        co_return true;
    }
    // Reporting can throw as well. onEnd then runs before the exception goes on, so a loading flag
    // is switched off on this path too; once the body has been awaited, onEnd runs exactly once on
    // each way out.
    try {
        const std::string brief = compactError(error);
        commonPrint().log(options.title ? *options.title + " ===> " + brief : brief, LogLevel::warning);
        const QString text = QString::fromStdString(userFacingErrorMessage(error, currentAppLocalizations()));
        if (options.silence) {
            dialogs().showBanner(text, BannerLevel::error);
        } else {
            std::optional<QString> title;
            if (options.title) title = QString::fromStdString(*options.title);
            // Shown, not awaited: the caller goes on at once.
            detachFor(TaskGuard::process(), dialogs().showAlert(text, std::move(title)));
        }
    } catch (...) {
        if (options.onEnd) options.onEnd();
        throw;
    }
    if (options.onEnd) options.onEnd();
    co_return false;
}

SafeRunOptions GlobalState::loadingOptions(std::optional<LoadingTag> tag, bool silence,
                                           std::optional<std::string> title) {
    SafeRunOptions options;
    options.silence = silence;
    options.title = std::move(title);
    if (tag) {
        const LoadingTag t = *tag;
        // The tag is captured by value because the hooks outlive this call. Each hook finds the
        // container anew, so one must exist both at the start and at the end of the run.
        options.onStart = [this, t] { container().notifier(loadingProvider(t)).start(); };
        options.onEnd = [this, t] { container().notifier(loadingProvider(t)).stop(); };
    }
    return options;
}

} // namespace orbelle
