// The desktop program's side of the "tray" channel: one tray item (QSystemTrayIcon, which speaks
// StatusNotifierItem to the desktop's tray host), its icon from the encoded representations, the
// title lines in its tool tip and the menu built from the item maps.
//
// Events: "onMenuRequested" when the item is activated (the application answers "openMenu"), and
// "onMenuItemSelected" {"id": n} when a menu item is chosen.
#pragma once

#include "app/plugins/channel/method_channel.h"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSystemTrayIcon;

namespace orbelle {

class TrayMenu;

class TrayPlugin : public QObject {
public:
    // Whether the desktop has a tray host; by default QSystemTrayIcon::isSystemTrayAvailable().
    using HostCheck = std::function<bool()>;

    explicit TrayPlugin(ChannelMessenger& messenger, HostCheck hostAvailable = {});
    ~TrayPlugin() override;
    TrayPlugin(const TrayPlugin&) = delete;
    TrayPlugin& operator=(const TrayPlugin&) = delete;

    // The icon of an "icon" map: every decodable representation at "size" points, template images
    // recoloured to `templateColor`; none when no representation decodes.
    static std::optional<QIcon> makeIcon(const Json& icon, const QColor& templateColor);
    // The tool tip for the application's tool tip text and the title's lines.
    static QString toolTipText(const std::string& toolTip, const std::string& title);

    QSystemTrayIcon* item() const { return item_.get(); }
    TrayMenu* menu() const { return menu_.get(); }

private:
    QCoro::Task<Json> handle(MethodCall call);
    Json show(const Json& args);
    void applyToolTip();
    void openMenu();

    MethodChannel channel_;
    HostCheck hostAvailable_;
    std::unique_ptr<QSystemTrayIcon> item_;
    std::unique_ptr<TrayMenu> menu_;
    std::string toolTip_;
    std::string title_;
    QString shownToolTip_;
};

} // namespace orbelle
