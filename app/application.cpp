/*
 * Builds the root widget, keeps its theme, media query, text measure and glass values in step with
 * the settings, and starts the launch work once a frame has been shown. The constructor makes the
 * four value holders, fills them through refreshRootValues, and then builds a ManagerStack whose
 * innermost layer receives the pop-ups, banners and root navigator. After the first frame that
 * navigator goes to Bootstrap::attach, and when the launch has ended the update timer and the link
 * listener start. Callbacks and coroutines that can outlast the widget hold a QPointer to it and
 * check that before touching members.
 */
#include "app/application.h"

#include "app/bootstrap.h"
#include "app/common/async_utils.h"
#include "app/common/debouncer.h"
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/l10n/locale.h"
#include "app/main.h"
#include "app/manager/app_managers.h"
#include "app/manager/connectivity_manager.h"
#include "app/manager/core_manager.h"
#include "app/manager/hot_key_manager.h"
#include "app/manager/startup_hooks.h"
#include "app/manager/tray_manager.h"
#include "app/manager/window_manager.h"
#include "app/pages/home_navigation.h"
#include "app/pages/home_page.h"
#include "app/pages/platform_notification_popup.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/provider.h"
#include "app/providers/state/route_tracker.h"
#include "app/providers/state/view_state.h"
#include "app/services/dialogs.h"
#include "app/services/system_dns.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/text/measure.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QLocale>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace orbelle {

// ---- the managers ----

ManagerSlots defaultManagerSlots() {
    ManagerSlots slots;
    slots.windowManager = [](ProviderContainer& container, TerminationSignals& signals) {
        return std::make_unique<WindowManager>(container, signals);
    };
    slots.trayManager = [](ProviderContainer& container) { return std::make_unique<TrayManager>(container); };
    slots.hotKeyManager = [](ProviderContainer& container, QWidget* window) {
        return std::make_unique<HotKeyManager>(container, window);
    };
    slots.connectivityManager = [](ProviderContainer& container, ConnectivityHandler handler) {
        return std::make_unique<ConnectivityManager>(container, std::move(handler));
    };
    slots.windowHeader = [](ProviderContainer& container, QWidget* parent) {
        // A raw pointer, because ManagerStack::nest takes ownership of the layer.
        return new WindowHeaderContainer(container, parent);
    };
    return slots;
}

const Service<ManagerSlots> managerSlotsService{
    "managerSlots", [] { return std::make_shared<ManagerSlots>(defaultManagerSlots()); }};

// Application consults the slots only while its constructor runs, so replacing one later does not
// affect managers that already exist.
ManagerSlots& managerSlots() {
    return managerSlotsService.get();
}

// The shared_ptr is made from the typed pointer first, so its deleter still destroys a T after the
// conversion to shared_ptr<void>. A factory that returns null adds no entry.
template <class T> void ManagerStack::own(std::unique_ptr<T> manager) {
    if (manager) owned_.push_back(std::shared_ptr<T>(std::move(manager)));
}

// Puts a layer inside the present innermost one and makes it the new innermost. With A, B and C
// nested in turn, outermost_ stays A, innermost_ ends as C, and A holds B, which holds C.
void ManagerStack::nest(ManagerWidget* layer) {
    if (!layer) return;
    if (innermost_) innermost_->setChild(layer);
    if (!outermost_) outermost_ = layer;
    innermost_ = layer;
    // Deleted in its turn, unless a layer around it took it along already.
    owned_.push_back(std::shared_ptr<void>(
        static_cast<void*>(layer), [guard = QPointer<QWidget>(layer)](void*) { delete guard.data(); }));
}

