// Applying a configuration: building it from the current profile and the settings, handing it to
// the core, and the debounced re-applies and hot updates that follow settings changes.
#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/core/core_controller.h"
#include "app/core/core_protocol.h"
#include "app/models/derived_state_setup.h"
#include "app/models/profile.h"
#include "app/models/rpc_params.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/setup_build_result.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/socks5_chain.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "app/services/request.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

using namespace std::chrono_literals;

namespace orbelle {

// What the last setup that reached the core depended on; the proxy selection is left out, so
// choosing another proxy never counts as a change.
struct SetupAppliedInputs {
    // The defaulted comparison covers all fields, so a field added here takes part in the change
    // check. It must then be filled both in setupConfig and in currentInputs, or the two sides
    // will differ when nothing has changed.
    SetupState setupState;
    PatchClashConfig patch;
    NetworkProps network;
    SetupParams params;
    Socks5ChainPatch socks5Chain;
    bool operator==(const SetupAppliedInputs&) const = default;
};

namespace {

// Bounds of the quiet time applyProfileDebounce waits, which otherwise follows the length of the
// last setup.
constexpr std::chrono::milliseconds kMinApplyQuiet = 2s;
constexpr std::chrono::milliseconds kMaxApplyQuiet = 10s;

// A setup that stopped after its failure was shown (the failed build's alert, the refused core
// step's banner): its caller learns only that nothing was applied.
class SetupNotApplied final : public std::runtime_error {
public:
    SetupNotApplied() : std::runtime_error("the setup was not applied") {}
};

} // namespace

QCoro::Task<bool> SetupAction::applyProfile(ApplyProfileOptions options) {
    return held(&SetupAction::applyProfileHeld, std::move(options));
}

// Turns a setup that has already been reported into a plain false. Other exceptions pass through
// to the caller.
QCoro::Task<bool> SetupAction::applyProfileHeld(ApplyProfileOptions options) {
    bool applied = true;
    try {
        co_await runSetup(std::move(options));
    } catch (const SetupNotApplied&) {
        applied = false;
    }
    co_return applied;
}

// Runs setupConfig through the setup scheduler. A setup that ended in a fresh grant of rights has
// applied nothing yet; the core restart follows outside the scheduled task, and its result decides
// whether the caller sees success.
QCoro::Task<void> SetupAction::runSetup(ApplyProfileOptions options) {
    std::function<QCoro::Task<SetupStep>()> task = [this, options] { return setupConfig(options); };
    const SetupStep step = co_await setupScheduler_.run<SetupStep>(std::move(task));
    if (step == SetupStep::applied) co_return;
    // The restart waits for the queue to move on: the next setup task may be what it runs.
    const bool restarted = co_await restartCoreAfterAuthorization();
    if (!restarted) throw SetupNotApplied();
}

// The order matters: find the profile and its file, settle the TUN rights, build, compare digests,
// and only then touch the core. Until the digest is cleared, a failure leaves the record of the
// last applied setup as it was.
QCoro::Task<SetupAction::SetupStep> SetupAction::setupConfig(ApplyProfileOptions options) {
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile) profile = recoverMissingProfile();

    if (profile) {
        CoreController* core = ref().read(coreHandlerProvider);
        const Profile current = *profile;
        SafeRunOptions alert;
        alert.silence = false;
        // Captures copies and no reference to the action. A download that fails is shown, but the
        // setup goes on with the profile as it was.
        std::function<QCoro::Task<std::optional<Profile>>()> download = [current, core] {
            return downloadMissingProfile(current, core);
        };
        const auto updated =
            co_await globalState().safeRun<std::optional<Profile>>(std::move(download), std::move(alert));
        // The outer optional is empty when the guarded run failed, the inner one when there was no
        // updated profile to hand back. The list is written only when both hold a value.
        if (updated && *updated) {
            profile = **updated;
            ref().notifier(profilesProvider).put(*profile);
        }
    }
    commonPrint().log("setup ===> " + (profile ? profile->realLabel() : std::string("null")));

    const bool tunWanted = ref().read(patchClashConfigProvider).tun.enable;
    // Must come before the effective settings are read: the request can change the authorization
    // state and can switch TUN off in the settings.
    const bool goOn = co_await requestAdmin(tunWanted);
    if (!goOn) co_return SetupStep::awaitsCoreRestart;

