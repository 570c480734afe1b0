// The managers around every page: the safe-mode banner, the system proxy, the theme cache, the
// lifecycle, the locale and the view scope.
#include "app/l10n/app_localizations.h"
#include "app/manager/app_managers.h"
#include "app/models/config.h"
#include "app/models/derived_state_app.h"
#include "app/plugins/channel/method_channel.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/provider.h"
#include "app/providers/state/view_state.h"
#include "app/ui/navigation_state.h"
#include "app/widgets/app_sidebar_container.h"
#include "tests/desktop/startup_fixture.h"
#include "vessa_ui/foundation/view_scope.h"

#include <QImage>
#include <QPainter>

namespace orbelle::test {
namespace {

// A page that paints itself white.
class WhitePage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class AppManagersTest : public StartupFixture {
protected:
    // Lists the overrides for a default state and a default config first and the test's own after
    // them, so a test only names what differs from a fresh application.
    std::unique_ptr<ProviderContainer> makeContainer(std::vector<Override> extra = {}) {
        std::vector<Override> overrides = buildAppStateOverrides(AppState{});
        for (Override& o : buildConfigOverrides(Config{}))
            overrides.push_back(o);
        for (Override& o : extra)
            overrides.push_back(o);
        auto container = std::make_unique<ProviderContainer>(std::move(overrides));
        return container;
    }
    void TearDown() override { StartupFixture::TearDown(); }
};

TEST_F(AppManagersTest, SafeModeDrawsTheCornerBannerOverThePage) {
    for (const bool safeMode : {true, false}) {
        SCOPED_TRACE(safeMode ? "safe mode" : "normal");
        auto container = makeContainer({safeModeProvider.overrideWithValue(safeMode)});
        AppEnvManager manager(*container, nullptr);
        manager.resize(200, 160);
        manager.setChild(new WhitePage());
        const QImage image = manager.grab().toImage();
        if (safeMode) image.save("/tmp/orbelle-safe-mode-banner.png");
        EXPECT_EQ(manager.bannerText(), safeMode ? std::optional<QString>("SAFE MODE") : std::nullopt);
        // Inside the strip, above the letters, 29 px from the corner along the diagonal.
        const QColor strip = image.pixelColor(200 - 21, 20);
        // The point is 21 px in from the right edge and 20 px down, and the root of 21² + 20² is
        // 29. The page under it is white, with 255 in every channel, so green and blue below 140
        // can only come from a painted strip. Limits are used instead of one exact colour.
        if (safeMode) {
            EXPECT_GT(strip.red(), 160);
            EXPECT_LT(strip.green(), 140);
            EXPECT_LT(strip.blue(), 140);
        } else {
            EXPECT_EQ(strip, QColor(Qt::white));
        }
        // The lower left corner and the centre stay white in both rounds: the banner may cover the
        // top right corner but not the page.
        EXPECT_EQ(image.pixelColor(10, 150), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(100, 80), QColor(Qt::white));
    }
}

TEST_F(AppManagersTest, OnlyADifferentProxyStateReachesTheSystemProxy) {
    auto container = makeContainer();
    std::vector<ProxyState> applied;
    // The callback stands in for the system proxy. It is expected once from the constructor alone,
    // with the stopped state, before any provider has changed.
    ProxyManager manager(*container, [&](const ProxyState& s) { applied.push_back(s); });
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied[0].isStart);

    // Neither a theme change nor a network update that returns its input alters the proxy state,
    // so the count has to stay at one.
    container->notifier(themeSettingProvider).update([](ThemeProps p) {
        p.pureBlack = true;
        return p;
    });
    container->notifier(networkSettingProvider).update([](NetworkProps p) { return p; });
    EXPECT_EQ(applied.size(), 1u);