// The two layers made without a slot guarantee that innermost_ is set when the page is placed,
// even with all slots empty. The connectivity handler is moved on only if its slot is filled.
ManagerStack::ManagerStack(ProviderContainer& container, QWidget* parent,
                           const std::function<QWidget*(QWidget*)>& page, ConnectivityHandler onConnectivity,
                           TerminationSignals& signals, const ManagerSlots& slots) {
    // Evaluated anew at each call: `parent` before the first nest, afterwards the child host of
    // the layer nested last. A layer must therefore be nested before the host for the next one is
    // asked for.
    auto host = [&]() -> QWidget* { return innermost_ ? innermost_->childHost() : parent; };
    nest(new AppEnvManager(container, host()));
    own(std::make_unique<LocaleManager>(container));
    nest(new ThemeManager(container, host()));
    if (slots.windowManager) own(slots.windowManager(container, signals));
    if (slots.trayManager) own(slots.trayManager(container));
    if (slots.hotKeyManager) own(slots.hotKeyManager(container, parent));
    own(std::make_unique<ProxyManager>(container));
    own(std::make_unique<AppStateManager>(container));
    own(std::make_unique<CoreManager>(container));
    if (slots.connectivityManager) own(slots.connectivityManager(container, std::move(onConnectivity)));
    if (slots.windowHeader) nest(slots.windowHeader(container, host()));
    // The page comes last, so it is built when all the managers already exist.
    innermost_->setChild(page(innermost_->childHost()));
}

QWidget* ManagerStack::widget() const {
    return outermost_;
}

// Popped one by one because a vector does not promise to destroy its elements from last to first.
ManagerStack::~ManagerStack() {
    while (!owned_.empty())
        owned_.pop_back();
}

// ---- the root widget ----

Application::Application(ProviderContainer& container, Bootstrap& bootstrap, QWidget* parent)
    : QWidget(parent), container_(container), bootstrap_(bootstrap) {
    setObjectName("application");
    setWindowTitle(QStringLiteral("Orbelle VPN"));
    TerminationSignals& signals = TerminationSignals::instance();
    // These four must exist before refreshRootValues runs, which dereferences them without a
    // check.
    theme_ = new vessa::Theme(vessa::ThemeData::create(), this);
    mediaQuery_ = new vessa::MediaQuery(vessa::MediaQueryData{}, this);
    measure_ = new vessa::MeasureScope(nullptr, this);
    glass_ = new vessa::LiquidGlassScope(false, std::nullopt, this);
    // Filled before the layers and pages are made, so they are built against real values instead
    // of the empty ones above.
    refreshRootValues();

    // One handler serves all five subscriptions. It ignores the values passed in and reads
    // everything afresh, so the order in which the providers fire does not matter.
    auto rebuild = [this](const auto*, const auto&) { refreshRootValues(); };
    subscriptions_.add(container_.listen(select(appSettingProvider, &AppSettingProps::locale), rebuild));
    subscriptions_.add(container_.listen(themeSettingProvider, rebuild));
    subscriptions_.add(container_.listen(currentBrightnessProvider, rebuild));
    subscriptions_.add(container_.listen(isMobileViewProvider, rebuild));
    subscriptions_.add(container_.listen(dynamicColorProvider, rebuild));

    const ManagerSlots& slots = managerSlots();
    // A window manager handles the signal itself, so connecting here as well would start the exit
    // twice.
    if (!slots.windowManager) {
        // Without a window manager SIGTERM still leaves through the orderly exit.
        connect(&signals, &TerminationSignals::terminated, this,
                [this] { detachFor(this, startupHooks()[launch::handleExit](true)); });
    }
    // Entered before the page is built, so the override is in place by the time HomePage is
    // constructed.
    navigationItems_.emplace(std::vector<ServiceOverride>{homeNavigationRegistry()});
    // Run by ManagerStack with the innermost layer's host. It also sets navigator_, which is
    // therefore null until the stack is being built.
    auto page = [this](QWidget* host) -> QWidget* {
        // The service's notification pop-ups live as long as the window's content.
        auto* popups = new PlatformNotificationPopupHost(container_, host);
        // Banners show above every route of the root navigator.
        auto* banners = new vessa::BannerHost(popups);
        // Registered under the root key, through which afterFirstFrame finds it again.
        navigator_ = new vessa::Navigator(banners, &vessa::rootNavigatorKey());
        banners->setChild(navigator_);
        ProviderContainer* container = &container_;
        (void)navigator_->add(std::make_unique<vessa::BuilderPageRoute>(
            [container](QWidget* parent) { return new HomePage(*container, parent); }));
        popups->setChild(banners);
        return popups;
    };
    // The handler captures `this` bare because the manager that receives it belongs to managers_,
    // which the destructor resets while the widget still exists.
    managers_ = std::make_unique<ManagerStack>(
        container_, this, page,
        [this](const std::vector<ConnectivityResult>& r) { handleConnectivityChanged(r); }, signals, slots);
    // The stack did not exist for any earlier resize, so its first geometry is set by hand.
    managers_->widget()->setGeometry(rect());

    QPointer<Application> self(this);
    runAfterFrame([self] {
        if (self) detachFor(self.data(), self->afterFirstFrame(), [] {});
    });
}

