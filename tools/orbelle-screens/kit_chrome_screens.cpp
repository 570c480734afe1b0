// The kit's page and navigation chrome: scaffolds with their floating app bar (page, bottom sheet,
// form sheet with a footer), a push with the bar items handing over, the open-container zoom, the
// navigation dock with its lens (at rest, hovered, lifted, mid-travel), the sidebar (collapsed,
// expanded, as an overlay) and the bottom navigation bar.
#include "tools/orbelle-screens/screen_registry.h"

#include "testing/screen_harness.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/spring.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/open_container.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/navigation_bar.h"
#include "vessa_ui/shell/navigation_dock.h"
#include "vessa_ui/shell/navigation_sidebar.h"
#include "vessa_ui/shell/scaffold.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/app_text_style.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>
#include <functional>

using namespace vessa;

namespace {

// Glyphs drawn for these pictures: a house, a globe, a gear, a list and a magnifier.
GlyphPtr chromeGlyph(int which) {
    auto g = std::make_shared<Glyph>();
    // Adds one polyline to the glyph, so a glyph of several separate strokes calls it once for
    // each.
    auto line = [&](std::vector<GlyphVertex> v, bool closed, bool solid = false) {
        g->shapes.push_back(std::make_shared<GlyphPolyline>(GlyphRole::line, std::move(v), closed, solid));
    };
    // The remainder makes indexes wrap: 5 gives the house again. The default case draws index 4,
    // the magnifier.
    switch (which % 5) {
    case 0:
        line({{3, 11, 1}, {12, 3, 1}, {21, 11, 1}, {21, 21, 2}, {3, 21, 2}}, true, true);
        break;
    case 1:
        line({{12, 2, 9}, {22, 12, 9}, {12, 22, 9}, {2, 12, 9}}, true);
        line({{2, 12}, {22, 12}}, false);
        break;
    case 2:
        line({{12, 3, 2}, {20, 8, 2}, {20, 16, 2}, {12, 21, 2}, {4, 16, 2}, {4, 8, 2}}, true, true);
        break;
    case 3:
        line({{4, 6}, {20, 6}}, false);
        line({{4, 12}, {20, 12}}, false);
        line({{4, 18}, {20, 18}}, false);
        break;
    default:
        line({{10, 3, 6}, {17, 10, 6}, {10, 17, 6}, {3, 10, 6}}, true);
        line({{15, 15}, {21, 21}}, false);
        break;
    }
    return g;
}

// Ordered like the cases of chromeGlyph, since one index picks both the name and the glyph. The
// dock uses all five; the sidebar and the bottom bar use the first four.
const char* const kChromeTabs[] = {"Home", "Lines", "Settings", "Logs", "Search"};

// Stops as soon as no ticker runs and no post-frame callback waits, which is checked before each
// frame. The cap ends the wait when something never comes to rest; a smaller cap catches a
// movement on the way.
void chromeSettle(test::ScreenHost& host, int frames = 400) {
    for (int i = 0; i < frames && (host.clock()->hasTickers() || host.clock()->postFrameCallbackCount());
         ++i) {
        // Widgets already marked for deletion go first, so they take no part in the coming frame.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.clock()->pump();
    }
    // Delivers what the last frame posted, and also runs when there was nothing to wait for.
    QCoreApplication::sendPostedEvents();
}

// Rows of a list page under the bar.
QWidget* chromeRows(int count, int top) {
    class Rows : public QWidget {
    public:
        Rows(int count, int top) : count_(count), top_(top) {}

    protected:
        void paintEvent(QPaintEvent*) override {
            // Colours are looked up at paint time, so the widget may be built before it joins the
            // themed tree.
            const ColorScheme& s = colorScheme(this);
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            for (int i = 0; i < count_; ++i) {
                // Rows are 52 high and start every 62 pixels, which leaves gaps of 10. With top_
                // at 100 the first row starts at 112 and the second at 174.
                const QRectF row(16, top_ + 12 + i * 62, width() - 32, 52);
                p.fillPath(AppShape::all(14).outerPath(row), colorOf(SurfaceLevel::card, s));
                p.setPen(Qt::NoPen);
                p.setBrush(i == 0 ? s.primary : s.surfaceContainerHighest);
                p.drawEllipse(QRectF(row.left() + 12, row.top() + 14, 24, 24));
                // The bar lengths repeat every four and every three rows, so neighbouring rows
                // differ: the upper bar is 80, 103, 126 and 149 wide, then 80 again.
                p.fillRect(QRectF(row.left() + 48, row.top() + 16, 80 + 23 * (i % 4), 8), s.onSurfaceVariant);
                p.fillRect(QRectF(row.left() + 48, row.top() + 30, 50 + 11 * (i % 3), 6), s.outlineVariant);
            }
        }

    private:
        int count_, top_;
    };
    // Has no parent yet, so the caller must give it one or hand it to a widget that takes it.
    return new Rows(count, top);
}

// The handler does nothing, but it is set, so the button is built like one that can be pressed. It
// too is returned without a parent.
QWidget* chromeAction(int glyph, const QString& tip) {
    return new AppBarActionButton(
        IconButtonData{.glyph = chromeGlyph(glyph),
                       .onPressed = std::make_shared<const std::function<void()>>([] {}),
                       .tooltip = tip});
}

ScaffoldBar* chromeBar(const QString& title, bool compact, bool loading = false) {
    auto* busy = new BoolNotifier(loading);
    // The builder holds the title by value, because it may run after this function has returned.
    auto* bar = new ScaffoldBar(
        compact,
        [title](QWidget*) {
            return new AppBar(
                {.leading = chromeAction(3, "Menu"),
                 .title = new Text(title),
                 .actions = genActions({chromeAction(4, "Search"), chromeAction(2, "Settings")})});
        },
        busy);
    // The notifier has to exist before the bar that takes it, so it is parented only afterwards.
    // From then on it is deleted together with the bar.
    busy->setParent(bar);
    return bar;
}

// ---- scaffolds ----

class ChromeSearchPill : public QWidget {
public:
    ChromeSearchPill() { setFixedSize(220, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = colorScheme(this);
        // Leaves the lowest 10 pixels of the widget empty: the pill is 46 high in a widget of 56.
        const QRectF r = QRectF(rect()).adjusted(0, 0, 0, -10);
        p.fillPath(AppShape::pill().outerPath(r), colorOf(SurfaceLevel::block, s));
        p.setPen(s.onSurfaceVariant);
        p.drawText(r, Qt::AlignCenter, "Search lines");
    }
};

QWidget* chromeFooter(QWidget* parent) {
    // Built under the themed frame so the buttons take its colours.
    auto* row = new QWidget(parent);
    // With margins of 8 above and 12 below, 44 pixels remain for the buttons.
    row->setFixedHeight(64);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 12);
    layout->addStretch(1);
    layout->addWidget(new TextButton(
        "Cancel", [] {}, std::nullopt, nullptr, row));
    layout->addWidget(new FilledButton(
        "Save", [] {}, std::nullopt, nullptr, row));
    // Detached again once the buttons are built, so the scaffold receives a footer without a
    // parent.
    row->setParent(nullptr);
    return row;
}

// Without a sheet type this is a full page, with a loading bar and a search pill at the bottom.
// With one, the bar is compact and neither of those appears.
QImage scaffoldPicture(Brightness brightness, std::optional<SheetType> sheet, bool footer) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(360, 560)});
    MediaQueryData data = host.mediaQuery()->data();
    // Changes a copy of the data, which takes effect through setMediaQuery. That happens before
    // the content is built, so the scaffold meets the 28-pixel top inset from the start.
    data.padding = QMarginsF(0, 28, 0, 0);
    host.setMediaQuery(data);
    auto* frame = new QWidget;
    // Placed under the frame before the scaffold is, so the sheet type is already there when the
    // scaffold is built.
    if (sheet) new SheetProvider(*sheet, frame);
    host.setContent(frame);
    host.show();
    VessaScaffoldParams params;
    params.appBar = chromeBar(sheet ? "Edit profile" : "Connections", sheet.has_value(), !sheet);
    params.body = chromeRows(8, sheet ? 68 : 100);
    if (!sheet) params.bottomBar = new ChromeSearchPill;
    // The frame is in the host by now, which chromeFooter needs for the button colours.
    if (footer) params.footer = chromeFooter(frame);
    auto* scaffold = new VessaScaffold(params, frame);
    // The frame has no layout, so the scaffold is sized by hand. It must also be shown explicitly,
    // because Qt does not show a child added to a parent that is already visible.
    scaffold->setGeometry(frame->rect());
    scaffold->show();
    chromeSettle(host);
    return host.render();
}

