// The Locations screen driven through its widgets: search, region chips, columns, selecting a line,
// unlocking a locked one, the delay test's frozen order, and the lazy list with its reveal.
#include "app/l10n/app_localizations.h"
#include "app/models/profile.h"
#include "app/pages/simple_lines_view.h"
#include "app/pages/tab_pages.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_lines.h"
#include "app/providers/platform_store.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/simple_groups.h"
#include "app/providers/state/view_state.h"
#include "app/widgets/scaffold.h"
#include "testing/lines_fixture.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/card.h"
#include "vessa_ui/controls/chip.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/scrolling/sliver_viewport.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace orbelle {
namespace {

// The current profile, the stored profile and the account state all carry this id in open(), so
// the three agree on which profile is in use.
constexpr std::int64_t kLinesProfile = 7;

// Reaches the protected token_ of an ordinary PlatformAccount. Naming the member through the
// derived class satisfies the access check, and the resulting pointer to member applies to the
// base object, so no cast is needed.
struct LinesAccountAccess : PlatformAccount {
    static void setToken(PlatformAccount& account, std::optional<std::string> token) {
        account.*(&LinesAccountAccess::token_) = std::move(token);
    }
};

// The conditions a test can vary; whatever it leaves out keeps the default of a paid account, a
// connected core and a narrow light page. Designated initialisers must follow the order of these
// fields, so moving a field can break the calls to open().
struct LinesScreen {
    GroupList groups = lines_fixture::linesGroups();
    bool free = false;
    CoreStatus core = CoreStatus::connected;
    QSize size = QSize(600, 900);
    std::optional<std::string> selected = std::nullopt;
    vessa::Brightness brightness = vessa::Brightness::light;
};

// Drives the Locations page with real key and mouse events and checks both the widgets and the
// build behind them. open() sets up the providers and creates the page, a test then types or
// clicks, and settle() lets the effects arrive before the next check. The list creates widgets
// only for rows near the view, so the order and the titles are read from lastBuild() while single
// rows are looked up by object name. Calling open() again replaces the page and its container, but
// the recorded dialogs and banners carry over.
class SimpleLinesViewTest : public ::testing::Test {
protected:
    // Prepares the provider state first and creates the page last, so the first build already sees
    // the account, the profile and the catalogue. It returns void because ASSERT_NE can only be
    // used in such a function.
    void open(const LinesScreen& s) {
        // Neither pointer owns its widget, so both are cleared before the host they came from is
        // destroyed.
        page = nullptr;
        content = nullptr;
        host.reset();
        AppLocalizations::load("en");
        std::optional<Group> group = *s.groups.find(lines_fixture::kLinesGroup);
        if (s.selected) group->now = s.selected;
        std::vector<Group> all(s.groups.begin(), s.groups.end());
        // Puts the edited copy back in first place, so the lines group must be the first of the
        // list. The group list and the current group then agree on the selected line.
        all[0] = *group;
        host = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .brightness = s.brightness,
            .size = s.size,
            .overrides = std::vector<Override>{
                groupsProvider.overrideWithValue(GroupList(all)),
                simpleCurrentGroupProvider.overrideWithValue(group),
                currentProfileIdProvider.overrideWithValue(std::optional<std::int64_t>(kLinesProfile)),
                coreStatusProvider.overrideWithValue(s.core),
                // The desktop view: the store opens as its tab.
                isMobileViewProvider.overrideWithValue(false),
            }});
        ProviderContainer& c = *host->container();
        c.notifier(initProvider).setState(true);
        Profile profile = Profile::normal("Service", "https://sub.example/s/lines");
        profile.id = kLinesProfile;
        c.notifier(profilesProvider).put(profile);
        auto& account = c.notifier(platformAccountProvider);
        // The token is a plain field written behind the notifier's back; the state that goes with
        // it follows through setState() below.
        LinesAccountAccess::setToken(account, "token");
        PlatformAccountState state;
        PlatformSubscription sub;
        sub.email = "a@example.com";
        sub.planId = 1;
        sub.planName = s.free ? "Free" : "Pro";
        sub.isFree = s.free;
        // The LL suffix matters: shifting a 32-bit int by 40 would be undefined.
        sub.transferEnable = 1LL << 40;
        sub.subscribeUrl = "https://sub.example/s/lines";
        state.subscription = sub;
        state.profileId = kLinesProfile;
        account.setState(state);
        c.notifier(platformLinesProvider).setState(lines_fixture::linesCatalog());
        page = createSimpleLinesView(c, host->host());
        host->setContent(page);
        host->show();
        host->render();
        // The static cast is not checked at run time, so the object name must belong to a
        // SimpleLinesContent. A failed lookup stays null and is caught by the assertion.
        content = static_cast<SimpleLinesContent*>(page->findChild<QWidget*>("simple-lines-content"));
        ASSERT_NE(content, nullptr);
    }
    // Gives null when the page has no search field; type() relies on the field being there.
    QLineEdit* searchEdit() {
        auto* field = page->findChild<vessa::TextField*>("simple-line-search");
        return field ? field->lineEdit() : nullptr;
    }
    template <class W = QWidget> W* find(const QString& name) { return page->findChild<W*>(name); }
    // Tells whether the widget would be visible inside the page, so one that exists but is hidden
    // counts as not shown.
    bool shown(const QString& name) {
        QWidget* w = find(name);
        return w && w->isVisibleTo(page);
    }
    // Reads the build rather than the widgets, because titles far down the list may have no widget
    // yet.
    std::vector<std::string> sectionTitles() {
        std::vector<std::string> out;
        for (const SimpleLineListRow& r : content->lastBuild().rows)
            if (r.kind == SimpleLineListRow::Kind::title) out.push_back(r.title);
        return out;
    }
    // The order of all lines, locked ones included, whether or not their rows have been created.
    std::vector<std::string> orderedNames() {
        std::vector<std::string> out;
        for (const SimpleLineListRow& r : content->lastBuild().rows)
            for (const SimpleLineItem& i : r.items)
                out.push_back(i.name);
        return out;
    }
    // Types `text` over whatever the field holds, as a user would.
    void type(const QString& text) {
        QLineEdit* edit = searchEdit();
        edit->setFocus();
        // Select all and Backspace empty the field through key events. For an empty text nothing
        // more is typed, so type("") clears the search.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (!text.isEmpty()) QTest::keyClicks(edit, text);
        settle();
    }
    // Handles the queued events before rendering, so the frame shows what those events changed.
    void settle() {
        QCoreApplication::processEvents();
        host->render();
    }

    // Members are destroyed in reverse order, so the host with its page goes first, while the
    // clock and the dialogs host still exist.
    test::FakeClock clock;
    test::RecordingDialogsHost dialogsHost;
    std::unique_ptr<::test::ScreenHost> host;
    QWidget* page = nullptr;
    SimpleLinesContent* content = nullptr;
};

