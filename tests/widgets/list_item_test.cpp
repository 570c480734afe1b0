/*
 * Drives list rows with simulated clicks and checks what they report, how they look and which
 * routes they open. A stage puts rows on the home page of a navigator harness, bare or in a
 * section, and settles the harness before anything is read. Clicks go through the deepest child at
 * a point, so a test learns whether the row or its trailing control takes them. The rows are
 * controlled from outside: a click only asks for a change, and the tests check that the shown
 * value waits for its owner.
 */
#include "app/widgets/list_item.h"
#include "tests/support/navigator_testing.h"

#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_row.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/switch.h"
#include "vessa_ui/overlays/open_container.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/text/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orbelle;
using test::NavigatorHarness;

namespace {

// Clicks the deepest widget under `at` (in `root`'s coordinates), as a real click would land.
void listItemClickAt(QWidget* root, QPoint at) {
    // childAt returns null where no child covers the point; the click then goes to the root
    // itself, and mapFrom leaves the point unchanged.
    QWidget* target = root->childAt(at);
    if (!target) target = root;
    test::kitClick(target, target->mapFrom(root, at));
}

// A point on the row's title, away from the trailing control.
QPoint listItemTitlePoint(ListItem* item) {
    // Half the row's height is used, so the row must already have been placed; before layout the
    // point would mean little.
    return {40, item->height() / 2};
}

ListItemParams listItemRowParams(const QString& title) {
    return {.title = new vessa::Text(title)};
}

// Rows laid out on the harness's home page, one under the other; `grouped` puts them in a section.
struct ListItemStage {
    explicit ListItemStage(bool mobile = true) : h(mobile) {}

    void place(std::vector<ListItem*> rows, bool grouped) {
        // generateGroup takes plain widgets, so the rows are copied into a vector of the base
        // pointer type.
        std::vector<QWidget*> widgets(rows.begin(), rows.end());
        QWidget* holder = grouped ? static_cast<QWidget*>(vessa::generateGroup(widgets)) : new QWidget;
        holder->setParent(h.home);
        int y = 0;
        for (ListItem* row : rows) {
            // A bare row gets its parent and geometry here. A grouped row is left to the section,
            // which was handed the rows above; setting either here would work against its layout.
            if (!grouped) row->setParent(holder);
            const int height = row->heightForWidth(NavigatorHarness::kWidth);
            if (!grouped) row->setGeometry(0, y, NavigatorHarness::kWidth, height);
            y += height;
        }
        // Bare rows need exactly the summed height in y, while a section reports its own height
        // through sizeHint. The holder starts 100 px down the page, which is why click points are
        // given in row coordinates and not in page coordinates.
        holder->setGeometry(0, 100, NavigatorHarness::kWidth, grouped ? holder->sizeHint().height() : y);
        holder->show();
        // Settling here means that callers can read geometry and click as soon as place() returns.
        h.settle();
    }
    // Looks a page up by object name; null means that no page with that name is in the navigator
    // now.
    QWidget* page(const QString& name) const { return h.navigator->findChild<QWidget*>(name); }

    mutable NavigatorHarness h;
};

} // namespace

