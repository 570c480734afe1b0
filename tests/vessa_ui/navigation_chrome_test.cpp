#include "support/kit_testing.h"
#include "support/navigator_testing.h"
#include "vessa_ui/frame_clock.h"
#include "vessa_ui/glyph_icon.h"
#include "vessa_ui/icon_theme.h"
#include "vessa_ui/media_query.h"
#include "vessa_ui/navigation_bar.h"
#include "vessa_ui/navigation_dock.h"
#include "vessa_ui/navigation_sidebar.h"
#include "vessa_ui/spring.h"
#include "vessa_ui/theme.h"
#include "vessa_ui/tooltip.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;

namespace {

GlyphPtr navTestGlyph() {
    static const GlyphPtr g = [] {
        auto glyph = std::make_shared<Glyph>();
        glyph->shapes.push_back(std::make_shared<GlyphPolyline>(
            GlyphRole::line, std::vector<GlyphVertex>{{4, 4}, {20, 4}, {20, 20}, {4, 20}}, true));
        return GlyphPtr(glyph);
    }();
    return g;
}

std::vector<NavigationDockDestination> dockDestinations(int n) {
    std::vector<NavigationDockDestination> out;
    for (int i = 0; i < n; ++i)
        out.push_back({navTestGlyph(), QStringLiteral("Tab %1").arg(i)});
    return out;
}

// A 600-wide window with a dock of `n` destinations at its bottom, on a manual clock.
struct DockHarness {
    explicit DockHarness(int n = 5, int selected = 1) {
        window.resize(600, 200);
        new MediaQuery(MediaQueryData{.size = QSizeF(600, 200)}, &window);
        dock = new NavigationDock(
            dockDestinations(n), selected, [this](int i) { chosen.push_back(i); }, &window);
        dock->setGeometry(0, 200 - int(dock->sizeHint().height()), 600, dock->sizeHint().height());
        window.show();
        bar = dock->bar();
    }
    // The centre of slot i in the dock's coordinates.
    QPoint slotCentre(int i) const {
        const dock::DockLayout l = bar->layout();
        const QPoint inBar(int(std::round(4 + l.inset + (i + 0.5) * l.step)), bar->height() / 2);
        return bar->mapTo(dock, inBar);
    }
    void settle() {
        for (int i = 0; i < 600 && clock.hasTickers(); ++i)
            clock.pump();
    }
    ManualFrameClock clock{std::chrono::microseconds(16667)};
    QWidget window;
    NavigationDock* dock = nullptr;
    FloatingNavigationBar* bar = nullptr;
    std::vector<int> chosen;
};

} // namespace