    // A run time with a value means started and an empty one means stopped. The number itself is
    // not part of the compared state, so going from 1000 to 2000 applies nothing.
    container->notifier(runTimeProvider).setState(1000);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_TRUE(applied[1].isStart);
    container->notifier(runTimeProvider).setState(2000); // still running: the same state
    EXPECT_EQ(applied.size(), 2u);
    container->notifier(runTimeProvider).setState(std::nullopt);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_FALSE(applied[2].isStart);
}

TEST_F(AppManagersTest, NewPreferredLocalesOfTheSystemRebuildTheTheme) {
    auto container = makeContainer();
    // Held in an optional so that the second emplace destroys the first scope before it builds the
    // next; the two overrides are never nested.
    std::optional<ServiceScope> locales;
    locales.emplace(std::vector<ServiceOverride>{
        preferredLocalesSourceService.overrideWithValue([] { return QStringList{"en-US"}; })});
    const vessa::ThemeDataPtr first = watchAppTheme(*container, vessa::Brightness::light);
    // The counter is compared with this baseline and not with a fixed number, as themes may have
    // been built earlier in the process.
    const int builds = appThemeBuildCount();
    // Same container, brightness and locales: the very same theme object comes back and nothing is
    // built.
    EXPECT_EQ(watchAppTheme(*container, vessa::Brightness::light), first);
    EXPECT_EQ(appThemeBuildCount(), builds);

    locales.emplace(std::vector<ServiceOverride>{preferredLocalesSourceService.overrideWithValue([] {
        return QStringList{"ja-JP", "en-US"};
    })});
    // The brightness is unchanged, so the new locale list alone has to cause the one extra build.
    const vessa::ThemeDataPtr second = watchAppTheme(*container, vessa::Brightness::light);
    EXPECT_NE(second, first);
    EXPECT_EQ(appThemeBuildCount(), builds + 1);
    EXPECT_TRUE(second->fontFamilyFallback().has_value());

    // The elevated colour scheme belongs to the dark theme only; the light one built just before
    // must not carry it.
    const vessa::ThemeDataPtr dark = watchAppTheme(*container, vessa::Brightness::dark);
    EXPECT_TRUE(dark->elevatedColorScheme().has_value());
    EXPECT_FALSE(second->elevatedColorScheme().has_value());
}

TEST_F(AppManagersTest, TheLifecycleDecidesWhetherTheAppIsVisible) {
    auto container = makeContainer();
    AppStateManager manager(*container);
    pumpFor();
    EXPECT_TRUE(container->read(appVisibleProvider));
    // The test takes the platform's end of the lifecycle channel. The effect of a message is
    // waited for with pumpUntil, as it need not be there when send returns.
    StringMessageChannel platform(kLifecycleChannel, ChannelSide::platform);
    platform.send(kLifecycleHidden);
    ASSERT_TRUE(pumpUntil([&] { return !container->read(appVisibleProvider); }));
    // Hiding must not refresh the location permissions; only the return to the foreground below
    // does.
    EXPECT_FALSE(called("refreshLocationPermissions"));
    platform.send(kLifecycleResumed);
    ASSERT_TRUE(pumpUntil([&] { return container->read(appVisibleProvider); }));
    EXPECT_TRUE(called("refreshLocationPermissions"));
}

TEST_F(AppManagersTest, TheLocaleInUseReachesTheStateAfterTheFrame) {
    auto container = makeContainer();
    container->notifier(appSettingProvider).update([](AppSettingProps p) {
        p.locale = "ja";
        return p;
    });
    LocaleManager manager(*container);
    // The constructor leaves the provider alone. The locale is written once the event loop has
    // run, which is what the pumpFor below allows.
    EXPECT_FALSE(container->read(loadedLocaleProvider).has_value());
    pumpFor();
    ASSERT_TRUE(container->read(loadedLocaleProvider).has_value());
    EXPECT_EQ(container->read(loadedLocaleProvider)->toString(), "ja");
    // A setting that is no locale gives the system's.
    container->notifier(appSettingProvider).update([](AppSettingProps p) {
        p.locale = "x-y-z";
        return p;
    });
    pumpFor();
    ASSERT_TRUE(container->read(loadedLocaleProvider).has_value());
    EXPECT_EQ(container->read(loadedLocaleProvider)->toString(), QLocale::system().name().toStdString());
}

TEST_F(AppManagersTest, TheThemeManagerReportsTheViewSizeAndProvidesTheViewScope) {
    auto container = makeContainer();
    // The version takes part in the window controls' clearance: the direct calls further down give
    // room at 12 and none at 10.
    container->notifier(versionProvider).setState(12);
    ThemeManager manager(*container, nullptr);
    auto* page = new WhitePage();
    manager.setChild(page);
    manager.resize(900, 640);
    manager.show(); // a view has its size once it is laid out on screen
    pumpFor();
    EXPECT_EQ(container->read(viewSizeProvider), QSizeF(900, 640));
    // Looked up from the child page, so this also shows that a page placed in the manager can
    // reach the scope.
    const vessa::ViewScopeData* scope = vessa::ViewScope::of(page);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->size, QSizeF(900, 640));
    // The standard layout: three buttons at the right.
    EXPECT_EQ(scope->windowControls, QSizeF(0, 0));
    EXPECT_EQ(scope->trailingWindowControls, scope->isMobile ? QSizeF(0, 0) : QSizeF(104, 32));
    const WindowButtonLayout both{{WindowButton::close}, {WindowButton::minimize, WindowButton::maximize}};
    // The widths fit 32 px for each button plus 8 px for a side that has any: 32 + 8 = 40 for
    // close alone, 2 × 32 + 8 = 72 for the pair, and 3 × 32 + 8 = 104 for the standard layout
    // above.
    EXPECT_EQ(AppViewScope::windowControlsClearance(false, 12, both),
              std::make_pair(QSizeF(40, 32), QSizeF(72, 32)));
    EXPECT_EQ(AppViewScope::windowControlsClearance(false, 10, both),
              std::make_pair(QSizeF(0, 0), QSizeF(0, 0)));
    // With the first argument true no room is kept, even at version 12.
    EXPECT_EQ(AppViewScope::windowControlsClearance(true, 12, both),
              std::make_pair(QSizeF(0, 0), QSizeF(0, 0)));
    // With 1000 as the second argument, 300 passes through unchanged while 400 is replaced by 20,
    // so the cut-off lies somewhere from 300 up to 400.
    EXPECT_EQ(ThemeManager::adjustedTopPadding(400, 1000), 20);
    EXPECT_EQ(ThemeManager::adjustedTopPadding(300, 1000), 300);
}

