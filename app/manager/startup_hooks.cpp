/*
 * Builds the ordered table of start-up steps and fills it with functions that call the real
 * services and actions. The macro list in the header is expanded once into steps_, where an entry
 * holds a type-erased std::function, a test for emptiness and, for signatures the launch can run,
 * a starter. Callers reach a step through its typed key, while the launch goes by index through
 * isSet and start. The defaults look up the container, window or links when they are called, so
 * building the table starts no service.
 */
#include "app/manager/startup_hooks.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/common/subscription.h"
#include "app/platform/platform_invite_store.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/content_actions.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/resources_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_public_config.h"
#include "app/providers/platform_stores.h"
#include "app/providers/provider.h"
#include "app/services/app_links.h"
#include "app/services/app_update.h"
#include "app/services/auto_launch.h"
#include "app/services/instance_hand_over.h"
#include "app/services/link_manager.h"
#include "app/services/window.h"
#include "app/widgets/target_icon.h"

#include <QCoreApplication>

#include <optional>
#include <stdexcept>

namespace orbelle {

namespace {

// A step that calls `method` on the action of `provider` in the application's container with the
// step's arguments.
template <class N, class Method> auto actionStep(const NotifierProviderBase<N>& provider, Method method) {
    // The provider is captured by reference and must outlive the step. The notifier is looked up
    // at each call, so a step acts on the container in use at that moment, not the one present
    // when the table was built.
    return [&provider, method](auto... args) {
        return (globalState().container().notifier(provider).*method)(args...);
    };
}

// The future is taken by value so that the coroutine frame keeps its own handle while it waits.
QCoro::Task<void> awaitSharedLineTest(SharedFuture<void> test) {
    co_await test;
}

// The delay test that loading the lines started, for at most `limit`; a failed test is its own
// business, the launch goes on.
QCoro::Task<void> awaitLoadedLinesTest(std::chrono::milliseconds limit) {
    auto& proxies = globalState().container().notifier(proxiesActionProvider);
    // With no test started there is nothing to wait for, and the step ends at once.
    if (!proxies.loadedLinesTest) co_return;
    SharedFuture<void> test = *proxies.loadedLinesTest;
    auto awaitTest = [test, limit] {
        std::function<void()> onTimeout = [] {};
        return withTimeout(awaitSharedLineTest(test), onTimeout, limit);
    };
    // settle turns a thrown failure into outcome.error, so neither a failed test nor an error out
    // of the wait can stop the launch here; it is only logged.
    const Settled<void> outcome = co_await settle<void>(std::move(awaitTest));
    if (outcome.error)
        commonPrint().log("line test failed: " + compactError(outcome.error), LogLevel::warning);
}

// How the launch runs a step of each signature it may hold after the first frame.
template <class Sig> struct LaunchStart { static constexpr bool runs = false; };
// The pointer form of any_cast reaches the function inside the std::any without copying it, so the
// task runs on the closure that the table owns.
template <> struct LaunchStart<launch::Step> {
    static constexpr bool runs = true;
    static QCoro::Task<void> start(std::any& run) {
        return (*std::any_cast<std::function<launch::Step>>(&run))();
    }
};
// This signature needs an argument that start(index) cannot supply, so the fixed limit is filled
// in here: 3 seconds, converted to 3000 milliseconds.
template <> struct LaunchStart<launch::AwaitLineTest> {
    static constexpr bool runs = true;
    static QCoro::Task<void> start(std::any& run) {
        return (*std::any_cast<std::function<launch::AwaitLineTest>>(&run))(launch::kLineTestLimit);
    }
};

} // namespace

template <class Sig> StartupHooks::Entry StartupHooks::makeEntry(const char* name, launch::Place place) {
    // An empty std::function of the right type is stored, not an empty std::any: the casts in
    // operator[] and in isSet dereference their result and need the exact type there from the
    // start.
    Entry entry{name, place, std::function<Sig>(), nullptr,
                [](const std::any& run) { return bool(*std::any_cast<std::function<Sig>>(&run)); }};
    // For other signatures start stays null, which StartupHooks::start turns into an error.
    if constexpr (LaunchStart<Sig>::runs) entry.start = &LaunchStart<Sig>::start;
    return entry;
}

StartupHooks::StartupHooks() {
// One list row becomes one entry: startCore gives makeEntry<launch::Step>("startCore",
// at::timed(LaunchStep::core)). The assertion makes a row placed after the first frame fail to
// compile when its signature has no LaunchStart, so such a row cannot fail at launch instead.
#define ORBELLE_STARTUP_STEP_ENTRY(name, sig, where)                                                         \
    static_assert(launch::where.phase != launch::Phase::afterFirstFrame || LaunchStart<launch::sig>::runs,   \
                  "the launch cannot run " #name);                                                           \
    steps_.push_back(makeEntry<launch::sig>(#name, launch::where));
    ORBELLE_STARTUP_STEPS(ORBELLE_STARTUP_STEP_ENTRY)
#undef ORBELLE_STARTUP_STEP_ENTRY
}

StartupHooks::Entry& StartupHooks::entry(const std::string& name) {
    // Casting the const away is valid because this overload runs only on a non-const object.
    return const_cast<Entry&>(static_cast<const StartupHooks&>(*this).entry(name));
}

const StartupHooks::Entry& StartupHooks::entry(const std::string& name) const {
    // The name must match exactly. The returned reference stays good because steps_ grows only in
    // the constructor.
    for (const Entry& step : steps_)
        if (step.name == name) return step;
    throw std::logic_error("no start-up step " + name);
}

std::vector<std::string> StartupHooks::names() const {
    std::vector<std::string> out;
    for (const Entry& step : steps_)
        out.push_back(step.name);
    return out;
}

bool StartupHooks::isSet(std::size_t index) const {
    // An index past the end throws std::out_of_range.
    const Entry& step = steps_.at(index);
    return step.isSet(step.run);
}

QCoro::Task<void> StartupHooks::start(std::size_t index) {
    Entry& step = steps_.at(index);
    // A step such as initWindow has no starter and is refused here. An empty step that has one
    // passes this check and throws std::bad_function_call when called, so ask isSet first.
    if (!step.start) throw std::logic_error("the launch does not run " + step.name);
    // A coroutine lambda reads its captures from the closure in step.run, so the step must not be
    // replaced while its task is suspended.
    return step.start(step.run);
}

// The steps that the bootstrap does itself are left unassigned, so isSet answers false for them.
StartupHooks defaultStartupHooks() {
    StartupHooks h;
    // The system action reaches the window and the tray through its standard services.
    h[launch::registerPorts] = [] {};
    h[launch::forwardToRunningInstance] = [](std::vector<std::string> links) {
        return orbelle::forwardToRunningInstance(std::move(links));
    };
    h[launch::startupLinks] = [] {
        // QCoreApplication::arguments needs an application object; without one the list is empty.
        return QCoreApplication::instance() ? linksFromArguments(QCoreApplication::arguments())
                                            : std::vector<std::string>{};
    };
    h[launch::dataDirectoryClaimed] = []() -> QCoro::Task<void> {
        // The listener comes first: if it fails to start, the exception leaves here and the links
        // are not added. The links are read through the hooks in use, so a replaced startupLinks
        // step is honoured.
        co_await instanceHandOverListener().start();
        appLinks().addLinks(startupHooks()[launch::startupLinks]());
    };
    h[launch::initWindow] = [](int version, WindowProps props) {
        return window().init(version, std::move(props));
    };
    // The callback given to the failure window ends the process with code 1.
    h[launch::showInitFailure] = [] { return window().showInitFailure([] { exitProcess(1); }); };
    h[launch::hasWindowService] = [] { return true; };

    // The account port: sign-in restore and the public data of the service.
    h[launch::preloadPlatformData] = [] { return preloadPlatformData(globalState().container()); };
    h[launch::restoreAccount] = actionStep(platformAccountProvider, &PlatformAccount::restore);

    h[launch::updateTray] = actionStep(systemActionProvider, &SystemAction::updateTray);
    h[launch::autoUpdateProfiles] = actionStep(profilesActionProvider, &ProfilesAction::autoUpdateProfiles);
    h[launch::clearUpdateDownloads] = [] { return orbelle::clearUpdateDownloads(); };
    h[launch::autoCheckUpdate] = []() -> QCoro::Task<void> {
        co_await globalState().container().notifier(commonActionProvider).autoCheckUpdate();
    };
    h[launch::hasAutoLaunch] = [] { return true; };
    h[launch::updateAutoLaunch] = [](bool enabled) { return autoLaunch().updateStatus(enabled); };
    h[launch::showWindow] = [] { return window().show(); };
    h[launch::hideWindow] = [] { return window().hide(); };
    h[launch::startCore] = actionStep(coreActionProvider, &CoreAction::startCore);
    h[launch::initStatus] = actionStep(setupActionProvider, &SetupAction::initStatus);
    h[launch::awaitLineTest] = awaitLoadedLinesTest;
    h[launch::autoUpdateResources] = actionStep(resourcesActionProvider, &ResourcesAction::autoUpdate);
    h[launch::autoUpdateMitmModules] = actionStep(mitmModulesActionProvider, &MitmModulesAction::autoUpdate);
    // The step is set but completes at once, so the launch runs it like any other.
    h[launch::refreshLocationPermissions] = []() -> QCoro::Task<void> { co_return; };
    h[launch::handleExit] = actionStep(systemActionProvider, &SystemAction::handleExit);
    h[launch::handleClose] = actionStep(systemActionProvider, &SystemAction::handleClose);

    h[launch::updateLocalIp] = actionStep(systemActionProvider, &SystemAction::updateLocalIp);
    h[launch::updateProfiles] = actionStep(profilesActionProvider, &ProfilesAction::updateProfiles);
    h[launch::reportNetworkChange] = actionStep(coreActionProvider, &CoreAction::reportNetworkChange);
    h[launch::syncSuspend] = []() -> QCoro::Task<void> {
        // The action is a plain call; the coroutine around it only provides the task that the Step
        // signature asks for.
        globalState().container().notifier(setupActionProvider).syncSuspend();
        co_return;
    };
    h[launch::updateGroupsDebounce] = []() -> QCoro::Task<void> {
        globalState().container().notifier(proxiesActionProvider).updateGroupsDebounce();
        co_return;
    };
    h[launch::precacheIcons] = [](const std::vector<std::string>& icons) {
        // Detached under the process guard: the caller neither waits for the icons nor gets a
        // result.
        detachFor(TaskGuard::process(), precacheTargetIcons(icons));
    };
    h[launch::listenLinks] = [](LinkCallbacks callbacks) {
        // Install links arrive as UTF-8 std::string and are converted for the callback. The
        // callback is copied into the lambda because the callbacks parameter ends with this call.
        linkManager().initAppLinksListen(
            [install = callbacks.onInstall](const std::string& url) { install(QString::fromStdString(url)); },
            callbacks.onActivate, callbacks.onInvite);
        // The caller must keep the returned subscription for as long as it wants links, since
        // ending it destroys the listening.
        return Subscription([] { linkManager().destroy(); });
    };
    h[launch::captureInvite] = [](const QUrl& link) {
        // The store is held until its write is done, whatever the container does meanwhile.
        auto capture = [](std::shared_ptr<PlatformInviteStore> store, QUrl url) -> QCoro::Task<void> {
            // The lambda captures nothing and takes the store and link by value, so its coroutine
            // needs neither the closure nor the caller's reference after a suspension.
            co_await store->capture(std::move(url));
        };
        auto store = globalState().container().read(platformInviteStoreProvider);
        detachFor(store, capture(store, link));
    };
    return h;
}

const Service<StartupHooks> startupHooksService{
    "startupHooks", [] { return std::make_shared<StartupHooks>(defaultStartupHooks()); }};

StartupHooks& startupHooks() {
    return startupHooksService.get();
}

} // namespace orbelle