// ---- a push with the bar items handing over ----

class ChromePage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // A plain QWidget subclass draws no background of its own, so the page fills its whole
        // area here before its children paint.
        QPainter(this).fillRect(rect(), colorOf(SurfaceLevel::page, colorScheme(this)));
    }
};

// A title that takes its colour when painted: route pages are built before they join the themed tree.
class ChromeTitle : public QWidget {
public:
    explicit ChromeTitle(const QString& text) : text_(text) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const TextStyle style = AppTextStyle::title3.of(this);
        p.setFont(style.toFont());
        p.setPen(colorScheme(this).onSurface);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// One page for both the push and the zoom, with positions fixed for a window 360 wide. The title
// and the search button sit at the same place on each page, so only their content and the presence
// of the settings button differ.
QWidget* chromeBarPage(QWidget* parent, const QString& title, bool withSettings, int searchGlyph) {
    auto* page = new ChromePage(parent);
    // Created before the bar items, because later siblings are stacked above earlier ones.
    auto* rows = chromeRows(6, 100);
    rows->setParent(page);
    rows->setGeometry(0, 0, 360, 560);
    auto* titleItem = new BarItemPresence(BarItemPresence::Kind::title, new ChromeTitle(title), page);
    titleItem->setGeometry(84, 40, 160, 30);
    auto* search =
        new BarItemPresence(BarItemPresence::Kind::item, chromeAction(searchGlyph, "Search"), page);
    search->setGeometry(296, 34, 44, 44);
    if (withSettings) {
        auto* settings = new BarItemPresence(BarItemPresence::Kind::item, chromeAction(2, "Settings"), page);
        // Ends at 244 + 44 = 288, which leaves 8 pixels before the search button at 296.
        settings->setGeometry(244, 34, 44, 44);
    }
    return page;
}

// The home page has a settings button and the pushed page has none, so that item has no partner.
// The search button has one on both pages, and a searchGlyph other than 4 makes its two glyphs
// differ.
QImage handOverPicture(Brightness brightness, int frames, int searchGlyph) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(360, 560)});
    auto* navigator = new Navigator;
    navigator->add(
        std::make_unique<HomeRoute>([](QWidget* parent) { return chromeBarPage(parent, "Home", true, 4); }));
    host.setContent(navigator);
    host.show();
    // The home page comes to rest first, so the frames counted below belong to the push alone.
    chromeSettle(host);
    navigator->push(std::make_unique<CardPageRoute>(
        [searchGlyph](QWidget* parent) { return chromeBarPage(parent, "Lines", false, searchGlyph); }));
    // Steps an exact number of frames and does not settle, since the picture is meant to catch the
    // push at that point.
    for (int i = 0; i < frames; ++i)
        host.clock()->pump();
    return host.render();
}

