/*
 * Answers the "tray" channel by keeping one system tray icon and its menu in step with what the
 * application last sent. "show" creates the item on first use and updates it afterwards,
 * "setTitle" changes only the tooltip, and "hide" drops item and menu so that the next "show"
 * starts afresh. Clicks and menu choices go back over the same channel without waiting for a
 * reply. The icon's JSON is kept, not just its picture, because a template image has to be drawn
 * again when the panel's brightness changes.
 */
#include "runner/tray_plugin.h"

#include "runner/tray_menu.h"
#include "vessa_ui/theme/appearance_portal.h"
#include "vessa_ui/theme/color_scheme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>

namespace orbelle {

namespace {

// A template image is a mask: its shape in the given colour, its transparency kept.
QImage trayRecoloured(const QImage& image, const QColor& color) {
    // The format needs an alpha channel, because SourceIn keeps the fill only as far as the
    // image's own alpha allows: a half-transparent pixel becomes the new colour at half strength,
    // and a clear one stays clear.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), color);
    // Painting has to end before the image is handed on.
    painter.end();
    return out;
}

std::string trayTextArgument(const Json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// An empty hostAvailable falls back to Qt's own check; passing one replaces the question "show"
// asks before it creates an item.
TrayPlugin::TrayPlugin(ChannelMessenger& messenger, HostCheck hostAvailable)
    : channel_("tray", ChannelSide::platform, messenger),
      hostAvailable_(hostAvailable ? std::move(hostAvailable)
                                   : HostCheck(&QSystemTrayIcon::isSystemTrayAvailable)) {
    channel_.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

TrayPlugin::~TrayPlugin() {
    // The handler captures this, so it is removed before the members go. The item is then detached
    // from the menu, so neither depends on which is destroyed first.
    channel_.setMethodCallHandler({});
    if (item_) item_->setContextMenu(nullptr);
}

// Builds one icon from several renderings of the same picture. A rendering that is malformed or
// does not decode is skipped, and none is returned only when no rendering is usable.
std::optional<QIcon> TrayPlugin::makeIcon(const Json& icon, const QColor& templateColor) {
    if (!icon.is_object()) return std::nullopt;
    auto sizeIt = icon.find("size");
    const int size = sizeIt != icon.end() && sizeIt->is_number_integer() ? sizeIt->get<int>() : 18;
    auto templateIt = icon.find("isTemplate");
    const bool isTemplate = templateIt != icon.end() && templateIt->is_boolean() && templateIt->get<bool>();
    QIcon out;
    bool any = false;
    auto reps = icon.find("reps");
    if (reps != icon.end() && reps->is_array()) {
        for (const Json& rep : *reps) {
            if (!rep.is_object()) continue;
            auto bytes = rep.find("bytes");
            if (bytes == rep.end() || !bytes->is_string()) continue;
            // Characters outside the base64 alphabet are skipped.
            const QByteArray data =
                QByteArray::fromBase64(QByteArray::fromStdString(bytes->get<std::string>()));
            QImage image = QImage::fromData(data);
            if (image.isNull()) continue;
            if (isTemplate) image = trayRecoloured(image, templateColor);
            // The ratio makes each rendering come out `size` units wide: with size 18, a 36 pixel
            // image gets 2.0 and an 18 pixel one 1.0. A size of zero or less would break the
            // division, so the ratio is then left alone.
            if (size > 0) image.setDevicePixelRatio(double(image.width()) / size);
            out.addPixmap(QPixmap::fromImage(image));
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return out;
}

// The title goes on its own line below the tooltip: "Timer" and "12:30" give two lines, and with
// an empty tooltip the title stands alone without a leading line break.
QString TrayPlugin::toolTipText(const std::string& toolTip, const std::string& title) {
    QString text = QString::fromStdString(toolTip);
    if (!title.empty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += QString::fromStdString(title);
    }
    return text;
}

// The panel can differ from the application's theme, so its brightness decides when known: white
// on a dark panel, near-black otherwise. The palette's text colour is only the fallback.
QColor TrayPlugin::templateColorFor(std::optional<vessa::Brightness> panel, const QPalette& palette) {
    if (!panel) return palette.color(QPalette::WindowText);
    return *panel == vessa::Brightness::dark ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x1C, 0x1B, 0x1F);
}

QPalette TrayPlugin::menuPalette(const vessa::ColorScheme& scheme) {
    QPalette palette;
    const QColor background = scheme.surfaceContainer;
    QColor disabled = scheme.onSurface;
    disabled.setAlphaF(0.38f);
    // Qt picks colours by group, so each group is filled in. Only the text differs: disabled items
    // get the same colour at 38 % opacity.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? disabled : scheme.onSurface;
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Button, background);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, scheme.secondaryContainer);
        palette.setColor(group, QPalette::HighlightedText, scheme.onSecondaryContainer);
        // Separators and frames.
        palette.setColor(group, QPalette::Mid, scheme.outlineVariant);
        palette.setColor(group, QPalette::Dark, scheme.outlineVariant);
        palette.setColor(group, QPalette::Light, background);
        palette.setColor(group, QPalette::Shadow, scheme.shadow);
    }
    return palette;
}

void TrayPlugin::followPanel(vessa::AppearancePortal& portal) {
    portal_ = &portal;
    connect(&portal, &vessa::AppearancePortal::brightnessChanged, this, [this] {
        if (item_) applyIcon();
    });
    // The first reading may come after the item is shown.
    QPointer<TrayPlugin> self(this);
    // Unlike the connection above, this callback is not dropped when the plugin is destroyed,
    // hence the guarded pointer. Both paths also check item_, which applyIcon uses without a
    // check.
    portal.read([self](const vessa::AppearanceSettings&) {
        if (self && self->item_) self->applyIcon();
    });
}

void TrayPlugin::followTheme(std::function<std::optional<vessa::ColorScheme>()> scheme) {
    // Only stored: the function is called anew each time themeMenu runs, so the menu gets the
    // scheme current at that moment.
    scheme_ = std::move(scheme);
}

// Needs item_ to exist. When icon_ yields no picture the item keeps the icon it has and the result
// is false.
bool TrayPlugin::applyIcon() {
    const QColor color =
        templateColorFor(portal_ ? portal_->brightness() : std::nullopt, QGuiApplication::palette());
    std::optional<QIcon> image = makeIcon(icon_, color);
    if (!image) return false;
    item_->setIcon(*image);
    return true;
}

void TrayPlugin::themeMenu() {
    if (!menu_ || !scheme_) return;
    if (std::optional<vessa::ColorScheme> scheme = scheme_()) menu_->applyPalette(menuPalette(*scheme));
}

// The call is taken by value, so it lives in the coroutine and the reference to its arguments
// stays valid.
QCoro::Task<Json> TrayPlugin::handle(MethodCall call) {
    const Json& args = call.arguments;
    if (call.method == "show") co_return show(args);
    if (call.method == "setTitle") {
        if (!item_) co_return Json(false);
        title_ = args.is_object() ? trayTextArgument(args, "title") : std::string();
        applyToolTip();
        co_return Json(true);
    }
    if (call.method == "hide") {
        if (item_) {
            item_->hide();
            item_->setContextMenu(nullptr);
        }
        // The item goes before the menu it was showing. The remembered tooltip is cleared as well,
        // or a new item given the same text would be taken as up to date and never receive it.
        // Hiding with no item still answers true.
        item_.reset();
        menu_.reset();
        shownToolTip_.clear();
        icon_ = Json();
        co_return Json(true);
    }
    if (call.method == "openMenu") {
        if (!item_ || !menu_) co_return Json(false);
        openMenu();
        co_return Json(true);
    }
    throw MissingPluginException("No implementation found for method " + call.method + " on channel tray");
}

Json TrayPlugin::show(const Json& args) {
    if (!args.is_object()) return false;
    if (!item_) {
        // Without a tray host (a StatusNotifier host, or an X11 system tray) nothing would appear.
        if (!hostAvailable_()) return false;
        item_ = std::make_unique<QSystemTrayIcon>();
        connect(item_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // The host opens the attached menu itself on a context click.
                    if (reason == QSystemTrayIcon::Context) return;
                    // Other activations, such as a plain click, leave it to the application to ask
                    // for the menu, which it can do with "openMenu".
                    channel_.invokeMethodWithoutReply("onMenuRequested");
                });
    }
    auto icon = args.find("icon");
    if (icon != args.end() && icon->is_object()) {
        // Stored first because applyIcon reads icon_. If the new icon yields no picture, the old
        // JSON returns, so a later brightness change redraws the icon still on display.
        Json previous = std::exchange(icon_, *icon);
        if (!applyIcon()) {
            icon_ = std::move(previous);
            return false;
        }
    }
    // A missing title or tooltip clears the old one, whereas a missing icon or menu leaves the
    // current one in place.
    title_ = trayTextArgument(args, "title");
    toolTip_ = trayTextArgument(args, "toolTip");
    applyToolTip();
    auto menu = args.find("menu");
    const bool wellFormed =
        menu != args.end() && menu->is_array() &&
        std::all_of(menu->begin(), menu->end(), [](const Json& m) { return m.is_object(); });
    // One entry that is no map rejects the whole list and keeps the previous menu. An empty list
    // passes and gives an empty menu.
    if (wellFormed) {
        auto next = std::make_unique<TrayMenu>(*menu, [this](std::int64_t id) {
            Json selected = Json::object();
            selected["id"] = id;
            channel_.invokeMethodWithoutReply("onMenuItemSelected", std::move(selected));
        });
        // Set as the context menu, so hosts that draw the exported menu show it too.
        item_->setContextMenu(next->menu());
        // This destroys the previous menu, so it comes after the item has been pointed at the new
        // one. themeMenu follows because it colours menu_.
        menu_ = std::move(next);
        themeMenu();
    }
    if (!item_->icon().isNull()) item_->show();
    return true;
}

void TrayPlugin::applyToolTip() {
    const QString text = toolTipText(toolTip_, title_);
    if (text == shownToolTip_) return; // the title is sent every second; an unchanged one costs nothing
    shownToolTip_ = text;
    item_->setToolTip(text);
}

void TrayPlugin::openMenu() {
    // Coloured again here, since the theme may have changed since the menu was built. The caller
    // has checked that item and menu exist.
    themeMenu();
    menu_->menu()->popup(QCursor::pos());
}

} // namespace orbelle