    // The clock starts after the download and the rights prompt, so the time a user spends on the
    // prompt does not lengthen the debounce.
    const Clock::SteadyTime began = appClock().steadyNow();
    const PatchClashConfig effective = effectivePatchConfig(ref().read(patchClashConfigProvider));
    const NetworkProps network = ref().read(networkSettingProvider);
    const std::optional<std::int64_t> profileId = profile ? std::optional(profile->id) : std::nullopt;

    std::optional<SetupState> setupState;
    SafeRunOptions buildAlert;
    buildAlert.silence = false;
    buildAlert.title = "build profile";
    // The build fills setupState by reference. That is sound because the local outlives the
    // awaited run below.
    std::function<QCoro::Task<SetupBuildResult>()> build = [this, profileId, effective, &setupState] {
        return buildProfile(profileId, effective, setupState);
    };
    const std::optional<SetupBuildResult> built =
        co_await globalState().safeRun<SetupBuildResult>(std::move(build), std::move(buildAlert));

    SetupParams params = setupParams();
    // With a base in the parameters, coreStep leaves the configuration file alone and the core
    // gets the overlay through these parameters.
    if (built) params.base = built->base;

    std::shared_ptr<const SetupAppliedInputs> inputs;
    // The inputs are recorded as they were read for this build, not as they are once the core has
    // answered. A setting changed in between then shows up as a difference in inputsApplied.
    if (setupState && built)
        inputs = std::make_shared<const SetupAppliedInputs>(SetupAppliedInputs{
            *setupState, effective, network, appliedParams(), ref().read(socks5ChainPatchProvider)});

    // An equal digest means the core already runs this configuration, so nothing is sent. The
    // preload hook still has to run, because start() opens the listeners through it, and the
    // inputs are refreshed for later comparisons.
    if (built && runState().appliedConfigMd5 == built->md5 && !options.force) {
        appliedInputs_ = inputs;
        if (options.preloadInvoke) co_await options.preloadInvoke();
        co_return SetupStep::applied;
    }

    // Nothing to send when the build failed: an empty configuration would stop a working proxy, so
    // the core keeps what it runs (and the digest of it stays valid).
    if (!built) throw SetupNotApplied();

    // Cleared before the core is touched. Say digest A is applied and B then fails halfway: with A
    // still recorded, going back to A would be skipped as unchanged, though the core may no longer
    // run it. Cleared, A is sent again.
    appliedInputs_.reset();
    runState().appliedConfigMd5.reset();

    const std::optional<LoadingTag> tag =
        options.silence ? std::nullopt : std::optional<LoadingTag>(LoadingTag::proxies);
    const Mode appliedMode = effective.mode;
    // Captures by reference and moves the parameters out, so this step can run once and must
    // finish before the frame ends.
    std::function<QCoro::Task<void>()> step = [&] {
        return coreStep(profileId, *built, std::move(params), inputs, appliedMode, options.preloadInvoke);
    };
    // A refused step shows as a banner.
    const bool stepped = co_await globalState().loadingRun<void>(std::move(step), tag, /*silence=*/true);
    // Measured for a refused step as well, so the next debounce follows the real cost of a setup
    // whatever its outcome.
    lastSetupDuration_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(appClock().steadyNow() - began);
    if (!stepped) throw SetupNotApplied();
    co_return SetupStep::applied;
}

QCoro::Task<std::optional<Profile>> SetupAction::downloadMissingProfile(Profile profile,
                                                                        CoreController* core) {
    FileDownload download = [](std::string url) { return request().getFileResponseForUrl(std::move(url)); };
    ProfileValidator validator = core->profileValidator();
    std::optional<Profile> updated =
        co_await profile.checkAndUpdateAndCopy(std::move(download), std::move(validator));
    co_return updated;
}

// Stores the state in the caller's variable before the configuration is assembled from it, so the
// caller can record exactly what the build was based on.
QCoro::Task<SetupBuildResult> SetupAction::buildProfile(std::optional<std::int64_t> profileId,
                                                        PatchClashConfig effective,
                                                        std::optional<SetupState>& setupState) {
    SetupState state = co_await readSetupState(profileId);
    setupState = state;
    SetupBuildResult result = co_await getProfile(std::move(effective), std::move(state));
    co_return result;
}

