/*
 * Checks how a page scaffold builds its top bar, foot and loading strip, and how it adapts to the
 * place where it is shown. A pure function that folds actions into a bar and a menu is tested
 * first on plain data. The other tests run real scaffolds in a window with a navigator: as the
 * home content, as a pushed page, or in a sheet. They find the parts by type or object name, press
 * them, settle the frame clock and read back counters, route history or geometry. After setParams
 * the parts are looked up again, because a rebuild may replace them.
 */
#include "app/widgets/page_glyphs.h"
#include "app/widgets/scaffold.h"

#include "testing/screen_harness.h"
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/press_surface.h"

#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/liquid_glass_host.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/view_scope.h"
#include "vessa_ui/overlays/card_transition.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/sheets.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/shell/scaffold.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace orbelle;
using vessa::IconButtonData;

namespace {

// Presses reach a kit button through its press surface.
void scaffoldTestPress(QWidget* widget) {
    // The surface is a child of the button, so a click sent to the button itself would miss it. A
    // widget of any other type, such as a menu row, takes the click directly.
    auto* button = qobject_cast<vessa::StyledButton*>(widget);
    QWidget* target = button ? static_cast<QWidget*>(button->surface()) : widget;
    test::kitClick(target, target->rect().center());
}

vessa::SharedCallback scaffoldTestCallback(int* counter) {
    // The callback holds only the address of the counter, so the counter must still be alive
    // whenever the action runs.
    return std::make_shared<const std::function<void()>>([counter] { ++*counter; });
}

IconButtonData scaffoldTestAction(const QString& tooltip, int* counter = nullptr) {
    // Static, because the callback keeps a pointer to it after this function has returned; a local
    // would dangle.
    static int ignored = 0;
    return IconButtonData{.glyph = PageGlyphs::check(),
                          .onPressed = scaffoldTestCallback(counter ? counter : &ignored),
                          .tooltip = tooltip};
}

std::vector<QString> scaffoldTestTooltips(const std::vector<IconButtonData>& actions) {
    std::vector<QString> out;
    for (const IconButtonData& a : actions)
        out.push_back(a.tooltip.value_or("?"));
    return out;
}

std::vector<QString> scaffoldTestLabels(const std::vector<vessa::PopupMenuItem>& items) {
    std::vector<QString> out;
    for (const vessa::PopupMenuItem& i : items)
        out.push_back(i.label);
    return out;
}

// A window with a navigator: the home route at the bottom, pages pushed above it.
struct ScaffoldPageHost {
    // Only the window size tells mobile from desktop here: 390 px wide against 900 px.
    explicit ScaffoldPageHost(bool mobile) : screen({.size = mobile ? QSize(390, 700) : QSize(900, 700)}) {
        navigator = new vessa::Navigator;
        // The builder stores the page in home, which is the parent for root scaffolds and the
        // context for sheets. It captures this, so the host must not be copied or moved.
        navigator->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home = new QWidget(parent);
            return home;
        }));
        screen.setContent(navigator);
        screen.show();
        settle();
    }
    void settle() {
        // The cap of 400 frames ends the loop even if some ticker never stops, such as a spinner
        // that keeps turning.
        for (int i = 0; i < 400; ++i) {
            // Deferred deletes are flushed first on each turn, so widgets dropped by the last
            // frame are gone before the idle check returns and a later findChild cannot pick them
            // up.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!screen.clock()->hasTickers() && !screen.clock()->postFrameCallbackCount()) return;
            // One pump is one frame. It may start new tickers or queue new callbacks, so the check
            // runs again afterwards.
            screen.clock()->pump();
        }
    }
    // Takes a function rather than a value, because the parameters carry a freshly made body
    // widget that should come into being only when the page is built.
    Scaffold* push(std::function<ScaffoldParams()> params) {
        Scaffold* out = nullptr;
        navigator->push(std::make_unique<vessa::CardPageRoute>([&out, params](QWidget* parent) {
            out = new Scaffold(params(), parent);
            return static_cast<QWidget*>(out);
        }));
        settle();
        // The builder writes to this local through a reference, so it has to run before the
        // function returns. If it never ran, the result is null, which callers should check.
        return out;
    }
    Scaffold* sheet(std::function<ScaffoldParams()> params, bool form) {
        Scaffold* out = nullptr;
        auto builder = [&out, params](QWidget* parent) {
            out = new Scaffold(params(), parent);
            return static_cast<QWidget*>(out);
        };
        // A side sheet and a bottom sheet go through the same showSheet call; which one appears
        // depends on the window, not on this flag.
        if (form)
            vessa::showFormSheet(home, builder);
        else
            vessa::showSheet(home, builder);
        settle();
        return out;
    }

    test::ScreenHost screen;
    vessa::Navigator* navigator = nullptr;
    QWidget* home = nullptr;
};