// ---- the open-container zoom, frame by frame ----

// The closed side of the zoom: one list row like those of chromeRows, with a name.
class ChromeRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const ColorScheme& s = colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(AppShape::all(14).outerPath(QRectF(rect())), colorOf(SurfaceLevel::card, s));
        p.setPen(Qt::NoPen);
        p.setBrush(s.tertiary);
        p.drawEllipse(QRectF(12, 14, 24, 24));
        p.setFont(AppTextStyle::body.of(this).toFont());
        p.setPen(s.onSurface);
        // The text starts after the dot at 48 and ends 12 pixels before the right edge, hence the
        // width less 60.
        p.drawText(QRectF(48, 0, width() - 60, height()), Qt::AlignVCenter, "Tokyo 03");
    }
};

// A home page of rows whose third row is an open container; the zoom opened and stepped `frames`
// frames (or closed again after `closeAfter` frames). The label tells the route's value.
screens::SheetCell zoomPicture(Brightness brightness, int frames,
                               std::optional<int> closeAfter = std::nullopt) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(360, 560)});
    auto* navigator = new Navigator;
    // Filled in by the route's builder, which captures it by reference. It can be used only after
    // the navigator has built the home page.
    OpenContainer* container = nullptr;
    navigator->add(std::make_unique<HomeRoute>([&container](QWidget* parent) {
        auto* page = new ChromePage(parent);
        // The rows above and below the container; its own row is its closed child.
        auto* above = chromeRows(2, 88);
        above->setParent(page);
        above->setGeometry(0, 0, 360, 560);
        // Three row steps further down: the first of these rows starts at 88 + 186 + 12 = 286,
        // just where the fourth row of the list belongs.
        auto* below = chromeRows(4, 88 + 3 * 62);
        below->setParent(page);
        below->setGeometry(0, 0, 360, 560);
        auto* title = new ChromeTitle("Lines");
        title->setParent(page);
        title->setGeometry(84, 40, 192, 30);
        OpenContainer::Params params;
        params.shape = AppShape::all(14);
        // Neither builder uses the callback it is given, as this function opens the container and
        // pops the route itself.
        params.closedChildBuilder = [](QWidget* parent, OpenContainer::OpenCallback) {
            return static_cast<QWidget*>(new ChromeRow(parent));
        };
        params.openPageBuilder = [](QWidget* parent, OpenContainer::CloseCallback) {
            return chromeBarPage(parent, "Tokyo 03", true, 4);
        };
        container = new OpenContainer(std::move(params), page);
        // The place of the third row: 88 + 12 + 124 = 224, ending at 276 with the usual gap of 10
        // before the row below. The width of 328 is the window less 16 on each side, as in
        // chromeRows.
        container->setGeometry(16, 88 + 12 + 2 * 62, 328, 52);
        return static_cast<QWidget*>(page);
    }));
    host.setContent(navigator);
    host.show();
    chromeSettle(host);
    container->open();
    for (int i = 0; i < frames; ++i)
        host.clock()->pump();
    if (closeAfter) {
        // The closing starts from wherever the opening has got to, so a close from the fully open
        // page needs enough frames before it.
        navigator->pop();
        for (int i = 0; i < *closeAfter; ++i)
            host.clock()->pump();
    }
    // The route may be gone, for example once a close has finished, so the value falls back to 0.
    OpenContainerRoute* route = container->openRoute();
    const double v = route ? route->animation()->value() : 0.0;
    QString label =
        closeAfter ? QString("closing at %1").arg(v, 0, 'f', 2) : QString("opening at %1").arg(v, 0, 'f', 2);
    // A completed opening is labelled by name and not as a value of 1.00.
    if (route && route->animation()->isCompleted()) label = "open";
    return {label, host.render()};
}

