/*
 * Takes the process from nothing to a filled state container, and later runs the launch steps in
 * order. init claims the data directory before it migrates the settings, builds the container from
 * them, and returns a pointer to the container that the bootstrap keeps. attach then walks the
 * hook list through initApp, where a hook that is set takes the place of the bootstrap's own step.
 * Those steps reach the state through globalState(), so the container must be available there
 * before attach is called. A StartupExited from either half means the process is ending and the
 * caller must start nothing more.
 */
#include "app/bootstrap.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/preferences.h"
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/common/single_instance.h"
#include "app/database/daos.h"
#include "app/database/data_migration.h"
#include "app/database/database.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale.h"
#include "app/manager/startup_hooks.h"
#include "app/models/config.h"
#include "app/models/derived_state_app.h"
#include "app/providers/actions/theme_action.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/global_state.h"
#include "app/providers/provider.h"
#include "app/services/dialogs.h"
#include "vessa_ui/theme/appearance_portal.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>

#include <cctype>

#ifndef ORBELLE_APP_VERSION
// Used only when the build does not define the value itself.
#define ORBELLE_APP_VERSION "0.0.0"
#endif
#ifndef ORBELLE_BUILD_NUMBER
#define ORBELLE_BUILD_NUMBER "1"
#endif

namespace orbelle {

namespace {

// The operating system's brightness: the portal's colour scheme when it states one, else the
// application palette's window colour.
vessa::Brightness bootstrapPlatformBrightness() {
    if (auto scheme = vessa::appearancePortal().brightness()) return *scheme;
    // The palette needs a GUI application. With a plain QCoreApplication, or no application object
    // at all, the cast gives null and the light default below applies.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        // Lightness runs from 0 to 1 and the middle counts as light: 0.2 gives dark, 0.5 gives
        // light.
        return window.lightnessF() < 0.5 ? vessa::Brightness::dark : vessa::Brightness::light;
    }
    return vessa::Brightness::light;
}

// Turns the portal's callback into something that can be awaited. The callback holds its own copy
// of the completer, and completing that copy resumes the wait on `read`.
QCoro::Task<vessa::AppearanceSettings> readAppearanceSettings() {
    Completer<vessa::AppearanceSettings> read;
    vessa::appearancePortal().read(
        [read](const vessa::AppearanceSettings& settings) mutable { read.complete(settings); });
    co_return co_await read.future();
}

} // namespace

PackageInfo bootstrapPackageInfo() {
    PackageInfo info;
    info.appName = "Orbelle VPN";
    info.packageName = "orbelle-vpn";
    info.version = ORBELLE_APP_VERSION;
    info.buildNumber = ORBELLE_BUILD_NUMBER;
    return info;
}

// Constructor and destructor are defined here because the header only forward-declares
// ProviderContainer, and destroying the unique_ptr needs the full type.
Bootstrap::Bootstrap() = default;
Bootstrap::~Bootstrap() = default;

// Never destroyed: the container outlives every widget and task.
const Service<Bootstrap> bootstrapService{"bootstrap", [] { return keptForever(new Bootstrap()); }};

Bootstrap& bootstrap() {
    return bootstrapService.get();
}

// The environment and the ports are set before the first suspension, so code that runs during the
// waits finds them in place. A process that does not get the data directory leaves through
// StartupExited and returns no pointer.
QCoro::Task<ProviderContainer*> Bootstrap::init(int version) {
    globalState().setAppEnv("stable");
    startupHooks()[launch::registerPorts]();
    DynamicColors colors = co_await initDynamicColor();
    co_return co_await initData(version, std::move(colors));
}

QCoro::Task<DynamicColors> Bootstrap::initDynamicColor() {
    DynamicColors colors;
    // This desktop has no system colour seeds: both stay none.
    vessa::AppearanceSettings settings;
    // The colours never stop the start-up: a failed read is logged and the fallback seed used.
    Settled<vessa::AppearanceSettings> read =
        co_await settle<vessa::AppearanceSettings>(readAppearanceSettings);
    // A read that threw and one that answered with an error end alike: the text lands in
    // accentError, is logged below, and the start-up goes on.
    if (read.error) {
        settings.accentError = QString::fromStdString(compactError(read.error));
    } else {
        settings = read.take();
    }
    if (settings.accentError)
        commonPrint().log("Failed to get accent color: " + settings.accentError->toStdString(),
                          LogLevel::warning);
    if (settings.accentColor) colors.seed = *settings.accentColor;
    // Provided even after a failed read, and before initData, which calls platformBrightness() for
    // the container's first state.
    provide(platformBrightnessSourceService.overrideWithValue(bootstrapPlatformBrightness));
    co_return colors;
}