QCoro::Task<SetupState> SetupAction::readSetupState(std::optional<std::int64_t> profileId) {
    // Held while it loads: nothing else may be listening to this profile's state.
    Subscription hold =
        ref().container().listen(setupStateProvider(profileId), [](const auto*, const auto&) {});
    SetupState state = co_await ref().container().notifier(setupStateProvider(profileId)).future();
    co_return state;
}

// What is sent to the core, including the selected proxies. The base is added by setupConfig once
// the build is done.
SetupParams SetupAction::setupParams() {
    SetupParams params;
    params.selectedMap = ref().read(selectedMapProvider);
    params.options = ref().read(coreOptionsProvider);
    return params;
}

// The part of the parameters that counts for the change check. An option added to setupParams has
// to be added here too if changing it should call for a new setup.
SetupParams SetupAction::appliedParams() {
    SetupParams params;
    params.options = ref().read(coreOptionsProvider);
    return params;
}

// Prepares the files, sends the setup, and records the digest and inputs only once the core has
// accepted it. An exception on the way leaves both cleared by setupConfig, so the next setup is
// sent in full.
QCoro::Task<void> SetupAction::coreStep(std::optional<std::int64_t> profileId, SetupBuildResult built,
                                        SetupParams params, std::shared_ptr<const SetupAppliedInputs> inputs,
                                        Mode appliedMode, std::function<QCoro::Task<void>()> preloadInvoke) {
    // Without a base the whole configuration goes through this file, so it has to be written
    // before the core is asked to set up.
    if (!params.base) {
        const std::string path = co_await appPath().configFilePath();
        co_await writeAsStringAtomically(path, built.yaml);
    }
    if (profileId) {
        // A directory that cannot be created is logged and does not stop the setup.
        try {
            co_await appPath().ensureProviderDirs(*profileId);
        } catch (const std::filesystem::filesystem_error& e) {
            commonPrint().log("provider directories unavailable: " + compactError(e), LogLevel::warning);
        }
    }

    CoreController* core = ref().read(coreHandlerProvider);
    // The message is kept for later because a coroutine cannot co_await inside a catch handler,
    // and the groups have to be refreshed before the refusal is passed on.
    std::optional<std::string> rejected; // the core's own message when it refused the configuration
    try {
        co_await core->setupConfig(std::move(params), std::move(preloadInvoke));
    } catch (const CoreMethodException& e) {
        // Other core errors leave at once, without the refresh below.
        if (e.code() != "config_rejected") throw;
        rejected = e.message();
    }
    if (rejected) {
        // The screens then show what the core still runs.
        std::function<QCoro::Task<void>()> refreshGroups = [this] { return refresh(); };
        // Guarded on its own, so that a failing refresh does not take the place of the refusal's
        // message.
        co_await globalState().safeRun<void>(std::move(refreshGroups));
        throw MessageException(*rejected);
    }

    // The mode may have been switched while the core was busy. If the setup was built for rule
    // mode and the setting now says global, the core has just been given the old mode, and the hot
    // update brings it up to date.
    if (ref().read(patchClashConfigProvider).mode != appliedMode) co_await updateConfig();
    // Recorded before the refresh: should that fail, the core still runs this configuration and an
    // equal one need not be sent again.
    runState().appliedConfigMd5 = built.md5;
    appliedInputs_ = std::move(inputs);
    co_await refresh();
}

QCoro::Task<void> SetupAction::refresh() {
    co_await updateProxyGroups();
    // The action may have been disposed of while the groups were loading, and ref() must not be
    // used after that.
    if (!mounted()) co_return;
    // Held: the list may be dropped while the core answers, and the sync still writes to it after.
    auto providers = ref().container().notifierPtr(providersProvider);
    co_await providers->syncProviders();
}

// Gathers the present inputs in the same shape as setupConfig does, with the selection left out
// through appliedParams, so that the two can be compared field by field.
QCoro::Task<std::shared_ptr<const SetupAppliedInputs>> SetupAction::currentInputs() {
    const std::optional<std::int64_t> profileId = ref().read(currentProfileIdProvider);
    SetupState state = co_await readSetupState(profileId);
    auto inputs = std::make_shared<const SetupAppliedInputs>(SetupAppliedInputs{
        std::move(state), effectivePatchConfig(ref().read(patchClashConfigProvider)),
        ref().read(networkSettingProvider), appliedParams(), ref().read(socks5ChainPatchProvider)});
    co_return inputs;
}