// ---- dock ----

std::vector<NavigationDockDestination> chromeDockDestinations() {
    std::vector<NavigationDockDestination> out;
    for (int i = 0; i < 5; ++i)
        out.push_back({chromeGlyph(i), kChromeTabs[i]});
    return out;
}

enum class DockPose { rest, hovered, lifted, travelling };

QImage dockPicture(Brightness brightness, DockPose pose, bool glass) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(440, 120)});
    auto* frame = new QWidget;
    // Added under the frame before the dock, so the dock is built with the glass setting already
    // in place.
    if (glass) new LiquidGlassScope(true, LiquidGlassQuality::ultra, frame);
    // The negative top moves the two rows up so that both fit: they cover 2 to 54 and 64 to 116 in
    // a window 120 high.
    auto* backdrop = chromeRows(2, -10);
    backdrop->setParent(frame);
    host.setContent(frame);
    backdrop->setGeometry(frame->rect());
    auto* dock = new NavigationDock(
        chromeDockDestinations(), 1, [](int) {}, frame);
    // Placed by hand along the bottom edge, at the height the dock asks for.
    dock->setGeometry(0, 120 - dock->sizeHint().height(), 440, dock->sizeHint().height());
    host.show();
    chromeSettle(host);
    FloatingNavigationBar* bar = dock->bar();
    // Read after the settle, when the bar has its final size. The centres below depend on it.
    const dock::DockLayout l = bar->layout();
    // Maps a slot to a point in the bar, half way down it. Slot 1 lies one and a half steps past
    // the inset; fractions are allowed, so 3.2 is a fifth of a step to the right of the middle of
    // tab 3.
    auto centre = [&](double slot) {
        return QPointF(4 + l.inset + (slot + 0.5) * l.step, bar->height() / 2.0);
    };
    switch (pose) {
    case DockPose::rest:
        break;
    case DockPose::hovered:
        // Over another tab, so the highlight and that tab's parallax show beside the lens.
        bar->hoverAt(centre(3.2));
        chromeSettle(host);
        break;
    case DockPose::lifted:
        // Presses the selected tab and never lets go, so the lens is still held when the picture
        // is taken. The settle is cut to 30 frames for this pose.
        bar->pointerDown(1, PointerDeviceKind::touch, centre(1), host.clock()->now(), Qt::LeftButton);
        chromeSettle(host, 30);
        break;
    case DockPose::travelling:
        // Sends the lens from tab 1 to tab 3. Only eight frames follow, because settling would
        // show it already arrived.
        dock->setSelectedIndex(3);
        for (int i = 0; i < 8; ++i)
            host.clock()->pump();
        break;
    }
    return host.render();
}