// Ends the sources of new work first, the timer and the links, whose onActivate captures `this`
// bare. Resetting managers_ here keeps the other members alive while managers and pages are
// destroyed.
Application::~Application() {
    if (autoUpdateTimer_) appClock().cancelTimer(*autoUpdateTimer_);
    links_ = Subscription();
    // The pages go with the innermost layer, before the managers they were built among.
    navigator_ = nullptr;
    managers_.reset();
}

void Application::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // managers_ is null until the constructor has assigned it.
    if (managers_) managers_->widget()->setGeometry(rect());
    refreshRootValues();
}

void Application::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshRootValues();
}

// Recomputes everything from the current state, so it may be called at any time once the holders
// exist. The catalogue and the measure are replaced only when their own input has changed.
void Application::refreshRootValues() {
    const AppSettingProps app = container_.read(appSettingProvider);
    // The first pass only records the setting. Later a resize finds the same setting and loads
    // nothing, while a changed one loads its catalogue.
    if (!localeLoaded_ || app.locale != loadedLocaleSetting_) {
        // The catalogue follows the setting (bootstrap loaded the first one).
        if (localeLoaded_) {
            if (auto locale = validLocaleForSetting(app.locale)) {
                AppLocalizations::load(*locale);
            } else {
                // A setting that gives no valid locale falls back to the system's, named in the
                // form "en_US".
                AppLocalizations::load(QLocale::system().name().toStdString());
            }
        }
        localeLoaded_ = true;
        loadedLocaleSetting_ = app.locale;
    }
    const ThemeProps themeProps = container_.read(themeSettingProvider);
    const vessa::Brightness brightness = container_.read(currentBrightnessProvider);
    theme_->setData(watchAppTheme(container_, brightness));

    vessa::MediaQueryData data;
    data.size = QSizeF(size());
    data.devicePixelRatio = devicePixelRatioF();
    // The user's scale counts only while enabled and is held between 0.8 and 1.4: a stored 2.0
    // gives 1.4, 0.5 gives 0.8, and a disabled setting gives 1.0 whatever its scale.
    data.textScaleFactor =
        themeProps.textScale.enable ? std::clamp(themeProps.textScale.scale, 0.8, 1.4) : 1.0;
    data.platformBrightness = container_.read(systemBrightnessProvider);
    mediaQuery_->setData(data);
    // The scope starts with no value, hence the null check. A resize leaves the factor alone and
    // so keeps the present measure.
    if (!measure_->value() || measure_->value()->textScaleFactor() != data.textScaleFactor)
        measure_->setValue(vessa::Measure::of(this, data.textScaleFactor));

    // Each mode sets both values, so a switch from ultra to none leaves no old quality behind.
    switch (themeProps.liquidGlass) {
    case LiquidGlassMode::none:
        glass_->setEnabled(false);
        glass_->setQuality(std::nullopt);
        break;
    case LiquidGlassMode::standard:
        glass_->setEnabled(true);
        glass_->setQuality(vessa::LiquidGlassQuality::standard);
        break;
    case LiquidGlassMode::ultra:
        glass_->setEnabled(true);
        glass_->setQuality(vessa::LiquidGlassQuality::ultra);
        break;
    }
}

