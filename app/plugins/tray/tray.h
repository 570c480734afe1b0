// The application's handle on its tray item: a TraySpec becomes the "show" message of the "tray"
// channel (an unchanged tray is not sent again), the title is kept in step, and the desktop
// program's callbacks run the menu items' own actions. All requests run one after another.
//
//   co_await Tray::instance().show(spec);
//   co_await Tray::instance().setTitle("↑ 1 KB/s\n↓ 3 KB/s");
#pragma once

#include "app/common/broadcast.h"
#include "app/common/serial_scheduler.h"
#include "app/common/service.h"
#include "app/enum/enum_table.h"
#include "app/plugins/channel/method_channel.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orbelle {

enum class TrayIconPosition { leading };
ORBELLE_ENUM(TrayIconPosition, {TrayIconPosition::leading, "leading"});

struct TrayIcon {
    std::string asset; // the 1x image among the application's assets
    bool isTemplate = false;
    int size = 18; // points
    TrayIconPosition position = TrayIconPosition::leading;
};

struct TrayMenuSeparator {};

struct TrayMenuAction {
    std::string label;
    std::optional<std::string> detail;
    std::function<void()> onSelected;
};

struct TrayMenuCheckbox {
    std::string label;
    bool checked = false;
    std::optional<std::string> detail;
    std::function<void()> onChanged; // may be empty
    // Checkboxes of one non-zero group are one choice: the menu shows them as exclusive options.
    int group = 0;
};

using TrayMenuItem = std::variant<TrayMenuSeparator, TrayMenuAction, TrayMenuCheckbox>;

struct TraySpec {
    TrayIcon icon;
    std::string toolTip;
    std::vector<TrayMenuItem> menu;
};

struct TrayIconActivated {};
struct TrayMenuRequested {};
struct TrayMenuItemSelected {};
using TrayEvent = std::variant<TrayIconActivated, TrayMenuRequested, TrayMenuItemSelected>;

struct EncodedTray {
    std::string toolTip;
    Json items = Json::array();
    std::map<std::int64_t, TrayMenuItem> actions;
    std::string signature; // equal signatures describe the same tray
};

struct TrayCodec {
    // The menu's items get the ids 1024, 1025, ... in order.
    static EncodedTray encode(const TraySpec& spec);
};

// Whether the desktop shows tray items: a StatusNotifier watcher on the session bus, or an X11
// system tray. Without one a window hidden to the tray could not be brought back.
bool trayHostAvailable();

class Tray {
public:
    // The bytes of an application asset; throws AssetNotFoundException when it does not exist.
    using AssetLoader = std::function<QCoro::Task<QByteArray>(std::string key)>;

    explicit Tray(ChannelMessenger& messenger = ChannelMessenger::instance(), AssetLoader loadAsset = {});
    virtual ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    static const Service<Tray> service;

    static Tray& instance();

    // Each completes when its own request has been processed, in call order; a failing request
    // does not hold up the ones behind it.
    virtual QCoro::Task<bool> show(TraySpec spec);
    virtual QCoro::Task<void> setTitle(std::string text);
    virtual QCoro::Task<void> openMenu();

    Broadcast<TrayEvent>& events() { return events_; }

    // The asset of an icon's scale variant: "a/b/icon.png" at 2 is "a/b/2.0x/icon.png".
    static std::string variantAsset(const std::string& asset, double scale);

private:
    QCoro::Task<bool> showNow(TraySpec spec);
    QCoro::Task<void> setTitleNow();
    QCoro::Task<void> openMenuNow();
    QCoro::Task<Json> resolveIcon(TrayIcon icon);
    QCoro::Task<Json> handlePlatformCall(MethodCall call);

    MethodChannel channel_;
    AssetLoader loadAsset_;
    SerialTaskScheduler queue_;
    Broadcast<TrayEvent> events_;
    std::map<std::int64_t, TrayMenuItem> actions_;
    std::optional<std::string> lastSignature_;
    std::string title_;
    std::string pendingTitle_;
    bool shown_ = false;
};

} // namespace orbelle
