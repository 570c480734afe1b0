// Starting and stopping proxying, and applying the current profile to the core.
//
// The running state (the start time behind runTimeProvider) changes at once, before the core is
// touched, and is rolled back when the core refuses. Listener changes reach the core one at a time
// through their own queue; configuration setups run one at a time through another, so a listener
// start can run alongside the setup that launches it.
//
//   SetupAction& setup = container.notifier(setupActionProvider);
//   bool ok = co_await setup.setRunning(true);            // listeners on, configuration reused
//   co_await setup.applyProfile(options);                  // options.force: send it even unchanged
//   setup.applyProfileDebounce();                          // after a quiet period of 2 to 10 s
#pragma once

#include "app/common/clock.h"
#include "app/common/serial_scheduler.h"
#include "app/common/service.h"
#include "app/enum/enum.h"
#include "app/enum/state_enum.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

class CoreController;
struct PatchClashConfig;
struct Profile;
struct ProxyGroup;
struct Rule;
struct SetupParams;
struct SetupState;
struct SetupBuildResult;
struct SetupAppliedInputs;
struct SetupInjectedProviders;

// Asks the operating system for the core's TUN rights; an empty function (the default) asks System.
using CoreAuthorizer = std::function<QCoro::Task<AuthorizeCode>()>;
extern const Service<CoreAuthorizer> coreAuthorizerService;

class SetupAction final : public ActionNotifier, public ConnectionControl {
public:
    SetupAction();
    ~SetupAction() override;

    // Starts the ticker's listeners.
    std::monostate build() override;

    // ---- running state ----

    // The one entry point for starting and stopping. False when the account may not connect, or
    // when a start is asked for before start-up finished without `initialize` (nothing starts).
    QCoro::Task<bool> setRunning(bool isStart, bool initialize = false) override;
    // The tray's and the hot key's start/stop: a failure shows as a banner.
    void toggleRunning();
    // Re-evaluates the suspension of the listeners 600 ms after the last call.
    void syncSuspend();
    // listener.start or listener.stop; completes when the core answered.
    QCoro::Task<void> setCoreRunning(bool run);
    // traffic.reset, without waiting.
    void resetCoreTraffic();
    // No background service keeps running without the application on this platform: always none.
    QCoro::Task<std::optional<Clock::SystemTime>> serviceStartTime();

    // ---- applying a profile ----

    // False when the setup failed (its failure has been shown: an alert for the build, a banner
    // for the core step); a failed core restart after a fresh TUN authorisation is thrown.
    QCoro::Task<bool> applyProfile(ApplyProfileOptions options = {}) override;
    // A silent apply after the last setup's duration (2 to 10 s) of quiet; force accumulates.
    void applyProfileDebounce(bool force = false) override;
    // Whether what the last applied setup depended on is still what the settings say.
    QCoro::Task<bool> inputsApplied();
    // config.update with the hot-updatable settings (after the TUN authorisation).
    QCoro::Task<void> updateConfig();
    void updateConfigDebounce();
    // A forced apply with the logs, connections and DNS queries emptied.
    QCoro::Task<bool> fullSetup();
    // Re-applies when the app's global rules reach the current profile.
    void applyIfGlobalRulesUsed();

    // ---- effective settings, TUN authorisation and recovery ----

    // The Clash patch as it is applied: TUN only once authorised, the controller only with a
    // secret, and neither in safe mode.
    PatchClashConfig effectivePatchConfig(const PatchClashConfig& patch);
    // True: continue. False: the rights were granted just now and the core must restart first.
    QCoro::Task<bool> requestAdmin(bool tunWanted);
    QCoro::Task<AuthorizeCode> authorizeCore();
    bool usesNativeVpn() const { return false; }
    // The first profile when the current one is gone (made current); none without profiles.
    std::optional<Profile> recoverMissingProfile();
    // The launch step: connect when autoRun is on, else hand the core the configuration only.
    QCoro::Task<void> initStatus();
    // Direct mode is never entered here; global also makes "GLOBAL" the current group.
    void changeMode(Mode mode);

private:
    struct RunRequest;
    // How a setup task that did not fail ended: applied, or waiting for the core restart a fresh
    // TUN authorisation needs (it runs after the task, as it applies through the same queue).
    enum class SetupStep { applied, awaitsCoreRestart };
    using Preload = std::function<QCoro::Task<void>()>;

