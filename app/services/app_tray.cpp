/*
 * Builds the tray's icon, tooltip, menu and title from a TrayState and hands them to the Tray. A
 * full update reads the menu actions, builds the whole spec anew, waits for it to be shown and
 * then sets the title; the title can also be updated alone. Once shutdown has set its flag, new
 * calls of either kind return without touching the tray.
 */
#include "app/services/app_tray.h"

#include "app/l10n/app_localizations.h"
#include "app/models/traffic_show.h"
#include "app/services/shortcut_labels.h"

#include <utility>

namespace orbelle {

namespace {

constexpr const char* kTrayProductName = "Orbelle VPN";
constexpr int kTrayModeGroup = 1;

// Menu callbacks run from the tray's own event; an entry without an action does nothing.
std::function<void()> trayEntryCall(const std::function<void()>& action) {
    return [action] {
        if (action) action();
    };
}

} // namespace

AppTray::AppTray(Tray& tray) : tray_(tray) {}

std::string AppTray::getTrayIcon(bool active, bool monochrome, bool safeMode, bool tunEnable) {
    // Two is the connected state without TUN. The tests below run in order of priority: safe mode
    // gives 4 whatever else is set, then inactive gives 1, then TUN gives 3.
    int n = 2;
    // The monochrome pictures have a form per state too: a panel icon that looks the same connected
    // or not would tell nothing.
    if (safeMode)
        n = 4;
    else if (!active)
        n = 1;
    else if (tunEnable)
        n = 3;
    // The folder follows the monochrome setting, not the platform: monochrome, active and with TUN
    // gives assets/images/tray/macos/status_3.png.
    return std::string("assets/images/tray/") + (monochrome ? "macos" : "unix") + "/status_" +
           std::to_string(n) + ".png";
}

std::optional<std::string> AppTray::hotKeyDetail(const TrayState& state, HotAction action) {
    auto it = state.hotKeys.find(action);
    // The key is dereferenced below, so a binding without one is treated like a missing binding
    // and the entry shows no shortcut.
    if (it == state.hotKeys.end() || !it->second.key) return std::nullopt;
    return ShortcutLabels(kDesktopShortcutLabelStyle).text(it->second.modifiers, *it->second.key);
}

TraySpec AppTray::buildSpec(const TrayMenuActions& actions, const TrayState& state) {
    const AppLocalizations& l10n = currentAppLocalizations();
    // The two differ while suspended: the icon then shows the inactive picture, but the menu still
    // offers stop and the TUN and proxy entries, because the app is started.
    const bool active = state.isStart && !state.suspended;
    const bool running = state.isStart;

    TraySpec spec;
    spec.icon.asset = getTrayIcon(active, state.monochromeTrayIcon, state.safeMode, state.tunEnable);
    spec.icon.isTemplate = state.monochromeTrayIcon;
    spec.icon.size = 18;
    spec.icon.position = TrayIconPosition::leading;
    spec.toolTip = state.safeMode ? l10n.safeModeAppTitle(kTrayProductName) : std::string(kTrayProductName);

    auto& menu = spec.menu;
    menu.emplace_back(
        TrayMenuAction{l10n.show(), hotKeyDetail(state, HotAction::view), trayEntryCall(actions.show)});
    // Never checked: the label carries the state, changing between start and stop, while the
    // shortcut and callback stay the same.
    menu.emplace_back(TrayMenuCheckbox{running ? l10n.stop() : l10n.start(), false,
                                       hotKeyDetail(state, HotAction::start),
                                       trayEntryCall(actions.toggleRunning)});
    menu.emplace_back(TrayMenuSeparator{});
    // Only these two modes are offered. In any other mode neither entry is checked.
    const std::pair<Mode, HotAction> modes[] = {{Mode::rule, HotAction::ruleMode},
                                                {Mode::global, HotAction::globalMode}};
    for (const auto& [mode, hotAction] : modes) {
        // Copied into the callback, which can run long after the actions object it came from is
        // gone.
        std::function<void(Mode)> changeMode = actions.changeMode;
        // The modes are one choice, not two switches.
        menu.emplace_back(TrayMenuCheckbox{mode == Mode::rule ? l10n.rule() : l10n.global(),
                                           state.mode == mode, hotKeyDetail(state, hotAction),
                                           [changeMode, mode] {
                                               if (changeMode) changeMode(mode);
                                           },
                                           kTrayModeGroup});
    }
    menu.emplace_back(TrayMenuSeparator{});
    // These switches are offered only while started, and their separator goes with them so that
    // two never stand side by side.
    if (running) {
        menu.emplace_back(TrayMenuCheckbox{l10n.tun(), state.tunEnable, hotKeyDetail(state, HotAction::tun),
                                           trayEntryCall(actions.updateTun)});
        menu.emplace_back(TrayMenuCheckbox{l10n.systemProxy(), state.systemProxy,
                                           hotKeyDetail(state, HotAction::proxy),
                                           trayEntryCall(actions.updateSystemProxy)});
        menu.emplace_back(TrayMenuSeparator{});
    }
    menu.emplace_back(TrayMenuCheckbox{l10n.autoLaunch(), state.autoLaunch, std::nullopt,
                                       trayEntryCall(actions.updateAutoLaunch)});
    menu.emplace_back(TrayMenuSeparator{});
    menu.emplace_back(
        TrayMenuAction{l10n.exit(), hotKeyDetail(state, HotAction::exit), trayEntryCall(actions.handleExit)});
    return spec;
}

// The state and traffic are taken by value because they are used again after the first co_await,
// when a caller's objects may be gone.
QCoro::Task<void> AppTray::update(std::function<TrayMenuActions()> readActions, Traffic traffic,
                                  TrayState state) {
    if (shutdown_) co_return;
    // Without a reader the actions are empty, and the menu is still shown with entries that do
    // nothing.
    const TrayMenuActions actions = readActions ? readActions() : TrayMenuActions{};
    TraySpec spec = buildSpec(actions, state);
    co_await tray_.show(std::move(spec));
    // updateTitle tests the shutdown flag again, so a shutdown that happens while the menu is
    // being shown still stops the title.
    co_await updateTitle(state.showTrayTitle, traffic);
}

QCoro::Task<void> AppTray::updateTitle(bool showTrayTitle, Traffic traffic) {
    if (shutdown_) co_return;
    // When the title is switched off an empty one is sent, not skipped, so the last speeds do not
    // linger.
    std::string title = showTrayTitle ? trayTrafficLines(traffic) : std::string();
    co_await tray_.setTitle(std::move(title));
}

QCoro::Task<void> AppTray::shutdown() {
    // QCoro tasks start running at once, so the flag is set by the call itself, before the result
    // is awaited. A show already under way is not interrupted.
    shutdown_ = true;
    co_return;
}

std::string AppTray::trayTrafficLines(const Traffic& traffic) {
    // The lines are read in the tooltip, away from the speed card: each says its direction.
    return "\u2191 " + shortTraffic(traffic.up).show() + "/s\n\u2193 " + shortTraffic(traffic.down).show() +
           "/s";
}

const Service<AppTray> appTrayService{"appTray"};

AppTray& appTray() {
    return appTrayService.get();
}

} // namespace orbelle