TEST_F(SimpleLinesViewTest, SearchFiltersHidesTheAutomaticRowAndClears) {
    open({});
    EXPECT_TRUE(shown("simple-auto-select"));
    EXPECT_FALSE(shown("simple-line-clear"));
    // Only the ten German lines match, which leaves one region and so no reason to show the chips.
    QTest::keyClicks(searchEdit(), "berlin");
    settle();
    EXPECT_FALSE(shown("simple-auto-select"));
    EXPECT_TRUE(shown("simple-line-clear"));
    EXPECT_TRUE(find("simple-line-search")->isAncestorOf(find("simple-line-clear"))) << "inside the field";
    EXPECT_EQ(content->lastBuild().visible, 10);
    EXPECT_FALSE(shown("simple-region-filter")) << "one region only";

    // These keys are added to what is there, so the query becomes "berlinzzz" and matches nothing.
    QTest::keyClicks(searchEdit(), "zzz");
    settle();
    EXPECT_TRUE(shown("simple-lines-no-results"));
    EXPECT_EQ(find<vessa::Text>("simple-lines-no-results")->text(), "No matching results");
    EXPECT_TRUE(shown("simple-line-search")) << "the search field stays";

    auto* clear = find<vessa::IconButton>("simple-line-clear");
    ASSERT_NE(clear, nullptr);
    // The click goes to the button's inner press surface and not to the button widget itself.
    QTest::mouseClick(clear->surface(), Qt::LeftButton);
    settle();
    EXPECT_EQ(searchEdit()->text(), "");
    EXPECT_TRUE(shown("simple-auto-select"));
    EXPECT_FALSE(shown("simple-lines-no-results"));
}

