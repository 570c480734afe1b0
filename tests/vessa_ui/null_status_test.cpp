/*
 * Runs the entrance poses of the illustration, the NullStatus block built around it, and the
 * switcher that chooses between loading, empty, no-results and content. The pose test works on
 * plain functions of progress, while the other tests build widgets and read their state back. The
 * fixture places a theme, fake texts and a MediaQuery on one window, and the widgets under test
 * are created beneath it so that they find these. Time stands still until a test advances the
 * manual clock, so the usual order is build, show, advance, then read progress, opacity or slot.
 * One test uses the navigator harness instead, because it needs a page arriving on a route.
 */
#include "tests/support/kit_testing.h"
#include "tests/support/navigator_testing.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/deferred_push.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
// Borrows the search illustration's glyph but reports itself as an error, so the entrance test
// builds and paints the error case without needing a real error picture.
class StatusTestIllustration final : public Illustration {
public:
    GlyphPtr glyph() const override { return searchIllustration()->glyph(); }
    bool isError() const override { return true; }
};

// The English texts, with the one the status views read marked so the test sees where it came from.
class StatusFakeTexts final : public UiLocalizations {
public:
    QString more() const override { return "More"; }
    QString select() const override { return "Select"; }
    QString close() const override { return "Close"; }
    QString dialog() const override { return "Dialog"; }
    QString showMore() const override { return "Expand"; }
    QString showLess() const override { return "Collapse"; }
    QString search() const override { return "Search"; }
    QString cut() const override { return "Cut"; }
    QString copy() const override { return "Copy"; }
    QString paste() const override { return "Paste"; }
    QString selectAll() const override { return "Select all"; }
    QString clearSearch() const override { return "Clear search"; }
    QString noSearchResults() const override { return "No matching results (fake)"; }
};

class NullStatusTest : public ::testing::Test {
protected:
    // The scopes go in before any widget under test, because a widget may read theme, texts and
    // screen size as early as its constructor. The MediaQuery is kept in a field since some tests
    // swap its data later.
    void SetUp() override {
        new Theme(std::make_shared<const ThemeData>(), &window);
        new UiLocalizationsScope(std::make_shared<StatusFakeTexts>(), &window);
        media = new MediaQuery(MediaQueryData{.size = QSizeF(400, 800)}, &window);
        window.resize(400, 800);
    }
    // The window is the parent and so owns the switcher; a test may call this twice and then has
    // both switchers alive on the same clock.
    NullStatusSwitcher* switcher(NullStatusSwitcherParams params) {
        auto* s = new NullStatusSwitcher(params, &window);
        s->setGeometry(window.rect());
        window.show();
        return s;
    }

    // Declared before the window and therefore destroyed after it, so widgets that still run an
    // animation or timer when the window goes away have a living clock to let go of.
    ManualFrameClock clock{std::chrono::microseconds(10000)};
    QWidget window;
    MediaQuery* media = nullptr;
};
} // namespace

