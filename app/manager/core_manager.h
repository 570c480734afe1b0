// The core manager: the one listener of the core's events, which turns them into state (logs,
// connections, DNS queries, delays, providers, geo-update marks, route state) and banners, and the
// watcher of the settings that feed the running core:
// - a new current profile: a full setup after the next frame;
// - a change the core takes at run time: a debounced config.update;
// - a change of the generated configuration (the global rules after their first load included): a
//   debounced re-apply; a SOCKS5 chain that is or was on: a re-apply at once, then all connections
//   closed;
// - MITM switched on: the MITM modules' refresh.
// It also keeps the core's log stream on or off as the openLogs setting says, whenever the core is
// connected. It shows nothing of its own.
#pragma once

#include "app/common/task_guard.h"
#include "app/core/core_event_manager.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace orbelle {

class CoreController;
class ProviderContainer;

class CoreManager : public CoreEventListener {
public:
    // Whether the application is in the foreground; decides whether a crash shows a banner.
    using ForegroundCheck = std::function<bool()>;
    // `isForeground` defaults to QGuiApplication::applicationState() being active.
    explicit CoreManager(ProviderContainer& container, ForegroundCheck isForeground = {});
    ~CoreManager() override;
    CoreManager(const CoreManager&) = delete;
    CoreManager& operator=(const CoreManager&) = delete;

    void onLog(const Log& log) override;
    void onDelay(const Delay& delay) override;
    void onRequest(const TrackerInfo& connection) override;
    void onRequestTraffic(const RequestTrafficMap& traffic) override;
    void onDns(const DnsQuery& query) override;
    void onLoaded(const std::string& providerName) override;
    void onCrash(const std::string& message) override;
    void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                     const std::optional<std::string>& error) override;
    void onRouteChanged(const RouteSnapshot& snapshot) override;
    void onDialerLoop(const std::string& dialerName) override;

    static constexpr std::chrono::seconds kGroupRefreshQuiet{5};

private:
    void installListeners();
    void syncLogStream();
    QCoro::Task<void> applySocks5Chain();
    QCoro::Task<void> loadProvider(std::string name);
    CoreController& core();

    ProviderContainer& container_;
    ForegroundCheck isForeground_;
    Subscription events_;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

} // namespace orbelle
