// What the start-up produces for everybody else (the package information, the build environment),
// the way to the state container, the flags of one run (in the container), and the guarded runs
// through which user-triggered operations that may fail are run.
//
//   std::optional<int> n = co_await globalState().safeRun<int>([]() -> QCoro::Task<int> { ... });
//   bool ran = co_await globalState().loadingRun<void>(op, LoadingTag::proxies);  // alert on failure
#pragma once

#include "app/common/package_info.h"
#include "app/common/service.h"
#include "app/enum/state_enum.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace vessa {
class Measure;
}

namespace orbelle {

class ProviderContainer;

struct SafeRunOptions {
    std::function<void()> onStart;
    std::function<void()> onEnd;
    bool silence = true; // a failure shows an error banner; false: a modal alert
    std::optional<std::string> title;
};

// What a guarded run yields: the operation's value, or none after a failure; for an operation
// without a value, whether it ran to its end.
template <class T> using SafeRunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// The flags that order one run's start-up; each state container has its own.
struct RunState {
    // True until the user first starts or stops the proxy.
    bool startupStatusPending = true;
    // The after-first-frame start-up is running.
    bool isAttaching = false;
    // The digest of the configuration the core last accepted; none at start and during a setup.
    std::optional<std::string> appliedConfigMd5;
};
extern const Service<RunState> runStateService;
RunState& runState();

class GlobalState {
public:
    GlobalState() = default;
    GlobalState(const GlobalState&) = delete;
    GlobalState& operator=(const GlobalState&) = delete;

    // The three fields that start unset throw std::logic_error when read before they are set.
    const std::string& appEnv() const;
    void setAppEnv(std::string env) { appEnv_ = std::move(env); }
    const PackageInfo& packageInfo() const;
    void setPackageInfo(PackageInfo info) { packageInfo_ = std::move(info); }
    const vessa::Measure& measure() const;
    void setMeasure(const vessa::Measure* measure) { measure_ = measure; }
    // The newest live state container; throws std::logic_error without one.
    ProviderContainer& container() const;
    bool hasContainer() const;

    // The after-first-frame start-up has completed: from then on log lines also reach the in-app
    // log list of the container.
    bool isAttached() const { return isAttached_; }
    void setAttached(bool attached);

    // The subscription user agent: the Clash patch's "global-ua" when set and not blank, else the
    // package's user agent.
    std::string ua() const;

    // Runs the operation; a failure is logged at warning and shown (an error banner when `silence`,
    // else an alert) instead of escaping.
    template <class T>
    QCoro::Task<SafeRunResult<T>> safeRun(std::function<QCoro::Task<T>()> operation,
                                          SafeRunOptions options = {}) {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::function<QCoro::Task<void>()> body = [&operation, &result]() -> QCoro::Task<void> {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                result.emplace(true);
            } else {
                result.emplace(co_await operation());
            }
        };
        const bool ran = co_await runGuarded(std::move(body), std::move(options));
        if constexpr (std::is_void_v<T>) {
            co_return ran;
        } else {
            if (!ran) co_return std::nullopt;
            co_return std::move(result);
        }
    }

    // safeRun with the loading flag of `tag` on while it runs (off again in both outcomes); a
    // failure shows an alert unless `silence`.
    template <class T>
    QCoro::Task<SafeRunResult<T>>
    loadingRun(std::function<QCoro::Task<T>()> operation, std::optional<LoadingTag> tag = std::nullopt,
               bool silence = false, std::optional<std::string> title = std::nullopt) {
        co_return co_await safeRun<T>(std::move(operation), loadingOptions(tag, silence, std::move(title)));
    }

private:
    QCoro::Task<bool> runGuarded(std::function<QCoro::Task<void>()> body, SafeRunOptions options);
    SafeRunOptions loadingOptions(std::optional<LoadingTag> tag, bool silence,
                                  std::optional<std::string> title);

    std::optional<std::string> appEnv_;
    std::optional<PackageInfo> packageInfo_;
    const vessa::Measure* measure_ = nullptr;
    bool isAttached_ = false;
};

extern const Service<GlobalState> globalStateService;
GlobalState& globalState();

} // namespace orbelle
