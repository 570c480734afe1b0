// The root widget: a root host carrying the theme, media query, measure and glass values of the
// settings, the stack of managers around the pages, and the root navigator with the first page.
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
class ManagerWidget;
class ProviderContainer;

// The managers of the stack that are built elsewhere. Each makes its manager under `parent`; the
// rest of the stack becomes its child. An empty slot is left out of the stack.
struct ManagerSlots {
    using Make = std::function<ManagerWidget*(ProviderContainer& container, QWidget* parent)>;
    // Runs the orderly exit on each SIGTERM.
    std::function<ManagerWidget*(ProviderContainer&, QWidget* parent, TerminationSignals& signals)>
        windowManager;
    Make trayManager;
    Make hotKeyManager;
    std::function<ManagerWidget*(ProviderContainer&, QWidget* parent, ConnectivityHandler handler)>
        connectivityManager;
    Make windowHeader;
};
// The slots in use; the standard managers unless a test put others in.
extern const Service<ManagerSlots> managerSlotsService;
ManagerSlots& managerSlots();
ManagerSlots defaultManagerSlots();

// The managers around `page`, outermost first: app environment, locale, theme, window, tray, hot
// keys, proxy, app state, core, connectivity, window header. Returns the outermost manager.
QWidget* buildManagerStack(ProviderContainer& container, QWidget* parent,
                           std::function<QWidget*(QWidget*)> page, ConnectivityHandler onConnectivity,
                           TerminationSignals& signals, const ManagerSlots& slots = managerSlots());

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
    QWidget* stack_ = nullptr;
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