TEST(IllustrationPoseTest, EachEntranceStartsSmallAndEndsAtRest) {
    using illustration_rules::poseAt;
    const auto spin0 = poseAt(IllustrationEntrance::spin, 0);
    EXPECT_EQ(spin0.scale, 0.6);
    EXPECT_NEAR(spin0.rotation, -M_PI / 3, 1e-12);
    EXPECT_EQ(spin0.opacity, 0);
    EXPECT_EQ(spin0.glyphScale, 0.5);
    const auto morph0 = poseAt(IllustrationEntrance::morph, 0);
    EXPECT_EQ(morph0.morph, 0);
    EXPECT_EQ(morph0.scale, 0.5);
    EXPECT_NEAR(morph0.rotation, M_PI / 2, 1e-12);
    EXPECT_NEAR(morph0.offsetY, 0.14, 1e-12);
    EXPECT_NEAR(morph0.glyphScale, 0.8, 1e-12);
    const auto orbit0 = poseAt(IllustrationEntrance::orbit, 0);
    EXPECT_EQ(orbit0.scale, 0.3);
    EXPECT_EQ(orbit0.glyphScale, 0);
    // Half way through the morph's backdrop run.
    const auto morphMid = poseAt(IllustrationEntrance::morph, 0.35);
    // The run ends at progress 0.7, so 0.35 reads the curve at 0.35 / 0.7 = 0.5. Morph rises with
    // the eased value while the quarter turn unwinds by the same share, leaving (1 - b) of it.
    const double b = Curves::easeInOutCubic()->transform(0.5);
    EXPECT_NEAR(morphMid.morph, b, 1e-9);
    EXPECT_NEAR(morphMid.rotation, (1 - b) * M_PI / 2, 1e-9);
    // The spin's glyph swells by 0.08 at the middle of its wobble.
    EXPECT_NEAR(poseAt(IllustrationEntrance::spin, 0.7).glyphScale, 1.08, 1e-9);

    // The entrances must share one resting pose. Which of them plays is a random choice, and a
    // skipped entrance sits at progress 1 from the start, so a different end pose would leave
    // illustrations that look different at rest.
    for (IllustrationEntrance e :
         {IllustrationEntrance::spin, IllustrationEntrance::morph, IllustrationEntrance::orbit}) {
        const auto rest = poseAt(e, 1);
        EXPECT_NEAR(rest.morph, 1, 1e-12);
        EXPECT_NEAR(rest.scale, 1, 1e-12);
        EXPECT_NEAR(rest.rotation, 0, 1e-12);
        EXPECT_NEAR(rest.opacity, 1, 1e-12);
        EXPECT_NEAR(rest.fill, 1, 1e-12);
        EXPECT_NEAR(rest.offsetY, 0, 1e-12);
        EXPECT_NEAR(rest.glyphScale, 1, 1e-9);
        // The last two arguments are the accent's index and the number of accents, here the first
        // of three.
        const auto accent = illustration_rules::accentAt(e, 1, 0, 3);
        EXPECT_NEAR(accent.scale, 1, 1e-12);
        EXPECT_NEAR(accent.radial, 1, 1e-12);
        EXPECT_NEAR(accent.rotation, 0, 1e-12);
        EXPECT_NEAR(accent.angle, 0, 1e-12);
        EXPECT_EQ(illustration_rules::accentAt(e, 0, 0, 3).scale, 0); // not drawn yet
    }
    // The morph brings its last accent first; the orbit swings them in from −0.7π.
    EXPECT_GT(illustration_rules::accentAt(IllustrationEntrance::morph, 0.6, 2, 3).scale,
              illustration_rules::accentAt(IllustrationEntrance::morph, 0.6, 0, 3).scale);
    // At 0.3 the first accent is still at the start of its swing: the full -0.7π away from its
    // place and at 0.55 of its resting distance.
    const auto orbit = illustration_rules::accentAt(IllustrationEntrance::orbit, 0.3, 0, 3);
    EXPECT_NEAR(orbit.angle, -0.7 * M_PI, 1e-12);
    EXPECT_NEAR(orbit.radial, 0.55, 1e-12);
    EXPECT_EQ(illustrationAccentLayouts().size(), 8u);
}

