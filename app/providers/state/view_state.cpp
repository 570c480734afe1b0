/*
 * Turns the view's size, the theme settings and the registered navigation items into what the
 * shell draws from. The width decides both the layout mode and which items are offered; the
 * offered items decide the page that can be shown, and these meet in the navigation state. For
 * colours, the brightness in effect and a seed select a scheme from a process-wide
 * least-recently-used cache, and the blur request takes its surface colour from that scheme.
 */
#include "app/providers/state/view_state.h"

#include "app/providers/app.h"
#include "app/providers/config.h"
#include "vessa_ui/theme/seeded_color_scheme.h"

#include <algorithm>
#include <list>
#include <map>
#include <tuple>
#include <utility>

namespace orbelle {

namespace {

constexpr double kMobileMaxWidth = 600;
constexpr double kLaptopMaxWidth = 840;
constexpr double kOverlayTopOffset = 59;

// Seed (ARGB), brightness, style, pure black.
using ColorSchemeKey = std::tuple<QRgb, vessa::Brightness, vessa::ColorStyle, bool>;

// The list owns the entries in order of use and the map finds a key's list node. Each cached key
// is in both exactly once, so every change must touch both. Storing list iterators works because
// they stay valid while other nodes are added or removed.
class ColorSchemeCache {
public:
    static constexpr std::size_t kCapacity = 64;

