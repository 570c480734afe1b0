// The tab shell through its dock, bar and sidebar: how the page view moves, which page is active,
// what back pops and how the page-opening functions behave on narrow and wide windows.
#include "tests/pages/home_fixture.h"

#include "app/pages/home_page_view_controller.h"
#include "app/pages/launch_gate.h"
#include "app/pages/simple_connection_card.h"
#include "app/pages/simple_connection_view.h"
#include "app/services/window.h"
#include "app/widgets/app_sidebar_container.h"
#include "app/widgets/simple_view.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/navigation_bar.h"
#include "vessa_ui/shell/navigation_dock.h"
#include "vessa_ui/shell/navigation_sidebar.h"

#include <QImage>

namespace orbelle::test {
namespace {

// Drives the real HomePage at two window sizes and reads back page position, page activity and
// navigator histories. Each fixture test calls open(), acts through a control, a provider or a
// page-opening function, and then checks the result. Motion runs on a manual clock, so a check
// made before settle() sees the state straight after the action, and one made after it sees the
// end state. Narrow windows have two tabs and push pages on the root navigator; wide ones have
// four tabs, each with its own navigator. DashboardDensityScope is tested at the end of the first
// block without the fixture.
constexpr QSize kNarrow(390, 780);
constexpr QSize kWide(1100, 720);

using HomePageTest = HomeFixture;

// Takes inset and step from the bar's current layout, so the press follows the slots at whatever
// size they have. Slot 1, for example, has its centre at 4 + inset + 1.5 * step. The point is
// mapped to the dock because the click is sent to the dock, not to the bar.
QPoint dockSlotCentre(vessa::NavigationDock* dock, int i) {
    vessa::FloatingNavigationBar* bar = dock->bar();
    const vessa::dock::DockLayout l = bar->layout();
    return bar->mapTo(dock, QPoint(int(std::round(4 + l.inset + (i + 0.5) * l.step)), bar->height() / 2));
}

// Null when the page has no sidebar container or the container holds another kind of sidebar, so a
// caller must check the result before using it.
vessa::NavigationSidebar* kitSidebarOf(HomePage* home) {
    auto* layout = home->findChild<AppSidebarContainer*>();
    auto* view = layout ? dynamic_cast<KitNavigationSidebar*>(layout->sidebar()) : nullptr;
    return view ? view->sidebar() : nullptr;
}

TEST_F(HomePageTest, ANarrowBarHasTwoItemsAndMeMovesExactlyOnePageWithoutRebuildingPages) {
    open(kNarrow, false);
    HomeShell* shell = home->shell();
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(shell->barShown());
    EXPECT_FALSE(shell->dockShown());
    ASSERT_EQ(shell->bar()->count(), 2);
    // Both pointers are compared again after the move: the same addresses mean that the pages were
    // kept, not built anew.
    NavigationPage* connect = tab(PageLabel::simpleConnection);
    NavigationPage* me = tab(PageLabel::simpleMe);
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(tab(PageLabel::simpleLines), nullptr) << "a narrow window builds only its own tabs";
    EXPECT_TRUE(connect->isBuilt());
    EXPECT_FALSE(me->isBuilt()) << "a tab's page waits until it is first shown";

    QTest::mouseClick(shell->bar()->destination(1), Qt::LeftButton);
    // The label changes within the click itself, before a frame has run; only the page position
    // follows later.
    EXPECT_EQ(current(), PageLabel::simpleMe);
    EXPECT_FALSE(view()->controller().slotMap()) << "neighbours need no slot map";
    // 110 ms is short of both the 220 ms fade and the 300 ms slide that the controller uses, so
    // the move is caught part-way with either of them.
    frames()->advance(std::chrono::milliseconds(110));
    EXPECT_TRUE(me->isBuilt()) << "the page sliding in is built before its picture is taken";
    EXPECT_TRUE(view()->isMoving());
    EXPECT_GT(view()->position(), 0.0);
    EXPECT_LT(view()->position(), 1.0);
    EXPECT_TRUE(view()->isSnapshotting(0)) << "pages in motion are drawn as pictures";
    settle();
    EXPECT_EQ(view()->position(), 1.0);
    EXPECT_FALSE(view()->isSnapshotting(0));
    EXPECT_EQ(tab(PageLabel::simpleConnection), connect);
    EXPECT_EQ(tab(PageLabel::simpleMe), me);
    EXPECT_EQ(shell->bar()->selectedIndex(), 1);
}

TEST_F(HomePageTest, TheDockSelectsATabAndOnlyTheShownTabIsActive) {
    open(kNarrow, true);
    HomeShell* shell = home->shell();
    ASSERT_TRUE(shell->dockShown());
    vessa::NavigationDock* dock = shell->dock();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->bar()->count(), 2);
    EXPECT_TRUE(tab(PageLabel::simpleConnection)->isActive());
    EXPECT_FALSE(tab(PageLabel::simpleMe)->isActive());
    // The two checks start from the page's own widget, which shows that the inactive state reaches
    // the content inside the tab and not just the tab's flag.
    EXPECT_FALSE(vessa::PageActivityScope::isActiveOf(tab(PageLabel::simpleMe)->page()));
    EXPECT_FALSE(vessa::TickerMode::of(tab(PageLabel::simpleMe)->page()));