// The least a sidebar can be: it remembers what it was told.
class MinimalSidebar : public NavigationSidebarView {
public:
    using NavigationSidebarView::NavigationSidebarView;
    void setDestinations(std::vector<SidebarDestination> d) override { destinations = std::move(d); }
    void setSelectedIndex(int index) override { selected = index; }
    void setExpanded(bool e) override { expanded = e; }
    void setLeadingClearance(QSizeF c) override { clearance = c; }
    // The container takes the sidebar's width from this hint: the test below expects 180 and then
    // 72 in sideWidthProvider.
    QSize sizeHint() const override { return QSize(expanded ? 180 : 72, 400); }
    std::vector<SidebarDestination> destinations;
    // Stays -1 until the container has set an index.
    int selected = -1;
    bool expanded = false;
    QSizeF clearance;
};

TEST_F(AppManagersTest, TheSidebarLayoutFollowsTheNavigationAndStoresItsWidth) {
    AppLocalizations::load("en"); // the destinations' labels
    // Two destinations of the wide layout, as the shell registers them.
    auto destination = [](PageLabel label) {
        NavigationItem item;
        item.label = label;
        item.builder = [](QWidget* parent) { return new QWidget(parent); };
        item.modes = {NavigationItemMode::desktop};
        return item;
    };
    auto container = makeContainer({navigationItemsStateProvider.overrideWithValue(
        NavigationItemsState{{destination(PageLabel::simpleConnection), destination(PageLabel::simpleMe)}})});
    container->notifier(versionProvider).setState(12);
    // Set before the container widget is built, so that its first layout is already the desktop
    // one, the only mode these two items list.
    container->notifier(viewSizeProvider).setState(QSizeF(1200, 800)); // the desktop layout
    MinimalSidebar* sidebar = nullptr;
    // The builder hands the new sidebar over and keeps a plain pointer for the test, which is
    // checked for null before its first use.
    AppSidebarContainer layout(*container, new WhitePage(), [&](QWidget* parent) {
        sidebar = new MinimalSidebar(parent);
        return sidebar;
    });
    layout.resize(1200, 800);
    layout.show(); // laid out as on screen
    pumpFor();
    ASSERT_NE(sidebar, nullptr);
    const NavigationState navigation = container->read(navigationStateProvider);
    ASSERT_EQ(navigation.navigationItems.size(), 2u);
    ASSERT_EQ(sidebar->destinations.size(), 2u);
    EXPECT_EQ(sidebar->clearance, QSizeF(78, 32));
    EXPECT_TRUE(sidebar->expanded);
    EXPECT_EQ(container->read(sideWidthProvider), 180);
    // The page gets what the sidebar leaves: it starts at x = 180 and is 1200 - 180 = 1020 px
    // wide.
    EXPECT_EQ(layout.page()->geometry(), QRect(180, 0, 1020, 800));

    // Calls the callback the container installed, as a click would. The sidebar does not change
    // its own flag here; it turns false only through setExpanded, so the checks cover the whole
    // way through the stored setting and back.
    sidebar->onToggleExpanded();
    EXPECT_FALSE(container->read(appSettingProvider).sidebarExpanded);
    EXPECT_FALSE(sidebar->expanded);
    EXPECT_EQ(container->read(sideWidthProvider), 72);

    const int last = int(navigation.navigationItems.size()) - 1;
    // The index given by the sidebar counts in the same order as the navigation items, so the last
    // one, 1 of 2, has to select that item's label.
    sidebar->onDestinationSelected(last);
    EXPECT_EQ(container->read(currentPageLabelProvider), navigation.navigationItems[std::size_t(last)].label);
}

} // namespace
} // namespace orbelle::test
