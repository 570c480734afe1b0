// The page bar's icon actions: which stay in the bar and which fold into the More menu, and the
// bar items made of them.
#pragma once

#include "vessa_ui/controls/button.h"
#include "vessa_ui/overlays/popup_menu.h"

#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace orbelle {

class AppLocalizations;

// The texts a page's frame shows: the nearest localisation scope's, else the current ones.
const AppLocalizations& pageTextsOf(const QWidget* context);

using WidgetBuilder = std::function<QWidget*(QWidget* parent)>;

struct FoldedBarActions {
    // The More menu's entries; none means no More button.
    std::vector<vessa::PopupMenuItem> menuItems;
    std::vector<vessa::IconButtonData> barActions;
};

// The bar has three slots. Action widgets and the confirmation always take one each; the primary
// action and `actions` (in that order) fill what is left, and the rest go to the menu ahead of
// `menuItems`.
FoldedBarActions foldBarActions(const std::vector<vessa::IconButtonData>& actions,
                                std::size_t actionWidgetCount,
                                const std::optional<vessa::IconButtonData>& confirmation,
                                const std::optional<vessa::IconButtonData>& primary,
                                const std::vector<vessa::PopupMenuItem>& menuItems);

// The folded actions as bar items, in order: the first two bar actions grouped on one tonal
// background (when there are two or more), the further ones as single buttons, the action widgets
// (built into `parent`), then the More button; spaced by the kit's action gaps.
std::vector<QWidget*> buildBarActionItems(const FoldedBarActions& folded,
                                          const std::vector<WidgetBuilder>& actionWidgets, QWidget* parent);

// The More button: a popup of `items` opened from over its end.
QWidget* buildOverflowMenuButton(std::vector<vessa::PopupMenuItem> items, QWidget* parent);

} // namespace orbelle
