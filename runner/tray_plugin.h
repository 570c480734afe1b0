// The desktop program's side of the "tray" channel: one tray item (QSystemTrayIcon, which speaks
// StatusNotifierItem to the desktop's tray host), its icon from the encoded representations, the
// title lines in its tool tip and the menu built from the item maps.
//
// Events: "onMenuRequested" when the item is activated (the application answers "openMenu"), and
// "onMenuItemSelected" {"id": n} when a menu item is chosen.
#pragma once

#include "app/plugins/channel/method_channel.h"
#include "vessa_ui/values/theme_mode.h"

#include <QIcon>
#include <QObject>
#include <QPalette>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSystemTrayIcon;

namespace vessa {
class AppearancePortal;
struct ColorScheme;
} // namespace vessa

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
    // The colour of a monochrome icon on a panel of the desktop's colour scheme: light on dark,
    // dark on light, the palette's text colour when the desktop states none.
    static QColor templateColorFor(std::optional<vessa::Brightness> panel, const QPalette& palette);
    // The menu's palette in the application's colours.
    static QPalette menuPalette(const vessa::ColorScheme& scheme);

    // Monochrome icons follow the desktop's colour scheme as `portal` announces it.
    void followPanel(vessa::AppearancePortal& portal);
    // The menu takes the colours of the scheme `scheme` gives (none: the desktop's palette) each
    // time it is built or opened.
    void followTheme(std::function<std::optional<vessa::ColorScheme>()> scheme);

    QSystemTrayIcon* item() const { return item_.get(); }
    TrayMenu* menu() const { return menu_.get(); }

private:
    QCoro::Task<Json> handle(MethodCall call);
    Json show(const Json& args);
    void applyToolTip();
    void openMenu();
    bool applyIcon();
    void themeMenu();

    MethodChannel channel_;
    HostCheck hostAvailable_;
    std::unique_ptr<QSystemTrayIcon> item_;
    std::unique_ptr<TrayMenu> menu_;
    std::string toolTip_;
    std::string title_;
    QString shownToolTip_;
    Json icon_;
    vessa::AppearancePortal* portal_ = nullptr;
    std::function<std::optional<vessa::ColorScheme>()> scheme_;
};

} // namespace orbelle