    // A ticker started on the hidden tab asks for no frame.
    auto* hidden = new QWidget(tab(PageLabel::simpleMe)->page());
    // The follower sets the ticker's mute from the ticker mode around `hidden`. It is declared
    // after the ticker it points to, so it is destroyed first.
    vessa::Ticker ticker([](std::chrono::microseconds) {});
    vessa::TickerModeFollower follower(&ticker, hidden);
    // The shown Connect tab animates its mascot, so the clock runs; the hidden ticker adds nothing.
    const std::size_t running = frames()->tickerCount();
    // Starting is allowed on a hidden tab, but the ticker stays muted and the clock's count must
    // remain at `running`.
    ticker.start();
    EXPECT_TRUE(ticker.isMuted());
    EXPECT_EQ(frames()->tickerCount(), running);

    ::test::kitClick(dock, dockSlotCentre(dock, 1));
    settle();
    EXPECT_EQ(current(), PageLabel::simpleMe);
    EXPECT_TRUE(tab(PageLabel::simpleMe)->isActive());
    EXPECT_FALSE(tab(PageLabel::simpleConnection)->isActive());
    // Nobody restarts the ticker here: showing its tab is enough for the follower to lift the
    // mute.
    EXPECT_FALSE(ticker.isMuted()) << "the shown tab's tickers run";
    ticker.stop();
}

TEST_F(HomePageTest, AWideWindowJumpsToStoreFromTheSidebarAndGivesEachTabANavigator) {
    open(kWide);
    HomeShell* shell = home->shell();
    // The floating bar is switched on by default in open(), yet a wide window shows neither dock
    // nor bar, because the sidebar takes their place.
    EXPECT_FALSE(shell->dockShown());
    EXPECT_FALSE(shell->barShown());
    vessa::NavigationSidebar* sidebar = kitSidebarOf(home);
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(sidebar->pane()->row(2), nullptr);
    // Rows count from 0 in tab order, so row 2 is Store and the page position becomes 2.0. No
    // settle() follows, so the jump has to be complete when the click returns.
    QTest::mouseClick(sidebar->pane()->row(2), Qt::LeftButton);
    EXPECT_EQ(current(), PageLabel::simpleStore);
    EXPECT_FALSE(view()->isMoving()) << "a wide window jumps";
    EXPECT_EQ(view()->position(), 2.0);
    EXPECT_FALSE(view()->controller().slotMap());
    for (PageLabel label :
         {PageLabel::simpleConnection, PageLabel::simpleLines, PageLabel::simpleStore, PageLabel::simpleMe}) {
        ASSERT_NE(tab(label), nullptr);
        ASSERT_NE(tab(label)->tabNavigator(), nullptr);
        // The comparison covers both directions: Store must be active and the other three must not
        // be.
        EXPECT_EQ(tab(label)->isActive(), label == PageLabel::simpleStore);
    }
    EXPECT_EQ(tab(PageLabel::simpleLines)->tabNavigator()->objectName(), "simpleLines_navigator");
}

TEST_F(HomePageTest, NarrowingWhileLocationsIsCurrentShowsConnectAndWideningBringsLocationsBack) {
    open(kWide);
    container->notifier(currentPageLabelProvider).toPage(PageLabel::simpleLines);
    settle();
    NavigationPage* connect = tab(PageLabel::simpleConnection);
    NavigationPage* lines = tab(PageLabel::simpleLines);
    EXPECT_EQ(view()->position(), 1.0);

    // Locations has no tab in a narrow window, so the shown label falls back to the first item,
    // Connect, at position 0. The current label is deliberately a separate value that keeps the
    // user's choice.
    resizeView(kNarrow);
    EXPECT_EQ(container->read(shownPageLabelProvider), PageLabel::simpleConnection);
    EXPECT_EQ(current(), PageLabel::simpleLines) << "the current label stays";
    EXPECT_EQ(view()->position(), 0.0);
    EXPECT_FALSE(view()->controller().slotMap());
    EXPECT_TRUE(connect->isActive());
    EXPECT_FALSE(lines->isVisible());
    EXPECT_EQ(connect->tabNavigator(), nullptr) << "narrow windows push on the root";

    // Widening needs no new selection: the current label is still simpleLines, which is item 1 of
    // the four tabs. The pointers taken before narrowing must still match, so a tab that has no
    // place in a narrow window keeps its page.
    resizeView(kWide);
    EXPECT_EQ(view()->position(), 1.0);
    EXPECT_TRUE(lines->isActive());
    EXPECT_EQ(tab(PageLabel::simpleConnection), connect);
    EXPECT_EQ(tab(PageLabel::simpleLines), lines);
}

TEST_F(HomePageTest, AWindowOfZeroSizeShowsOnlyThePageColour) {
    open(kNarrow);
    // Only the size held by the provider becomes zero. The host widget keeps its 390 by 780
    // pixels, which is why the picture can still be sampled near its corners and its middle.
    resizeView(QSize(0, 0));
    EXPECT_FALSE(home->gate()->isVisible());
    const QImage image = home->grab().toImage();
    const QColor page = vessa::colorOf(vessa::SurfaceLevel::page, host->colorScheme());
    for (QPoint p : {QPoint(5, 5), QPoint(195, 400), QPoint(380, 770)})
        EXPECT_EQ(image.pixelColor(p), page) << p.x() << "," << p.y();
}

TEST_F(HomePageTest, BackOnANarrowWindowPopsThePagePushedOverConnectFromTheRoot) {
    open(kNarrow);
    QWidget* pushed = nullptr;
    openSimpleStore(tab(PageLabel::simpleConnection)->page(), *container);
    settle();
    // Two routes: the home page and the store page over it. The same call in a wide window selects
    // the Store tab and leaves the root history at 1.
    ASSERT_EQ(root->history().size(), 2u) << "the store page is pushed even though Store is no tab here";
    pushed = root->currentRoute() ? qobject_cast<vessa::ModalRoute*>(root->currentRoute())->page() : nullptr;
    EXPECT_NE(pushed, nullptr);
    // Back is used up by the pushed page, so it must not go on to the window close; the zero count
    // of system.back below checks that.
    EXPECT_TRUE(vessa::rootMaybePop());
    settle();
    EXPECT_EQ(root->history().size(), 1u);
    EXPECT_EQ(count("system.back"), 0);
}

TEST_F(HomePageTest, BackOnAWideWindowPopsTheShownTabsNavigatorOnly) {
    open(kWide);
    openSimpleLines(home, *container);
    settle();
    EXPECT_EQ(current(), PageLabel::simpleLines) << "wide windows switch the tab";
    vessa::Navigator* lines = tab(PageLabel::simpleLines)->tabNavigator();
    vessa::Navigator* connect = tab(PageLabel::simpleConnection)->tabNavigator();
    // Each push starts from a widget inside a tab, so it lands on that tab's navigator. Both
    // histories grow to 2 while the root's stays at 1.
    vessa::BaseNavigator::push(tab(PageLabel::simpleLines)->page(), [](QWidget* parent) {
        return new ::test::KitBox({100, 100}, parent);
    });
    vessa::BaseNavigator::push(tab(PageLabel::simpleConnection)->page(), [](QWidget* parent) {
        return new ::test::KitBox({100, 100}, parent);
    });
    settle();
    ASSERT_EQ(lines->history().size(), 2u);
    ASSERT_EQ(connect->history().size(), 2u);

    // Connect also has a page to pop, but Locations is the shown tab, so only its history goes
    // from 2 to 1.
    EXPECT_TRUE(vessa::rootMaybePop());
    settle();
    EXPECT_EQ(lines->history().size(), 1u);
    EXPECT_EQ(connect->history().size(), 2u) << "other tabs keep their pages";
    EXPECT_EQ(root->history().size(), 1u) << "the home route stays";
    EXPECT_EQ(count("system.back"), 0);
}

TEST_F(HomePageTest, BackWithNothingToPopClosesTheWindowOnce) {
    open(kWide);
    // True means that back was dealt with, not that a route was popped: the home route is still
    // there afterwards and the window close is recorded instead.
    EXPECT_TRUE(vessa::rootMaybePop());
    settle();
    // The close is a coroutine and may need more turns of the event loop than settle() gave it.
    // The loop ends at the first record or after 20 turns, and the exact count below also catches
    // a second close.
    for (int i = 0; i < 20 && count("system.back") == 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(count("system.back"), 1);
    EXPECT_EQ(root->history().size(), 1u);
    // The fixture turns on minimizeOnExit, so closing must not end the process.
    EXPECT_EQ(count("process.exit"), 0);
}

TEST_F(HomePageTest, OpenSimpleStoreSelectsTheStoreTabOnAWideWindow) {
    open(kWide);
    openSimpleStore(home, *container);
    settle();
    EXPECT_EQ(current(), PageLabel::simpleStore);
    // The root history stays at 1, which shows that the tab was selected and no page was pushed
    // over the shell.
    EXPECT_EQ(root->history().size(), 1u);
    EXPECT_EQ(view()->position(), 2.0);
}

TEST(DashboardDensityScopeTest, DependantsHearOnlyOfANewScale) {
    QWidget host;
    auto* scope = new DashboardDensityScope(DashboardDensity::mobile, 1.0, &host);
    auto* dependant = new QWidget(&host);
    int heard = 0;
    // The scope and the dependant are siblings under `host`: the lookup finds the scope although
    // it is not the dependant's parent.
    vessa::watchScope<DashboardDensityScope>(dependant, [&heard] { ++heard; });
    EXPECT_EQ(DashboardDensityScope::of(dependant), scope);
    // Setting equal values is no change, so the count stays at 0; going from 1.0 to 0.9 raises it
    // to 1.
    scope->setValue(DashboardDensity::mobile, 1.0);
    EXPECT_EQ(heard, 0);
    scope->setValue(DashboardDensity::mobile, 0.9);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(scope->scale(), 0.9);
}

} // namespace
} // namespace orbelle::test