TEST_F(NullStatusTest, ChoicesComeFromTheSeedableGeneratorAndTheEntranceRunsOnce) {
    // The generator is shared, so it is seeded again before the second construction. Without that,
    // b would take the next draws of the sequence and could differ from a in entrance, shape or
    // layout.
    illustrationRandom().seed(7);
    EmptyIllustration a(searchIllustration(), 160);
    illustrationRandom().seed(7);
    EmptyIllustration b(searchIllustration(), 160);
    EXPECT_EQ(a.entrance(), b.entrance());
    EXPECT_EQ(a.shapeIndex(), b.shapeIndex());
    EXPECT_EQ(a.layoutIndex(), b.layoutIndex());

    auto* illustration = new EmptyIllustration(std::make_shared<StatusTestIllustration>(), 160, &window);
    illustration->resize(160, 160);
    window.show();
    EXPECT_EQ(illustration->skipsEntrance(), false);
    EXPECT_EQ(illustration->progress(), 0);
    // The two advances add up to 950 ms, by which time the entrance must be over. The first stops
    // part way, so that the grab paints a pose that is neither start nor rest.
    clock.advance(450ms);
    EXPECT_GT(illustration->progress(), 0.4);
    (void)illustration->grab(); // paints mid-entrance
    clock.advance(500ms);
    EXPECT_EQ(illustration->progress(), 1);
    // A finished entrance has to give its ticker back, or the clock would go on producing frames
    // for a still picture. This also covers a and b, which are alive but were never shown.
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(NullStatusTest, TheBlockSizesByScreenHeightAndStaggersItsItems) {
    auto* actions = new test::KitBox({120, 40});
    auto* status = new NullStatus(
        {.title = "Nothing here", .actions = actions, .illustration = searchIllustration()}, &window);
    status->setGeometry(window.rect());
    window.show();
    EXPECT_EQ(status->illustration()->sizeHint(), QSize(160, 160));
    // Illustration, title and actions. A missing description leaves no hole in the stagger: the
    // delay is 60 ms times the position, so the actions wait 2 × 60 = 120 ms here and 3 × 60 = 180
    // ms in the second block, where a description comes before them.
    ASSERT_EQ(status->items().size(), 3u);
    EXPECT_EQ(status->items()[1]->delay(), 60ms);
    EXPECT_EQ(status->items()[2]->delay(), 120ms); // actions without a description
    // The title is 16 below the illustration; the column at most 320 wide and above the centre.
    const int gap = status->items()[1]->geometry().top() - status->items()[0]->geometry().bottom() - 1;
    // QRect::bottom() is the last row inside the rect, top + height - 1, so the extra 1 is taken
    // off to count just the empty rows between the two items.
    EXPECT_EQ(gap, 16);
    const QRect column = status->columnGeometry();
    // The window is 400 wide, so it is the cap and not the available room that gives 320. Its
    // middle lies at 400 of 800, which the column's centre has to stay above.
    EXPECT_EQ(column.width(), 320);
    EXPECT_LT(column.center().y(), 400);
    EXPECT_EQ(Theme::of(actions).visualDensity(), VisualDensity::standard);
    // Items animate their own 300 ms after their delay.
    EXPECT_EQ(status->items()[2]->itemProgress(), 0);
    // After 200 ms the actions have used 200 - 120 = 80 of their 300 ms. The next advance reaches
    // 500 ms, past their end at 120 + 300 = 420.
    clock.advance(200ms);
    EXPECT_GT(status->items()[2]->itemProgress(), 0);
    EXPECT_LT(status->items()[2]->itemProgress(), 1);
    clock.advance(300ms);
    EXPECT_EQ(status->items()[2]->itemProgress(), 1);

    // The height that counts is the one in the media data: the window itself stays 800 high, yet
    // 500 here gives a 120 illustration instead of 160 and a gap of 12 instead of 16. The data is
    // changed first because the second block reads it when built.
    media->setData(MediaQueryData{.size = QSizeF(400, 500)});
    auto* low = new NullStatus({.title = "t",
                                .description = QString("d"),
                                .actions = new test::KitBox({10, 10}),
                                .illustration = searchIllustration()},
                               &window);
    EXPECT_EQ(low->illustration()->sizeHint(), QSize(120, 120));
    ASSERT_EQ(low->items().size(), 4u);
    EXPECT_EQ(low->items()[3]->delay(), 180ms);
    low->setGeometry(window.rect());
    // Qt keeps a child that is added to an already visible window hidden until it is shown itself.
    low->show();
    EXPECT_EQ(low->items()[1]->geometry().top() - low->items()[0]->geometry().bottom() - 1, 12);
}

TEST_F(NullStatusTest, NoEntranceWithAnimationsOff) {
    // The flag is set before the block is built, and the clock is not advanced in this test.
    // Progress must therefore be 1 from the outset; an entrance that merely ran quickly would
    // fail.
    media->setData(MediaQueryData{.size = QSizeF(400, 800), .disableAnimations = true});
    auto* status = new NullStatus({.title = "Off", .illustration = searchIllustration()}, &window);
    status->setGeometry(window.rect());
    window.show();
    EXPECT_EQ(status->illustration()->skipsEntrance(), true);
    EXPECT_EQ(status->illustration()->progress(), 1);
    EXPECT_EQ(status->items()[1]->itemProgress(), 1);
    EXPECT_FALSE(clock.hasTickers());
}

TEST(NullStatusRouteTest, NoEntranceWhileThePageSlidesIn) {
    test::NavigatorHarness harness;
    NullStatus* status = nullptr;
    harness.pushCard([&](QWidget* parent) {
        status = new NullStatus({.title = "Arriving", .illustration = searchIllustration()}, parent);
        return static_cast<QWidget*>(status);
    });
    harness.settle();
    // The pointer is filled when the route calls the builder, so the test stops here instead of
    // dereferencing null if no page was built.
    ASSERT_NE(status, nullptr);
    // After settling, progress 1 could also come from an entrance that played to its end. The skip
    // flag is what tells the two apart.
    EXPECT_EQ(status->illustration()->skipsEntrance(), true);
    EXPECT_EQ(status->illustration()->progress(), 1);
    EXPECT_EQ(status->items()[1]->skipsEntrance(), true);
}

TEST_F(NullStatusTest, LoadingFadesOutAsTheContentScalesIn) {
    auto* loading = new test::KitBox({10, 10});
    auto* content = new test::KitBox({10, 10});
    NullStatusSwitcher* s = switcher({.loading = true,
                                      .loadingStatus = loading,
                                      .emptyStatus = new test::KitBox({10, 10}),
                                      .child = content});
    EXPECT_EQ(s->slot(), NullStatusSlot::loading);
    EXPECT_EQ(s->current(), loading);
    EXPECT_EQ(s->opacityOf(loading), 1);
    // The spinner in the slot sees the slot's animation.
    auto* relay = new ActivityIndicator({.relay = true}, loading);
    relay->show();
    // The indicator was added after the slot had been set up, so the lookup has to succeed through
    // its parents at the time of asking.
    EXPECT_NE(ActivityPresence::maybeOf(relay), nullptr);

    s->setLoading(false);
    EXPECT_EQ(s->current(), content);
    EXPECT_EQ(s->outgoing(), loading);
    EXPECT_EQ(s->scaleOf(content), 0.92);
    // Both children exist during the change, one as outgoing and one as current. At 80 ms the two
    // fades overlap, at 180 ms the outgoing one is dropped while the content is still partly
    // transparent, and at 330 ms the content is at rest.
    clock.advance(80ms);
    EXPECT_LT(s->opacityOf(loading), 1);
    EXPECT_GT(s->opacityOf(content), 0);
    clock.advance(100ms); // 180 ms: the loading status is gone
    EXPECT_EQ(s->outgoing(), nullptr);
    EXPECT_LT(s->opacityOf(content), 1);
    clock.advance(150ms);
    EXPECT_EQ(s->opacityOf(content), 1);
    EXPECT_EQ(s->scaleOf(content), 1);

    // Loaded stays loaded.
    s->setLoading(true);
    // Once content has been reached, a new loading flag neither changes the slot nor starts a
    // transition, which is why no ticker may be running.
    EXPECT_EQ(s->slot(), NullStatusSlot::content);
    EXPECT_FALSE(clock.hasTickers());
}

TEST_F(NullStatusTest, EmptyAndSearchingShowTheNoResultsStatus) {
    auto* empty = new test::KitBox({10, 10});
    NullStatusSwitcher* s =
        switcher({.empty = true, .emptyStatus = empty, .child = new test::KitBox({10, 10})});
    EXPECT_EQ(s->current(), empty);
    // Searching while empty replaces the given empty widget with a NullStatus that the switcher
    // makes itself, titled from the localizations scope.
    s->setSearching(true);
    EXPECT_EQ(s->slot(), NullStatusSlot::noResults);
    auto* status = qobject_cast<NullStatus*>(s->current());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->titleLabel()->text(), "No matching results (fake)");
    // Searching is still on at this point: emptiness is decided first, and searching merely
    // selects which of the two empty statuses appears.
    s->setEmpty(false);
    EXPECT_EQ(s->slot(), NullStatusSlot::content);
}