TEST(ListItemTest, ToggleAndCheckboxAskForTheNegationOnceFromTheRowAndTheControl) {
    struct Case {
        ListItemKind kind;
        bool grouped;
        bool value;
    };
    // Four cases are enough for each kind to be seen both bare and grouped, and with both starting
    // values.
    for (const Case c :
         {Case{ListItemKind::toggle, false, false}, Case{ListItemKind::toggle, true, true},
          Case{ListItemKind::checkbox, false, true}, Case{ListItemKind::checkbox, true, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << int(c.kind) << " grouped " << c.grouped << " value " << c.value);
        ListItemStage stage;
        std::vector<bool> asked;
        auto changed = [&asked](bool v) { asked.push_back(v); };
        ListItem* item = c.kind == ListItemKind::toggle
                             ? ListItem::toggle(listItemRowParams("Auto start"), c.value, changed)
                             : ListItem::checkbox(listItemRowParams("Auto start"), c.value, changed);
        stage.place({item}, c.grouped);
        ASSERT_EQ(item->inSection(), c.grouped);

        listItemClickAt(item, listItemTitlePoint(item));
        stage.h.settle();
        // Comparing the whole vector also catches a double report: starting from false, one click
        // must leave exactly {true}, not {true, true}.
        EXPECT_EQ(asked, std::vector<bool>{!c.value});

        QWidget* control = item->trailingElement();
        ASSERT_NE(control, nullptr);
        listItemClickAt(control, control->rect().center());
        stage.h.settle();
        // The second click asks for the same value as the first. Nobody has called setValue, so
        // the item still negates its old value: from false the list is {true, true}, not {true,
        // false}.
        EXPECT_EQ(asked, (std::vector<bool>{!c.value, !c.value}));

        // The owner decides: nothing changed the value on its own.
        EXPECT_EQ(item->value(), c.value);
        // A toggle is checked through its switch and a checkbox row through its checkbox; the null
        // tests let one body serve both kinds.
        if (auto* s = item->switchControl()) {
            EXPECT_EQ(s->value(), c.value);
        }
        if (auto* b = item->checkboxControl()) {
            EXPECT_EQ(b->value(), c.value);
        }
        // This is the owner's answer to the request. The inner control is read straight afterwards
        // without settling, so setValue must pass the value on at once.
        item->setValue(!c.value);
        if (auto* s = item->switchControl()) {
            EXPECT_EQ(s->value(), !c.value);
        }
        if (auto* b = item->checkboxControl()) {
            EXPECT_EQ(b->value(), !c.value);
        }
    }
}

TEST(ListItemTest, ACheckboxWithoutOnChangedAndAPlainRowWithoutOnTapDoNotReact) {
    ListItemStage stage;
    ListItem* checkbox = ListItem::checkbox(listItemRowParams("Read only"), true);
    ListItem* plain = new ListItem(listItemRowParams("Version"));
    stage.place({checkbox, plain}, false);
    EXPECT_FALSE(checkbox->checkboxControl()->isActive());
    // An empty rowTap means that the row has nothing to call, which follows from leaving out
    // onChanged.
    EXPECT_FALSE(checkbox->rowTap());
    // No tap: a bare row without a press surface, so a press shows nothing.
    EXPECT_EQ(plain->pressSurface(), nullptr);
    EXPECT_EQ(checkbox->pressSurface(), nullptr);
    // The accessor could be null while a surface still sat deeper in the row, so the whole subtree
    // is searched as well.
    EXPECT_EQ(plain->findChild<vessa::PressSurface*>(), nullptr);

    // The same rows in a section are inert grouped rows.
    ListItemStage grouped;
    ListItem* inSection = new ListItem(listItemRowParams("Version"));
    grouped.place({inSection}, true);
    ASSERT_NE(inSection->decoratedRow(), nullptr);
    // In a section the row is drawn by a decorated row with a card, so being inert shows as an
    // inactive card rather than as a missing press surface.
    EXPECT_FALSE(inSection->decoratedRow()->card()->isActive());
}

TEST(ListItemTest, APlainRowWithOnTapShowsSquareInkOverTheWholeRowAndTapsOnce) {
    ListItemStage stage;
    int taps = 0;
    ListItem* row = new ListItem({.title = new vessa::Text("Devices"), .onTap = [&taps] { ++taps; }});
    stage.place({row}, false);
    vessa::PressSurface* surface = row->pressSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->params().look, vessa::PressLook::ink);
    // A radius of 0 on all corners keeps the ink square, to match a bare row that runs from edge
    // to edge.
    EXPECT_EQ(surface->params().shape, vessa::AppShape::all(0));
    EXPECT_EQ(surface->geometry(), row->rect());
    // The row inside is laid out over the full width, not at its own size.
    EXPECT_EQ(row->listRow()->width(), row->width());

    test::kitMouseDown(surface, {200, row->height() / 2});
    // The press value is animated on the harness clock, so time has to pass between mouse down and
    // the reading. The button is still held at this point; after the release the value would be on
    // its way back.
    stage.h.clock.advance(std::chrono::milliseconds(60));
    EXPECT_GT(surface->pressValue(), 0.0);
    test::kitMouseUp(surface, {200, row->height() / 2});
    stage.h.settle();
    // One full press, down and up, must count as a single tap.
    EXPECT_EQ(taps, 1);
}

