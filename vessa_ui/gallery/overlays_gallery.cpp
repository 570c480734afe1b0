/*
 * Draws a sheet of popup menus, menu morphs and alert dialogs, in light and dark colours, with
 * some cells in glass. Each cell is a caption, a glass flag and a function that acts on an
 * OverlaysStage and returns its picture. The stage holds a window with a navigator, a home page
 * and a menu anchor, and a manual clock that moves only when settle() or frames() pumps it. A cell
 * opens something, then either settles it or stops after a few frames, and grabs. overlaysCell()
 * builds a new stage for each cell, so an open popup never reaches the next one.
 */
#include "vessa_ui/gallery/overlays_gallery.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/seeded_color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QCoreApplication>
#include <QPainter>

#include <functional>
#include <memory>

using namespace vessa;

namespace {

// Used for both the stage window and the grid of the sheet, so that a grabbed cell fills its place
// exactly.
constexpr int kOverlayCellW = 300;
constexpr int kOverlayCellH = 460;

// A page with a few rows behind the popups, so their edges and the scrim are easy to see.
class OverlaysGalleryPage : public QWidget {
public:
    explicit OverlaysGalleryPage(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colorOf(SurfaceLevel::page, s));
        for (int i = 0; i < 6; ++i) {
            const QRectF row(16, 80 + i * 60, width() - 32, 50);
            p.fillPath(AppShape::all(12).outerPath(row), colorOf(SurfaceLevel::card, s));
            p.setPen(Qt::NoPen);
            p.setBrush(i % 2 ? s.tertiary : s.primary);
            p.drawEllipse(QRectF(row.left() + 12, row.top() + 13, 24, 24));
            // The width step of 21 px keeps the bars distinct behind a popup; the last is 185 px
            // and ends at x = 249, inside the row's edge at 284.
            p.fillRect(QRectF(row.left() + 48, row.top() + 16, 80 + 21 * i, 8), s.onSurfaceVariant);
        }
    }
};

// Covers the kinds of item a menu can show: sections, details, checks, children, one that keeps
// the menu open and one without a handler. `none` does nothing, but it gives an item a handler,
// which "Logs (not running)" lacks. The order matters: openSubmenu picks "Line" by its index, 3.
std::vector<PopupMenuItem> overlaysGalleryItems() {
    std::vector<PopupMenuItem> items;
    auto none = [] {};
    items.push_back({.label = "Rule",
                     .detail = QString("Routes by the profile's rules"),
                     .onTap = none,
                     .checked = true,
                     .section = PopupMenuSection{QString("Mode")}});
    items.push_back({.label = "Global", .onTap = none, .checked = false});
    items.push_back({.label = "Direct", .onTap = none, .checked = false});
    PopupMenuItem line{.label = "Line", .section = PopupMenuSection{QString("Outbound")}};
    line.children = {
        {.label = "Automatic", .onTap = none, .checked = true},
        {.label = "Frankfurt 2", .onTap = none, .checked = false},
        {.label = "Tokyo 1", .detail = QString("High latency"), .onTap = none, .checked = false}};
    items.push_back(line);
    items.push_back({.label = "Allow LAN", .onTap = none, .checked = true, .keepsOpen = true});
    items.push_back({.label = "Logs (not running)"});
    return items;
}

// Member order matters: the clock is made before the window and destroyed after it, so widgets
// have it for their whole life. The raw pointers refer to objects in the window's tree and must
// not be deleted here. `anchor` and `home` stay null until the home route's builder has run.
struct OverlaysStage {
    ManualFrameClock clock{std::chrono::microseconds(16667)};
    QWidget window;
    LiquidGlassHost* glassHost = nullptr;
    Navigator* navigator = nullptr;
    PopupAnchor* anchor = nullptr;
    QWidget* home = nullptr;