TEST_F(SimpleLinesViewTest, RegionChipsCountTheVisibleItemsAndAnAbsentRegionIsIgnoredUntilItReturns) {
    open({});
    ASSERT_TRUE(shown("simple-region-filter"));
    // The count covers the 40 usable lines and the 2 locked ones.
    EXPECT_EQ(find<vessa::Chip>("simple-region-all")->label()->text(), "All 42");
    QTest::mouseClick(find("europe"), Qt::LeftButton);
    settle();
    EXPECT_EQ(content->lastBuild().region, LineRegion::europe);
    EXPECT_EQ(content->lastBuild().rows.size(), 1u + 1 + 10 + 1 + 1); // auto, title, 10, title, 1

    // No European line matches this query, so the chosen region is suspended, and the chips go too
    // because one region is left.
    type("tokyo");
    settle();
    EXPECT_EQ(content->lastBuild().region, std::nullopt);
    EXPECT_FALSE(shown("simple-region-filter"));
    type("");
    settle();
    // The choice was kept while it could not apply, so no second click on the chip is needed.
    EXPECT_EQ(content->lastBuild().region, LineRegion::europe);
}

TEST_F(SimpleLinesViewTest, TwoColumnsFrom900PixelsWithAnEmptyCellInAnOddLastChunk) {
    // Seven lines make three full pairs and one single line, whose row is filled up with the empty
    // cell.
    open({.groups = lines_fixture::linesGroups(7), .size = QSize(1000, 900)});
    EXPECT_EQ(content->columns(), 2);
    settle();
    EXPECT_GE(page->findChildren<QWidget*>("simple-line-empty-cell").size(), 1);
    open({.size = QSize(850, 900)});
    EXPECT_EQ(content->columns(), 1);
}

TEST_F(SimpleLinesViewTest, TheHeaderScrollsWithTheRowsCardsFillTheirColumnsAndChipsScroll) {
    open({.size = QSize(1000, 700)});
    // A reveal that arrived later would move the scroll position between the two measurements
    // below.
    settle(); // the reveal of the selected line
    ASSERT_EQ(content->columns(), 2);
    QWidget* search = find("simple-line-search");
    ASSERT_TRUE(content->viewport()->isAncestorOf(search));
    const int top = search->mapTo(page, QPoint(0, 0)).y();
    content->viewport()->position()->jumpTo(content->viewport()->position()->pixels() + 150);
    settle();
    // The field moves by exactly the scrolled distance, which a header fixed above the list would
    // not do.
    EXPECT_EQ(search->mapTo(page, QPoint(0, 0)).y(), top - 150);

    // Both lines of a chunk share its width evenly, 12 apart, edge to edge.
    content->viewport()->position()->jumpTo(0);
    settle();
    // The first two Japanese lines, which stand next to each other in the first chunk.
    QWidget* left = find(QString::fromStdString(lines_fixture::lineName(0)));
    QWidget* right = find(QString::fromStdString(lines_fixture::lineName(4)));
    ASSERT_TRUE(left && right);
    ASSERT_EQ(left->parentWidget(), right->parentWidget());
    EXPECT_EQ(left->width(), right->width());
    EXPECT_EQ(left->width() + 12 + right->width(), left->parentWidget()->width());
    EXPECT_EQ(find("simple-auto-select")->width(), left->parentWidget()->width());

    // Five region chips do not fit a narrow page: they scroll sideways.
    open({.size = QSize(390, 800)});
    auto* chips = qobject_cast<vessa::ScrollView*>(find("simple-region-filter"));
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(chips->axis(), vessa::Axis::horizontal);
    ASSERT_TRUE(chips->position());
    EXPECT_GT(chips->position()->maxScrollExtent(), 0);
}

