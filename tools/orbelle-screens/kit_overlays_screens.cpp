// The kit's popup menus and alerts as the application's screens show them: a menu opened from a
// trigger, an open submenu, and alerts with two actions and a destructive action.
#include "tools/orbelle-screens/screen_registry.h"

#include "testing/screen_harness.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"

#include <QCoreApplication>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The page size is also used to place the trigger, so a new width moves the trigger along with the
// right edge.
constexpr QSize kOverlayScreenSize(360, 520);

// Builds a new list on each call, because the menu builder asks for it whenever a menu is made.
// The order matters: Rule, Global, Direct and Line take the indices 0 to 3, and the submenu
// picture looks Line up by index 3. A row added before Line would make that picture activate a
// different row.
std::vector<vessa::PopupMenuItem> overlayScreenItems() {
    auto none = [] {};
    std::vector<vessa::PopupMenuItem> items;
    items.push_back({.label = "Rule",
                     .onTap = none,
                     .checked = true,
                     .section = vessa::PopupMenuSection{QString("Mode")}});
    items.push_back({.label = "Global", .onTap = none, .checked = false});
    items.push_back({.label = "Direct", .onTap = none, .checked = false});
    vessa::PopupMenuItem line{.label = "Line", .section = vessa::PopupMenuSection{QString("Outbound")}};
    line.children = {{.label = "Automatic", .onTap = none, .checked = true},
                     {.label = "Frankfurt 2", .onTap = none, .checked = false}};
    items.push_back(line);
    return items;
}

using OverlayScreenAct = std::function<void(vessa::Navigator*, vessa::PopupAnchor*, QWidget* home,
                                            const std::function<void()>& settle)>;

// One picture: a navigator on the host, a trigger at the top right, then `act`, then every motion settled.
QImage overlayScreenShot(vessa::Brightness brightness, const OverlayScreenAct& act) {
    // Each picture gets its own host, so an open menu or dialog cannot leak into the next one.
    test::ScreenHost host({.brightness = brightness, .size = kOverlayScreenSize});
    const vessa::ColorScheme scheme = host.colorScheme();
    auto* navigator = new vessa::Navigator;
    // Both pointers are filled in by the home route's builder, which captures them by reference.
    // They are null until that builder has run, and the builder must run before this function
    // returns.
    QWidget* home = nullptr;
    vessa::PopupAnchor* anchor = nullptr;
    navigator->add(std::make_unique<vessa::HomeRoute>([&](QWidget* parent) {
        home = new QWidget(parent);
        vessa::PopupAnchorParams params;
        params.builder = [scheme](QWidget* at, std::function<void()> open) -> QWidget* {
            auto* region = new vessa::PressRegion(
                vessa::PressRegionParams{.onPressed = std::move(open),
                                         .shape = vessa::AppShape::all(18),
                                         .color = vessa::colorOf(vessa::SurfaceLevel::card, scheme)},
                at);
            auto* label = new vessa::Text("Rule");
            label->setTextAlign(vessa::TextAlign::center);
            label->setContentsMargins(0, 8, 0, 8);
            region->setChild(label);
            return region;
        };
        params.menuBuilder = [](QWidget* p) -> QWidget* {
            return new vessa::PopupMenu(overlayScreenItems(), p);
        };
        anchor = new vessa::PopupAnchor(params, home);
        // With the 360 px page the left edge is 360 - 16 - 96 = 248, which leaves a 16 px margin
        // on the right.
        anchor->setGeometry(kOverlayScreenSize.width() - 16 - 96, 24, 96, 36);
        return home;
    }));
    host.setContent(navigator);
    host.show();
    // Pumps the clock until no ticker and no frame callback is left. The cap of 400 rounds ends
    // the loop even when a motion repeats without end. Deferred deletes are sent by hand because
    // no event loop runs here to deliver them.
    const std::function<void()> settle = [&host] {
        for (int i = 0; i < 400 && (host.clock()->hasTickers() || host.clock()->postFrameCallbackCount());
             ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            host.clock()->pump();
        }
        // Events can also be posted by the last pump, so the queue is flushed after the clock is
        // idle.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    };
    // The first settle lets the home page and its trigger come into being before `act` uses them.
    // The second one, after `act`, lets the opening motion finish so that the picture shows the
    // final state.
    settle();
    act(navigator, anchor, home, settle);
    settle();
    return host.render();
}

// The flag switches the title, the message, the button labels and the dialog's own destructive
// setting together, so that they always agree. The dismissing action comes first and the
// confirming one second, and both have callbacks that do nothing.
vessa::AlertDialog* overlayScreenAlert(bool destructive) {
    auto none = [] {};
    vessa::AlertDialogParams params;
    params.title = destructive ? "Delete profile?" : "Update available";
    params.message = destructive ? "The profile and its rules are removed from this device."
                                 : "Version 2.4 is ready to install. The connection restarts once it is in.";
    params.actions = {new vessa::TextButton(destructive ? "Cancel" : "Later", none),
                      new vessa::TextButton(destructive ? "Delete" : "Install", none)};
    params.destructive = destructive;
    return new vessa::AlertDialog(params);
}

// Each cell is rendered while the rows are being built, so the sheet at the end only lays out
// finished images.
QImage renderKitOverlays(vessa::Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    rows.push_back(
        {"menu",
         {{"opened from its trigger",
           overlayScreenShot(brightness, [](vessa::Navigator*, vessa::PopupAnchor* anchor, QWidget*,
                                            const std::function<void()>&) { anchor->open(); })},
          {"submenu",
           overlayScreenShot(brightness, [](vessa::Navigator* navigator, vessa::PopupAnchor* anchor, QWidget*,
                                            const std::function<void()>& settle) {
               // The menu has to be open and settled before it can be searched for, since it is
               // only built once the trigger opens it. Activating its Line row then opens the
               // submenu, and the shot's closing settle finishes that motion. If the menu or the
               // row is not found, the picture is taken without a submenu.
               anchor->open();
               settle();
               if (auto* menu = navigator->findChild<vessa::PopupMenu*>())
                   if (vessa::PressRegion* line = menu->row(0, 3)) line->activate();
           })}}});
    rows.push_back(
        {"alert",
         {{"two actions", overlayScreenShot(brightness,
                                            [](vessa::Navigator*, vessa::PopupAnchor*, QWidget* home,
                                               const std::function<void()>&) {
                                                vessa::showFloatingDialog(overlayScreenAlert(false), home);
                                            })},
          {"destructive", overlayScreenShot(brightness, [](vessa::Navigator*, vessa::PopupAnchor*,
                                                           QWidget* home, const std::function<void()>&) {
               vessa::showFloatingDialog(overlayScreenAlert(true), home);
           })}}});
    return screens::renderSheet("Kit overlays", brightness, rows);
}

// Constructing this object at namespace scope registers the renderer before main walks the
// registry. The name is what --only is matched against and how the output files start, as in
// kit-overlays-light.png.
const screens::RegisterScreen kKitOverlaysScreen("kit-overlays", renderKitOverlays);

} // namespace