// ---- sidebar ----

std::vector<SidebarDestination> chromeSidebarDestinations() {
    std::vector<SidebarDestination> out;
    for (int i = 0; i < 4; ++i)
        out.push_back({chromeGlyph(i), kChromeTabs[i]});
    return out;
}

enum class SidebarPose { collapsed, expanded, overlay };

QImage sidebarPicture(Brightness brightness, SidebarPose pose) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(320, 300)});
    auto* navigator = new Navigator;
    // Set by the route's builder during the first build and needed afterwards for the overlay
    // pose.
    NavigationSidebar* sidebar = nullptr;
    navigator->add(std::make_unique<HomeRoute>([&](QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* rows = chromeRows(4, 0);
        rows->setParent(page);
        // The rows start where the sidebar ends. The overlay pose uses the narrow width as well,
        // so the opened sidebar covers the rows and does not push them aside.
        const int railWidth = pose == SidebarPose::expanded ? 220 : 78;
        rows->setGeometry(railWidth, 0, 320 - railWidth, 300);
        NavigationSidebarParams params{.destinations = chromeSidebarDestinations(),
                                       .selectedIndex = 1,
                                       .expanded = pose == SidebarPose::expanded,
                                       .onSelected = [](int) {},
                                       .controlsSize = QSizeF(78, 32)};
        // Only the expanded pose gets a toggle handler. The overlay pose leaves it unset and calls
        // toggle() itself below.
        if (pose == SidebarPose::expanded) params.onToggle = [] {};
        sidebar = new NavigationSidebar(std::move(params), page);
        sidebar->setGeometry(0, 0, pose == SidebarPose::expanded ? 220 : 78, 300);
        return page;
    }));
    host.setContent(navigator);
    host.show();
    chromeSettle(host);
    if (pose == SidebarPose::overlay) {
        // Toggled once the collapsed sidebar is at rest; the second settle lets the overlay open
        // fully.
        sidebar->toggle();
        chromeSettle(host);
    }
    return host.render();
}