    OverlaysStage(const ColorScheme& scheme, bool glass) {
        window.resize(kOverlayCellW, kOverlayCellH);
        new Theme(ThemeData::create({.colorScheme = scheme}), &window);
        new ViewScope({QSizeF(kOverlayCellW, kOverlayCellH), false, QSizeF(), QSizeF()}, &window);
        // The same flag goes to the scope and to the host, so a cell is glass in both or in
        // neither.
        new LiquidGlassScope(glass, LiquidGlassQuality::ultra, &window);
        glassHost = new LiquidGlassHost(glass, &window);
        glassHost->setGeometry(window.rect());
        auto* content = new QWidget;
        glassHost->setChild(content);
        navigator = new Navigator(content);
        navigator->setGeometry(content->rect());
        // The builder stores the page and the anchor through `this`, so the stage has to stay at
        // one address; it cannot be copied anyway, as it holds a QWidget. The scheme is captured
        // by value because the builders can outlive the constructor's argument.
        navigator->add(std::make_unique<HomeRoute>([this, scheme](QWidget* parent) {
            home = new OverlaysGalleryPage(parent);
            PopupAnchorParams params;
            // Built before the page is placed: the colours come from the stage's scheme.
            params.builder = [scheme](QWidget* at, std::function<void()> open) -> QWidget* {
                const ColorScheme& s = scheme;
                auto* region = new PressRegion(PressRegionParams{.onPressed = std::move(open),
                                                                 .shape = AppShape::all(18),
                                                                 .color = colorOf(SurfaceLevel::card, s)},
                                               at);
                auto* label = new Text("Rule");
                label->setStyle(AppTextStyle::subheadline.of(nullptr, true).withColor(s.primary));
                label->setTextAlign(TextAlign::center);
                label->setContentsMargins(0, 8, 0, 8);
                region->setChild(label);
                return region;
            };
            // Items are made anew for each opening, so no menu shares its list with an earlier
            // one.
            params.menuBuilder = [](QWidget* p) -> QWidget* {
                return new PopupMenu(overlaysGalleryItems(), p);
            };
            anchor = new PopupAnchor(params, home);
            // Puts the button at x = 188 to 284, in line with the right edge of the page's rows,
            // and ends it at y = 64, above the first row at 80.
            anchor->setGeometry(kOverlayCellW - 16 - 96, 28, 96, 36);
            return home;
        }));
        window.show();
        // Lets the first build and layout finish before the constructor returns, as the cells use
        // `anchor` and `home` without a null check.
        settle();
    }
    // Pumps until no ticker or post-frame callback is left, with a limit of 400 frames (about 6.7
    // s) so that an endless animation cannot hang the gallery. No event loop runs here, so objects
    // passed to deleteLater() would stay alive; their deletion is sent by hand before each frame,
    // and once more for those queued by the last one.
    void settle() {
        for (int i = 0; i < 400 && (clock.hasTickers() || clock.postFrameCallbackCount()); ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            clock.pump();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Stops at an exact frame in the middle of an animation. Unlike settle(), it neither ends
    // early nor sends deferred deletions.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            clock.pump();
    }
    // Searches the navigator's whole subtree and gives null when no menu is open.
    PopupMenu* menu() const { return navigator->findChild<PopupMenu*>(); }
    QImage grab() {
        // Layout requests posted by layouts that just ran, as the event loop would deliver them.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
        // Comes after the posted layout events, so that it works on the final geometry, and before
        // the window is drawn into the returned image.
        glassHost->capture();
        return window.grab().toImage();
    }
};

// Kind 0 has two actions, kind 1 has three with longer labels, and other values give the
// destructive dialog. The dialog is returned without a parent; the cells hand it straight to
// showFloatingDialog().
AlertDialog* overlaysGalleryAlert(int kind) {
    AlertDialogParams params;
    auto none = [] {};
    switch (kind) {
    case 0:
        params.title = "Update available";
        params.message = "Version 2.4 is ready to install. The connection restarts once it is in.";
        params.actions = {new TextButton("Later", none), new TextButton("Install", none)};
        break;
    case 1:
        params.title = "Sign-in needed";
        params.message = "Your session has ended. Sign in again to keep your lines up to date.";
        params.actions = {new TextButton("Not now", none), new TextButton("Use another account", none),
                          new TextButton("Sign in", none)};
        break;
    default:
        params.title = "Delete profile?";
        params.message = "The profile and its rules are removed from this device.";
        params.actions = {new TextButton("Cancel", none), new TextButton("Delete", none)};
        params.destructive = true;
        break;
    }
    return new AlertDialog(params);
}

using OverlaysAct = std::function<QImage(OverlaysStage&)>;

// The image is returned by value and so outlives the stage, which is torn down with its window and
// clock on return.
QImage overlaysCell(const ColorScheme& scheme, bool glass, const OverlaysAct& act) {
    OverlaysStage stage(scheme, glass);
    return act(stage);
}

} // namespace