TEST_F(SimpleLinesViewTest, ABuiltRowTakesThePagesDarkColours) {
    open({.size = QSize(600, 900), .brightness = vessa::Brightness::dark});
    const vessa::ColorScheme& scheme = vessa::colorScheme(page);
    ASSERT_TRUE(scheme.isDark());
    // An untested line is needed here, as a measured delay would replace the dash.
    auto* delay =
        find(QString::fromStdString(lines_fixture::lineName(4)))->findChild<QWidget*>("simple-line-delay");
    ASSERT_NE(delay, nullptr);
    // No delay yet: the dash in the muted colour of this scheme, not of the light fallback.
    EXPECT_EQ(delay->findChild<vessa::Text*>()->effective().style.color, scheme.onSurfaceVariant);
    auto* row = find<vessa::Card>(QString::fromStdString(lines_fixture::lineName(4)));
    EXPECT_TRUE(vessa::colorScheme(row).isDark());
    // QColor lightness runs from 0 to 255, so below 128 is the dark half.
    EXPECT_LT(row->params().fill.lightness(), 128);
}

TEST_F(SimpleLinesViewTest, SectionTitlesDifferForFreeAndPaidAccounts) {
    // Only the subscription differs between the two screens; the groups and the catalogue are the
    // same.
    open({.free = true});
    EXPECT_EQ(sectionTitles(), (std::vector<std::string>{"Free lines", "Upgrade to unlock"}));
    open({});
    EXPECT_EQ(sectionTitles()[0], "All lines");
}

TEST_F(SimpleLinesViewTest, ClickingARowSelectsItAndARelayGroupOnlyWarns) {
    open({});
    const QString name = QString::fromStdString(lines_fixture::lineName(5));
    // Unfiltered, this line has ten Japanese lines and one American line above it. The search
    // moves it near the top, where its row is sure to have been created.
    type("seattle");
    settle();
    auto* row = find<vessa::Card>(name);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    // The selection is read back from the provider for this group, so the test sees the stored
    // choice and not just a highlighted row.
    EXPECT_EQ(host->container()->read(proxyNameProvider(lines_fixture::kLinesGroup)),
              lines_fixture::lineName(5));
    EXPECT_TRUE(dialogsHost.banners.empty());

    GroupList groups = lines_fixture::linesGroups();
    std::vector<Group> all(groups.begin(), groups.end());
    // open() looks the group up by name and writes it back to first place, so changing the first
    // entry reaches the page.
    all[0].type = GroupType::Relay;
    open({.groups = GroupList(all)});
    type("seattle");
    settle();
    QTest::mouseClick(find<vessa::Card>(name), Qt::LeftButton);
    settle();
    // The recorder is shared by both screens. It was empty after the first click, so this one
    // banner comes from the relay group.
    ASSERT_EQ(dialogsHost.banners.size(), 1u);
    EXPECT_EQ(dialogsHost.banners[0].level, BannerLevel::warning);
}