QCoro::Task<bool> SetupAction::inputsApplied() {
    return held(&SetupAction::inputsAppliedHeld);
}

// Tells whether the last applied setup still matches the settings. With nothing applied the answer
// is false, which makes the caller set up again.
QCoro::Task<bool> SetupAction::inputsAppliedHeld() {
    if (!appliedInputs_) co_return false;
    const Settled<std::shared_ptr<const SetupAppliedInputs>> now = co_await settled(currentInputs());
    if (now.error) co_return false; // inputs that cannot be read count as changed
    // The record is tested a second time because a setup may have cleared it while the inputs were
    // being read.
    co_return appliedInputs_&&** now.value == *appliedInputs_;
}

// The quiet time follows the last setup within its bounds: after 500 ms it is 2 s, after 4 s it is
// 4 s, after 15 s it is 10 s. A forced request stays remembered, so a later unforced one within
// the same wait does not weaken it.
void SetupAction::applyProfileDebounce(bool force) {
    if (force) pendingForce_ = true;
    const std::chrono::milliseconds quiet = std::clamp(lastSetupDuration_, kMinApplyQuiet, kMaxApplyQuiet);
    // Held weakly, so a waiting call does not keep the action alive.
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    debouncer().call(
        TaskKey(FunctionTag::applyProfile), [weak] { return debouncedApply(weak); }, quiet);
}

QCoro::Task<void> SetupAction::debouncedApply(std::weak_ptr<SetupAction> weak) {
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    ApplyProfileOptions options;
    // Taken and cleared before the apply starts. A forced request that arrives while it runs sets
    // the flag anew for the next run.
    options.force = std::exchange(self->pendingForce_, false);
    options.silence = true;
    co_await self->applyProfile(std::move(options));
}

QCoro::Task<void> SetupAction::updateConfig() {
    return held(&SetupAction::updateConfigHeld);
}

// The guard's outcome is not handed on, so a caller such as coreStep carries on without learning
// whether the hot update got through.
QCoro::Task<void> SetupAction::updateConfigHeld() {
    std::function<QCoro::Task<void>()> send = [this] { return sendConfigUpdate(); };
    co_await globalState().safeRun<void>(std::move(send));
}

QCoro::Task<void> SetupAction::sendConfigUpdate() {
    const bool tunWanted = ref().read(patchClashConfigProvider).tun.enable;
    const bool goOn = co_await requestAdmin(tunWanted);
    // After a fresh grant the core is restarted and this update is not sent.
    if (!goOn) {
        co_await restartCoreAfterAuthorization();
        co_return;
    }
    // Read after the request for rights, which may have changed both the authorization and the TUN
    // setting.
    const PatchClashConfig effective = effectivePatchConfig(ref().read(patchClashConfigProvider));
    UpdateParams params =
        toUpdateParams(effective, ref().read(networkSettingProvider).authentication.credentials(),
                       ref().read(coreOptionsProvider));
    CoreController* core = ref().read(coreHandlerProvider);
    co_await core->handler().updateConfig(std::move(params));
}

// Has its own task key, so a pending hot update and a pending full apply do not replace each
// other.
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
    return held(&SetupAction::fullSetupHeld);
}

QCoro::Task<bool> SetupAction::fullSetupHeld() {
    // Before the launch step is done there is nothing to set up anew; the call reports success and
    // leaves the lists alone.
    if (!ref().read(initProvider)) co_return true;
    // The delay tests are cancelled before their results are emptied, so that results from the old
    // setup do not fill the new map.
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
    co_return co_await std::move(apply); // a failure ends at the guard of the task that asked
}

// Re-applies for a profile of a non-custom type with the standard extension; the others are left
// alone. The apply is not forced, so it ends early when the digest comes out the same.
void SetupAction::applyIfGlobalRulesUsed() {
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile || profile->type == ProfileType::custom || profile->extendType != ExtendType::standard)
        return;
    applyProfileDebounce();
}

} // namespace orbelle
