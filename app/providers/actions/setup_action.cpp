/*
 * Drives the running-time ticker, the launch step and mode changes, and passes calls on to the
 * proxy, core and common actions. The ticker depends on startTime_, which initStatus fills from
 * the service, and on whether the figures are shown anywhere. Changes of visibility or of the tray
 * title setting lead to syncRuntimeTicker, which starts or stops a chain of one-second timers;
 * each tick refreshes the run time and the traffic. The passed-on calls do nothing once the
 * notifier is unmounted.
 */
#include "app/providers/actions/setup_action.h"

#include "app/common/async_utils.h"
#include "app/common/preferences.h"
#include "app/common/print.h"
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/system_state.h"

using namespace std::chrono_literals;

namespace orbelle {

namespace {

constexpr std::chrono::milliseconds kTickerPeriod = 1s;

} // namespace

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

// ---- the running-time ticker ---------------------------------------------------------------------

bool SetupAction::isTrafficShown() {
    // Being visible is enough, even in safe mode; when hidden, only the tray title counts, and
    // safe mode rules that out.
    if (ref().read(appVisibleProvider)) return true;
    return !ref().read(safeModeProvider) && ref().read(appSettingProvider).showTrayTitle;
}

void SetupAction::syncRuntimeTicker() {
    if (!mounted()) return;
    if (!startTime_ || !isTrafficShown()) {
        stopRuntimeTicker();
        return;
    }
    // A ticker already under way is left alone, so repeated calls neither add a second chain nor
    // shift the period. A new one refreshes at once instead of leaving old figures for its first
    // second.
    if (runtimeTicker_) return;
    refreshRunningState();
    scheduleTick();
}

void SetupAction::scheduleTick() {
    std::weak_ptr<SetupAction> weak = weakFrom(this);
    runtimeTicker_ = appClock().startTimer(kTickerPeriod, [weak] {
        auto self = weak.lock();
        // runtimeTicker_ is empty if the ticker was stopped when this callback was already due;
        // going on would start the chain again.
        if (!self || !self->mounted() || !self->runtimeTicker_) return;
        self->runtimeTicker_.reset();
        self->scheduleTick(); // the next period counts from this tick, as a periodic timer's would
        self->refreshRunningState();
    });
}

void SetupAction::stopRuntimeTicker() {
    cancelAppTimer(runtimeTicker_);
}

void SetupAction::refreshRunningState() {
    updateRunTime();
    updateTraffic();
}

// Takes the current id as missing without looking it up, so call it only once that is known. With
// current id 7 and profiles 3 and 5 it makes 3 current and returns it; with no current id or no
// profiles it changes nothing.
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
    return held(&SetupAction::initStatusHeld);
}

// While start-up is pending, takes the first way that fits: stop if the account may not connect,
// resume a service that started in the past, start for autoRun, or only apply the profile.
QCoro::Task<void> SetupAction::initStatusHeld() {
    if (!runState().startupStatusPending) co_return;
    if (!ref().notifier(platformAccountProvider).canConnect()) {
        co_await setRunning(false);
        co_return;
    }
    startTime_ = co_await serviceStartTime();
    if (startTime_ && *startTime_ < appClock().now()) {
        // Restored before run, so that the resumed start already finds the MD5 of the
        // configuration applied earlier.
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

// Picking rule mode turns on geoAutoUpdate, without which ResourcesAction::autoUpdate does
// nothing; switching to another mode does not turn it off again.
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
    // Not awaited, so a slow answer from the core does not hold up the tick.
    detachFor(common, common->updateTraffic());
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<SetupAction> setupActionProvider{"setupActionProvider", Lifetime::keepAlive};
// Hands out the SetupAction itself through its ConnectionControl interface, so both providers act
// on the same running state. The pointer does not own the object.
const Provider<ConnectionControl*> connectionControlProvider{
    "connectionControlProvider", Lifetime::keepAlive,
    [](Ref& ref) -> ConnectionControl* { return &ref.notifier(setupActionProvider); }};

} // namespace orbelle
