// The application's tray item: its icon for the running state, its tooltip, and its menu (show,
// start/stop, the modes, TUN and system proxy while running, launch at login, exit), each entry
// with the hot key bound to it. Built afresh on every update and handed to the Tray facade, which
// sends nothing when the result is unchanged. Once the exit has begun it ignores every update.
//
//   co_await appTray().update(readActions, latestTraffic, trayState);
//   co_await appTray().updateTitle(showTrayTitle, traffic);
#pragma once

#include "app/common/service.h"
#include "app/enum/enum.h"
#include "app/models/core_records.h"
#include "app/models/derived_state_app.h"
#include "app/plugins/tray/tray.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>

namespace orbelle {

// What the menu's entries do; read once for each build of the menu. An empty entry does nothing.
struct TrayMenuActions {
    std::function<void()> show;
    std::function<void()> toggleRunning;
    std::function<void(Mode)> changeMode;
    std::function<void()> updateTun;
    std::function<void()> updateSystemProxy;
    std::function<void()> updateAutoLaunch;
    std::function<void()> handleExit;
};

// What the system action and the tray manager need of the tray item.
class TrayPort {
public:
    virtual ~TrayPort() = default;
    // Rebuilds and shows the whole item, then sets the title.
    virtual QCoro::Task<void> update(std::function<TrayMenuActions()> readActions, Traffic traffic,
                                     TrayState state) = 0;
    // The traffic text beside the icon, or the empty text when it is switched off.
    virtual QCoro::Task<void> updateTitle(bool showTrayTitle, Traffic traffic) = 0;
    // From now on update and updateTitle do nothing; there is no way back.
    virtual QCoro::Task<void> shutdown() = 0;
};

class AppTray final : public TrayPort {
public:
    explicit AppTray(Tray& tray = Tray::instance());

    QCoro::Task<void> update(std::function<TrayMenuActions()> readActions, Traffic traffic,
                             TrayState state) override;
    QCoro::Task<void> updateTitle(bool showTrayTitle, Traffic traffic) override;
    QCoro::Task<void> shutdown() override;
    bool isShutdown() const { return shutdown_; }

    // "assets/images/tray/<unix|macos>/status_<n>.png" for the state.
    static std::string getTrayIcon(bool active, bool monochrome, bool safeMode, bool tunEnable);
    // The item as it would be shown for this state.
    static TraySpec buildSpec(const TrayMenuActions& actions, const TrayState& state);
    // The traffic as the tray shows it: "↑ 1 KB/s" above "↓ 2 KB/s".
    static std::string trayTrafficLines(const Traffic& traffic);
    // The hot-key text of the action, in this desktop's style; none when no key is bound.
    static std::optional<std::string> hotKeyDetail(const TrayState& state, HotAction action);

private:
    Tray& tray_;
    bool shutdown_ = false;
};

// The process-wide tray item, created on first use.
extern const Service<AppTray> appTrayService;
AppTray& appTray();

} // namespace orbelle