TEST(ListItemTest, GroupedRowsTakeTheirPlaceInTheSection) {
    ListItemStage stage;
    ListItem* first = new ListItem(listItemRowParams("One"));
    ListItem* middle = ListItem::toggle(listItemRowParams("Two"), false, [](bool) {});
    // The last row is of the kind that opens a page, and the stage is mobile by default, where
    // such a row gets an open container. It must still expose its decorated row, hence the null
    // check before its position is read.
    ListItem* last = ListItem::open(listItemRowParams("Three"), NavigatorHarness::page("three"));
    stage.place({first, middle, last}, true);
    EXPECT_EQ(first->decoratedRow()->position(), vessa::ItemPosition::start);
    EXPECT_EQ(middle->decoratedRow()->position(), vessa::ItemPosition::middle);
    ASSERT_NE(last->decoratedRow(), nullptr);
    EXPECT_EQ(last->decoratedRow()->position(), vessa::ItemPosition::end);
    // The corner shape follows from the position, so the first row is compared with the radius
    // computed for the start of a section.
    EXPECT_EQ(first->decoratedRow()->card()->cardParams().shape,
              vessa::AppShape::of(vessa::listItemRadiusOf(vessa::ItemPosition::start)));
}

TEST(ListItemTest, OpenPushesThePageOnTheDesktopAndGrowsIntoItOnMobile) {
    for (const bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "mobile" : "desktop");
        ListItemStage stage(mobile);
        ListItem* plain = ListItem::open(listItemRowParams("About"), NavigatorHarness::page("about-page"));
        auto* own = new vessa::Text("v1.2");
        ListItem* withTrailing = ListItem::open({.title = new vessa::Text("Version"), .trailing = own},
                                                NavigatorHarness::page("version-page"));
        stage.place({plain, withTrailing}, false);
        // The chevron unless a trailing element is given.
        auto* chevron = qobject_cast<vessa::GlyphIcon*>(plain->trailingElement());
        ASSERT_NE(chevron, nullptr);
        EXPECT_EQ(chevron->glyph(), listItemForwardChevron());
        EXPECT_EQ(withTrailing->trailingElement(), own);
        auto* container = qobject_cast<vessa::OpenContainer*>(plain->openContainer());
        // One comparison covers both passes: a container must exist on mobile and must be absent
        // on the desktop.
        EXPECT_EQ(container != nullptr, mobile);
        if (container) {
            EXPECT_EQ(container->params().transition, vessa::OpenContainerTransition::push);
            // Outside a section the container has no shape of its own.
            EXPECT_FALSE(container->params().shape.has_value());
        }

        listItemClickAt(plain, listItemTitlePoint(plain));
        stage.h.settle();
        // The page is found by the object name given to the page builder, so a hit shows that the
        // click opened this row's page and not the other one's.
        QWidget* page = stage.page("about-page");
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isVisible());
        // Pushed as a page that can be dragged back.
        auto* route = dynamic_cast<vessa::ModalRoute*>(stage.h.navigator->currentRoute());
        ASSERT_NE(route, nullptr);
        // Something must lie beneath the new page for it to be dismissed, and canPop confirms
        // that.
        EXPECT_TRUE(stage.h.navigator->canPop());
    }
}