namespace orbelle::test {
namespace {

TEST_F(HomePageTest, TheSmallestWindowKeepsTheStatusAndTheCurrentLineClearOfTheDock) {
    // The page below the 28-pixel title bar of the narrow layout.
    const QSize page(int(kMinimumWindowSize.width()), int(kMinimumWindowSize.height()) - 28);
    open(page);
    auto* connect = home->findChild<SimpleConnectionView*>();
    ASSERT_NE(connect, nullptr);
    vessa::NavigationDock* dock = home->shell()->dock();
    ASSERT_NE(dock, nullptr);
    const QImage image = host->render();
    // The picture is saved only when the variable names a directory, for looking at by eye; no
    // check depends on it.
    if (const QString dir = qEnvironmentVariable("ORBELLE_SHOT_DIR"); !dir.isEmpty())
        image.save(dir + "/narrowest-window.png");
    const int dockTop = dock->bar()->mapTo(host->host(), QPoint(0, 0)).y();
    // Gives a widget's lower edge in the host's coordinates, the same ones as dockTop, so the two
    // can be compared directly.
    auto bottomOf = [this](QWidget* w) { return w->mapTo(host->host(), QPoint(0, w->height())).y(); };
    EXPECT_LE(bottomOf(connect->statusBadge()), dockTop);
    // The membership card above the mascot leaves no room for the line card too: it scrolls clear of
    // the dock.
    auto* scroll = connect->findChild<vessa::ScrollView*>();
    ASSERT_NE(scroll, nullptr);
    // Scrolled to the very end, the line card is as high as it can get. The second render comes
    // before measuring, so that the new offset has taken effect.
    scroll->position()->jumpTo(scroll->position()->maxScrollExtent());
    host->render();
    EXPECT_LE(bottomOf(connect->lineCard()), dockTop);
}

} // namespace
} // namespace orbelle::test
