/*
 * Fits a page's actions into the few slots of the app bar and builds the widgets for them.
 * foldBarActions() works on data alone and decides what stays in the bar and what moves to the
 * More menu; buildBarActionItems() then draws that result without counting slots again, so folding
 * has to come first. pageTextsOf() finds the texts, used here for the More button.
 */
#include "app/widgets/scaffold_actions.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_ui_localizations.h"
#include "app/widgets/page_glyphs.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/bar_item_presence.h"

#include <algorithm>
#include <stdexcept>

namespace orbelle {

const AppLocalizations& pageTextsOf(const QWidget* context) {
    // The cast gives null both when no localizations are found and when they are of another class;
    // either way the current app texts are used.
    if (const auto* texts = dynamic_cast<const AppUiLocalizations*>(vessa::UiLocalizations::maybeOf(context)))
        return texts->localizations();
    try {
        return currentAppLocalizations();
    } catch (const std::logic_error&) {
        // Nothing loaded yet (a page built before the start-up finished): English.
        AppLocalizations::load("en");
        return currentAppLocalizations();
    }
}

FoldedBarActions foldBarActions(const std::vector<vessa::IconButtonData>& actions,
                                std::size_t actionWidgetCount,
                                const std::optional<vessa::IconButtonData>& confirmation,
                                const std::optional<vessa::IconButtonData>& primary,
                                const std::vector<vessa::PopupMenuItem>& menuItems) {
    // Custom widgets and the confirmation are not folded away, so they take their slots first.
    const std::size_t fixed = actionWidgetCount + (confirmation ? 1 : 0);
    std::vector<vessa::IconButtonData> foldable;
    foldable.reserve(actions.size() + 1);
    // The primary action goes in front, which makes it the last to be folded.
    if (primary) foldable.push_back(*primary);
    foldable.insert(foldable.end(), actions.begin(), actions.end());
    // The More button takes one slot, however many menu items there are.
    const std::size_t total = fixed + foldable.size() + (menuItems.empty() ? 0 : 1);

    FoldedBarActions out;
    if (total <= 3) {
        out.barActions = std::move(foldable);
        if (confirmation) out.barActions.push_back(*confirmation);
        out.menuItems = menuItems;
        return out;
    }
    // One of the three slots goes to More. With a confirmation, a primary and two actions, fixed
    // is 1 and the total 4, so keep is 1: the bar shows primary and confirmation, and both actions
    // go to the menu. The test for 2 or more also stops the unsigned subtraction from wrapping
    // round when fixed is 3.
    const std::size_t keep = std::min(foldable.size(), fixed >= 2 ? 0 : 2 - fixed);
    out.barActions.assign(foldable.begin(), foldable.begin() + std::ptrdiff_t(keep));
    if (confirmation) out.barActions.push_back(*confirmation);
    for (std::size_t i = keep; i < foldable.size(); ++i) {
        const vessa::IconButtonData& action = foldable[i];
        vessa::PopupMenuItem item;
        item.label = action.tooltip.value_or(QString());
        item.glyph = action.glyph;
        // A loading action is listed but cannot be chosen.
        if (!action.isLoading && action.onPressed) item.onTap = *action.onPressed;
        out.menuItems.push_back(std::move(item));
    }
    // Folded actions stand above the page's own menu items.
    out.menuItems.insert(out.menuItems.end(), menuItems.begin(), menuItems.end());
    return out;
}

namespace {

// The same condition under which foldBarActions() gives a folded action its onTap.
bool barActionEnabled(const vessa::IconButtonData& action) {
    return !action.isLoading && action.onPressed;
}

vessa::ElasticPress* barElastic(QWidget* child, bool enabled, QWidget* parent) {
    auto* press = new vessa::ElasticPress(child, parent);
    press->setPressEnabled(enabled);
    press->setSwell(16);
    return press;
}

// Names the button after its action so tests and screen readers find it.
vessa::AppBarActionButton* barActionButton(const vessa::IconButtonData& action, QWidget* parent) {
    auto* button = new vessa::AppBarActionButton(action, nullptr, parent);
    if (action.tooltip) button->setAccessibleName(*action.tooltip);
    return button;
}

} // namespace

QWidget* buildOverflowMenuButton(std::vector<vessa::PopupMenuItem> items, QWidget* parent) {
    const QString tooltip = QString::fromStdString(pageTextsOf(parent).more());
    vessa::PopupAnchorParams params;
    params.placement = vessa::PopupPlacement::overAnchorEnd;
    params.builder = [tooltip](QWidget* host, std::function<void()> open) -> QWidget* {
        auto* button =
            new vessa::IconButton(vessa::IconButton::Params{.onPressed = std::move(open),
                                                            .icon = PageGlyphs::more(),
                                                            .tooltip = tooltip,
                                                            .content = new vessa::BarItemGlyph(
                                                                new vessa::GlyphIcon(PageGlyphs::more()))},
                                  host);
        button->setObjectName("scaffold-more-button");
        button->setAccessibleName(tooltip);
        return button;
    };
    // The items are captured by value because the menu is built after this function has returned.
    // The list stays in the builder, so it can serve more than one opening.
    params.menuBuilder = [items = std::move(items)](QWidget* host) -> QWidget* {
        auto* menu = new vessa::PopupMenu(items, host);
        menu->setObjectName("scaffold-more-menu");
        return menu;
    };
    auto* anchor = new vessa::PopupAnchor(std::move(params), parent);
    anchor->setObjectName("scaffold-more");
    return anchor;
}

std::vector<QWidget*> buildBarActionItems(const FoldedBarActions& folded,
                                          const std::vector<WidgetBuilder>& actionWidgets, QWidget* parent) {
    std::vector<QWidget*> items;
    std::size_t next = 0;
    const std::vector<vessa::IconButtonData>& bar = folded.barActions;
    // The first two actions share one group and the rest stand alone: three give a group and a
    // single button, one gives just a single button.
    if (bar.size() >= 2) {
        auto* group = new vessa::TonalButtonGroup(
            vessa::TonalButtonSize::bar, {barActionButton(bar[0], nullptr), barActionButton(bar[1], nullptr)},
            parent);
        group->setObjectName("scaffold-action-group");
        items.push_back(group);
        next = 2;
    }
    for (; next < bar.size(); ++next) {
        auto* press = barElastic(barActionButton(bar[next], nullptr), barActionEnabled(bar[next]), parent);
        press->setObjectName("scaffold-action");
        items.push_back(press);
    }
    for (const WidgetBuilder& build : actionWidgets) {
        // A missing builder, or one that returns null, adds no item.
        if (!build) continue;
        QWidget* widget = build(parent);
        if (!widget) continue;
        items.push_back(barElastic(widget, true, parent));
    }
    // Added last, so More follows the actions and the custom widgets.
    if (!folded.menuItems.empty())
        items.push_back(barElastic(buildOverflowMenuButton(folded.menuItems, parent), true, parent));
    // Scaffold::buildActions() walks the returned list and skips the spacers in it.
    return vessa::genActions(items);
}

} // namespace orbelle