    // A hit is unlinked and a miss is built; both then go through the same insertion at the back,
    // which marks the key as used last.
    std::shared_ptr<const vessa::ColorScheme> get(const ColorSchemeKey& key) {
        std::shared_ptr<const vessa::ColorScheme> scheme;
        if (auto it = index_.find(key); it != index_.end()) {
            // The pointer is copied first, because erasing the node would otherwise drop the
            // cache's reference to the scheme.
            scheme = it->second->second;
            // The list node goes before the index entry, since its iterator is read from that
            // entry.
            order_.erase(it->second);
            index_.erase(it);
        } else {
            const auto& [seed, brightness, style, pureBlack] = key;
            scheme = std::make_shared<const vessa::ColorScheme>(
                vessa::seededColorScheme(brightness, QColor::fromRgba(seed), style).toPureBlack(pureBlack));
        }
        order_.emplace_back(key, scheme);
        index_.emplace(key, std::prev(order_.end()));
        // A hit removes one entry and adds one, so only a miss can exceed the limit: with 64 keys
        // cached, a new one makes 65 and the front entry is dropped. The index is erased first
        // because its key is read from that front entry. Callers still holding the dropped scheme
        // keep it alive.
        if (index_.size() > kCapacity) {
            index_.erase(order_.front().first);
            order_.pop_front();
        }
        return scheme;
    }

private:
    using Entry = std::pair<ColorSchemeKey, std::shared_ptr<const vessa::ColorScheme>>;
    std::list<Entry> order_; // least recently used first
    std::map<ColorSchemeKey, std::list<Entry>::iterator> index_;
};

} // namespace

const Service<NavigationRegistry> navigationRegistryService{"navigationRegistry"};

PageLabel shownPageLabelOf(PageLabel label, const std::vector<NavigationItem>& items) {
    // Tested first because the fallback at the end needs at least one item.
    if (items.empty()) return label;
    for (const auto& item : items)
        if (item.label == label) return label;
    return items.front().label;
}

std::shared_ptr<const vessa::ColorScheme> cachedColorScheme(const QColor& seed, vessa::Brightness brightness,
                                                            vessa::ColorStyle style, bool pureBlack) {
    static ColorSchemeCache cache;
    // rgba() reduces the seed to 8 bits per channel, alpha included, so two seeds that come out as
    // the same ARGB value share one entry.
    return cache.get(ColorSchemeKey{seed.rgba(), brightness, style, pureBlack});
}

// The layout rules depend on the width alone, so they watch this instead of the whole size.
const Provider<double> viewWidthProvider{"viewWidthProvider", Lifetime::keepAlive,
                                         [](Ref& ref) { return ref.watch(viewSizeProvider).width(); }};

const Provider<ViewMode> viewModeProvider{"viewModeProvider", Lifetime::keepAlive, [](Ref& ref) {
                                              const double width = ref.watch(viewWidthProvider);
                                              // Both limits are inclusive: 600 is mobile, 601 and
                                              // 840 are laptop, 841 is desktop.
                                              if (width <= kMobileMaxWidth) return ViewMode::mobile;
                                              if (width <= kLaptopMaxWidth) return ViewMode::laptop;
                                              return ViewMode::desktop;
                                          }};

const Provider<bool> isMobileViewProvider{"isMobileViewProvider", Lifetime::keepAlive, [](Ref& ref) {
                                              return ref.watch(viewModeProvider) == ViewMode::mobile;
                                          }};

const Provider<NavigationItemsState> navigationItemsStateProvider{
    "navigationItemsStateProvider", Lifetime::autoDispose, [](Ref&) {
        const NavigationRegistry& registry = navigationRegistryService.get();
        // A registry that was not set and one that returns nothing both end as an empty list.
        // Nothing is watched here, so a registry installed later is seen only when this provider
        // is built again.
        std::optional<std::vector<NavigationItem>> items = registry ? registry() : std::nullopt;
        return NavigationItemsState{items ? std::move(*items) : std::vector<NavigationItem>{}};
    }};

const Provider<NavigationItemsState> currentNavigationItemsStateProvider{
    "currentNavigationItemsStateProvider", Lifetime::autoDispose, [](Ref& ref) {
        // Items know only two modes, so a laptop width such as 700 gets the desktop items.
        const NavigationItemMode mode = ref.watch(viewWidthProvider) <= kMobileMaxWidth
                                            ? NavigationItemMode::mobile
                                            : NavigationItemMode::desktop;
        // This is a local copy, so moving items out of it below leaves the watched provider's
        // value intact. The filter keeps the registered order.
        NavigationItemsState all = ref.watch(navigationItemsStateProvider);
        NavigationItemsState current;
        for (auto& item : all.value)
            if (std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end())
                current.value.push_back(std::move(item));
        return current;
    }};

const Provider<PageLabel> shownPageLabelProvider{
    "shownPageLabelProvider", Lifetime::autoDispose, [](Ref& ref) {
        const PageLabel current = ref.watch(currentPageLabelProvider);
        // The current label itself is not changed. If a page is offered only on desktop, narrowing
        // the window shows the first mobile item, and widening it again brings the page back.
        return shownPageLabelOf(current, ref.watch(currentNavigationItemsStateProvider).value);
    }};

const Provider<NavigationState> navigationStateProvider{
    "navigationStateProvider", Lifetime::autoDispose, [](Ref& ref) {
        NavigationState state;
        state.pageLabel = ref.watch(shownPageLabelProvider);
        state.navigationItems = ref.watch(currentNavigationItemsStateProvider).value;
        state.viewMode = ref.watch(viewModeProvider);
        state.locale = ref.watch(select(appSettingProvider, &AppSettingProps::locale));
        // When there are items, the shown label belongs to one of them, so an index is found. With
        // none the loop does not run and currentIndex keeps its default. Should two items share
        // the label, the last one wins.
        for (std::size_t i = 0; i < state.navigationItems.size(); ++i)
            if (state.navigationItems[i].label == state.pageLabel)
                state.currentIndex = static_cast<std::int64_t>(i);
        return state;
    }};

const Provider<double> overlayTopOffsetProvider{
    "overlayTopOffsetProvider", Lifetime::autoDispose, [](Ref& ref) {
        const bool mobile = ref.watch(isMobileViewProvider);
        // The condition is the version test and mobile together. Above version 10 in the mobile
        // layout the offset is 59 + 28 = 87; otherwise it is 59.
        return ref.watch(versionProvider) > 10 && mobile ? kOverlayTopOffset + kHeaderHeight
                                                         : kOverlayTopOffset;
    }};

const Provider<vessa::Brightness> currentBrightnessProvider{
    "currentBrightnessProvider", Lifetime::autoDispose, [](Ref& ref) {
        switch (ref.watch(select(themeSettingProvider, &ThemeProps::themeMode))) {
        case ThemeMode::dark:
            return vessa::Brightness::dark;
        case ThemeMode::light:
            return vessa::Brightness::light;
        // Leaves the switch for the system brightness below, which is therefore a dependency only
        // in this mode: with a fixed dark or light theme a system change does not recompute this.
        case ThemeMode::system:
            break;
        }
        return ref.watch(systemBrightnessProvider);
    }};

const ProviderFamily<vessa::ColorScheme, vessa::Brightness> genColorSchemeProvider{
    "genColorSchemeProvider", Lifetime::autoDispose, [](Ref& ref, const vessa::Brightness& brightness) {
        // Only these three of the theme settings change the scheme.
        const auto [style, primary, pureBlack] =
            ref.watch(select(themeSettingProvider, [](const ThemeProps& p) {
                return std::tuple(p.colorStyle, p.primaryColor, p.pureBlack);
            }));
        const DynamicColors colors = ref.watch(dynamicColorProvider);
        // The seed is chosen in order: the user's primary colour, then the system's seed for this
        // brightness, then the general dynamic seed. So a missing dark seed falls back to
        // colors.seed, not to the light one.
        QColor seed = colors.seed;
        if (primary)
            seed = QColor::fromRgba(static_cast<QRgb>(*primary));
        else if (auto system = brightness == vessa::Brightness::dark ? colors.darkSeed : colors.lightSeed)
            seed = *system;
        // Returns a copy of the cached scheme, so later eviction from the cache does not affect
        // the provider's value.
        return *cachedColorScheme(seed, brightness, style, pureBlack);
    }};

const Provider<WindowBlurRequest> windowBlurRequestProvider{
    "windowBlurRequestProvider", Lifetime::autoDispose, [](Ref& ref) {
        const bool sidebarBlur = ref.watch(select(themeSettingProvider, &ThemeProps::sidebarBlur));
        const vessa::Brightness brightness = ref.watch(currentBrightnessProvider);
        // The family is asked for the brightness in effect, so switching between dark and light
        // also switches which scheme is watched.
        const QColor surface = ref.watch(genColorSchemeProvider(brightness)).surfaceContainer;
        return WindowBlurRequest{brightness, sidebarBlur, surface};
    }};

} // namespace orbelle