// Returns normally only in the process that got the lock. It must finish before anything reads or
// writes the data directory, or two processes could migrate the same files at once.
QCoro::Task<void> Bootstrap::claimDataDirectory() {
    const bool claimed = co_await singleInstanceLock().acquire();
    if (claimed) {
        co_await startupHooks()[launch::dataDirectoryClaimed]();
        co_return;
    }
    // This process ends either way; a failed hand-over is only logged.
    auto handOver = [] {
        StartupHooks& hooks = startupHooks();
        return hooks[launch::forwardToRunningInstance](hooks[launch::startupLinks]());
    };
    const Settled<bool> handed = co_await settle<bool>(std::move(handOver));
    if (handed.error)
        commonPrint().log("hand-over to the running instance failed: " + compactError(handed.error),
                          LogLevel::warning);
    commonPrint().log("another instance owns the data directory, exiting", LogLevel::info);
    exitProcess(0);
    // Should exitProcess return, the exception keeps initData from migrating a directory that
    // another instance is using.
    throw StartupExited(0);
}

// The order is fixed by what each part needs: the claim guards the migration, the migration yields
// the config, and the config feeds the boot guard, the container, the locale and the window.
QCoro::Task<ProviderContainer*> Bootstrap::initData(int version, DynamicColors colors) {
    co_await claimDataDirectory();
    globalState().setPackageInfo(bootstrapPackageInfo());
    Config config = co_await migration().run(appMigrationStore());
    // The matching complete() is a launch step, completeBootGuard, so a launch that stops before
    // it leaves this evaluation open.
    bootDecision_ = bootGuard().evaluate(config.currentProfileId);

    // The comparison tells whether a secret had to be added. A config that already has one comes
    // back equal, and nothing is saved.
    const PatchClashConfig ensured = config.patchClashConfig.ensureControllerSecret();
    if (!(ensured == config.patchClashConfig)) {
        // The container is built from this same config below, so the running state and the stored
        // document hold the same secret.
        config.patchClashConfig = ensured;
        // The migration store's save puts the secrets into the secure store first, so the listener
        // password is never lost with the document.
        co_await appMigrationStore().saveConfig(config);
    }

    AppState appState;
    // The markInitialised launch step later sets initProvider to true.
    appState.isInit = false;
    appState.pageLabel = PageLabel::dashboard;
    appState.brightness = platformBrightness();
    appState.version = version;
    appState.coreStatus = CoreStatus::connecting;
    appState.authorizedTunEnable = TunAuthorizationState::none;

    std::vector<Override> overrides = buildAppStateOverrides(appState);
    std::vector<Override> configOverrides = buildConfigOverrides(config);
    overrides.insert(overrides.end(), configOverrides.begin(), configOverrides.end());
    // Destroys a container left by an earlier init before the new one is constructed; the
    // assignment alone would build the new one first, and both would exist for a moment. Pointers
    // to the earlier container are invalid from here on.
    container_.reset();
    container_ = std::make_unique<ProviderContainer>(std::move(overrides));
    ProviderContainer& container = *container_;
    // The overrides come from AppState and Config alone, so the colours are put in separately.
    container.notifier(dynamicColorProvider).setState(colors);

    // Awaited here so that init hands out a container that already holds the profile list.
    std::vector<Profile> profiles = co_await db::database().profilesDao().query().get();
    container.notifier(profilesProvider).reorder(std::move(profiles));

    // Application's first refresh records the locale setting without loading anything, so the
    // catalogue has to be loaded here.
    if (auto locale = validLocaleForSetting(config.appSettingProps.locale)) {
        AppLocalizations::load(*locale);
    } else {
        AppLocalizations::load(QLocale::system().name().toStdString());
    }

    // Without a window service the set-up is skipped and init still returns its container.
    if (startupHooks()[launch::hasWindowService]())
        co_await startupHooks()[launch::initWindow](version, config.windowProps);
    co_return &container;
}

// ---- after the first frame ----

void Bootstrap::launchStep(std::optional<LaunchStep> step) {
    ProviderContainer& container = globalState().container();
    // A steady clock, so a change of the system time does not distort the durations.
    const auto now = appClock().steadyNow();
    // Logs the step that is ending, not the one that begins: with A current for 300 ms,
    // launchStep(B) logs 300ms for A. The first call finds no current step and logs nothing, and
    // an empty `step` closes the last one.
    if (auto current = container.read(currentLaunchStepProvider)) {
        const auto elapsed =
            stopwatchStart_ ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *stopwatchStart_)
                            : std::chrono::milliseconds(0);
        commonPrint().log("launch " + std::string(enumName(*current)) + " took " +
                              std::to_string(elapsed.count()) + "ms",
                          LogLevel::info);
    }
    stopwatchStart_ = now;
    container.notifier(currentLaunchStepProvider).setState(step);
}

// After a success further calls return at once. A failed launch leaves isAttached false, so
// another call runs the steps again from the first.
QCoro::Task<void> Bootstrap::attach(QWidget* context) {
    GlobalState& global = globalState();
    if (global.isAttached()) co_return;
    runState().isAttaching = true;
    auto runLaunch = [this, context] { return initApp(context); };
    Settled<void> launched = co_await settle<void>(std::move(runLaunch));
    // The flag drops however the launch ended; only one that ran through leaves the bootstrap attached.
    runState().isAttaching = false;
    launched.take(); // a failed launch goes on to the caller
    global.setAttached(true);
}

