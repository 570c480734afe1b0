// The view, navigation and theme state: layout modes, the navigation items of a mode and the page
// shown, the overlays' offset, the brightness in effect and the colour-scheme cache.
#include "app/providers/actions/theme_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/state/view_state.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

// Sets just the label and the modes, which are what these tests select by; the other fields keep
// their defaults.
NavigationItem navigationEntry(PageLabel label, std::vector<NavigationItemMode> modes) {
    NavigationItem item;
    item.label = label;
    item.modes = std::move(modes);
    return item;
}

// The fake clock holds back work put off until after the frame; advancing it by 0 ms lets that
// work run.
struct ViewState : ::testing::Test {
    test::FakeClock clock;
};

TEST_F(ViewState, WidthsGiveTheirLayoutModes) {
    // One item for both modes and one for desktop alone, so the number of items tells which set
    // was used: 1 on mobile, 2 on laptop and desktop. A laptop width thus gets the desktop items.
    ServiceScope registry({navigationRegistryService.overrideWithValue([] {
        return std::vector<NavigationItem>{
            navigationEntry(PageLabel::simpleConnection,
                            {NavigationItemMode::mobile, NavigationItemMode::desktop}),
            navigationEntry(PageLabel::simpleStore, {NavigationItemMode::desktop})};
    })});
    // The upper bounds belong to the smaller mode: 600 is still mobile and 600.5 is laptop, 840 is
    // still laptop and 841 is desktop.
    const struct {
        double width;
        ViewMode mode;
        std::size_t items;
    } table[] = {{0, ViewMode::mobile, 1},
                 {600, ViewMode::mobile, 1},
                 {600.5, ViewMode::laptop, 2},
                 {840, ViewMode::laptop, 2},
                 {841, ViewMode::desktop, 2}};
    for (const auto& row : table) {
        // A new container for each row, because the size is fixed by an override.
        ProviderContainer container({viewSizeProvider.overrideWithValue(QSizeF(row.width, 500))});
        EXPECT_EQ(container.read(viewModeProvider), row.mode) << row.width;
        EXPECT_EQ(container.read(isMobileViewProvider), row.mode == ViewMode::mobile) << row.width;
        EXPECT_EQ(container.read(currentNavigationItemsStateProvider).value.size(), row.items) << row.width;
    }
}

TEST_F(ViewState, TheShownPageAndItsIndex) {
    EXPECT_EQ(ProviderContainer().read(navigationItemsStateProvider).value.size(), 0u); // no registry

    const auto all = std::vector<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop};
    // simpleLines stands at positions 1 and 2, so the index shows which duplicate is taken.
    ServiceScope registry({navigationRegistryService.overrideWithValue([all] {
        return std::vector<NavigationItem>{navigationEntry(PageLabel::simpleConnection, all),
                                           navigationEntry(PageLabel::simpleLines, all),
                                           navigationEntry(PageLabel::simpleLines, all)};
    })});
    Config config;
    config.appSettingProps.locale = "fr";
    ProviderContainer container(buildConfigOverrides(config));
    container.notifier(currentPageLabelProvider).toPage(PageLabel::dashboard); // not among the items
    NavigationState state = container.read(navigationStateProvider);
    // A chosen page that is not among the items gives way to the first item, at index 0.
    EXPECT_EQ(state.pageLabel, PageLabel::simpleConnection);
    EXPECT_EQ(state.currentIndex, 0);
    EXPECT_EQ(state.locale, "fr");
    // No size has been reported, so the width is 0, which counts as mobile.
    EXPECT_EQ(state.viewMode, ViewMode::mobile);

    container.notifier(currentPageLabelProvider).toPage(PageLabel::simpleLines);
    EXPECT_EQ(container.read(navigationStateProvider).currentIndex, 2); // the last match
    // With no items there is nothing to fall back on, and the label comes back unchanged.
    EXPECT_EQ(shownPageLabelOf(PageLabel::simpleMe, {}), PageLabel::simpleMe);
}

TEST_F(ViewState, OverlayOffsetByVersionAndMode) {
    // The offset rises from 59 to 87 only when version 14 and a mobile width come together; the
    // other rows change one of the two and stay at 59.
    const struct {
        std::int64_t version;
        double width;
        double offset;
    } table[] = {{10, 400, 59}, {10, 1000, 59}, {14, 400, 87}, {14, 1000, 59}};
    for (const auto& row : table) {
        ProviderContainer container({versionProvider.overrideWithValue(row.version),
                                     viewSizeProvider.overrideWithValue(QSizeF(row.width, 600))});
        EXPECT_EQ(container.read(overlayTopOffsetProvider), row.offset) << row.version << " " << row.width;
    }
}