TEST_F(NullStatusTest, HoldingTheArrivalShowsTheLoadingStatusOnlyAfter400ms) {
    auto* loading = new test::KitBox({10, 10});
    NullStatusSwitcher* fast = switcher({.loading = true,
                                         .loadingStatus = loading,
                                         .emptyStatus = new test::KitBox({10, 10}),
                                         .child = new test::KitBox({10, 10}),
                                         .holdsArrival = true});
    ASSERT_NE(fast->arrivalHold(), nullptr);
    // No slot is chosen while the arrival is held; nullopt stands for that state and differs from
    // the loading slot.
    EXPECT_EQ(fast->slot(), std::nullopt);
    clock.advance(300ms);
    // Loading ends at 300 ms, inside the 400 ms hold, so the content comes without a loading
    // status before it. The following 500 ms carry the clock to 800 ms, showing that the hold does
    // not bring the status up late.
    fast->setLoading(false);
    EXPECT_EQ(fast->slot(), NullStatusSlot::content);
    clock.advance(500ms);
    EXPECT_FALSE(fast->showsLoadingStatus());

    auto* slowLoading = new test::KitBox({10, 10});
    NullStatusSwitcher* slow = switcher({.loading = true,
                                         .loadingStatus = slowLoading,
                                         .emptyStatus = new test::KitBox({10, 10}),
                                         .child = new test::KitBox({10, 10}),
                                         .holdsArrival = true});
    // 390 ms and then 390 + 20 = 410 ms lie on either side of the 400 ms limit.
    clock.advance(390ms);
    EXPECT_EQ(slow->slot(), std::nullopt);
    clock.advance(20ms);
    EXPECT_EQ(slow->slot(), NullStatusSlot::loading);
    EXPECT_EQ(slow->current(), slowLoading);
    slow->setLoading(false);
    clock.advance(400ms);
    EXPECT_EQ(slow->slot(), NullStatusSlot::content);
    EXPECT_FALSE(clock.hasTickers());
    // The first switcher is still alive, so this shows that neither hold leaves a timer behind,
    // whether it was cut short or ran out.
    EXPECT_EQ(clock.timerCount(), 0u);
}
