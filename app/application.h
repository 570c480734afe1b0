// The root widget: a root host carrying the theme, media query, measure and glass values of the
// settings, the managers around the pages, and the root navigator with the first page.
// Once the first frame is up it runs the launch steps, then arms the 20-minute auto-update timer and
// the deep links, and it reacts to connectivity changes and SIGTERM.
#pragma once

#include "app/common/clock.h"
#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/common/termination_signals.h"
#include "app/services/connectivity.h"

#include <QObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vessa {
class Theme;
class MediaQuery;
class MeasureScope;
class LiquidGlassScope;
class Navigator;
} // namespace vessa

namespace orbelle {

class Bootstrap;
class ConnectivityManager;
class HotKeyManager;
class ManagerWidget;
class ProviderContainer;
class TrayManager;
class WindowManager;

// The managers that are built elsewhere; an empty slot is left out. The window header is a layer
// made under `parent`, the rest of the layers inside it; the others are plain objects.
struct ManagerSlots {
    // Runs the orderly exit on each SIGTERM.
    std::function<std::unique_ptr<WindowManager>(ProviderContainer&, TerminationSignals& signals)>
        windowManager;
    std::function<std::unique_ptr<TrayManager>(ProviderContainer&)> trayManager;
    // `window`: the root widget, which carries the window's own shortcuts.
    std::function<std::unique_ptr<HotKeyManager>(ProviderContainer&, QWidget* window)> hotKeyManager;
    std::function<std::unique_ptr<ConnectivityManager>(ProviderContainer&, ConnectivityHandler handler)>
        connectivityManager;
    std::function<ManagerWidget*(ProviderContainer&, QWidget* parent)> windowHeader;
};
// The slots in use; the standard managers unless a test put others in.
extern const Service<ManagerSlots> managerSlotsService;
ManagerSlots& managerSlots();
ManagerSlots defaultManagerSlots();

// The managers around the pages, owned in the order the start-up makes them and destroyed in
// reverse: app environment, locale, theme, window, tray, hot keys, proxy, app state, core,
// connectivity, window header. The ones that show something (the safe-mode banner, the theme's
// view scopes, the window header) are layers of the widget tree, nested in that order around the
// page, the innermost; the others are plain objects.
class ManagerStack {
public:
    ManagerStack(ProviderContainer& container, QWidget* parent, const std::function<QWidget*(QWidget*)>& page,
                 ConnectivityHandler onConnectivity, TerminationSignals& signals,
                 const ManagerSlots& slots = managerSlots());
    ~ManagerStack();
    ManagerStack(const ManagerStack&) = delete;
    ManagerStack& operator=(const ManagerStack&) = delete;

    // The outermost layer, which fills `parent`.
    QWidget* widget() const;

private:
    template <class T> void own(std::unique_ptr<T> manager);
    void nest(ManagerWidget* layer);

    // Each manager, in the order made; a layer deletes its widget (and what it still holds).
    std::vector<std::shared_ptr<void>> owned_;
    ManagerWidget* outermost_ = nullptr;
    ManagerWidget* innermost_ = nullptr;
};

class Application : public QWidget {
    Q_OBJECT
public:
    Application(ProviderContainer& container, Bootstrap& bootstrap, QWidget* parent = nullptr);
    ~Application() override;

    // The 20-minute repeat of the profile, resource and MITM-module updates.
    static constexpr std::chrono::minutes kAutoUpdateInterval{20};
    static constexpr std::chrono::milliseconds kNetworkChangeDelay{200};

    void handleConnectivityChanged(const std::vector<ConnectivityResult>& results);
    bool autoUpdateArmed() const { return autoUpdateTimer_.has_value(); }
    bool linksListening() const { return linksListening_; }
    vessa::Navigator* navigator() const { return navigator_; }
    // Whether the after-first-frame start-up has ended (successfully or not).
    bool launchFinished() const { return launchFinished_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> afterFirstFrame();
    void autoUpdateProfilesTask();
    QCoro::Task<void> runAutoUpdates();
    void initLink();
    void refreshRootValues();

    ProviderContainer& container_;
    Bootstrap& bootstrap_;
    // The home screens' navigation items, for as long as the application lives.
    std::optional<ServiceScope> navigationItems_;
    SubscriptionBag subscriptions_;
    vessa::Theme* theme_ = nullptr;
    vessa::MediaQuery* mediaQuery_ = nullptr;
    vessa::MeasureScope* measure_ = nullptr;
    vessa::LiquidGlassScope* glass_ = nullptr;
    std::unique_ptr<ManagerStack> managers_;
    vessa::Navigator* navigator_ = nullptr;
    std::optional<Clock::TimerId> autoUpdateTimer_;
    Subscription links_;
    bool linksListening_ = false;
    bool lastVpn_ = false;
    bool launchFinished_ = false;
    std::optional<std::string> loadedLocaleSetting_;
    bool localeLoaded_ = false;
};

} // namespace orbelle