// Runs the steps in list order. The time of an untimed step counts towards the timed one before
// it: A taking 200 ms, then an awaited untimed step of 100 ms, is logged as 300ms when B begins.
QCoro::Task<void> Bootstrap::initApp(QWidget* context) {
    StartupHooks& hooks = startupHooks();
    for (std::size_t index = 0; index < hooks.size(); ++index) {
        const launch::Place place = hooks.place(index);
        if (place.phase != launch::Phase::afterFirstFrame) continue;
        // Closing comes before opening, so a place that does both logs the old step once and then
        // starts its own with a fresh stopwatch.
        if (place.endsTiming) launchStep(std::nullopt);
        if (place.timed) launchStep(*place.timed);
        // A QCoro task starts running as soon as it is called, so the step is already under way
        // here. The `awaited` flag only decides whether the next step waits for it.
        QCoro::Task<void> step =
            hooks.isSet(index) ? hooks.start(index) : runOwnStep(hooks.name(index), context);
        if (place.awaited) {
            // An exception from an awaited step leaves the loop, and the steps after it do not
            // run.
            co_await std::move(step);
        } else {
            detachFor(TaskGuard::process(), std::move(step)); // the launch runs for the program
        }
    }
}

namespace {

// Passes the stored setting on at launch whether it is on or off, unless there is no auto-launch
// service.
QCoro::Task<void> syncAutoLaunchAtLaunch() {
    StartupHooks& hooks = startupHooks();
    if (!hooks[launch::hasAutoLaunch]()) co_return;
    co_await hooks[launch::updateAutoLaunch](globalState().container().read(appSettingProvider).autoLaunch);
}

// The window was invisible since launch: a silent start leaves the program in the tray only.
QCoro::Task<void> applyLaunchVisibility() {
    StartupHooks& hooks = startupHooks();
    if (globalState().container().read(appSettingProvider).silentLaunch) {
        co_await hooks[launch::hideWindow]();
    } else {
        co_await hooks[launch::showWindow]();
    }
}

// Does nothing when the preferences opened. Otherwise the user is asked about the corrupt store,
// and the process exits whatever the answer.
QCoro::Task<void> handleFailedPreference() {
    if (co_await preferences().isInit()) co_return;
    const AppLocalizations& l10n = currentAppLocalizations();
    MessageOptions options;
    options.title = QString::fromStdString(l10n.tip());
    const std::optional<bool> answer =
        co_await dialogs().showMessage(QString::fromStdString(l10n.cacheCorrupt()), options);
    // Only an explicit yes deletes the file; a refusal and a missing answer both compare unequal
    // to true and leave it in place.
    if (answer == true) co_await safeDelete(co_await appPath().sharedPreferencesPath());
    co_await startupHooks()[launch::handleExit](false);
    // The exit ends the process; should it return, the launch steps must still not run.
    throw StartupExited(0);
}

// The direct mode is never kept across a restart.
QCoro::Task<void> leaveDirectMode() {
    ProviderContainer& container = globalState().container();
    // Modes other than direct stay as stored; direct becomes rule, with the rest of the config
    // unchanged.
    if (container.read(patchClashConfigProvider).mode != Mode::direct) co_return;
    container.notifier(patchClashConfigProvider).update([](PatchClashConfig patch) {
        patch.mode = Mode::rule;
        return patch;
    });
}

QCoro::Task<void> markInitialised() {
    globalState().container().notifier(initProvider).setState(true);
    // The co_return makes this function a coroutine, which lets it return a Task although it never
    // waits.
    co_return;
}

QCoro::Task<void> completeBootGuard() {
    bootGuard().complete();
    co_return;
}

} // namespace

// A plain function that returns the chosen step's task, not a coroutine itself, so an unknown name
// throws at the call in initApp. Names are compared with those of the hook descriptors.
QCoro::Task<void> Bootstrap::runOwnStep(const std::string& name, QWidget* context) {
    if (name == launch::syncAutoLaunch.name) return syncAutoLaunchAtLaunch();
    if (name == launch::launchVisibility.name) return applyLaunchVisibility();
    if (name == launch::checkPreferences.name) return handleFailedPreference();
    if (name == launch::crashRecoveryTip.name) return showCrashRecoveryTip(context);
    if (name == launch::leaveDirectMode.name) return leaveDirectMode();
    if (name == launch::markInitialised.name) return markInitialised();
    if (name == launch::completeBootGuard.name) return completeBootGuard();
    // Reached by a launch step that has neither a hook set nor a branch above, so a new
    // after-first-frame step needs one of the two.
    throw std::logic_error("the launch step " + name + " has no default");
}

QCoro::Task<void> Bootstrap::showCrashRecoveryTip(QWidget*) {
    // The boot guard only ever decides "no recovery", so there is nothing to tell the user.
    if (bootDecision_.recovery == BootRecovery::none) co_return;
}

} // namespace orbelle