TEST(ListItemTest, OptionsOpenFromTheRowAndTheTriggerAndChoosingCallsOnChanged) {
    ListItemStage stage;
    std::vector<std::string> chosen;
    ListItem* item = ListItem::options<std::string>(
        listItemRowParams("Mode"),
        {.options = {"rule", "global", "direct"},
         .value = "global",
         .textBuilder = [](const std::string& v) { return QString::fromStdString(v); },
         .onChanged = [&chosen](const std::string& v) { chosen.push_back(v); }});
    stage.place({item}, true);
    // Menu and route are looked up anew at each use, since the popup is opened and closed once in
    // each pass and a stored pointer would go stale.
    auto menu = [&stage] { return stage.h.navigator->findChild<vessa::PopupMenu*>("list-item-menu"); };
    auto route = [&stage] {
        return dynamic_cast<vessa::AnchoredPopupRoute*>(stage.h.navigator->currentRoute());
    };

    // The trigger pass comes first and picks item 0, the row pass comes second and picks item 2,
    // so the recorded order is "rule", then "direct".
    for (const bool fromRow : {false, true}) {
        SCOPED_TRACE(fromRow ? "from the row" : "from the trigger");
        if (fromRow) {
            listItemClickAt(item, listItemTitlePoint(item));
        } else {
            QWidget* trigger = item->valueButton();
            ASSERT_NE(trigger, nullptr);
            listItemClickAt(trigger, trigger->rect().center());
        }
        stage.h.settle();
        ASSERT_NE(route(), nullptr);
        ASSERT_NE(menu(), nullptr);
        const auto& items = menu()->items();
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].label, "rule");
        // The owner never applies a choice here, so "global" at index 1 is still the checked entry
        // when the menu opens for the second time.
        EXPECT_EQ(items[1].checked, std::optional<bool>(true));
        EXPECT_EQ(items[0].checked, std::optional<bool>(false));
        vessa::PressRegion* row = menu()->row(0, fromRow ? 2 : 0);
        ASSERT_NE(row, nullptr);
        test::kitClick(row, row->rect().center());
        stage.h.settle();
        // Choosing an entry must also close the popup, which leaves some other kind of route on
        // top.
        EXPECT_EQ(route(), nullptr);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"rule", "direct"}));
    // The row does not pick for its owner.
    EXPECT_EQ(item->valueText()->value(), "global");
}

TEST(ListItemTest, OptionsShowAValueOutsideTheListAndMayListAnAbsentOne) {
    using Lang = std::optional<std::string>;
    const auto langText = [](const Lang& v) { return v ? QString::fromStdString(*v) : QString("System"); };
    struct Case {
        const char* name;
        std::vector<Lang> options;
        Lang value;
        QString shown;
        // An empty selection means that no option matches the value. This differs from index 0 in
        // the first case, where the absent value is itself a listed option.
        std::optional<std::size_t> selected;
    };
    const std::vector<Case> cases = {
        {"absent value is the system entry", {std::nullopt, "en", "es"}, std::nullopt, "System", 0},
        {"a listed value", {std::nullopt, "en", "es"}, "es", "es", 2},
        {"a value outside the list", {"en", "es"}, "fr", "fr", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListItemChoices choices =
            listItemChoices<Lang>({.options = c.options, .value = c.value, .textBuilder = langText});
        EXPECT_EQ(choices.valueText, c.shown);
        // Matching is by value over the options: "es" in {absent, "en", "es"} gives 2, while "fr"
        // in {"en", "es"} gives nothing and yet is still shown as text.
        EXPECT_EQ(choices.selected, c.selected);
        EXPECT_EQ(choices.labels.front(), langText(c.options.front()));
    }

    // However long the value, its text is laid out at most 160 wide.
    ListItemStage stage;
    ListItem* item = ListItem::options<Lang>(
        listItemRowParams("Language"),
        {.options = {std::nullopt}, .value = std::string(80, 'w'), .textBuilder = langText});
    stage.place({item}, false);
    ASSERT_NE(item->valueText(), nullptr);
    EXPECT_LE(item->valueText()->width(), kListItemValueTextMaxWidth);
    // The lower bound rules out a collapsed label: eighty wide letters must fill much of the
    // allowed width before they are cut.
    EXPECT_GT(item->valueText()->width(), 100);
}