// Sorts the end of the launch into three cases: an orderly exit stops here, a failure is reported
// and the application carries on, and a success carries on directly.
QCoro::Task<void> Application::afterFirstFrame() {
    QPointer<Application> self(this);
    vessa::Navigator* root = vessa::rootNavigatorKey().currentState();
    if (!root) {
        commonPrint().log("no root navigator after the first frame, exiting", LogLevel::warning);
        exitProcess(1);
        co_return;
    }
    // The handlers only record how the launch ended; acting on it waits for the check that the
    // widget still exists.
    std::exception_ptr failure;
    bool exited = false;
    try {
        co_await bootstrap_.attach(root);
    } catch (const StartupExited&) {
        exited = true; // the corrupt-preferences exit: nothing more runs
    } catch (...) {
        failure = std::current_exception();
    }
    if (exited || !self) co_return;
    if (failure) {
        // The start-up stopped in a step: say so, and leave the rest of the application working.
        commonPrint().log(uncaughtErrorLine(failure), LogLevel::warning);
        // The step that threw may still be marked as current, since launchStep was not reached
        // again to replace it.
        container_.notifier(currentLaunchStepProvider).setState(std::nullopt);
        const AppLocalizations& l10n = currentAppLocalizations();
        // Detached, so the timer and the links start while the alert is still open.
        detachFor(this, dialogs().showAlert(QString::fromStdString(userFacingErrorMessage(failure, l10n)),
                                            QString::fromStdString(l10n.tip())));
    }
    launchFinished_ = true;
    autoUpdateProfilesTask();
    initLink();
}

// Arms one shot and arms the next when the updates have ended, so rounds do not overlap. A round
// of 3 minutes puts the starts 23 minutes apart.
void Application::autoUpdateProfilesTask() {
    if (autoUpdateTimer_) appClock().cancelTimer(*autoUpdateTimer_);
    QPointer<Application> self(this);
    autoUpdateTimer_ = appClock().startTimer(kAutoUpdateInterval, [self] {
        if (!self) return;
        // The id is spent once the timer fires. Clearing it keeps later code from cancelling it,
        // and autoUpdateArmed() is false while the updates run.
        self->autoUpdateTimer_.reset();
        detachFor(self.data(), self->runAutoUpdates(), [self] {
            if (self) self->autoUpdateProfilesTask();
        });
    });
}

// Each update waits for the one before it, and one that throws skips the rest of the round.
QCoro::Task<void> Application::runAutoUpdates() {
    StartupHooks& hooks = startupHooks();
    co_await hooks[launch::autoUpdateProfiles]();
    co_await hooks[launch::autoUpdateResources]();
    co_await hooks[launch::autoUpdateMitmModules]();
}

void Application::initLink() {
    LinkCallbacks callbacks;
    callbacks.onActivate = [this] { detachFor(this, startupHooks()[launch::showWindow]()); };
    callbacks.onInvite = [](const QUrl& link) { startupHooks()[launch::captureInvite](link); };
    callbacks.onInstall = [](const QString&) {}; // no profile is installed from a link
    // The subscription lives in links_, which is why the destructor assigns an empty one to end
    // it.
    links_ = startupHooks()[launch::listenLinks](std::move(callbacks));
    linksListening_ = true;
}

void Application::handleConnectivityChanged(const std::vector<ConnectivityResult>& results) {
    commonPrint().log("connectivityChanged " + toString(results), LogLevel::info);
    systemDnsCoordinator().resync();
    detachFor(this, startupHooks()[launch::updateLocalIp]());
    const bool vpn = std::find(results.begin(), results.end(), ConnectivityResult::vpn) != results.end();
    // Only a report that leaves the presence of a VPN unchanged counts as a network change.
    // Starting from false, the reports "no vpn", "vpn", "vpn" run this block for the first and the
    // third, and skip it for the second, where the state flips.
    if (vpn == lastVpn_) {
        container_.notifier(routeTrackerProvider).bumpHostEpoch();
        // Reports in quick succession share one key and collapse into a single call after the
        // delay.
        debouncer().call(
            TaskKey(FunctionTag::networkChange), [] { return startupHooks()[launch::reportNetworkChange](); },
            kNetworkChangeDelay);
    }
    lastVpn_ = vpn;
}

} // namespace orbelle