TEST_F(ViewState, TheBrightnessInEffectFollowsTheSystemOnlyInSystemMode) {
    // The source below reads this variable by reference, so assigning to it plays a change of the
    // system's brightness.
    vessa::Brightness platform = vessa::Brightness::light;
    // Optional so that the scope can be ended by hand before the last part of the test.
    std::optional<ServiceScope> source;
    source.emplace(std::vector<ServiceOverride>{
        platformBrightnessSourceService.overrideWithValue([&] { return platform; })});
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        Config config;
        config.themeProps.themeMode = mode;
        std::vector<Override> overrides = buildConfigOverrides(config);
        // Starts light, so the switch to dark is visible in every mode.
        overrides.push_back(systemBrightnessProvider.overrideWithValue(vessa::Brightness::light));
        ProviderContainer container(std::move(overrides));
        Subscription s = container.listen(currentBrightnessProvider, [](auto*, auto&) {});
        platform = vessa::Brightness::dark;
        container.notifier(themeActionProvider).updateBrightness();
        EXPECT_EQ(container.read(systemBrightnessProvider), vessa::Brightness::light); // after the frame
        clock.advance(0ms);
        EXPECT_EQ(container.read(systemBrightnessProvider), vessa::Brightness::dark);
        // The system is dark by now, so system mode and dark mode both expect dark, and light mode
        // alone shows that a fixed choice ignores the system.
        const vessa::Brightness expected =
            mode == ThemeMode::light ? vessa::Brightness::light : vessa::Brightness::dark;
        EXPECT_EQ(container.read(currentBrightnessProvider), expected);
        // Back to light, so the next pass begins as this one did.
        platform = vessa::Brightness::light;
    }
    source.reset();

    ProviderContainer container;
    container.notifier(themeActionProvider).updateViewSize(QSizeF(1024, 768));
    // The new size is held back until after the frame as well, so the old one is still read here.
    EXPECT_EQ(container.read(viewSizeProvider), QSizeF(0, 0));
    clock.advance(0ms);
    // A width of 1024 lies above 840, hence desktop.
    EXPECT_EQ(container.read(viewModeProvider), ViewMode::desktop);
}

TEST_F(ViewState, TheSeedComesFromThePrimaryColourThenTheSystemThenTheFallback) {
    const QColor fallback = QColor::fromRgba(0xFFF47735);
    const QColor systemDark = QColor::fromRgba(0xFF2255AA);
    // The first row offers both a primary colour and a system seed, so it shows which one wins;
    // the second drops the primary colour and the third drops both.
    const struct {
        std::optional<std::int64_t> primary;
        std::optional<QColor> darkSeed;
        QColor seed;
    } table[] = {{0xFF00AA00, systemDark, QColor::fromRgba(0xFF00AA00)},
                 {std::nullopt, systemDark, systemDark},
                 {std::nullopt, std::nullopt, fallback}};
    for (const auto& row : table) {
        Config config;
        config.themeProps.primaryColor = row.primary;
        std::vector<Override> overrides = buildConfigOverrides(config);
        overrides.push_back(
            dynamicColorProvider.overrideWithValue(DynamicColors{fallback, row.darkSeed, std::nullopt}));
        ProviderContainer container(std::move(overrides));
        // Compared by value with a scheme generated from the expected seed. The style and the last
        // argument have to match what the default theme settings give.
        EXPECT_EQ(container.read(genColorSchemeProvider(vessa::Brightness::dark)),
                  *cachedColorScheme(row.seed, vessa::Brightness::dark, ColorStyle::vivid, false));
    }
}

TEST_F(ViewState, TheSchemeCacheKeepsTheSixtyFourKeysUsedLast) {
    // The index goes into the low bits of an opaque colour, so each index is a cache key of its
    // own.
    auto scheme = [](int i) {
        return cachedColorScheme(QColor::fromRgba(0xFF000000u + static_cast<QRgb>(i)),
                                 vessa::Brightness::light, ColorStyle::tinted, false);
    };
    const auto first = scheme(0);
    EXPECT_EQ(scheme(0), first); // the very same object
    // Keys 0 to 64 are 65 in all, one more than fits, so key 0, the one unused for longest, has to
    // go.
    for (int i = 1; i <= 64; ++i)
        scheme(i);
    EXPECT_NE(scheme(0), first); // pushed out and generated again
    // Asking for key 0 again pushed out another old key, but 64 was used just before and must
    // still be there.
    const auto recent = scheme(64);
    EXPECT_EQ(scheme(64), recent);
}

TEST_F(ViewState, OnlyTheSchemesInputsRegenerateIt) {
    ProviderContainer container;
    // Listening keeps the blur request up to date, so a needless rebuild of the scheme would show
    // in the count.
    Subscription s = container.listen(windowBlurRequestProvider, [](auto*, auto&) {});
    const auto& family = genColorSchemeProvider(vessa::Brightness::dark);
    // Counted after the listener is in place, so the first build is not mistaken for a rebuild.
    const auto builds = container.buildCount(family);
    // Both fields belong to the theme settings but are not inputs of the colour scheme.
    container.notifier(themeSettingProvider).update([](ThemeProps p) {
        p.sidebarBlur = true;
        p.fontFamily = "Inter";
        return p;
    });
    // The change did reach the blur request, so the unchanged count below is not just a sign that
    // nothing was updated.
    EXPECT_TRUE(container.read(windowBlurRequestProvider).sidebarBlur);
    EXPECT_EQ(container.buildCount(family), builds);
    EXPECT_EQ(container.read(windowBlurRequestProvider).surfaceContainer,
              container.read(genColorSchemeProvider(vessa::Brightness::dark)).surfaceContainer);
}

} // namespace
} // namespace orbelle
