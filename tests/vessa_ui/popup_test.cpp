/*
 * Checks popups from pure geometry up to whole gestures. Placement, morph and card functions are
 * called directly with numbers, while the anchor, menu and route tests send mouse and key events
 * to a trigger inside a navigator harness. A press on the trigger creates the popup route, the
 * menu's rows write to a log, and a picked action runs after the close. Time comes from the
 * harness clock, so tests pump or advance it to stop in the middle of an animation and settle it
 * to reach the end.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_menu_card.h"
#include "vessa_ui/overlays/popup_morph.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/scrolling/scroll_view.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::NavigatorHarness;

namespace {

// Popups keep 16 from the edges, so this area leaves x from 16 to 384 and y from 16 to 584 for
// them.
constexpr QSizeF kPopupArea(400, 600);

// The margins are zero, so expected positions follow from the anchor, the placement, the avoided
// rectangle and the fixed distances alone.
PopupLayoutDelegate popupTestDelegate(QRectF anchor, PopupPlacement placement,
                                      std::optional<QRectF> avoid = std::nullopt) {
    return PopupLayoutDelegate{anchor, QMarginsF(), placement, avoid};
}

// Records what the menu's rows did.
struct PopupTestLog {
    int picked = 0;
    int manual = 0;
    int subPicked = 0;
    int kept = 0;
};

// Tests address these rows by index: 0 Automatic, 1 Manual, 2 More, 3 Disabled, 4 Keep. A new row
// anywhere but at the end shifts those numbers. The callbacks keep the log's address, so the log
// must outlive the menu.
std::vector<PopupMenuItem> popupTestItems(PopupTestLog* log) {
    std::vector<PopupMenuItem> items;
    items.push_back({.label = "Automatic", .onTap = [log] { ++log->picked; }, .checked = true});
    items.push_back({.label = "Manual",
                     .detail = QString("Pick a line yourself"),
                     .onTap = [log] { ++log->manual; },
                     .checked = false});
    // The children are added before the item goes into the list, because push_back() copies it and
    // later additions would not reach the copy.
    PopupMenuItem more{.label = "More"};
    more.children.push_back({.label = "Sub A", .onTap = [log] { ++log->subPicked; }});
    more.children.push_back({.label = "Sub B", .onTap = [log] { ++log->subPicked; }});
    items.push_back(more);
    // With neither an action nor children this row cannot be picked, which is what disables it.
    items.push_back({.label = "Disabled", .section = PopupMenuSection{QString("Other")}});
    items.push_back({.label = "Keep", .onTap = [log] { ++log->kept; }, .checked = false, .keepsOpen = true});
    return items;
}

// A navigator with a trigger that opens the test menu; `scroll` puts it inside a scroll view.
struct PopupFixture {
    explicit PopupFixture(bool scroll = false, QRect at = QRect(240, 100, 120, 40)) {
        PopupAnchorParams params;
        params.builder = [](QWidget* parent, std::function<void()> open) -> QWidget* {
            auto* region = new PressRegion(PressRegionParams{.onPressed = std::move(open)}, parent);
            region->setObjectName("trigger");
            return region;
        };
        // Runs with this fixture's address and builds new items for each menu, while the counts in
        // the log carry on from one opening to the next.
        params.menuBuilder = [this](QWidget* parent) -> QWidget* {
            return new PopupMenu(popupTestItems(&log), parent);
        };
        QWidget* host = h.home;
        if (scroll) {
            view = new ScrollView(Axis::vertical, h.home);
            view->setGeometry(h.home->rect());
            // The content is 2000 tall so that the view has something to scroll; the trigger then
            // sits inside it instead of directly on the home page.
            auto* content = new test::KitBox(QSize(NavigatorHarness::kWidth, 2000));
            view->setContent(content);
            view->show();
            host = content;
        }
        anchor = new PopupAnchor(params, host);
        anchor->setGeometry(at);
        anchor->show();
        h.settle();
    }
    // Null when no menu exists, so tests assert on it before they use rows.
    PopupMenu* menu() const { return h.navigator->findChild<PopupMenu*>(); }
    AnchoredPopupRoute* route() const {
        // The cast gives null for any other kind of route, so a null result is how the tests see
        // that no popup is on top.
        return dynamic_cast<AnchoredPopupRoute*>(h.navigator->currentRoute());
    }
    QWidget* trigger() const { return anchor->trigger(); }
    QPoint triggerCenter() const { return trigger()->rect().center(); }
    // `w`'s point `local` in the trigger's coordinates (where a carried press keeps arriving).
    QPoint inTrigger(QWidget* w, QPoint local) const {
        // Goes through global coordinates because the two widgets need not share a parent chain
        // below the window.
        return trigger()->mapFromGlobal(w->mapToGlobal(local));
    }
    // Press and release fall on the same point, and a release without movement leaves the menu
    // open.
    void openByTap() {
        test::kitClick(trigger(), triggerCenter());
        h.settle();
    }

    mutable NavigatorHarness h;
    PopupTestLog log;
    // Not owned here: the anchor and the view belong to their Qt parents.
    PopupAnchor* anchor = nullptr;
    ScrollView* view = nullptr;
};

} // namespace

// ---- placement ----

TEST(PopupPlacementTest, OverAnchorPopupsKeepTheirTopAndAreCappedToTheRoomBelow) {
    // Near the bottom: the top stays 8 above the anchor; the height is capped to the room.
    const PopupLayoutDelegate low =
        popupTestDelegate(QRectF(300, 500, 80, 30), PopupPlacement::overAnchorEnd);
    // The right edges line up: 380 - 200 = 180. The top is 500 - 8 = 492 and stays there, although
    // a height of 300 would end at 792.
    EXPECT_EQ(popupPosition(low, kPopupArea, QSizeF(200, 300)), QPointF(180, 492));
    EXPECT_DOUBLE_EQ(popupMaxHeight(low, kPopupArea), 600 - 16 - 492);
    // Never above the top inset, never off the left inset.
    const PopupLayoutDelegate high = popupTestDelegate(QRectF(10, 4, 80, 30), PopupPlacement::overAnchorEnd);
    // Unclamped this would be x = 90 - 200 = -110 and y = 4 - 8 = -4; both are brought to the
    // inset of 16.
    EXPECT_EQ(popupPosition(high, kPopupArea, QSizeF(200, 300)), QPointF(16, 16));
    EXPECT_DOUBLE_EQ(popupMaxHeight(high, kPopupArea), 600 - 32);
    const PopupLayoutDelegate start =
        popupTestDelegate(QRectF(300, 100, 80, 30), PopupPlacement::overAnchorStart);
    // Starting at x = 300 the popup would end at 500, past the right limit of 384, so it moves
    // left to 384 - 200 = 184.
    EXPECT_EQ(popupPosition(start, kPopupArea, QSizeF(200, 300)), QPointF(184, 92));
    // Below a point: the whole inset area.
    EXPECT_DOUBLE_EQ(
        popupMaxHeight(popupTestDelegate(QRectF(50, 500, 0, 20), PopupPlacement::belowPoint), kPopupArea),
        600 - 32);
}

TEST(PopupPlacementTest, BelowPointAvoidsTheRectangleThenFallsBackBelowAndAboveThePoint) {
    const QSizeF child(150, 100);
    struct Case {
        const char* name;
        QRectF anchor;
        std::optional<QRectF> avoid;
        double y;
    };
    // The first case lands at 192. In the second, 50 - 8 - 100 = -58 does not fit, so it goes to
    // 70 + 8 = 78. In the third, above gives -48 and below would end at 668, past 584, so it falls
    // back to the point's lower edge, 330. In the fourth, 560 + 100 = 660 is too low, so it ends
    // at the point's top: 540 - 100 = 440.
    const Case cases[] = {
        {"above the avoided rectangle", QRectF(100, 310, 0, 20), QRectF(100, 300, 50, 20), 300 - 8 - 100},
        {"below it when above does not fit", QRectF(100, 60, 0, 20), QRectF(100, 50, 50, 20), 78},
        {"below the point when neither fits", QRectF(100, 310, 0, 20), QRectF(0, 60, 50, 500), 330},
        {"above the point near the bottom", QRectF(100, 540, 0, 20), std::nullopt, 440},
        {"below the point", QRectF(100, 200, 0, 20), std::nullopt, 220},
    };
    for (const Case& c : cases) {
        const QPointF at = popupPosition(popupTestDelegate(c.anchor, PopupPlacement::belowPoint, c.avoid),
                                         kPopupArea, child);
        EXPECT_EQ(at.y(), c.y) << c.name;
        // The popup starts at the anchor's left edge; 100 + 150 = 250 is well inside the right
        // limit, so x is not shifted.
        EXPECT_EQ(at.x(), 100) << c.name;
    }
}

TEST(PopupPlacementTest, ThePinHoldsTheTopRightCornerUntilTheAnchorOrTheWindowChanges) {
    // Carries state from one call to the next: the first placement fills it and later calls read
    // it, so the order of the calls below matters.
    PopupPin pin;
    const PopupLayoutDelegate d = popupTestDelegate(QRectF(300, 100, 80, 30), PopupPlacement::overAnchorEnd);
    const QPointF first = popupPosition(d, kPopupArea, QSizeF(200, 300), &pin);
    ASSERT_EQ(first, QPointF(180, 92));
    // A submenu widens and lengthens the popup: the top-right corner stays.
    const QPointF wider = popupPosition(d, kPopupArea, QSizeF(260, 380), &pin);
    // The held corner is at x = 180 + 200 = 380 and y = 92, so a width of 260 puts the left edge
    // at 120.
    EXPECT_EQ(wider, QPointF(380 - 260, 92));
    // Another delegate placing alike still holds.
    const PopupLayoutDelegate same = d;
    // An equal copy counts as the same anchor, so a delegate rebuilt with the same values does not
    // release the pin.
    EXPECT_EQ(popupPosition(same, kPopupArea, QSizeF(200, 300), &pin), first);
    // The window resized: placed anew (here the anchor's right edge counts again).
    const QPointF resized = popupPosition(d, QSizeF(500, 700), QSizeF(260, 380), &pin);
    EXPECT_EQ(resized, QPointF(120, 92));
    const PopupLayoutDelegate moved =
        popupTestDelegate(QRectF(200, 100, 80, 30), PopupPlacement::overAnchorEnd);
    // The anchor's right edge is now 280, so the popup starts at 280 - 200 = 80 instead of hanging
    // from the old corner at 380.
    EXPECT_EQ(popupPosition(moved, QSizeF(500, 700), QSizeF(200, 300), &pin), QPointF(80, 92));
}

// ---- morph and card geometry ----

TEST(PopupGeometryTest, MorphOpensFromTheAnchorAndReturnsIntoIt) {
    const QRectF box(100, 80, 220, 300);
    const QRectF anchor(240, 88, 80, 30);
    // A bare source's droplet starts 24 wider and 12 taller than the trigger.
    const QRectF drop = popupDropAnchor(anchor, true);
    // 80 + 24 = 104 and 30 + 12 = 42.
    EXPECT_EQ(drop.size(), QSizeF(104, 42));
    const PopupOpening start = popupOpeningOf(0, box, drop, true);
    ASSERT_TRUE(start.droplet);
    EXPECT_EQ(start.droplet->size(), drop.size());
    EXPECT_EQ(start.droplet->center(), drop.center());
    EXPECT_DOUBLE_EQ(start.reveal, 0);
    // The body starts as a pill of the drop's height × 0.41 plus its excess width.
    EXPECT_NEAR(start.rect.height(), 0.41 * 42, 1e-9);
    EXPECT_NEAR(start.rect.width(), 0.41 * 42 + (104 - 42), 1e-9);
    // At time 0 the droplet has the size of the drop, so the trigger's picture inside it keeps its
    // own 80 by 30 and does not jump.
    EXPECT_EQ(popupGlyphIn(*start.droplet, anchor, drop).size(), anchor.size());
    // Settled: the whole box with corners of 24 and no droplet left to see.
    const PopupOpening late = popupOpeningOf(2.0, box, drop, false);
    EXPECT_FALSE(late.droplet);
    // The tolerance is there because the motion comes close to its end value without having to hit
    // it exactly.
    EXPECT_NEAR(late.rect.left(), box.left(), 1e-3);
    EXPECT_NEAR(late.rect.bottom(), box.bottom(), 1e-3);
    EXPECT_NEAR(late.radius, 24, 1e-3);
    // The pulse reaches its peak of 1 when the time equals the second argument, and it starts from
    // exactly 0.
    EXPECT_NEAR(popupPulse(0.098, 0.098, 3.3), 1.0, 1e-12);
    EXPECT_EQ(popupPulse(0, 0.098, 3.3), 0);

    // The return: at 0.5 s everything is back in the drop and the bridge has snapped.
    const PopupReturn end = popupReturnOf(0.5, box, drop, std::nullopt);
    EXPECT_DOUBLE_EQ(end.d, 1);
    EXPECT_NEAR(end.rect.center().x(), drop.center().x(), 1e-9);
    EXPECT_NEAR(end.rect.center().y(), drop.center().y(), 1e-9);
    // Compared exactly: the droplet must end on the drop itself, where the real trigger takes
    // over.
    EXPECT_EQ(end.droplet, drop);
    EXPECT_DOUBLE_EQ(end.bridge, 0);
    EXPECT_DOUBLE_EQ(end.fade, 0);
    // At its start the body is the card (or where an interrupted opening stood).
    const PopupReturn begin = popupReturnOf(0, box, drop, std::nullopt);
    EXPECT_NEAR(begin.rect.width(), box.width(), 1e-9);
    EXPECT_DOUBLE_EQ(begin.fade, 1);
    // An opening stopped after 0.05 s. Handed to the return, it replaces the full card as the
    // starting shape, so the body shrinks from the width it had and not from 220.
    const PopupOpening halfway = popupOpeningOf(0.05, box, drop, true);
    const PopupReturn interrupted = popupReturnOf(0, box, drop, halfway);
    EXPECT_NEAR(interrupted.rect.width(), halfway.rect.width(), 1e-9);
    EXPECT_LT(interrupted.fade, 1);

    // Without a picture: 80 % and gone at the end.
    EXPECT_DOUBLE_EQ(popupFadeCloseOf(1).scale, 0.8);
    EXPECT_DOUBLE_EQ(popupFadeCloseOf(1).opacity, 0);
    EXPECT_DOUBLE_EQ(popupFadeCloseOf(0).scale, 1);
}

TEST(PopupGeometryTest, AMenuCardGrowsFromItsRowAndOvershootsPastTheBox) {
    const QSizeF box(200, 300);
    const PopupCardOrigin origin{60, 44};
    // At progress 0 the card covers its row, 8 in from each side: 200 - 16 = 184 wide, at the
    // row's top of 60 and height of 44.
    EXPECT_EQ(popupCardRect(box, 0, origin), QRectF(8, 60, 184, 44));
    EXPECT_DOUBLE_EQ(popupCardRadius(0, origin), 16);
    EXPECT_EQ(popupCardRect(box, 1, origin), QRectF(0, 0, 200, 300));
    // Progress may pass 1, and the rectangle then goes on beyond the box instead of being clamped.
    const QRectF over = popupCardRect(box, 1.1, origin);
    EXPECT_LT(over.left(), 0);
    EXPECT_GT(over.bottom(), 300);
    // The radius is not clamped either: from 16 at the start towards 24, progress 1.1 gives 16 + 8
    // × 1.1 = 24.8.
    EXPECT_NEAR(popupCardRadius(1.1, origin), 24.8, 1e-9);
    // Without an origin row there is nothing to grow from, so progress is ignored and the card has
    // its full size and radius.
    EXPECT_EQ(popupCardRect(box, 0.3, std::nullopt), QRectF(0, 0, 200, 300));
    EXPECT_DOUBLE_EQ(popupCardRadius(0.3, std::nullopt), 24);

    // Hits only inside the rectangle.
    PopupMenuCard card;
    card.resize(200, 300);
    card.setParams({.progress = 0, .origin = origin});
    // The card now spans y from 60 to 104, so 80 is a hit and 20 is not, although the widget
    // itself is 300 high.
    EXPECT_TRUE(card.hits(QPointF(100, 80)));
    EXPECT_FALSE(card.hits(QPointF(100, 20)));
}

TEST(PopupGeometryTest, TwentyRowsShow346PixelsAndScroll) {
    EXPECT_DOUBLE_EQ(popupMenuMaxHeight(1.0), 346);
    EXPECT_DOUBLE_EQ(popupMenuRowExtent(1.0), 44);
    NavigatorHarness h;
    std::vector<PopupMenuItem> items;
    for (int i = 0; i < 20; ++i)
        items.push_back({.label = QString("Line %1").arg(i), .onTap = [] {}, .checked = i == 15});
    auto* menu = new PopupMenu(items, h.home);
    // No route lays this menu out, so the test gives it the size it asks for.
    menu->resize(menu->sizeHint());
    menu->show();
    h.settle();
    // Twenty rows of 44 need at least 880, far above the cap of 346.
    EXPECT_EQ(menu->card(0)->height(), 346);
    ScrollView* scroll = menu->scrollView(0);
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->canDrag());
    // The checked row is brought near the middle.
    EXPECT_GT(scroll->position()->pixels(), 0);
    PressRegion* checked = menu->row(0, 15);
    const int top = checked->mapTo(scroll, QPoint(0, 0)).y();
    // The free height is split 6 parts above the row to 7 below. A view of 346 and a row of 44
    // would leave 302, which puts the row near 139.
    EXPECT_NEAR(top, (scroll->height() - checked->height()) * 6.0 / 13.0, 2);
}

// ---- anchor, route and menu ----

TEST(PopupAnchorTest, InAScrollViewATapOpensOnReleaseAndAQuickDragScrolls) {
    PopupFixture f(true);
    // The delay is not fixed when the anchor is built; the press sets it to 100 ms here, which
    // gives the scroll view time to claim a drag.
    EXPECT_EQ(f.anchor->recognizer().delay, 0ms);
    test::kitMouseDown(f.trigger(), f.triggerCenter());
    EXPECT_EQ(f.anchor->recognizer().delay, 100ms);
    EXPECT_EQ(f.route(), nullptr);
    test::kitMouseUp(f.trigger(), f.triggerCenter());
    // Asserted right after the release, before any frame is run: the tap itself pushes the route.
    ASSERT_NE(f.route(), nullptr);
    f.h.settle();
    f.h.navigator->pop();
    f.h.settle();
    EXPECT_EQ(f.route(), nullptr);

    // A drag within 100 ms scrolls and opens nothing.
    const double before = f.view->position()->pixels();
    QPoint at = f.triggerCenter();
    test::kitMouseDown(f.trigger(), at);
    // Six steps of 10 move the pointer up by 60. The loop does not advance the clock, so the drag
    // stays within the delay, and moving up raises the scroll position.
    for (int i = 0; i < 6; ++i) {
        at.ry() -= 10;
        test::kitMouseMove(f.trigger(), at);
    }
    test::kitMouseUp(f.trigger(), at);
    f.h.settle();
    EXPECT_EQ(f.route(), nullptr);
    EXPECT_GT(f.view->position()->pixels(), before);
}

TEST(PopupAnchorTest, PressSlideAndReleasePicksTheRowOnceAfterTheCloseAndAStillReleaseStaysOpen) {
    PopupFixture f;
    test::kitMouseDown(f.trigger(), f.triggerCenter());
    // Outside a scroll view the press alone pushes the route; no release is needed.
    AnchoredPopupRoute* route = f.route();
    ASSERT_NE(route, nullptr);
    // Before the trigger's picture exists the popup paints nothing and the trigger still shows.
    EXPECT_TRUE(route->morph()->paintsNothing());
    EXPECT_FALSE(f.anchor->isTriggerHidden());
    f.h.settle();
    EXPECT_TRUE(f.anchor->isTriggerHidden());
    EXPECT_TRUE(f.anchor->holdsSourceImage());
    EXPECT_FALSE(route->morph()->paintsNothing());
    PopupMenu* menu = f.menu();
    ASSERT_NE(menu, nullptr);
    PressRegion* manual = menu->row(0, 1);
    ASSERT_NE(manual, nullptr);
    // The trigger still receives the moves of the press that began on it, so the row's centre is
    // expressed in the trigger's coordinates.
    const QPoint target = f.inTrigger(manual, manual->rect().center());
    test::kitMouseMove(f.trigger(), f.triggerCenter() + QPoint(0, 6));
    test::kitMouseMove(f.trigger(), target);
    // The menu highlights the row although the events went to the trigger, so the press has been
    // carried over.
    EXPECT_EQ(menu->pressed(), 1);
    EXPECT_TRUE(static_cast<QWidget*>(manual)->isVisible());
    test::kitMouseUp(f.trigger(), target);
    // Picked: the action waits for the shrink back into the trigger.
    EXPECT_EQ(f.log.manual, 0);
    f.h.settle();
    EXPECT_EQ(f.log.manual, 1);
    EXPECT_EQ(f.route(), nullptr);
    // After closing: no tickers, the trigger back and its picture let go.
    EXPECT_FALSE(f.h.clock.hasTickers());
    EXPECT_FALSE(f.anchor->isTriggerHidden());
    EXPECT_FALSE(f.anchor->holdsSourceImage());

    // A release without movement leaves the menu open for taps.
    test::kitClick(f.trigger(), f.triggerCenter());
    f.h.settle();
    ASSERT_NE(f.route(), nullptr);
    // The sum is still the 1 from the first pick, so the second click has opened the menu without
    // activating a row.
    EXPECT_EQ(f.log.manual + f.log.picked, 1);
    PressRegion* automatic = f.menu()->row(0, 0);
    test::kitClick(automatic, automatic->rect().center());
    f.h.settle();
    EXPECT_EQ(f.log.picked, 1);
    EXPECT_EQ(f.route(), nullptr);
}

TEST(PopupMenuTest, AHoldOpensASubmenuAndTheReleaseRightAfterActivatesNothing) {
    PopupFixture f;
    f.openByTap();
    PopupMenu* menu = f.menu();
    ASSERT_NE(menu, nullptr);
    PressRegion* more = menu->row(0, 2);
    // Taken while the row is still uncovered, and in the menu's coordinates, so the release can
    // later be sent to the same spot.
    const QPoint at = menu->mapFromGlobal(more->mapToGlobal(more->rect().center()));
    test::kitMouseDown(more, more->rect().center());
    EXPECT_EQ(menu->pressed(), 2);
    // 399 ms and then 2 ms more put the two checks on either side of 400 ms.
    f.h.clock.advance(399ms);
    EXPECT_EQ(menu->levelCount(), 1);
    f.h.clock.advance(2ms);
    EXPECT_EQ(menu->levelCount(), 2);
    // The index -1 is the header row of the submenu, which now lies under the pointer. A release
    // counted as a tap there would fold the submenu again.
    EXPECT_EQ(menu->pressed(), -1);
    test::kitMouseUp(menu, at);
    f.h.settle();
    EXPECT_EQ(menu->levelCount(), 2);
    EXPECT_EQ(f.log.subPicked, 0);
    ASSERT_NE(f.route(), nullptr);
    // The submenu card rose from the row and widened by 12 %.
    EXPECT_GT(menu->card(1)->width(), menu->card(0)->width());
    EXPECT_DOUBLE_EQ(menu->unfoldValue(), 1);
    // Its rows work; picking one closes everything.
    PressRegion* sub = menu->row(1, 1);
    ASSERT_NE(sub, nullptr);
    test::kitClick(sub, sub->rect().center());
    f.h.settle();
    EXPECT_EQ(f.log.subPicked, 1);
    EXPECT_EQ(f.route(), nullptr);
}

TEST(PopupMenuTest, HeaderAndDimmedParentTapsFoldAndEscapeFoldsBeforeClosing) {
    PopupFixture f;
    f.openByTap();
    PopupMenu* menu = f.menu();
    // A failed assertion in here leaves only this lambda, not the whole test.
    auto openSub = [&] {
        PressRegion* more = menu->row(0, 2);
        test::kitClick(more, more->rect().center());
        f.h.settle();
        ASSERT_EQ(menu->levelCount(), 2);
    };
    openSub();
    PressRegion* header = menu->row(1, -1);
    ASSERT_NE(header, nullptr);
    test::kitClick(header, header->rect().center());
    // Folding starts with the tap, but the level is dropped only when the animation has run, hence
    // the settle() before the count.
    EXPECT_TRUE(menu->isFolding());
    f.h.settle();
    EXPECT_EQ(menu->levelCount(), 1);

    openSub();
    // A point on the dimmed parent card outside the submenu card.
    PopupMenuCard* parent = menu->card(0);
    PopupMenuCard* top = menu->card(1);
    QPoint onParent;
    // Walks down the middle of the parent card in steps of 4 until a point is on that card but not
    // under the submenu. Half the width is never 0 here, so a point that was found cannot be
    // mistaken for the null start value.
    for (int y = 0; y < parent->height() && onParent.isNull(); y += 4) {
        const QPoint p(parent->width() / 2, y);
        if (!top->geometry().contains(parent->mapTo(menu, p)) && parent->hits(p)) onParent = p;
    }
    ASSERT_FALSE(onParent.isNull());
    test::kitClick(parent, onParent);
    f.h.settle();
    EXPECT_EQ(menu->levelCount(), 1);

    openSub();
    // With a submenu open the first Escape folds one level and the route stays; the next one
    // reaches the base.
    QTest::keyClick(menu, Qt::Key_Escape);
    f.h.settle();
    EXPECT_EQ(menu->levelCount(), 1);
    ASSERT_NE(f.route(), nullptr);
    // A back request at the base closes the menu.
    QTest::keyClick(menu, Qt::Key_Escape);
    f.h.settle();
    EXPECT_EQ(f.route(), nullptr);
    // Folding and dismissing must not run the action of any row.
    EXPECT_EQ(f.log.picked + f.log.manual + f.log.subPicked, 0);
}

TEST(PopupMenuTest, KeepsOpenRowsFlipTheirMarkAndDisabledRowsNeverHighlight) {
    PopupFixture f;
    f.openByTap();
    PopupMenu* menu = f.menu();
    PressRegion* keep = menu->row(0, 4);
    test::kitClick(keep, keep->rect().center());
    f.h.settle();
    EXPECT_EQ(f.log.kept, 1);
    ASSERT_NE(f.route(), nullptr);
    // The menu keeps the flipped mark apart from the item it was given, so isChecked() is true
    // while the item still says false.
    EXPECT_TRUE(menu->isChecked(menu->items()[4]));
    EXPECT_EQ(menu->items()[4].checked, false);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(keep);
    ASSERT_NE(node, nullptr);
    // Screen readers must be told the flipped mark, not the value in the item.
    EXPECT_TRUE(node->state().checked);

    PressRegion* disabled = menu->row(0, 3);
    test::kitMouseDown(disabled, disabled->rect().center());
    // An empty value means that no row is highlighted, which differs from -1, the header.
    EXPECT_EQ(menu->pressed(), std::nullopt);
    test::kitMouseUp(disabled, disabled->rect().center());
    f.h.settle();
    EXPECT_FALSE(disabled->isActive());
    EXPECT_EQ(menu->pressed(), std::nullopt);
    ASSERT_NE(f.route(), nullptr);

    // The keyboard: arrows skip the disabled row, Enter picks.
    QTest::keyClick(menu, Qt::Key_Down);
    // With nothing highlighted the first Down goes to row 0. Three more go to 1, 2 and then 4,
    // past the disabled row 3.
    EXPECT_EQ(menu->pressed(), 0);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->pressed(), 4);
    // Two steps up from 4 skip 3 again and stop at 2 and then 1, so Return picks Manual.
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Up);
    QTest::keyClick(menu, Qt::Key_Return);
    f.h.settle();
    EXPECT_EQ(f.log.manual, 1);
    EXPECT_EQ(f.route(), nullptr);
}

TEST(PopupRouteTest, ADismissalDuringOpeningStillTakesTheFullClose) {
    // With a picture the popup shrinks back into its source in 500 ms; without one it fades in 200
    // ms.
    for (bool picture : {true, false}) {
        NavigatorHarness h;
        AnchoredPopupParams params;
        params.source = [] { return QRectF(240, 100, 120, 40); };
        params.builder = [](QWidget* parent) {
            return new PopupMenu({{.label = "One", .onTap = [] {}}}, parent);
        };
        PopupSourceImage image;
        // The route is given only the address of this image, so the image has to stay alive until
        // the popup is gone.
        image.setImage(QImage(120, 40, QImage::Format_ARGB32_Premultiplied));
        if (picture) params.sourceImage = &image;
        auto route = std::make_unique<AnchoredPopupRoute>(params);
        // Ownership moves to the navigator below; this pointer may be used until the route is
        // disposed, which the flag reports.
        AnchoredPopupRoute* r = route.get();
        EXPECT_EQ(r->reverseTransitionDuration(), picture ? 500ms : 200ms);
        bool gone = false;
        QObject::connect(r, &Route::disposed, [&gone] { gone = true; });
        h.navigator->push(std::move(route));
        // Five frames leave the opening started but less than half done, and the two assertions
        // below make sure of that.
        for (int i = 0; i < 5; ++i)
            h.clock.pump();
        ASSERT_GT(r->animation()->value(), 0);
        ASSERT_LT(r->animation()->value(), 0.5);
        const FrameTime start = h.clock.now();
        h.navigator->pop();
        if (!picture) {
            h.clock.pump();
            h.clock.pump();
            ASSERT_TRUE(r->morph()->fadeClose());
            EXPECT_LT(r->morph()->fadeClose()->scale, 1);
        }
        // The limit of two seconds turns a close that never ends into a failed check instead of an
        // endless loop.
        while (!gone && h.clock.now() - start < 2s)
            h.clock.pump();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(h.clock.now() - start);
        // A close shortened to match the unfinished opening would take less than half: under 250
        // or 100 ms, well outside the tolerance of 40.
        EXPECT_NEAR(double(took.count()), picture ? 500 : 200, 40) << picture;
        h.settle();
        EXPECT_FALSE(h.clock.hasTickers());
    }
}

namespace {
class PopupTestPressCounter : public test::KitBox {
public:
    using KitBox::KitBox;
    int presses = 0;

protected:
    // Accepting the event keeps it from going on to the parent, so one press is counted once and
    // goes no further.
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }
};
} // namespace

TEST(PopupRouteTest, APressOutsideANonModalPopupClosesItAndReachesTheWidgetBelow) {
    NavigatorHarness h;
    auto* below = new PopupTestPressCounter(QSize(100, 100), h.home);
    below->setGeometry(20, 400, 100, 100);
    below->show();
    AnchoredPopupParams params;
    // A small source well above the counting widget, so the popup does not cover the point that is
    // pressed later.
    params.source = [] { return QRectF(40, 100, 20, 20); };
    params.placement = PopupPlacement::belowPoint;
    params.modal = false;
    params.builder = [](QWidget* parent) {
        return new PopupMenu({{.label = "Copy", .onTap = [] {}}}, parent);
    };
    h.navigator->push(std::make_unique<AnchoredPopupRoute>(params));
    h.settle();
    // The layer lies over the page and gets the press first. The click is therefore sent to it, at
    // the point that lies over the widget below.
    auto* layer = h.navigator->findChild<QWidget*>("popup-layer");
    ASSERT_NE(layer, nullptr);
    const QPoint at = layer->mapFromGlobal(below->mapToGlobal(QPoint(50, 50)));
    test::kitClick(layer, at);
    h.settle();
    // Exactly one: the press is passed on, and not delivered a second time when the popup closes.
    EXPECT_EQ(below->presses, 1);
    EXPECT_EQ(h.navigator->currentRoute(), h.navigator->firstRoute());
}

TEST(PopupRouteTest, AMenuOpenedNearTheBottomIsCappedToTheRoomAndScrolls) {
    PopupFixture f(false, QRect(240, 480, 120, 40));
    f.openByTap();
    PopupMenu* menu = f.menu();
    ASSERT_NE(menu, nullptr);
    const QRect inNavigator(menu->mapTo(f.h.navigator, QPoint(0, 0)), menu->size());
    // The trigger starts at 480 and the popup sits 8 above it, even though that leaves little room
    // below.
    EXPECT_EQ(inNavigator.top(), 480 - 8);
    EXPECT_LE(inNavigator.bottom(), NavigatorHarness::kHeight - 16);
    // The size hint is the height the menu would like; being smaller than that is what makes the
    // scroll view draggable.
    EXPECT_LT(menu->height(), menu->sizeHint().height());
    EXPECT_TRUE(menu->scrollView(0)->canDrag());
}

TEST(PopupValueTextTest, ANewValueResizesSmoothlyWhileTheOldOneFadesOut) {
    NavigatorHarness h;
    auto* text = new PopupValueText("Automatic selection", h.home);
    text->show();
    // Measured before the change, as the upper limit for the width seen in the middle of it.
    const int wide = text->sizeHint().width();
    text->setValue("Tokyo");
    h.clock.pump();
    h.clock.pump();
    // Two frames in, the animation has begun but not ended, so the hint must lie strictly between
    // the old and the new width.
    const int during = text->sizeHint().width();
    // Mid-change both texts paint, the old one blurred.
    text->resize(text->sizeHint());
    EXPECT_FALSE(text->grab().isNull());
    h.settle();
    const int narrow = text->sizeHint().width();
    EXPECT_LT(narrow, wide);
    EXPECT_GT(during, narrow);
    EXPECT_LT(during, wide);
    EXPECT_EQ(text->value(), "Tokyo");
    EXPECT_FALSE(h.clock.hasTickers());
}