vessa::AppBar* scaffoldTestAppBar(Scaffold* scaffold) {
    return scaffold->bar()->findChild<vessa::AppBar*>();
}

double scaffoldTestTitleSize(Scaffold* scaffold) {
    auto* style = scaffoldTestAppBar(scaffold)->findChild<vessa::DefaultTextStyle*>("app-bar-title-text");
    // A missing style or size gives -1, which matches no expected title size, so the comparison
    // fails with a readable number.
    return style ? style->data().style.fontSize.value_or(-1) : -1;
}

} // namespace

TEST(ScaffoldFoldTest, ThreeSlotsKeepFixedItemsAndFoldTheRestInOrder) {
    int ran = 0;
    // Only A counts its runs; the other actions share the ignored counter.
    const IconButtonData a = scaffoldTestAction("A", &ran), b = scaffoldTestAction("B"),
                         c = scaffoldTestAction("C"), d = scaffoldTestAction("D");
    const IconButtonData primary = scaffoldTestAction("P"), ok = scaffoldTestAction("OK");
    struct Case {
        const char* what;
        std::vector<IconButtonData> actions;
        // The fold needs just the number of custom widgets, since they always keep their slots and
        // are not part of its result.
        std::size_t widgets;
        std::optional<IconButtonData> confirmation, primary;
        std::vector<QString> bar, menu;
    };
    const Case cases[] = {
        {"one action", {a}, 0, std::nullopt, std::nullopt, {"A"}, {}},
        {"primary and one action", {a}, 0, std::nullopt, primary, {"P", "A"}, {}},
        {"three fit", {a, b, c}, 0, std::nullopt, std::nullopt, {"A", "B", "C"}, {}},
        {"four: keep two", {a, b, c, d}, 0, std::nullopt, std::nullopt, {"A", "B"}, {"C", "D"}},
        {"a widget and three: keep one", {a, b, c}, 1, std::nullopt, std::nullopt, {"A"}, {"B", "C"}},
        {"confirmation and three: keep one, confirmation last",
         {a, b, c},
         0,
         ok,
         std::nullopt,
         {"A", "OK"},
         {"B", "C"}},
        {"two widgets, a confirmation, one action: keep none", {a}, 2, ok, std::nullopt, {"OK"}, {"A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bar has three slots, and when things do not fit, the More button takes one of them.
        // Four actions leave 3 - 1 = 2 in the bar. With one widget, or one confirmation, three
        // actions leave 3 - 1 - 1 = 1. Two widgets and a confirmation use up all three slots, so
        // even a single action is folded.
        const FoldedBarActions folded = foldBarActions(c.actions, c.widgets, c.confirmation, c.primary, {});
        EXPECT_EQ(scaffoldTestTooltips(folded.barActions), c.bar);
        EXPECT_EQ(scaffoldTestLabels(folded.menuItems), c.menu);
    }

    // Menu entries take the tooltip and glyph, are plain rows, and run the action.
    const FoldedBarActions four = foldBarActions({b, c, d, a}, 0, std::nullopt, std::nullopt, {});
    // A is passed last on purpose: B and C stay in the bar, D and A are folded, and index 1 is
    // then the entry whose tap can be counted.
    ASSERT_EQ(four.menuItems.size(), 2u);
    const vessa::PopupMenuItem& folded = four.menuItems[1];
    EXPECT_EQ(folded.glyph, a.glyph);
    EXPECT_FALSE(folded.checked.has_value());
    EXPECT_TRUE(folded.children.empty());
    ASSERT_TRUE(folded.onTap);
    folded.onTap();
    EXPECT_EQ(ran, 1);

    // A loading action, and one without a callback, fold without a tap.
    IconButtonData loading = scaffoldTestAction("L");
    // This action still has its callback, so an empty tap can only come from the loading flag; the
    // next one loses its callback instead.
    loading.isLoading = true;
    IconButtonData inert = scaffoldTestAction("N");
    inert.onPressed = nullptr;
    const FoldedBarActions idle = foldBarActions({a, b, loading, inert}, 0, std::nullopt, std::nullopt, {});
    EXPECT_EQ(scaffoldTestLabels(idle.menuItems), (std::vector<QString>{"L", "N"}));
    EXPECT_FALSE(idle.menuItems[0].onTap);
    EXPECT_FALSE(idle.menuItems[1].onTap);

    // Fixed menu entries take a slot of their own and come after the folded actions.
    const vessa::PopupMenuItem fixed{.label = "Fixed"};
    const FoldedBarActions withMenu = foldBarActions({a, b}, 0, std::nullopt, std::nullopt, {fixed});
    // More is needed for the fixed entry anyway, and two actions plus More make exactly three, so
    // nothing is folded. A third action would make four, and C then moves into the menu.
    EXPECT_EQ(scaffoldTestTooltips(withMenu.barActions), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(scaffoldTestLabels(withMenu.menuItems), (std::vector<QString>{"Fixed"}));
    const FoldedBarActions overflow = foldBarActions({a, b, c}, 0, std::nullopt, std::nullopt, {fixed});
    EXPECT_EQ(scaffoldTestLabels(overflow.menuItems), (std::vector<QString>{"C", "Fixed"}));
}

TEST(ScaffoldTest, TheBarFollowsWhereThePageIsShown) {
    int closed = 0, backed = 0;
    const IconButtonData save = scaffoldTestAction("Save");
    struct Case {
        const char* what;
        bool mobile;
        // The place decides the helper used below, while the mobile flag only sizes the window.
        enum { root, pushed, sideSheet, bottomSheet, formSheet } where;
        ScaffoldParams params;
        ScaffoldLeading leading;
        double titleSize;
        double toolbar;
        bool foot;
    };
    // Takes the parameters by value and sets the common title, so that each row of the table names
    // only what is special to it.
    auto page = [](ScaffoldParams p) {
        p.title = "Page";
        return p;
    };
    const Case cases[] = {
        {"root page, desktop", false, Case::root, page({}), ScaffoldLeading::none, 24, 72, false},
        {"pushed, mobile", true, Case::pushed, page({}), ScaffoldLeading::back, 17, 72, false},
        {"pushed, desktop", false, Case::pushed, page({}), ScaffoldLeading::back, 24, 72, false},
        {"side sheet", false, Case::sideSheet, page({}), ScaffoldLeading::close, 24, 72, false},
        {"bottom sheet", true, Case::bottomSheet, page({}), ScaffoldLeading::close, 17, 48, false},
        {"form sheet with a confirmation", false, Case::formSheet, page({.confirmation = save}),
         ScaffoldLeading::none, 17, 48, true},
        {"form sheet without one", false, Case::formSheet, page({}), ScaffoldLeading::close, 17, 48, false},
        {"onBack and onClose: close wins", false, Case::pushed,
         page({.onBack = [&backed] { ++backed; }, .onClose = [&closed] { ++closed; }}),
         ScaffoldLeading::close, 24, 72, false},
        {"plain back in a sheet is the ordinary close", false, Case::sideSheet,
         page({.plainBackButton = true}), ScaffoldLeading::close, 24, 72, false},
        {"plain back on a pushed page", true, Case::pushed, page({.plainBackButton = true}),
         ScaffoldLeading::plainBack, 17, 72, false},
    };
    // Each case gets a window and navigator of its own, so no route or sheet carries over to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScaffoldPageHost host(c.mobile);
        const ScaffoldParams params = c.params;
        // The table is made before any window exists, so the body cannot be stored in it. The copy
        // captured here stays free of widgets, and each build adds a new body.
        auto make = [params] {
            ScaffoldParams p = params;
            p.body = new QWidget;
            return p;
        };
        Scaffold* scaffold = nullptr;
        switch (c.where) {
        case Case::root:
            // A root page bypasses the helpers: it is a plain child of home, so its geometry has
            // to be set and it has to be shown by hand.
            scaffold = new Scaffold(make(), host.home);
            scaffold->setGeometry(host.home->rect());
            scaffold->show();
            break;
        case Case::pushed:
            scaffold = host.push(make);
            break;
        case Case::sideSheet:
        // Both cases open the same kind of request; the 900 px window turns it into a side sheet
        // and the 390 px one into a bottom sheet.
        case Case::bottomSheet:
            scaffold = host.sheet(make, false);
            break;
        case Case::formSheet:
            scaffold = host.sheet(make, true);
            break;
        }
        ASSERT_NE(scaffold, nullptr);
        EXPECT_EQ(scaffold->leading(), c.leading);
        EXPECT_EQ(scaffoldTestTitleSize(scaffold), c.titleSize);
        ASSERT_NE(scaffoldTestAppBar(scaffold), nullptr);
        EXPECT_EQ(scaffoldTestAppBar(scaffold)->toolbarHeight(), c.toolbar);
        EXPECT_EQ(scaffold->foot() != nullptr, c.foot);
        // The confirmation is shown once: in the foot, or as a bar action.
        int barConfirm = 0;
        for (auto* button : scaffold->bar()->findChildren<vessa::AppBarActionButton*>())
            if (button->data().tooltip == QString("Save")) ++barConfirm;
        // One is expected only when a confirmation is set and no foot holds it. For the form sheet
        // that has both, the bar must show none.
        EXPECT_EQ(barConfirm, c.params.confirmation && !c.foot ? 1 : 0);
    }
    // Building and laying out a page must not run its callbacks; nothing was pressed in any of the
    // cases.
    EXPECT_EQ(closed + backed, 0);
}

TEST(ScaffoldTest, TheFormSheetFootCancelsAndItsLoadingConfirmIgnoresClicks) {
    ScaffoldPageHost host(false);
    int saved = 0;
    // Kept as a variable so that the same action, callback included, can be sent again with the
    // loading flag set.
    IconButtonData save = scaffoldTestAction("Save", &saved);
    Scaffold* scaffold = host.sheet(
        [save] { return ScaffoldParams{.body = new QWidget, .title = "Rename", .confirmation = save}; },
        true);
    ASSERT_NE(scaffold, nullptr);
    auto* confirm = scaffold->foot()->findChild<vessa::TextButton*>("scaffold-confirm");
    ASSERT_NE(confirm, nullptr);
    scaffoldTestPress(confirm);
    EXPECT_EQ(saved, 1);

    // While saving: the spinner, and clicks do nothing; Cancel still closes.
    save.isLoading = true;
    scaffold->setParams({.title = "Rename", .confirmation = save});
    host.settle();
    // Looked up again, since the rebuild may have replaced the button that was found before.
    confirm = scaffold->foot()->findChild<vessa::TextButton*>("scaffold-confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(confirm->findChild<QWidget*>("scaffold-confirm-spinner"), nullptr);
    scaffoldTestPress(confirm);
    // The callback is still attached, so a count that stays at 1 shows that the loading state is
    // what blocks the click.
    EXPECT_EQ(saved, 1);
    // Counted while the sheet is still open, so that Cancel can be seen to remove exactly one
    // route.
    const std::size_t routes = host.navigator->history().size();
    auto* cancel = scaffold->foot()->findChild<vessa::TextButton*>("scaffold-cancel");
    ASSERT_NE(cancel, nullptr);
    scaffoldTestPress(cancel);
    host.settle();
    EXPECT_EQ(host.navigator->history().size(), routes - 1);
}

TEST(ScaffoldTest, TheLoadingStripFollowsIsLoadingAcrossRebuilds) {
    ScaffoldPageHost host(true);
    auto* scaffold = new Scaffold({.body = new QWidget, .title = "About"}, host.home);
    scaffold->setGeometry(host.home->rect());
    scaffold->show();
    // This pointer is used only before the first setParams; later checks ask the bar for its strip
    // again.
    vessa::LoadingBar* strip = scaffold->bar()->loadingStrip();
    EXPECT_FALSE(strip->barVisible());
    scaffold->setParams({.title = "About", .isLoading = true});
    // Read without settling: the strip must follow the flag as soon as setParams returns, before
    // any frame has run.
    EXPECT_TRUE(scaffold->bar()->loadingStrip()->barVisible());
    scaffold->setParams({.title = "About", .isLoading = false});
    EXPECT_FALSE(scaffold->bar()->loadingStrip()->barVisible());
    // Lets what the strip has started run out before the host is torn down.
    host.settle();
}

TEST(ScaffoldTest, BarItemsComeInOrderAndTheMoreMenuRunsAFoldedAction) {
    ScaffoldPageHost host(false);
    int third = 0, fourth = 0;
    // The callback stays in place, so the disabled press checked below is due to loading alone.
    IconButtonData loading = scaffoldTestAction("Loading");
    loading.isLoading = true;
    IconButtonData inert = scaffoldTestAction("Inert");
    inert.onPressed = nullptr;
    // Two widgets and a confirmation leave no slot: the confirmation alone, the widgets, More.
    auto* fixed = new Scaffold({.body = new QWidget,
                                .title = "Fixed",
                                .actionWidgets = {[](QWidget* p) {
                                                      return new test::KitBox({44, 44}, p);
                                                  },
                                                  [](QWidget* p) {
                                                      return new test::KitBox({44, 44}, p);
                                                  }},
                                .actions = {scaffoldTestAction("Folded")},
                                .confirmation = loading},
                               host.home);
    fixed->show();
    // A lone button carries this name, while two or more are joined in a group under another name.
    // The missing group below confirms that the folded action did not stay beside the
    // confirmation.
    auto* single = fixed->bar()->findChild<vessa::ElasticPress*>("scaffold-action");
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->pressEnabled()) << "a loading action does not squash";
    EXPECT_EQ(fixed->bar()->findChild<vessa::TonalButtonGroup*>(), nullptr);
    EXPECT_NE(fixed->bar()->findChild<QWidget*>("scaffold-more"), nullptr);
    // Removed by hand so that only the next page is left under home; the widget's destructor also
    // takes it off its parent's child list.
    delete fixed;

    auto* page =
        new Scaffold({.body = new QWidget,
                      .title = "Lines",
                      .actions = {scaffoldTestAction("First"), inert, scaffoldTestAction("Third", &third),
                                  scaffoldTestAction("Fourth", &fourth)}},
                     host.home);
    page->setGeometry(host.home->rect());
    page->show();
    host.settle();
    // The group holds the first two; More follows it.
    auto* group = page->bar()->findChild<vessa::TonalButtonGroup*>("scaffold-action-group");
    ASSERT_NE(group, nullptr);
    const auto grouped = group->findChildren<vessa::AppBarActionButton*>();
    // Four actions leave two slots beside More. The action without a callback keeps its place in
    // order, for being disabled is no reason to fold it.
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_EQ(grouped[0]->data().tooltip, QString("First"));
    EXPECT_EQ(grouped[1]->data().tooltip, QString("Inert"));
    auto* moreButton = page->bar()->findChild<QWidget*>("scaffold-more-button");
    ASSERT_NE(moreButton, nullptr);
    // The two sit in different parents, so both are mapped to the page before their x positions
    // are compared.
    EXPECT_GT(moreButton->mapTo(page, QPoint()).x(), group->mapTo(page, QPoint()).x());

    scaffoldTestPress(moreButton);
    host.settle();
    // The menu is searched for under the navigator rather than the page, because it opens in a
    // route of its own.
    auto* menu = host.navigator->findChild<vessa::PopupMenu*>("scaffold-more-menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(scaffoldTestLabels(menu->items()), (std::vector<QString>{"Third", "Fourth"}));
    // Index 1 is the second folded action. Pressing it and not the first shows that entries are
    // tied to their own callbacks and not just to the menu.
    vessa::PressRegion* row = menu->row(0, 1);
    ASSERT_NE(row, nullptr);
    scaffoldTestPress(row);
    host.settle();
    EXPECT_EQ(fourth, 1);
    EXPECT_EQ(third, 0);
}

TEST(ScaffoldTest, ABarActionWithoutACallbackIsDisabledAndDoesNotSquash) {
    ScaffoldPageHost host(false);
    IconButtonData inert = scaffoldTestAction("Inert");
    inert.onPressed = nullptr;
    auto* page = new Scaffold({.body = new QWidget, .title = "Lines", .actions = {inert}}, host.home);
    page->show();
    auto* single = page->bar()->findChild<vessa::ElasticPress*>("scaffold-action");
    ASSERT_NE(single, nullptr);
    // Two layers are checked: the squash effect around the button and, further down, the button's
    // own active state.
    EXPECT_FALSE(single->pressEnabled());
    auto* button = single->findChild<vessa::AppBarActionButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isActive());
}

TEST(ScaffoldTest, LeadingButtonsPopCallOnBackOrOnClose) {
    ScaffoldPageHost host(true);
    // The page is given no onBack, so its back button falls back on popping the route.
    Scaffold* pushed = host.push([] { return ScaffoldParams{.body = new QWidget, .title = "Advanced"}; });
    ASSERT_NE(pushed, nullptr);
    auto* back = pushed->bar()->findChild<vessa::AppBarActionButton*>("scaffold-back");
    ASSERT_NE(back, nullptr);
    // Linux draws the back arrow.
    EXPECT_EQ(back->data().glyph, PageGlyphs::backArrow());
    EXPECT_EQ(back->data().tooltip, QString("Back"));
    scaffoldTestPress(back);
    host.settle();
    // One route left means that only home remains.
    EXPECT_EQ(host.navigator->history().size(), 1u);

    int backs = 0, closes = 0;
    Scaffold* own = host.push([&backs] {
        return ScaffoldParams{.body = new QWidget, .title = "Web", .onBack = [&backs] { ++backs; }};
    });
    back = own->bar()->findChild<vessa::AppBarActionButton*>("scaffold-back");
    ASSERT_NE(back, nullptr);
    // Settled as for a real pop, so that a route removed by mistake would be missing from the
    // history count below.
    scaffoldTestPress(back);
    host.settle();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(host.navigator->history().size(), 2u) << "onBack replaces the pop";

    // Both callbacks are now set and onClose wins, in line with the table test above.
    own->setParams({.title = "Web", .onBack = [&backs] { ++backs; }, .onClose = [&closes] { ++closes; }});
    // No frame runs in between, so the back button must be gone by the time setParams returns.
    EXPECT_EQ(own->bar()->findChild<QWidget*>("scaffold-back"), nullptr);
    auto* close = own->bar()->findChild<vessa::AppBarActionButton*>("scaffold-close");
    ASSERT_NE(close, nullptr);
    scaffoldTestPress(close);
    EXPECT_EQ(closes, 1);
    // Still the one call from before: the close button must not run onBack as well.
    EXPECT_EQ(backs, 1);
}

TEST(ScaffoldTest, BarActionsFadeWhileASheetCoversThePageAndTheLeadingStays) {
    ScaffoldPageHost host(false);
    Scaffold* page = host.push([] {
        return ScaffoldParams{
            .body = new QWidget, .title = "Lines", .actions = {scaffoldTestAction("Search")}};
    });
    ASSERT_NE(page, nullptr);
    // The fade wraps the bar's actions. It is fetched once and kept, because no setParams call
    // follows that could replace it.
    auto* fade = page->bar()->findChild<vessa::LiquidGlassFade*>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->alpha(), 255);
    host.sheet([] { return ScaffoldParams{.body = new QWidget, .title = "Sheet"}; }, false);
    // The sheet helper has already settled, so this is the end value of the fade and not a frame
    // on the way.
    EXPECT_EQ(fade->alpha(), 0);
    auto* back = page->bar()->findChild<QWidget*>("scaffold-back");
    ASSERT_NE(back, nullptr);
    // An element outside the fade's subtree is not touched by its alpha, which is how the back
    // button stays visible.
    EXPECT_EQ(fade->isAncestorOf(back), false);
    host.navigator->pop();
    host.settle();
    // Taking the sheet away must bring the actions back to full opacity, and on the same fade
    // object.
    EXPECT_EQ(fade->alpha(), 255);
}