TEST(NavigationDockTest, LayoutSlotsAndFlings) {
    // 600 wide: 600 − 42 − 8 = 550 inside the bar's padding.
    const dock::DockLayout five = dock::dockLayoutOf(550, 5);
    EXPECT_NEAR(five.step, 108.4, 1e-9);
    EXPECT_NEAR(five.lensWidth, 116.4, 1e-9);
    EXPECT_NEAR(five.inset, 4, 1e-9);
    const dock::DockLayout eight = dock::dockLayoutOf(550, 8);
    EXPECT_NEAR(eight.lensWidth, 84, 1e-9);
    EXPECT_NEAR(eight.step, 66.571, 1e-3);
    EXPECT_NEAR(eight.inset, 8.714, 1e-3);
    EXPECT_EQ(dock::dockLayoutOf(550, 1), (dock::DockLayout{4, 550, 542}));
    EXPECT_EQ(dock::dockLayoutOf(550, 0), (dock::DockLayout{4, 550, 542}));
    // Slot positions: centres are whole, the ends rubber-band by 0.35.
    const double barWidth = 558;
    EXPECT_NEAR(dock::slotPositionAt(4 + 4 + 2.5 * 108.4, barWidth, five, 5, false), 2, 1e-9);
    const double before = dock::slotPositionAt(-200, barWidth, five, 5, false);
    const double after = dock::slotPositionAt(2000, barWidth, five, 5, false);
    EXPECT_LT(before, 0);
    EXPECT_GT(before, -0.35);
    EXPECT_GT(after, 4);
    EXPECT_LT(after, 4.35);
    EXPECT_NEAR(dock::slotPositionAt(barWidth - (8 + 2.5 * 108.4), barWidth, five, 5, true), 2, 1e-9);
    EXPECT_EQ(dock::slotPositionAt(10, 0, dock::DockLayout{4, 0, 0}, 3, false), 0);
    EXPECT_EQ(dock::slotPositionAt(10, 10, dock::DockLayout{4, 0, -3}, 3, false), 0);
    EXPECT_EQ(dock::indexAt(-0.3, 5), 0);
    EXPECT_EQ(dock::indexAt(4.3, 5), 4);
    EXPECT_NEAR(dock::leanAt(2.4, 5), 2.08, 1e-9);
    // A fling goes at most one slot from the press.
    EXPECT_EQ(dock::flingSlot(2, 5000, 108.4, false, 2, 5), 3);
    EXPECT_EQ(dock::flingSlot(2, 100, 108.4, false, 2, 5), 2);
    EXPECT_EQ(dock::flingSlot(4, 5000, 108.4, false, 4, 5), 4);
    EXPECT_EQ(dock::flingSlot(2, 5000, 108.4, true, 2, 5), 1);
    EXPECT_EQ(dock::flingSlot(2, 5000, 0, false, 2, 5), 2);
    // The bar's height and the room it takes.
    EXPECT_EQ(dock::heightOf(1), 62);
    EXPECT_EQ(dock::heightOf(2), 72);
    EXPECT_EQ(dock::insetOf(1, 0), 83);
    EXPECT_EQ(dock::insetOf(2, 34), 106);
    EXPECT_EQ(dock::labelScaleOf(40, 50), 0.9);
    EXPECT_EQ(dock::labelScaleOf(48, 50), 0.96);
    EXPECT_EQ(dock::labelScaleOf(60, 50), 1);
}

TEST(NavigationDockTest, LensGeometryJellyAndWhichItemsAreTinted) {
    const QRectF rest = dock::lensRectOf(54, 0, 108.4, 2, 0, 116.4);
    EXPECT_NEAR(rest.center().x(), 2.5 * 108.4, 1e-9);
    EXPECT_NEAR(rest.width(), 116.4, 1e-9);
    EXPECT_NEAR(rest.height(), 54, 1e-9);
    const QRectF lifted = dock::lensRectOf(54, 1, 108.4, 2, 0, 116.4);
    EXPECT_NEAR(lifted.width(), 132.4, 1e-9);
    EXPECT_NEAR(lifted.height(), 70, 1e-9);
    const QRectF jelly = dock::lensRectOf(54, 0, 108.4, 2, 0.1, 116.4);
    EXPECT_NEAR(jelly.width(), 116.4 * 1.1, 1e-9);
    EXPECT_NEAR(jelly.height(), 54 * 0.86, 1e-9);
    EXPECT_EQ(dock::jellyTarget(0, 0), 0);
    EXPECT_NEAR(dock::jellyTarget(3, 0), 0.2 * std::tanh(1.0), 1e-12);
    EXPECT_NEAR(dock::jellyTarget(-3, 25), 0.2 * std::tanh(1.0) - 0.15 * std::tanh(1.0), 1e-12);
    EXPECT_NEAR(dock::jellyTarget(3, 25), 0.2 * std::tanh(1.0), 1e-12) << "speeding up is no braking";
    EXPECT_TRUE(dock::liftDrops(true, false, 0.98, 2.03, 2));
    EXPECT_FALSE(dock::liftDrops(true, true, 1, 2, 2));
    EXPECT_FALSE(dock::liftDrops(true, false, 0.9, 2, 2));
    EXPECT_FALSE(dock::liftDrops(true, false, 1, 2.1, 2));
    // Wide slots at rest on item 2: only item 2 is tinted.
    const QSizeF wide(108.4, 54);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dock::lensTouchesItem(wide, i, 2, 0, 0, 116.4, 0, false), i == 2) << i;
    // Narrow slots: the 84-wide lens reaches into the neighbours.
    const QSizeF narrow(66.57, 54);
    EXPECT_TRUE(dock::lensTouchesItem(narrow, 1, 2, 0, 0, 84, 0, false));
    EXPECT_TRUE(dock::lensTouchesItem(narrow, 3, 2, 0, 0, 84, 0, false));
    EXPECT_FALSE(dock::lensTouchesItem(narrow, 0, 2, 0, 0, 84, 0, false));
    EXPECT_NEAR(dock::glassLensShadowAlpha(true, 1), 0.165, 1e-12);
}