// ---- bottom bar ----

QImage bottomBarPicture(Brightness brightness) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(390, 114)});
    MediaQueryData data = host.mediaQuery()->data();
    // Of the 114 pixels of height, 34 are the bottom inset, which leaves 80 for the bar itself.
    data.padding = QMarginsF(0, 0, 0, 34);
    host.setMediaQuery(data);
    std::vector<NavigationDestination> destinations;
    // The flag is true only for index 0, which must match the selected index passed to the bar
    // below.
    for (int i = 0; i < 4; ++i)
        destinations.push_back({new AnimatedGlyph(chromeGlyph(i), i == 0), kChromeTabs[i]});
    auto* bar = new NavigationBar(std::move(destinations), 0, [](int) {});
    host.setContent(bar);
    host.show();
    chromeSettle(host);
    return host.render();
}

QImage renderKitPageChrome(Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    rows.push_back(
        {"scaffold",
         {{"page: floating bar, loading strip, bottom bar", scaffoldPicture(brightness, std::nullopt, false)},
          {"bottom sheet", scaffoldPicture(brightness, SheetType::bottomSheet, false)},
          {"form sheet with footer", scaffoldPicture(brightness, SheetType::formSheet, true)}}});
    // The first two cells stop during the push, after 3 and 8 frames. The last one runs 60 frames,
    // enough for its label to call it settled.
    rows.push_back({"push: bar items hand over",
                    {{"frame 3, same glyph", handOverPicture(brightness, 3, 4)},
                     {"frame 8, another glyph", handOverPicture(brightness, 8, 0)},
                     {"settled", handOverPicture(brightness, 60, 4)}}});
    // These cells bring their own labels, since the route's value is known only after the frames
    // have run. The last one opens for 60 frames and then closes for 6.
    rows.push_back({"open container: zoom",
                    {zoomPicture(brightness, 3), zoomPicture(brightness, 6), zoomPicture(brightness, 60),
                     zoomPicture(brightness, 60, 6)}});
    return screens::renderSheet("Kit page chrome", brightness, rows);
}

QImage renderKitNavigationChrome(Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    rows.push_back({"dock",
                    {{"at rest", dockPicture(brightness, DockPose::rest, false)},
                     {"hovered", dockPicture(brightness, DockPose::hovered, false)},
                     {"lifted", dockPicture(brightness, DockPose::lifted, false)},
                     {"mid-travel", dockPicture(brightness, DockPose::travelling, false)}}});
    // Only the resting and the lifted pose are repeated on glass.
    rows.push_back({"dock on glass",
                    {{"at rest", dockPicture(brightness, DockPose::rest, true)},
                     {"lifted", dockPicture(brightness, DockPose::lifted, true)}}});
    rows.push_back({"sidebar",
                    {{"collapsed", sidebarPicture(brightness, SidebarPose::collapsed)},
                     {"expanded", sidebarPicture(brightness, SidebarPose::expanded)},
                     {"overlay", sidebarPicture(brightness, SidebarPose::overlay)}}});
    rows.push_back({"bottom navigation bar", {{"with a bottom inset", bottomBarPicture(brightness)}}});
    return screens::renderSheet("Kit navigation chrome", brightness, rows);
}

// Two separate names, so the page pictures and the navigation pictures are registered as separate
// sheets.
const screens::RegisterScreen kKitPageChromeScreen("kit-page-chrome", renderKitPageChrome);
const screens::RegisterScreen kKitNavigationChromeScreen("kit-navigation-chrome", renderKitNavigationChrome);

} // namespace
