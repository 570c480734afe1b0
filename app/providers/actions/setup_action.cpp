#include "app/providers/actions/setup_action.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/preferences.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/core/core_protocol.h"
#include "app/l10n/app_localizations.h"
#include "app/models/derived_state_setup.h"
#include "app/models/profile.h"
#include "app/models/rpc_params.h"
#include "app/models/rule_references.h"
#include "app/pipeline/make_real_profile.h"
#include "app/pipeline/rule_assembly.h"
#include "app/plugins/kelp_api/script_eval.h"
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/setup_build_result.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "app/providers/state/custom_profile_state.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "app/services/dialogs.h"
#include "app/services/request.h"
#include "app/services/system.h"

#include <algorithm>
#include <filesystem>
#include <set>

using namespace std::chrono_literals;

namespace orbelle {

// What the last setup that reached the core depended on; the proxy selection is left out, so
// choosing another proxy never counts as a change.
struct SetupAppliedInputs {
    SetupState setupState;
    PatchClashConfig patch;
    NetworkProps network;
    SetupParams params;
    Socks5ChainPatch socks5Chain;
    bool operator==(const SetupAppliedInputs&) const = default;
};

namespace {

constexpr std::chrono::milliseconds kTickerPeriod = 1s;
constexpr std::chrono::milliseconds kMinApplyQuiet = 2s;
constexpr std::chrono::milliseconds kMaxApplyQuiet = 10s;

std::int64_t setupEpochMillis(Clock::SystemTime t) {
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The core's own message when it refused the configuration as such.
std::optional<std::string> rejectedConfigMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CoreMethodException& e) {
        if (e.code() == "config_rejected") return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

bool isFileSystemFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

const Service<CoreAuthorizer> coreAuthorizerService{"coreAuthorizer"};

struct SetupAction::RunRequest {
    bool isStart = false;
    bool initialize = false;
    bool resume = false;
    std::optional<Clock::SystemTime> previousStartTime;
};

SetupAction::SetupAction() = default;
SetupAction::~SetupAction() {
    stopRuntimeTicker();
}

std::monostate SetupAction::build() {
    ref().onDispose([this] { stopRuntimeTicker(); });
    ref().listen(appVisibleProvider, [this](const bool*, const bool&) { syncRuntimeTicker(); });
    ref().listen(appSettingProvider, [this](const AppSettingProps* previous, const AppSettingProps& next) {
        if (!previous || previous->showTrayTitle != next.showTrayTitle) syncRuntimeTicker();
    });
    return {};
}

// ---- running state -------------------------------------------------------------------------------

QCoro::Task<bool> SetupAction::setRunning(bool isStart, bool initialize) {
    auto keep = weakFrom(this).lock();
    if (isStart && !ref().notifier(platformAccountProvider).canConnect()) co_return false;
    // Without initialize a start relies on the launch step's apply; before it nothing could start.
    if (isStart && !initialize && !ref().read(initProvider)) co_return false;
    const bool result = co_await run(isStart, isStart && initialize);
    co_return result;
}

QCoro::Task<bool> SetupAction::run(bool isStart, bool initialize, bool resume) {
    auto keep = weakFrom(this).lock();
    if (isStart && !ref().notifier(platformAccountProvider).canConnect()) co_return false;
    auto request = std::make_shared<const RunRequest>(RunRequest{isStart, initialize, resume, startTime_});
    runRequest_ = request;
    setLocalRunning(isStart);
    if (initialize) runState().startupStatusPending = false;
    bool result = false;
    if (isStart)
        result = co_await start(request);
    else
        result = co_await stop(request);
    co_return result;
}

QCoro::Task<bool> SetupAction::start(std::shared_ptr<const RunRequest> request) {
    auto keep = weakFrom(this).lock();
    if (request->initialize) {
        bool result = false;
        try {
            ApplyProfileOptions options;
            options.force = !request->resume;
            std::weak_ptr<SetupAction> weak = weakFrom(this);
            options.preloadInvoke = [weak, request]() -> QCoro::Task<void> {
                return startCoreRunningFor(weak, request);
            };
            result = co_await applyProfile(std::move(options));
        } catch (...) {
            result = false;
        }
        if (!result && isCurrent(request)) {
            std::function<QCoro::Task<bool>()> stopAgain = [this] { return setRunning(false); };
            co_await globalState().safeRun<bool>(std::move(stopAgain));
        }
        co_return result;
    }
    std::exception_ptr failure;
    bool applied = true;
    try {
        co_await startCoreRunning(request);
        applied = co_await inputsApplied();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        rollbackRunning(request);
        std::rethrow_exception(failure);
    }
    if (isCurrent(request) && !applied) applyProfileDebounce(true);
    co_return true;
}

QCoro::Task<bool> SetupAction::stop(std::shared_ptr<const RunRequest> request) {
    auto keep = weakFrom(this).lock();
    std::exception_ptr kept;
    try {
        co_await setCoreRunningFor(request);
    } catch (...) {
        kept = std::current_exception();
    }
    if (kept && !isUnanswered(kept)) {
        rollbackRunning(request);
        std::rethrow_exception(kept);
    }
    if (!isCurrent(request)) co_return true;
    resetCoreTraffic();
    ref().notifier(trafficsProvider).clear();
    ref().notifier(totalTrafficProvider).setState(Traffic{0, 0});
    if (kept) std::rethrow_exception(kept);
    co_return true;
}

void SetupAction::rollbackRunning(const std::shared_ptr<const RunRequest>& request) {
    if (!isCurrent(request) || !mounted()) return;
    startTime_ = request->previousStartTime;
    setLocalRunning(!request->isStart);
}

void SetupAction::setLocalRunning(bool isStart) {
    stopRuntimeTicker();
    if (!isStart) {
        startTime_.reset();
        debouncer().cancel(TaskKey(FunctionTag::applyProfile));
        pendingForce_ = false;
        updateRunTime();
        return;
    }
    if (!startTime_) startTime_ = appClock().now();
    updateRunTime();
    syncRuntimeTicker();
}

void SetupAction::updateRunTime() {
    if (!mounted()) return;
    std::optional<std::int64_t> runTime;
    if (startTime_) runTime = setupEpochMillis(appClock().now()) - setupEpochMillis(*startTime_);
    ref().notifier(runTimeProvider).setState(runTime);
}

QCoro::Task<void> SetupAction::startCoreRunning(std::shared_ptr<const RunRequest> request) {
    auto keep = weakFrom(this).lock();
    std::exception_ptr failure;
    try {
        co_await setCoreRunningFor(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A superseded start whose core did not answer has nothing left to report.
    if (!isCurrent(request) && isUnanswered(failure)) co_return;
    std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::startCoreRunningFor(std::weak_ptr<SetupAction> weak,
                                                   std::shared_ptr<const RunRequest> request) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    co_await self->startCoreRunning(std::move(request));
}

QCoro::Task<void> SetupAction::setCoreRunningFor(std::shared_ptr<const RunRequest> request) {
    auto keep = weakFrom(this).lock();
    std::function<QCoro::Task<void>()> change = [this, request] { return listenerChange(request); };
    co_await listenerScheduler_.run<void>(std::move(change));
}

QCoro::Task<void> SetupAction::listenerChange(std::shared_ptr<const RunRequest> request) {
    auto keep = weakFrom(this).lock();
    if (!mounted() || !isCurrent(request)) co_return;
    if (request->isStart && ref().read(suspendProvider)) co_return;
    if (ref().read(safeModeProvider)) co_return; // safe mode never touches the listeners
    co_await setListening(request->isStart);
}

QCoro::Task<void> SetupAction::setListening(bool listen) {
    auto keep = weakFrom(this).lock();
    const VpnOptions options = co_await ref().notifier(vpnOptionsProvider).future();
    std::exception_ptr failure;
    try {
        co_await setCoreRunning(listen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!mounted()) co_return;
    if (failure) {
        if (isUnanswered(failure)) ref().notifier(runningVpnOptionsProvider).setState(std::nullopt);
        std::rethrow_exception(failure);
    }
    ref()
        .notifier(runningVpnOptionsProvider)
        .setState(listen ? std::optional<VpnOptions>(options) : std::optional<VpnOptions>());
}

QCoro::Task<void> SetupAction::setCoreRunning(bool run) {
    auto keep = weakFrom(this).lock();
    CoreController* core = ref().read(coreHandlerProvider);
    if (run)
        co_await core->handler().startListener();
    else
        co_await core->handler().stopListener();
}

void SetupAction::resetCoreTraffic() {
    if (!mounted()) return;
    detach(ref().read(coreHandlerProvider)->handler().resetTraffic());
}

QCoro::Task<std::optional<Clock::SystemTime>> SetupAction::serviceStartTime() {
    co_return std::nullopt;
}

bool SetupAction::isUnanswered(const std::exception_ptr& error) {
    if (isUnansweredCoreError(error)) return true;
    try {
        std::rethrow_exception(error);
    } catch (const CoreMethodException& e) {
        return e.code() == "service_refused";
    } catch (...) {
        return false;
    }
}

void SetupAction::syncSuspend() {
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    debouncer().call(TaskKey(FunctionTag::suspend), [weak] { return suspendTask(weak); });
}

QCoro::Task<void> SetupAction::suspendTask(std::weak_ptr<SetupAction> weak) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    std::function<QCoro::Task<void>()> change = [self] { return self->applySuspension(); };
    co_await self->listenerScheduler_.run<void>(std::move(change));
}

QCoro::Task<void> SetupAction::applySuspension() {
    auto keep = weakFrom(this).lock();
    if (!mounted() || !ref().read(isStartProvider) || ref().read(safeModeProvider)) co_return;
    std::exception_ptr failure;
    try {
        co_await setListening(!ref().read(suspendProvider));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isUnanswered(failure)) std::rethrow_exception(failure);
}

// ---- the running-time ticker ---------------------------------------------------------------------

bool SetupAction::isTrafficShown() {
    if (ref().read(appVisibleProvider)) return true;
    return !ref().read(safeModeProvider) && ref().read(appSettingProvider).showTrayTitle;
}

void SetupAction::syncRuntimeTicker() {
    if (!mounted()) return;
    if (!startTime_ || !isTrafficShown()) {
        stopRuntimeTicker();
        return;
    }
    if (runtimeTicker_) return;
    refreshRunningState();
    scheduleTick();
}

void SetupAction::scheduleTick() {
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    runtimeTicker_ = appClock().startTimer(kTickerPeriod, [weak] {
        auto self = weak.lock();
        if (!self || !self->mounted() || !self->runtimeTicker_) return;
        self->runtimeTicker_.reset();
        self->scheduleTick(); // the next period counts from this tick, as a periodic timer's would
        self->refreshRunningState();
    });
}

void SetupAction::stopRuntimeTicker() {
    if (!runtimeTicker_) return;
    appClock().cancelTimer(*runtimeTicker_);
    runtimeTicker_.reset();
}

void SetupAction::refreshRunningState() {
    updateRunTime();
    updateTraffic();
}

// ---- applying a profile --------------------------------------------------------------------------

QCoro::Task<bool> SetupAction::applyProfile(ApplyProfileOptions options) {
    auto keep = weakFrom(this).lock();
    const TaskResult result = co_await runSetup(std::move(options));
    co_return result != TaskResult::failed;
}

QCoro::Task<SetupAction::TaskResult> SetupAction::runSetup(ApplyProfileOptions options) {
    auto keep = weakFrom(this).lock();
    std::function<QCoro::Task<TaskResult>()> task = [this, options] { return setupConfig(options); };
    TaskResult result = co_await setupScheduler_.run<TaskResult>(std::move(task));
    // The restart waits for the queue to move on: the next setup task may be what it runs.
    if (result == TaskResult::handoffToCoreRestart) {
        const bool restarted = co_await restartCoreAfterAuthorization();
        result = restarted ? TaskResult::completed : TaskResult::failed;
    }
    co_return result;
}

QCoro::Task<SetupAction::TaskResult> SetupAction::setupConfig(ApplyProfileOptions options) {
    auto keep = weakFrom(this).lock();
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile) profile = recoverMissingProfile();

    if (profile) {
        CoreController* core = ref().read(coreHandlerProvider);
        const Profile current = *profile;
        SafeRunOptions alert;
        alert.silence = false;
        std::function<QCoro::Task<std::optional<Profile>>()> download = [current, core] {
            return downloadMissingProfile(current, core);
        };
        const auto updated =
            co_await globalState().safeRun<std::optional<Profile>>(std::move(download), std::move(alert));
        if (updated && *updated) {
            profile = **updated;
            ref().notifier(profilesProvider).put(*profile);
        }
    }
    commonPrint().log("setup ===> " + (profile ? profile->realLabel() : std::string("null")));

    const bool tunWanted = ref().read(patchClashConfigProvider).tun.enable;
    const bool goOn = co_await requestAdmin(tunWanted);
    if (!goOn) co_return TaskResult::handoffToCoreRestart;

    const Clock::SteadyTime began = appClock().steadyNow();
    const PatchClashConfig effective = effectivePatchConfig(ref().read(patchClashConfigProvider));
    const NetworkProps network = ref().read(networkSettingProvider);
    const std::optional<std::int64_t> profileId = profile ? std::optional(profile->id) : std::nullopt;

    std::optional<SetupState> setupState;
    SafeRunOptions buildAlert;
    buildAlert.silence = false;
    buildAlert.title = "build profile";
    std::function<QCoro::Task<SetupBuildResult>()> build = [this, profileId, effective, &setupState] {
        return buildProfile(profileId, effective, setupState);
    };
    const std::optional<SetupBuildResult> built =
        co_await globalState().safeRun<SetupBuildResult>(std::move(build), std::move(buildAlert));

    SetupParams params = setupParams();
    if (built) params.base = built->base;

    std::shared_ptr<const SetupAppliedInputs> inputs;
    if (setupState && built)
        inputs = std::make_shared<const SetupAppliedInputs>(SetupAppliedInputs{
            *setupState, effective, network, appliedParams(), ref().read(socks5ChainPatchProvider)});

    if (built && runState().appliedConfigMd5 == built->md5 && !options.force) {
        appliedInputs_ = inputs;
        if (options.preloadInvoke) co_await options.preloadInvoke();
        co_return TaskResult::completed;
    }

    // Nothing to send when the build failed: an empty configuration would stop a working proxy, so
    // the core keeps what it runs (and the digest of it stays valid).
    if (!built) co_return TaskResult::failed;

    appliedInputs_.reset();
    runState().appliedConfigMd5.reset();

    std::exception_ptr coreFailure;
    const std::optional<LoadingTag> tag =
        options.silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    const Mode appliedMode = effective.mode;
    std::function<QCoro::Task<void>()> step = [&] {
        return guardedCoreStep(profileId, *built, std::move(params), inputs, appliedMode,
                               options.preloadInvoke, coreFailure);
    };
    co_await globalState().loadingRun<void>(std::move(step), tag, /*silence=*/true);
    lastSetupDuration_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(appClock().steadyNow() - began);

    if (coreFailure && options.preloadInvoke) std::rethrow_exception(coreFailure);
    co_return coreFailure ? TaskResult::failed : TaskResult::completed;
}

QCoro::Task<std::optional<Profile>> SetupAction::downloadMissingProfile(Profile profile,
                                                                        CoreController* core) {
    FileDownload download = [](std::string url) { return request().getFileResponseForUrl(std::move(url)); };
    ProfileValidator validator = core->profileValidator();
    std::optional<Profile> updated =
        co_await profile.checkAndUpdateAndCopy(std::move(download), std::move(validator));
    co_return updated;
}

QCoro::Task<SetupBuildResult> SetupAction::buildProfile(std::optional<std::int64_t> profileId,
                                                        PatchClashConfig effective,
                                                        std::optional<SetupState>& setupState) {
    auto keep = weakFrom(this).lock();
    SetupState state = co_await readSetupState(profileId);
    setupState = state;
    SetupBuildResult result = co_await getProfile(std::move(effective), std::move(state));
    co_return result;
}

QCoro::Task<SetupState> SetupAction::readSetupState(std::optional<std::int64_t> profileId) {
    auto keep = weakFrom(this).lock();
    // Held while it loads: nothing else may be listening to this profile's state.
    Subscription hold =
        ref().container().listen(setupStateProvider(profileId), [](const auto*, const auto&) {});
    SetupState state = co_await ref().container().notifier(setupStateProvider(profileId)).future();
    co_return state;
}

SetupParams SetupAction::setupParams() {
    SetupParams params;
    params.selectedMap = ref().read(selectedMapProvider);
    params.options = ref().read(coreOptionsProvider);
    return params;
}

SetupParams SetupAction::appliedParams() {
    SetupParams params;
    params.options = ref().read(coreOptionsProvider);
    return params;
}

QCoro::Task<void> SetupAction::guardedCoreStep(std::optional<std::int64_t> profileId, SetupBuildResult built,
                                               SetupParams params,
                                               std::shared_ptr<const SetupAppliedInputs> inputs,
                                               Mode appliedMode,
                                               std::function<QCoro::Task<void>()> preloadInvoke,
                                               std::exception_ptr& failure) {
    auto keep = weakFrom(this).lock();
    try {
        co_await coreStep(profileId, std::move(built), std::move(params), std::move(inputs), appliedMode,
                          std::move(preloadInvoke));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> SetupAction::coreStep(std::optional<std::int64_t> profileId, SetupBuildResult built,
                                        SetupParams params, std::shared_ptr<const SetupAppliedInputs> inputs,
                                        Mode appliedMode, std::function<QCoro::Task<void>()> preloadInvoke) {
    auto keep = weakFrom(this).lock();
    if (!params.base) {
        const std::string path = co_await appPath().configFilePath();
        co_await writeAsStringAtomically(path, built.yaml);
    }
    if (profileId) {
        std::exception_ptr dirs;
        try {
            co_await appPath().ensureProviderDirs(*profileId);
        } catch (...) {
            dirs = std::current_exception();
        }
        if (dirs) {
            if (!isFileSystemFailure(dirs)) std::rethrow_exception(dirs);
            commonPrint().log("provider directories unavailable: " + compactError(dirs), LogLevel::warning);
        }
    }

    CoreController* core = ref().read(coreHandlerProvider);
    std::exception_ptr setupFailure;
    try {
        co_await core->setupConfig(std::move(params), std::move(preloadInvoke));
    } catch (...) {
        setupFailure = std::current_exception();
    }
    if (setupFailure) {
        const std::optional<std::string> rejected = rejectedConfigMessage(setupFailure);
        if (!rejected) std::rethrow_exception(setupFailure);
        // The screens then show what the core still runs.
        std::function<QCoro::Task<void>()> refreshGroups = [this] { return refresh(); };
        co_await globalState().safeRun<void>(std::move(refreshGroups));
        throw MessageException(*rejected);
    }

    if (ref().read(patchClashConfigProvider).mode != appliedMode) co_await updateConfig();
    runState().appliedConfigMd5 = built.md5;
    appliedInputs_ = std::move(inputs);
    co_await refresh();
}

QCoro::Task<void> SetupAction::refresh() {
    auto keep = weakFrom(this).lock();
    co_await updateProxyGroups();
    co_await ref().notifier(providersProvider).syncProviders();
}

QCoro::Task<std::shared_ptr<const SetupAppliedInputs>> SetupAction::currentInputs() {
    auto keep = weakFrom(this).lock();
    const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
    SetupState state = co_await readSetupState(profileId);
    auto inputs = std::make_shared<const SetupAppliedInputs>(SetupAppliedInputs{
        std::move(state), effectivePatchConfig(ref().read(patchClashConfigProvider)),
        ref().read(networkSettingProvider), appliedParams(), ref().read(socks5ChainPatchProvider)});
    co_return inputs;
}

QCoro::Task<bool> SetupAction::inputsApplied() {
    auto keep = weakFrom(this).lock();
    if (!appliedInputs_) co_return false;
    bool same = false;
    try {
        const std::shared_ptr<const SetupAppliedInputs> now = co_await currentInputs();
        same = appliedInputs_ && *now == *appliedInputs_;
    } catch (...) {
        same = false;
    }
    co_return same;
}

void SetupAction::applyProfileDebounce(bool force) {
    if (force) pendingForce_ = true;
    const std::chrono::milliseconds quiet = std::clamp(lastSetupDuration_, kMinApplyQuiet, kMaxApplyQuiet);
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    debouncer().call(
        TaskKey(FunctionTag::applyProfile), [weak] { return debouncedApply(weak); }, quiet);
}

QCoro::Task<void> SetupAction::debouncedApply(std::weak_ptr<SetupAction> weak) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    ApplyProfileOptions options;
    options.force = std::exchange(self->pendingForce_, false);
    options.silence = true;
    co_await self->applyProfile(std::move(options));
}

QCoro::Task<void> SetupAction::updateConfig() {
    auto keep = weakFrom(this).lock();
    std::function<QCoro::Task<void>()> send = [this] { return sendConfigUpdate(); };
    co_await globalState().safeRun<void>(std::move(send));
}

QCoro::Task<void> SetupAction::sendConfigUpdate() {
    auto keep = weakFrom(this).lock();
    const bool tunWanted = ref().read(patchClashConfigProvider).tun.enable;
    const bool goOn = co_await requestAdmin(tunWanted);
    if (!goOn) {
        co_await restartCoreAfterAuthorization();
        co_return;
    }
    const PatchClashConfig effective = effectivePatchConfig(ref().read(patchClashConfigProvider));
    UpdateParams params =
        toUpdateParams(effective, ref().read(networkSettingProvider).authentication.credentials(),
                       ref().read(coreOptionsProvider));
    CoreController* core = ref().read(coreHandlerProvider);
    co_await core->handler().updateConfig(std::move(params));
}

void SetupAction::updateConfigDebounce() {
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    debouncer().call(TaskKey(FunctionTag::updateConfig),
                     [weak]() -> QCoro::Task<void> { return debouncedUpdateConfig(weak); });
}

QCoro::Task<void> SetupAction::debouncedUpdateConfig(std::weak_ptr<SetupAction> weak) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    co_await self->updateConfig();
}

QCoro::Task<bool> SetupAction::fullSetup() {
    auto keep = weakFrom(this).lock();
    if (!ref().read(initProvider)) co_return true;
    bool result = false;
    std::exception_ptr failure;
    try {
        cancelDelayTests();
        ref().notifier(delayDataSourceProvider).setState(PublishedView<DelayMap>());
        ApplyProfileOptions options;
        options.force = true;
        QCoro::Task<bool> apply = applyProfile(std::move(options)); // runs while the lists are emptied
        ref().notifier(logsProvider).setState(FixedList<Log>(5000));
        ref().notifier(requestsProvider).setState(FixedList<TrackerInfo>(2000));
        ref().notifier(dnsQueriesProvider).setState(FixedList<DnsQuery>(3000));
        ref().notifier(dnsQueryCountProvider).setState(0);
        ref().notifier(requestCountProvider).setState(0);
        result = co_await std::move(apply);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        commonPrint().log("fullSetup ===> " + compactError(failure));
        co_return false;
    }
    co_return result;
}

void SetupAction::applyIfGlobalRulesUsed() {
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile || profile->type == ProfileType::custom || profile->extendType != ExtendType::standard)
        return;
    applyProfileDebounce();
}

// ---- effective settings, TUN authorisation and recovery ------------------------------------------

PatchClashConfig SetupAction::effectivePatchConfig(const PatchClashConfig& patch) {
    PatchClashConfig effective = patch;
    if (ref().read(safeModeProvider)) {
        effective.tun.enable = false;
        effective.externalController = ExternalControllerStatus::close;
        return effective;
    }
    effective.tun.enable =
        patch.tun.enable && ref().read(authorizedTunEnableProvider) == TunAuthorizationState::authorized;
    // The controller is never opened without a secret.
    if (patch.secret.empty()) effective.externalController = ExternalControllerStatus::close;
    return effective;
}

QCoro::Task<bool> SetupAction::requestAdmin(bool tunWanted) {
    auto keep = weakFrom(this).lock();
    auto& authorized = ref().notifier(authorizedTunEnableProvider);
    if (!tunWanted || ref().read(safeModeProvider) || authorized.state() != TunAuthorizationState::none)
        co_return true;
    authorized.setState(TunAuthorizationState::unauthorized);
    const AuthorizeCode code = co_await authorizeCore();
    if (!mounted()) co_return true;
    switch (code) {
    case AuthorizeCode::none:
        authorized.setState(TunAuthorizationState::authorized);
        co_return true;
    case AuthorizeCode::success:
        authorized.setState(TunAuthorizationState::authorized);
        co_return false;
    case AuthorizeCode::error:
        break;
    }
    authorized.setState(TunAuthorizationState::none);
    ref().notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.tun.enable = false;
        return patch;
    });
    dialogs().showBanner(
        QString::fromStdString(std::string(currentAppLocalizations().tunAuthorizationFailed())),
        BannerLevel::error);
    co_return true;
}

QCoro::Task<AuthorizeCode> SetupAction::authorizeCore() {
    AuthorizeCode code = AuthorizeCode::error;
    if (const CoreAuthorizer installed = coreAuthorizerService.get())
        code = co_await installed();
    else
        code = co_await orbelle::system().authorizeCore();
    co_return code;
}

QCoro::Task<bool> SetupAction::restartCoreAfterAuthorization() {
    auto keep = weakFrom(this).lock();
    bool restarted = false;
    std::exception_ptr failure;
    try {
        restarted = co_await restartCore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The next setup asks again.
        if (mounted()) ref().notifier(authorizedTunEnableProvider).setState(TunAuthorizationState::none);
        std::rethrow_exception(failure);
    }
    co_return restarted;
}

std::optional<Profile> SetupAction::recoverMissingProfile() {
    const std::optional<std::int64_t> missing = ref().read(currentProfileIdProvider);
    const std::vector<Profile> profiles = ref().read(profilesProvider);
    if (!missing || profiles.empty()) return std::nullopt;
    const Profile& first = profiles.front();
    commonPrint().log("profile " + std::to_string(*missing) + " is missing, falling back to " +
                          std::to_string(first.id),
                      LogLevel::warning);
    ref().notifier(currentProfileIdProvider).setState(first.id);
    return first;
}

QCoro::Task<void> SetupAction::initStatus() {
    auto keep = weakFrom(this).lock();
    if (!runState().startupStatusPending) co_return;
    if (!ref().notifier(platformAccountProvider).canConnect()) {
        co_await setRunning(false);
        co_return;
    }
    startTime_ = co_await serviceStartTime();
    if (startTime_ && *startTime_ < appClock().now()) {
        std::optional<std::string> md5 = co_await preferences().getAppliedConfigMd5();
        runState().appliedConfigMd5 = std::move(md5);
        co_await run(true, true, true);
        co_return;
    }
    if (ref().read(appSettingProvider).autoRun) {
        co_await setRunning(true, true);
        co_return;
    }
    std::function<QCoro::Task<bool>()> apply = [this] {
        ApplyProfileOptions options;
        options.force = true;
        return applyProfile(std::move(options));
    };
    co_await globalState().safeRun<bool>(std::move(apply));
}

void SetupAction::changeMode(Mode mode) {
    if (mode == Mode::direct) return;
    ref().notifier(patchClashConfigProvider).update([mode](PatchClashConfig patch) {
        patch.mode = mode;
        if (mode == Mode::rule) patch.geoAutoUpdate = true; // rule mode needs current geo data
        return patch;
    });
    if (mode == Mode::global) updateCurrentGroupName("GLOBAL");
}

// ---- the calls into the connection actions -------------------------------------------------------

QCoro::Task<void> SetupAction::updateProxyGroups() {
    if (!mounted()) co_return;
    auto proxies = ref().container().notifierPtr(proxiesActionProvider);
    co_await proxies->updateGroups();
}

void SetupAction::cancelDelayTests() {
    if (mounted()) ref().notifier(proxiesActionProvider).cancelDelayTests();
}

void SetupAction::updateCurrentGroupName(const std::string& groupName) {
    if (mounted()) ref().notifier(proxiesActionProvider).updateCurrentGroupName(groupName);
}

QCoro::Task<bool> SetupAction::restartCore() {
    if (!mounted()) co_return false;
    auto core = ref().container().notifierPtr(coreActionProvider);
    co_return co_await core->restartCore();
}

void SetupAction::updateTraffic() {
    if (!mounted()) return;
    // The next tick skips its poll while this one is still waiting for the core.
    auto common = ref().container().notifierPtr(commonActionProvider);
    detach(common->updateTraffic());
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<SetupAction> setupActionProvider{"setupActionProvider", Lifetime::keepAlive};

} // namespace orbelle