TEST(NavigationDockTest, PressAndReleaseOnTheSelectedItemLiftsAndDropsWithoutChoosing) {
    DockHarness h;
    test::kitMouseDown(h.dock, h.slotCentre(1));
    for (int i = 0; i < 20; ++i)
        h.clock.pump();
    EXPECT_GT(h.bar->lift()->value(), 0.97);
    EXPECT_GT(h.bar->swell()->value(), 0.5);
    test::kitMouseUp(h.dock, h.slotCentre(1));
    h.settle();
    EXPECT_TRUE(h.chosen.empty());
    EXPECT_EQ(h.bar->lift()->value(), 0);
    EXPECT_NEAR(h.bar->lens()->value(), 1, 1e-3);
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, DraggingAcrossPlaysAClickPerSlotAndChoosesOnce) {
    DockHarness h(5, 0);
    test::kitTouchDown(h.dock, h.slotCentre(0));
    h.clock.pump();
    for (int i = 1; i <= 30; ++i) {
        const QPoint a = h.slotCentre(0), b = h.slotCentre(3);
        test::kitTouchMove(h.dock, a + (b - a) * i / 30);
        h.clock.pump();
        h.clock.pump();
    }
    for (int i = 0; i < 20; ++i)
        h.clock.pump(); // the finger rests
    EXPECT_EQ(h.bar->selectionClicks(), 3);
    EXPECT_NEAR(h.bar->lens()->value(), 3, 0.05);
    test::kitTouchUp(h.dock, h.slotCentre(3));
    h.settle();
    EXPECT_EQ(h.chosen, std::vector<int>{3});
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, AFastFlickCarriesOneSlotAtMost) {
    DockHarness h(5, 1);
    const QPoint from = h.slotCentre(1), to = h.slotCentre(2);
    test::kitTouchDown(h.dock, from);
    h.clock.pump();
    for (int i = 1; i <= 4; ++i) {
        test::kitTouchMove(h.dock, from + (to - from) * i / 4);
        h.clock.advance(std::chrono::milliseconds(4));
    }
    test::kitTouchUp(h.dock, to);
    h.settle();
    ASSERT_EQ(h.chosen.size(), 1u);
    EXPECT_GE(h.chosen[0], 2);
    EXPECT_LE(h.chosen[0], 3);
}

TEST(NavigationDockTest, ADragPastTheEndStretchesTheBarAndComesBack) {
    DockHarness h(5, 4);
    test::kitTouchDown(h.dock, h.slotCentre(4));
    h.clock.pump();
    for (int i = 1; i <= 10; ++i) {
        test::kitTouchMove(h.dock, h.slotCentre(4) + QPoint(14 * i, 0));
        h.clock.pump();
        h.clock.pump();
    }
    for (int i = 0; i < 20; ++i)
        h.clock.pump();
    EXPECT_GT(h.bar->stretch()->value(), 0);
    EXPECT_GT(h.bar->lens()->value(), 4);
    EXPECT_LT(h.bar->lens()->value(), 4.35);
    test::kitTouchUp(h.dock, h.slotCentre(4) + QPoint(140, 0));
    h.settle();
    EXPECT_EQ(h.bar->stretch()->value(), 0);
    EXPECT_NEAR(h.bar->lens()->value(), 4, 1e-3);
    EXPECT_TRUE(h.chosen.empty());
}