QImage renderOverlaysGallery(const QColor& seed) {
    const ColorScheme schemes[] = {seededColorScheme(Brightness::light, seed),
                                   seededColorScheme(Brightness::dark, seed)};
    auto openMenu = [](OverlaysStage& s) {
        s.anchor->open();
        s.settle();
    };
    // The menu has to be open and settled first, since its row is looked up in the live widget. If
    // the menu or the row is not found, nothing is activated and the cell shows the picture
    // without a submenu.
    auto openSubmenu = [openMenu](OverlaysStage& s) {
        openMenu(s);
        if (PopupMenu* m = s.menu())
            if (PressRegion* line = m->row(0, 3)) line->activate();
        s.settle();
    };
    struct Cell {
        const char* caption;
        bool glass;
        OverlaysAct act;
    };
    struct Row {
        const char* title;
        std::vector<Cell> cells;
    };
    const std::vector<Row> rows = {
        {"menus",
         {{"sections, checks, detail", false,
           [openMenu](OverlaysStage& s) {
               openMenu(s);
               return s.grab();
           }},
          {"submenu over the dimmed parent", false,
           [openSubmenu](OverlaysStage& s) {
               openSubmenu(s);
               return s.grab();
           }},
          {"glass menu", true,
           [openMenu](OverlaysStage& s) {
               openMenu(s);
               return s.grab();
           }},
          {"glass submenu", true,
           [openSubmenu](OverlaysStage& s) {
               openSubmenu(s);
               return s.grab();
           }}}},
        {"morph",
         {{"opening, 50 ms", false,
           [](OverlaysStage& s) {
               s.anchor->open();
               // Frames are 16.667 ms apart, so the caption's 50 ms is three steps, one fewer than
               // the pumps. The other opening cells follow the same count: 8 pumps for about 117
               // ms and 7 for 100 ms.
               s.frames(4);
               return s.grab();
           }},
          {"opening, 120 ms", false,
           [](OverlaysStage& s) {
               s.anchor->open();
               s.frames(8);
               return s.grab();
           }},
          {"closing, 130 ms", false,
           [openMenu](OverlaysStage& s) {
               openMenu(s);
               // The menu is fully open at this point, so the closing starts from its end state.
               // Here all eight steps count: 8 * 16.667 is about 133 ms.
               s.navigator->pop();
               s.frames(8);
               return s.grab();
           }},
          {"glass opening, 100 ms", true,
           [](OverlaysStage& s) {
               s.anchor->open();
               s.frames(7);
               return s.grab();
           }}}},
        {"alerts",
         {{"two actions", false,
           [](OverlaysStage& s) {
               showFloatingDialog(overlaysGalleryAlert(0), s.home);
               s.settle();
               return s.grab();
           }},
          {"stacked", false,
           [](OverlaysStage& s) {
               showFloatingDialog(overlaysGalleryAlert(1), s.home);
               s.settle();
               return s.grab();
           }},
          {"destructive", false,
           [](OverlaysStage& s) {
               showFloatingDialog(overlaysGalleryAlert(2), s.home);
               s.settle();
               return s.grab();
           }},
          {"glass, springing in", true,
           [](OverlaysStage& s) {
               showFloatingDialog(overlaysGalleryAlert(0), s.home);
               // Six frames rather than settle(), which would run the entrance to its end and show
               // the dialog at rest.
               s.frames(6);
               return s.grab();
           }}}},
    };
    const int gap = 12, label = 22, columns = 4;
    const int rowCount = int(rows.size()) * 2;
    // Three rows for each of two schemes give 1260 by 2976 pixels: 12 + 4 * 312 and 6 * 494 + 12.
    // `columns` must match the longest row, as a fifth cell would be drawn beyond the image's
    // right edge.
    QImage image(gap + columns * (kOverlayCellW + gap), rowCount * (kOverlayCellH + label + gap) + gap,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&image);
    int y = gap;
    for (const ColorScheme& scheme : schemes) {
        for (const Row& row : rows) {
            for (std::size_t i = 0; i < row.cells.size(); ++i) {
                const int x = gap + int(i) * (kOverlayCellW + gap);
                p.setPen(Qt::white);
                // The three texts are filled in together, giving for example "morph: opening, 50
                // ms, light".
                p.drawText(QRect(x, y, kOverlayCellW, label), Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("%1: %2, %3")
                               .arg(row.title, row.cells[i].caption, scheme.isDark() ? "dark" : "light"));
                p.drawImage(QPoint(x, y + label), overlaysCell(scheme, row.cells[i].glass, row.cells[i].act));
            }
            // Not reset between schemes, so the dark rows follow the light ones from y = 12 + 3 *
            // 494 = 1494.
            y += kOverlayCellH + label + gap;
        }
    }
    return image;
}