TEST_F(SimpleLinesViewTest, ALockedRowOpensTheStoreOnItsPlanOnlyWhenConfirmed) {
    open({});
    type("london");
    settle();
    auto* locked = find<vessa::Card>("GB-Premium-01");
    ASSERT_NE(locked, nullptr);
    // The answer is queued before the click, because the dialog is answered while the click is
    // being handled.
    dialogsHost.answers.push_back(false);
    QTest::mouseClick(locked, Qt::LeftButton);
    settle();
    ASSERT_EQ(dialogsHost.messages.size(), 1u);
    EXPECT_EQ(dialogsHost.messages[0].title, "Upgrade plan");
    // A refused dialog must leave both traces of the store untouched: the requested plan and the
    // current page.
    EXPECT_EQ(host->container()->read(storePlanRequestProvider), std::nullopt);
    EXPECT_NE(host->container()->read(currentPageLabelProvider), PageLabel::simpleStore);

    dialogsHost.answers.push_back(true);
    // The row is looked up again, since the widget found earlier may have been replaced in the
    // meantime.
    QTest::mouseClick(find<vessa::Card>("GB-Premium-01"), Qt::LeftButton);
    settle();
    // This 42 is the plan attached to the locked line; it has nothing to do with the 42 items
    // counted by the chip.
    EXPECT_EQ(host->container()->read(storePlanRequestProvider), 42);
    EXPECT_EQ(host->container()->read(currentPageLabelProvider), PageLabel::simpleStore);
}

TEST_F(SimpleLinesViewTest, TheOrderHoldsStillWhileTheGroupIsUnderTest) {
    open({.core = CoreStatus::disconnected});
    EXPECT_FALSE(content->canTestDelays()) << "the gauge waits for the core";
    open({});
    EXPECT_TRUE(content->canTestDelays());
    // With no delays the countries stand as JP, US, DE, SG, ten lines each, so lineName(3), the
    // first SG line, is at position 30.
    const std::vector<std::string> before = orderedNames();
    ProviderContainer& c = *host->container();
    // Marks the group as under test without starting a real test, so the results can be fed in by
    // hand.
    c.notifier(delayTestingGroupsProvider).start(lines_fixture::kLinesGroup);
    settle();
    EXPECT_FALSE(content->canTestDelays());
    // Delays are stored per line and test URL, so the result below must carry the URL that the
    // provider resolves to.
    const std::string url =
        c.read(realTestUrlProvider(std::optional<std::string>("https://probe.example/generate_204")));
    c.notifier(delayDataSourceProvider).setDelays({{lines_fixture::lineName(3), url, 30}});
    settle();
    EXPECT_EQ(orderedNames(), before) << "results arrive without moving the rows";
    c.notifier(delayTestingGroupsProvider).stop(lines_fixture::kLinesGroup);
    settle();
    // With 30 as the only delay, SG becomes the best country, and its line moves from position 30
    // to the top.
    EXPECT_EQ(orderedNames()[0], lines_fixture::lineName(3)) << "the first build after the test re-orders";
}

TEST_F(SimpleLinesViewTest, ALongListBuildsOnlyRowsNearTheViewAndRevealsTheSelectedLine) {
    // Far down, with enough rows below it to scroll it up to 40 %.
    const std::string target = lines_fixture::lineName(1899);
    open({.groups = lines_fixture::linesGroups(2000), .selected = target});
    // The reveal needs several rounds, as rows are created and measured while the list scrolls
    // towards the target.
    for (int i = 0; i < 8; ++i)
        settle();
    // A small bound against 2000 lines: it fails if the list ever creates a widget for each row.
    EXPECT_LT(content->list()->rowCount(), 60);
    // Rows that scrolled away wait hidden for their deletion: the shown one is the row.
    QWidget* row = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>(QString::fromStdString(target)))
        if (w->isVisibleTo(page)) row = w;
    ASSERT_NE(row, nullptr) << "the reveal brought the selected row in";
    const QPoint top = row->mapTo(content->viewport(), QPoint(0, 0));
    const double viewport = content->viewport()->height();
    // The selected row may stand between 25 % and 55 % of the viewport height, since row heights
    // and rounding shift it a little.
    EXPECT_NEAR(top.y() / viewport, 0.4, 0.15);
}

} // namespace
} // namespace orbelle