TEST(NavigationDockTest, TapsJustOutsideThePillReachItAndFurtherOnesMiss) {
    DockHarness h(5, 2);
    const QRect pill(h.bar->mapTo(h.dock, QPoint(0, 0)), h.bar->size());
    const int y = pill.center().y();
    struct Case {
        const char* what;
        QPoint at;
        std::optional<int> chosen;
    };
    const Case cases[] = {
        {"8 left of the pill: the first item", QPoint(pill.left() - 8, y), 0},
        {"8 right of the pill: the last item", QPoint(pill.right() + 8, y), 4},
        {"8 below the pill", QPoint(h.slotCentre(1).x(), pill.bottom() + 8), 1},
        {"9 left of the pill misses", QPoint(pill.left() - 10, y), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.chosen.clear();
        test::kitClick(h.dock, c.at);
        h.settle();
        if (c.chosen) {
            EXPECT_EQ(h.chosen, std::vector<int>{*c.chosen});
        } else {
            EXPECT_TRUE(h.chosen.empty());
        }
    }
}

TEST(NavigationDockTest, TheHoverLeanStaysWithinATenthOfASlot) {
    DockHarness h(5, 1);
    const QPoint centre = h.slotCentre(1);
    const double step = h.bar->layout().step;
    for (int dx : {-50, -20, 20, 50}) {
        h.bar->hoverAt(h.bar->mapFrom(h.dock, centre + QPoint(dx, 0)));
        h.settle();
        EXPECT_LE(std::abs(h.bar->lens()->value() - 1), 0.1 + 1e-9);
        EXPECT_NEAR(h.bar->hoverShow()->value(), 1, 1e-3);
    }
    EXPECT_GT(std::abs(h.bar->parallax(1)->value()), 0);
    // Over another item the highlight moves there and the lens stays home.
    h.bar->hoverAt(h.bar->mapFrom(h.dock, h.slotCentre(3)));
    h.settle();
    EXPECT_NEAR(h.bar->hover()->value(), 3, 1e-2);
    EXPECT_NEAR(h.bar->lens()->value(), 1, 1e-3);
    h.bar->hoverExit();
    h.settle();
    EXPECT_EQ(h.bar->hoverShow()->value(), 0);
    EXPECT_EQ(h.bar->swell()->value(), 0);
    EXPECT_FALSE(h.clock.hasTickers());
    (void)step;
}

TEST(NavigationDockTest, KeyboardActivatesAndItemsAreSelectableButtons) {
    DockHarness h(3, 1);
    QApplication::setActiveWindow(&h.window);
    for (int key : {Qt::Key_Return, Qt::Key_Space}) {
        h.chosen.clear();
        QWidget* item = h.bar->item(1);
        item->setFocus(Qt::TabFocusReason);
        QTest::keyClick(item, Qt::Key(key));
        EXPECT_EQ(h.chosen, std::vector<int>{1}) << "also the selected item";
    }
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(h.bar->item(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Tab %1").arg(i));
        EXPECT_EQ(node->state().selected, i == 1);
    }
    // The caller moves the selection; the lens travels there and rests.
    h.dock->setSelectedIndex(2);
    h.settle();
    EXPECT_NEAR(h.bar->lens()->value(), 2, 1e-3);
    EXPECT_FALSE(h.clock.hasTickers());
}

// ---- sidebar ----

TEST(NavigationSidebarTest, MetricsAndTheSelectionPill) {
    EXPECT_EQ(sidebarMetricsOf(QSizeF(78, 32), 1), (SidebarMetrics{78, 12, 54, 15, 40, 196, 133}));
    EXPECT_EQ(sidebarMetricsOf(QSizeF(), 1), (SidebarMetrics{48, 4, 40, 8, 40, 212, 156}));
    EXPECT_EQ(sidebarMetricsOf(QSizeF(), 2).rowExtent, 55);
    // Row 0 to row 3 (extent 44): the bottom leads, the top follows, ending 16 high on row 3.
    const double extent = 44;
    auto top = [&](int i) { return i * extent + (extent - 16) / 2; };
    const SidebarIndicatorSpan start = sidebarIndicatorAt(0, 3, extent, 0);
    EXPECT_NEAR(start.top, top(0), 1e-9);
    EXPECT_NEAR(start.height, 16, 1e-9);
    const SidebarIndicatorSpan early = sidebarIndicatorAt(0, 3, extent, 0.3);
    EXPECT_NEAR(early.top, top(0), 1e-9) << "the trailing edge waits";
    EXPECT_GT(early.height, 16);
    const SidebarIndicatorSpan mid = sidebarIndicatorAt(0, 3, extent, 0.6);
    EXPECT_NEAR(mid.top + mid.height - 16, top(3), 1e-9) << "the leading edge is there";
    EXPECT_GT(mid.top, top(0));
    const SidebarIndicatorSpan end = sidebarIndicatorAt(0, 3, extent, 1);
    EXPECT_NEAR(end.top, top(3), 1e-9);
    EXPECT_NEAR(end.height, 16, 1e-9);
    // Moving up, the top leads.
    const SidebarIndicatorSpan up = sidebarIndicatorAt(3, 0, extent, 0.3);
    EXPECT_LT(up.top, top(3));
    EXPECT_NEAR(up.top + up.height - 16, top(3), 1e-9);
}

namespace {
std::vector<SidebarDestination> sidebarDestinations() {
    return {{navTestGlyph(), "Home"},
            {navTestGlyph(), "Lines"},
            {navTestGlyph(), "A label far too long to fit its row"}};
}
} // namespace

TEST(NavigationSidebarTest, TheOverlayCopyOpensAndClosesEachWay) {
    enum class Close { escape, tapOutside, toggle, choice };
    for (Close how : {Close::escape, Close::tapOutside, Close::toggle, Close::choice}) {
        SCOPED_TRACE(int(how));
        test::NavigatorHarness h(false);
        std::vector<int> chosen;
        auto* sidebar = new NavigationSidebar({.destinations = sidebarDestinations(),
                                               .selectedIndex = 0,
                                               .onSelected = [&](int i) { chosen.push_back(i); },
                                               .controlsSize = QSizeF(78, 32)},
                                              h.home);
        sidebar->setGeometry(0, 0, 78, 600);
        sidebar->show();
        EXPECT_EQ(sidebar->pane()->rowTooltip(1), "Lines") << "collapsed: every label";
        QTest::mouseClick(sidebar->pane()->toggle(), Qt::LeftButton);
        ASSERT_TRUE(sidebar->isOverlayShowing());
        h.settle();
        EXPECT_EQ(sidebar->overlayProgress(), 1);
        EXPECT_EQ(sidebar->overlayPanel()->width(), 220);
        SidebarPane* open = sidebar->overlayPane();
        EXPECT_EQ(open->rowTooltip(1), "") << "fully expanded: only cut labels";
        EXPECT_NE(open->rowTooltip(2), "");
        EXPECT_EQ(open->toggleTooltip(), "Collapse");
        EXPECT_EQ(sidebar->pane()->toggleTooltip(), "Expand");
        switch (how) {
        case Close::escape:
            QTest::keyClick(sidebar->overlayPanel(), Qt::Key_Escape);
            break;
        case Close::tapOutside:
            QTest::mouseClick(sidebar->overlayPanel()->parentWidget(), Qt::LeftButton, {}, QPoint(300, 300));
            break;
        case Close::toggle:
            QTest::mouseClick(open->toggle(), Qt::LeftButton);
            break;
        case Close::choice:
            QTest::mouseClick(open->row(1), Qt::LeftButton);
            break;
        }
        h.settle();
        EXPECT_FALSE(sidebar->isOverlayShowing());
        EXPECT_EQ(chosen, how == Close::choice ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_FALSE(h.clock.hasTickers());
    }
}

TEST(NavigationSidebarTest, AnAppDrivenSidebarWidensAndDropsItsOverlay) {
    test::NavigatorHarness h(false);
    int toggles = 0;
    auto* sidebar = new NavigationSidebar(
        {.destinations = sidebarDestinations(), .selectedIndex = 0, .onSelected = [](int) {}}, h.home);
    sidebar->setGeometry(0, 0, 48, 600);
    sidebar->show();
    sidebar->toggle();
    ASSERT_TRUE(sidebar->isOverlayShowing());
    sidebar->setOnToggle([&] { ++toggles; });
    h.settle();
    EXPECT_FALSE(sidebar->isOverlayShowing());
    sidebar->toggle();
    EXPECT_EQ(toggles, 1);
    sidebar->setExpanded(true);
    h.clock.pump();
    h.clock.pump();
    EXPECT_GT(sidebar->pane()->progress(), 0);
    EXPECT_LT(sidebar->pane()->progress(), 1);
    h.settle();
    EXPECT_EQ(sidebar->pane()->progress(), 1);
    EXPECT_EQ(sidebar->sizeHint().width(), 220);
    // Rows are buttons with a selected state; the toggle has none.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(sidebar->pane()->row(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_TRUE(row->state().selected);
    sidebar->setSelectedIndex(2);
    EXPECT_FALSE(row->state().selected);
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(sidebar->pane()->toggle());
    EXPECT_FALSE(toggle->state().selected);
    h.settle();
    EXPECT_FALSE(h.clock.hasTickers());
}

// ---- bottom navigation bar ----

TEST(NavigationBarTest, PillsGrowOver500MillisecondsOrAtOnceWithoutAnimations) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "animations off" : "animated");
        ManualFrameClock clock;
        QWidget window;
        window.resize(400, 200);
        MediaQueryData data{.size = QSizeF(400, 200), .padding = QMarginsF(0, 0, 0, 34)};
        data.disableAnimations = reduced;
        new MediaQuery(data, &window);
        std::vector<int> chosen;
        std::vector<NavigationDestination> destinations;
        for (const char* label : {"Home", "Lines", "Settings"})
            destinations.push_back({new AnimatedGlyph(navTestGlyph()), label});
        auto* bar = new NavigationBar(
            std::move(destinations), 0, [&](int i) { chosen.push_back(i); }, &window);
        EXPECT_EQ(bar->sizeHint().height(), 114);
        bar->setGeometry(0, 86, 400, 114);
        window.show();
        EXPECT_EQ(bar->destination(0)->pill(), 1) << "the first build shows the end at once";
        EXPECT_EQ(bar->destination(2)->geometry().width(), 133);
        bar->setSelectedIndex(2);
        if (!reduced) {
            clock.advance(std::chrono::milliseconds(250));
            EXPECT_GT(bar->destination(2)->pill(), 0);
            EXPECT_LT(bar->destination(2)->pill(), 1);
            EXPECT_LT(bar->destination(0)->pill(), 1);
            clock.advance(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(bar->destination(2)->pill(), 1);
        EXPECT_EQ(bar->destination(0)->pill(), 0);
        EXPECT_FALSE(clock.hasTickers());
        // The selected destination is told again when chosen.
        bar->destination(2)->activate();
        EXPECT_EQ(chosen, std::vector<int>{2});
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(bar->destination(2));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_TRUE(node->state().selected);
        EXPECT_EQ(node->text(QAccessible::Name), "Settings");
        bar->setSelectedIndex(7);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(bar->destination(i)->isSelected());
    }
}

TEST(NavigationBarTest, BarsBuiltOffTheTreeTakeTheThemeTheyAreShownUnder) {
    // Route pages build their chrome before it joins the themed window; the glyph colours must
    // come from the theme the bar ends up under, not from the fallback scheme.
    ManualFrameClock clock;
    QWidget window;
    window.resize(400, 600);
    new Theme(ThemeData::create({.brightness = Brightness::dark}), &window);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    std::vector<NavigationDestination> destinations;
    for (const char* label : {"Home", "Lines"})
        destinations.push_back({new AnimatedGlyph(navTestGlyph()), label});
    auto* bar = new NavigationBar(std::move(destinations), 0, [](int) {});
    auto* sidebar = new NavigationSidebar(
        {.destinations = sidebarDestinations(), .selectedIndex = 0, .onSelected = [](int) {}});
    // Measuring or rendering a page polishes it while it is still off the tree.
    bar->ensurePolished();
    sidebar->ensurePolished();
    bar->setParent(&window);
    bar->setGeometry(0, 486, 400, 114);
    sidebar->setParent(&window);
    sidebar->setGeometry(0, 0, 48, 400);
    window.show();
    const auto barGlyphs = bar->findChildren<AnimatedGlyph*>();
    ASSERT_EQ(barGlyphs.size(), 2);
    EXPECT_EQ(IconTheme::of(barGlyphs[0]).color, dark.primary);
    EXPECT_EQ(IconTheme::of(barGlyphs[1]).color, dark.onSurfaceVariant);
    const auto rowGlyphs = sidebar->findChildren<AnimatedGlyph*>();
    ASSERT_FALSE(rowGlyphs.empty());
    for (AnimatedGlyph* glyph : rowGlyphs)
        EXPECT_EQ(IconTheme::of(glyph).color, dark.onSurfaceVariant);
}
