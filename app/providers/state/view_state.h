// What the shell lays itself out and colours itself from: the layout mode of the view's width, the
// navigation items of that mode and the page to show, the overlays' offset, the brightness in
// effect, the colour scheme of the seed and the window's background-effect request.
//
//   ViewMode mode = container.read(viewModeProvider);      // mobile up to 600, laptop up to 840
//   vessa::ColorScheme scheme = container.read(genColorSchemeProvider(vessa::Brightness::dark));
#pragma once

#include "app/common/service.h"
#include "app/enum/state_enum.h"
#include "app/providers/provider.h"
#include "app/ui/navigation_state.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/values/theme_mode.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbelle {

// The height of the window's header.
inline constexpr double kHeaderHeight = 28;

// The navigation registry of the screens; with none (the default) there are no items.
using NavigationRegistry = std::function<std::optional<std::vector<NavigationItem>>()>;
extern const Service<NavigationRegistry> navigationRegistryService;

// The label itself when there are no items or one has it; otherwise the first item's label.
PageLabel shownPageLabelOf(PageLabel label, const std::vector<NavigationItem>& items);

// The scheme of a seed from the process-wide cache of the 64 keys used last: a key asked for again
// gives the very same scheme.
std::shared_ptr<const vessa::ColorScheme> cachedColorScheme(const QColor& seed, vessa::Brightness brightness,
                                                            vessa::ColorStyle style, bool pureBlack);

// What the window's background effect needs.
struct WindowBlurRequest {
    vessa::Brightness brightness = vessa::Brightness::light;
    bool sidebarBlur = false;
    QColor surfaceContainer;
    bool operator==(const WindowBlurRequest&) const = default;
};

extern const Provider<double> viewWidthProvider;
extern const Provider<ViewMode> viewModeProvider;
extern const Provider<bool> isMobileViewProvider;
extern const Provider<NavigationItemsState> navigationItemsStateProvider;
// The items offered in the current layout (mobile up to 600, else desktop).
extern const Provider<NavigationItemsState> currentNavigationItemsStateProvider;
extern const Provider<PageLabel> shownPageLabelProvider;
extern const Provider<NavigationState> navigationStateProvider;
extern const Provider<double> overlayTopOffsetProvider;
extern const Provider<vessa::Brightness> currentBrightnessProvider;
extern const ProviderFamily<vessa::ColorScheme, vessa::Brightness> genColorSchemeProvider;
extern const Provider<WindowBlurRequest> windowBlurRequestProvider;

} // namespace orbelle