    // The bodies of the public operations, run held (see Notifier::held).
    QCoro::Task<bool> setRunningHeld(bool isStart, bool initialize);
    QCoro::Task<void> setCoreRunningHeld(bool run);
    QCoro::Task<bool> applyProfileHeld(ApplyProfileOptions options);
    QCoro::Task<bool> inputsAppliedHeld();
    QCoro::Task<void> updateConfigHeld();
    QCoro::Task<bool> fullSetupHeld();
    QCoro::Task<bool> requestAdminHeld(bool tunWanted);
    QCoro::Task<void> initStatusHeld();

    // Running state.
    QCoro::Task<bool> run(bool isStart, bool initialize, bool resume = false);
    QCoro::Task<bool> start(std::shared_ptr<const RunRequest> request);
    QCoro::Task<bool> stop(std::shared_ptr<const RunRequest> request);
    QCoro::Task<void> startCoreRunning(std::shared_ptr<const RunRequest> request);
    static QCoro::Task<void> startCoreRunningFor(std::weak_ptr<SetupAction> weak,
                                                 std::shared_ptr<const RunRequest> request);
    QCoro::Task<void> setCoreRunningFor(std::shared_ptr<const RunRequest> request);
    QCoro::Task<void> listenerChange(std::shared_ptr<const RunRequest> request);
    QCoro::Task<void> setListening(bool listen);
    static QCoro::Task<void> suspendTask(std::weak_ptr<SetupAction> weak);
    QCoro::Task<void> applySuspension();
    bool isCurrent(const std::shared_ptr<const RunRequest>& request) const { return request == runRequest_; }
    void rollbackRunning(const std::shared_ptr<const RunRequest>& request);
    void clearStoppedTraffic();
    void setLocalRunning(bool isStart);
    void updateRunTime();
    bool isTrafficShown();
    void syncRuntimeTicker();
    void stopRuntimeTicker();
    void scheduleTick();
    void refreshRunningState();
    static bool isUnanswered(const std::exception_ptr& error);

    // Applying a profile.
    // Both throw SetupNotApplied (setup_apply.cpp) for a failure already shown.
    QCoro::Task<void> runSetup(ApplyProfileOptions options);
    QCoro::Task<SetupStep> setupConfig(ApplyProfileOptions options);
    static QCoro::Task<std::optional<Profile>> downloadMissingProfile(Profile profile, CoreController* core);
    QCoro::Task<SetupBuildResult> buildProfile(std::optional<std::int64_t> profileId,
                                               PatchClashConfig effective,
                                               std::optional<SetupState>& setupState);
    QCoro::Task<SetupState> readSetupState(std::optional<std::int64_t> profileId);
    SetupParams setupParams();
    SetupParams appliedParams();
    QCoro::Task<void> coreStep(std::optional<std::int64_t> profileId, SetupBuildResult built,
                               SetupParams params, std::shared_ptr<const SetupAppliedInputs> inputs,
                               Mode appliedMode, Preload preloadInvoke);
    QCoro::Task<void> refresh();
    QCoro::Task<std::shared_ptr<const SetupAppliedInputs>> currentInputs();
    static QCoro::Task<void> debouncedApply(std::weak_ptr<SetupAction> weak);
    QCoro::Task<void> sendConfigUpdate();
    static QCoro::Task<void> debouncedUpdateConfig(std::weak_ptr<SetupAction> weak);
    QCoro::Task<bool> restartCoreAfterAuthorization();

    // Assembling the configuration input.
    QCoro::Task<SetupBuildResult> getProfile(PatchClashConfig patch, SetupState state);
    QCoro::Task<SetupInjectedProviders>
    resolveInjectedProviders(SetupState state, std::vector<ProxyGroup> groups, std::vector<Rule> rules);

    // The calls into the connection actions (proxy groups, delay tests, core restart, traffic).
    QCoro::Task<void> updateProxyGroups();
    void cancelDelayTests();
    void updateCurrentGroupName(const std::string& groupName);
    QCoro::Task<bool> restartCore();
    void updateTraffic();

    SerialTaskScheduler setupScheduler_;
    SerialTaskScheduler listenerScheduler_;
    std::shared_ptr<const RunRequest> runRequest_;
    std::optional<Clock::SystemTime> startTime_;
    std::shared_ptr<const SetupAppliedInputs> appliedInputs_;
    std::chrono::milliseconds lastSetupDuration_{0};
    bool pendingForce_ = false;
    std::optional<Clock::TimerId> runtimeTicker_;
};

extern const NotifierProvider<SetupAction> setupActionProvider;

} // namespace orbelle
