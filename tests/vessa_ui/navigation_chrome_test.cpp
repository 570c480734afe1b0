/*
 * Exercises the navigation dock, sidebar and bottom bar, from their geometry functions up to whole
 * widgets driven by simulated mouse, touch and keyboard input. Time moves through a manual clock,
 * so a gesture is a fixed series of input events and frames, and a test then settles the clock and
 * checks where the springs rest, which choices were reported and that no ticker is left.
 * DockHarness supplies the window, media data, clock and record of choices for most dock tests;
 * sidebar tests with widgets use a NavigatorHarness. A choice is reported through a callback; the
 * caller moves the selection.
 */
#include "tests/support/kit_testing.h"
#include "tests/support/navigator_testing.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tooltip.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/foundation/spring.h"
#include "vessa_ui/shell/bar_item_presence.h"
#include "vessa_ui/shell/navigation_bar.h"
#include "vessa_ui/shell/navigation_dock.h"
#include "vessa_ui/shell/navigation_sidebar.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/hct/hct.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;

namespace {

// Built on the first call and then shared by every destination that asks for it, so a test must
// not change the shape it gets back.
GlyphPtr navTestGlyph() {
    static const GlyphPtr g = [] {
        auto glyph = std::make_shared<Glyph>();
        glyph->shapes.push_back(std::make_shared<GlyphPolyline>(
            GlyphRole::line, std::vector<GlyphVertex>{{4, 4}, {20, 4}, {20, 20}, {4, 20}}, true));
        return GlyphPtr(glyph);
    }();
    return g;
}

std::vector<NavigationDockDestination> dockDestinations(int n) {
    std::vector<NavigationDockDestination> out;
    for (int i = 0; i < n; ++i)
        out.push_back({navTestGlyph(), QStringLiteral("Tab %1").arg(i)});
    return out;
}

// A 600-wide window with a dock of `n` destinations at its bottom, on a manual clock.
struct DockHarness {
    explicit DockHarness(int n = 5, int selected = 1, Qt::LayoutDirection direction = Qt::LeftToRight)
        : DockHarness(dockDestinations(n), selected, direction) {}
    DockHarness(std::vector<NavigationDockDestination> destinations, int selected,
                Qt::LayoutDirection direction = Qt::LeftToRight, MediaQueryData media = {}) {
        window.resize(600, 200);
        window.setLayoutDirection(direction);
        media.size = QSizeF(600, 200);
        // Must exist before the dock is measured below: sizeHint() counts the bottom padding and
        // the text scale, and the dock is placed by that height.
        new MediaQuery(media, &window);
        // The callback captures this, so the harness has to stay where it was built. The window
        // owns the dock, and the bar pointer taken below is borrowed from it.
        dock = new NavigationDock(
            std::move(destinations), selected, [this](int i) { chosen.push_back(i); }, &window);
        dock->setGeometry(0, 200 - int(dock->sizeHint().height()), 600, dock->sizeHint().height());
        window.show();
        bar = dock->bar();
    }
    // The centre of slot i in the dock's coordinates (counted from the leading edge).
    QPoint slotCentre(int i) const {
        // Bar padding of 4, then the inset, then whole and half steps. For five slots on the
        // 558-wide bar, slot 1 is at 4 + 4 + 1.5 × 108.4 = 170.6 from the leading edge, which
        // right to left becomes 558 − 170.6 = 387.4 from the left.
        const dock::DockLayout l = bar->layout();
        const double fromLead = 4 + l.inset + (i + 0.5) * l.step;
        const double x = bar->isRightToLeft() ? bar->width() - fromLead : fromLead;
        return bar->mapTo(dock, QPoint(int(std::round(x)), bar->height() / 2));
    }
    // Runs frames until nothing ticks, but stops after 600, about 10 s of clock time, so a spring
    // that does not come to rest fails a later hasTickers() check instead of hanging the run.
    void settle() {
        for (int i = 0; i < 600 && clock.hasTickers(); ++i)
            clock.pump();
    }
    // A mouse hovering (no button) at `at` in the dock's coordinates, delivered to the widget under
    // it as the window would (QTest's button-less move only moves the cursor).
    void hover(QPoint at) {
        const QPoint inWindow = dock->mapTo(&window, at);
        QWidget* target = window.childAt(inWindow);
        // A fatal assertion in a helper returns from the helper and not from the test, so the
        // caller goes on without the move having been sent.
        ASSERT_NE(target, nullptr);
        const QPoint local = target->mapFrom(&window, inWindow);
        QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier, QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(target, &move);
    }
    // Declared first, so it is built before the window and outlives the widgets in it when the
    // harness is destroyed. One pump is a 60 Hz frame.
    ManualFrameClock clock{std::chrono::microseconds(16667)};
    QWidget window;
    NavigationDock* dock = nullptr;
    FloatingNavigationBar* bar = nullptr;
    std::vector<int> chosen;
};

} // namespace

TEST(NavigationDockTest, LayoutSlotsAndFlings) {
    // 600 wide: 600 − 42 − 8 = 550 inside the bar's padding.
    const dock::DockLayout five = dock::dockLayoutOf(550, 5);
    // The step is (550 − 8) / 5 = 108.4 and the lens is 8 wider. The inset is half of what the
    // lens exceeds a step by, (116.4 − 108.4) / 2 = 4, so the lens on slot 0 starts flush with the
    // padded area.
    EXPECT_NEAR(five.step, 108.4, 1e-9);
    EXPECT_NEAR(five.lensWidth, 116.4, 1e-9);
    EXPECT_NEAR(five.inset, 4, 1e-9);
    const dock::DockLayout eight = dock::dockLayoutOf(550, 8);
    // Eight slots would give a lens of 542 / 8 + 8 = 75.75, so a width of 84 takes over: the step
    // becomes (550 − 84) / 7 = 66.571 and the inset (84 − 66.571) / 2 = 8.714. Two insets and
    // eight steps still add up to 550.
    EXPECT_NEAR(eight.lensWidth, 84, 1e-9);
    EXPECT_NEAR(eight.step, 66.571, 1e-3);
    EXPECT_NEAR(eight.inset, 8.714, 1e-3);
    EXPECT_EQ(dock::dockLayoutOf(550, 1), (dock::DockLayout{4, 550, 542}));
    EXPECT_EQ(dock::dockLayoutOf(550, 0), (dock::DockLayout{4, 550, 542}));
    // Slot positions: centres are whole, the ends rubber-band by 0.35.
    const double barWidth = 558;
    EXPECT_NEAR(dock::slotPositionAt(4 + 4 + 2.5 * 108.4, barWidth, five, 5, false), 2, 1e-9);
    // An x of −200 lies about 2.4 slots before slot 0, and 2000 nearly 14 slots past slot 4; both
    // come back less than 0.35 of a slot beyond the end.
    const double before = dock::slotPositionAt(-200, barWidth, five, 5, false);
    const double after = dock::slotPositionAt(2000, barWidth, five, 5, false);
    EXPECT_LT(before, 0);
    EXPECT_GT(before, -0.35);
    EXPECT_GT(after, 4);
    EXPECT_LT(after, 4.35);
    EXPECT_NEAR(dock::slotPositionAt(barWidth - (8 + 2.5 * 108.4), barWidth, five, 5, true), 2, 1e-9);
    // A step of zero or below has no slots to divide by, so the answer is slot 0.
    EXPECT_EQ(dock::slotPositionAt(10, 0, dock::DockLayout{4, 0, 0}, 3, false), 0);
    EXPECT_EQ(dock::slotPositionAt(10, 10, dock::DockLayout{4, 0, -3}, 3, false), 0);
    EXPECT_EQ(dock::indexAt(-0.3, 5), 0);
    EXPECT_EQ(dock::indexAt(4.3, 5), 4);
    // Far or broken positions still land on an end, never through an overflowing conversion.
    EXPECT_EQ(dock::indexAt(1e300, 5), 4);
    EXPECT_EQ(dock::indexAt(-1e300, 5), 0);
    EXPECT_EQ(dock::indexAt(INFINITY, 5), 4);
    // NaN compares false with everything, so clamping alone would not catch it; it still has to
    // give a valid index.
    EXPECT_EQ(dock::indexAt(NAN, 5), 0);
    EXPECT_EQ(dock::indexAt(3, 0), 0);
    // A fifth of the distance from the nearest slot: 2 + 0.2 × 0.4 = 2.08. As half a slot is the
    // furthest one can be from a centre, the lean stays within 0.1, the bound the hover test
    // checks.
    EXPECT_NEAR(dock::leanAt(2.4, 5), 2.08, 1e-9);
    // A fling goes at most one slot from the press.
    EXPECT_EQ(dock::flingSlot(2, 5000, 108.4, false, 2, 5), 3);
    // With a step of 108.4, 5000 px/s moves on one slot and 100 px/s none. The bool turns the
    // direction round for right to left, the ends clamp, and a zero step or NaN velocity leaves
    // the slot as it is.
    EXPECT_EQ(dock::flingSlot(2, 100, 108.4, false, 2, 5), 2);
    EXPECT_EQ(dock::flingSlot(4, 5000, 108.4, false, 4, 5), 4);
    EXPECT_EQ(dock::flingSlot(2, 5000, 108.4, true, 2, 5), 1);
    EXPECT_EQ(dock::flingSlot(2, 5000, 0, false, 2, 5), 2);
    EXPECT_EQ(dock::flingSlot(2, NAN, 108.4, false, 2, 5), 2);
    EXPECT_EQ(dock::flingSlot(0, -5000, 108.4, false, 0, 5), 0);
    // The bar's height and the room it takes.
    EXPECT_EQ(dock::heightOf(1), 62);
    EXPECT_EQ(dock::heightOf(2), 72);
    EXPECT_EQ(dock::insetOf(1, 0), 83);
    // 106 is the height of 72 plus the bottom padding of 34; without padding the room is 83, which
    // is 62 plus 21.
    EXPECT_EQ(dock::insetOf(2, 34), 106);
    // The first number over the second, held between 0.9 and 1: 40 / 50 = 0.8 is raised to 0.9, 48
    // / 50 = 0.96 stands, and 60 / 50 is cut to 1.
    EXPECT_EQ(dock::labelScaleOf(40, 50), 0.9);
    EXPECT_EQ(dock::labelScaleOf(48, 50), 0.96);
    EXPECT_EQ(dock::labelScaleOf(60, 50), 1);
    // The plain dock's shadows are three times as strong in the dark.
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        const std::vector<BoxShadow> shadows = dock::dockShadows(defaultColorScheme(b));
        const double k = b == Brightness::dark ? 3 : 1;
        ASSERT_EQ(shadows.size(), 2u);
        EXPECT_NEAR(shadows[0].color.alphaF(), 0.08 * k, 1e-3);
        EXPECT_EQ(shadows[0].offset, QPointF(0, 8));
        EXPECT_EQ(shadows[0].blurRadius, 24);
        EXPECT_NEAR(shadows[1].color.alphaF(), 0.04 * k, 1e-3);
        EXPECT_EQ(shadows[1].offset, QPointF(0, 1));
        EXPECT_EQ(shadows[1].blurRadius, 3);
    }
}

TEST(NavigationDockTest, LensGeometryJellyAndWhichItemsAreTinted) {
    const QRectF rest = dock::lensRectOf(54, 0, 108.4, 2, 0, 116.4);
    EXPECT_NEAR(rest.center().x(), 2.5 * 108.4, 1e-9);
    EXPECT_NEAR(rest.width(), 116.4, 1e-9);
    EXPECT_NEAR(rest.height(), 54, 1e-9);
    const QRectF lifted = dock::lensRectOf(54, 1, 108.4, 2, 0, 116.4);
    EXPECT_NEAR(lifted.width(), 132.4, 1e-9);
    EXPECT_NEAR(lifted.height(), 70, 1e-9);
    // Jelly widens by its own amount and flattens by 1.4 times as much, so 0.1 gives factors of
    // 1.1 and 1 − 0.14 = 0.86.
    const QRectF jelly = dock::lensRectOf(54, 0, 108.4, 2, 0.1, 116.4);
    EXPECT_NEAR(jelly.width(), 116.4 * 1.1, 1e-9);
    EXPECT_NEAR(jelly.height(), 54 * 0.86, 1e-9);
    EXPECT_EQ(dock::jellyTarget(0, 0), 0);
    EXPECT_NEAR(dock::jellyTarget(3, 0), 0.2 * std::tanh(1.0), 1e-12);
    // A first value of 3 gives about 0.152 on the tanh curve. When the second value opposes the
    // first it counts as braking and takes off up to 0.15, here leaving about 0.038; with equal
    // signs it changes nothing.
    EXPECT_NEAR(dock::jellyTarget(-3, 25), 0.2 * std::tanh(1.0) - 0.15 * std::tanh(1.0), 1e-12);
    EXPECT_NEAR(dock::jellyTarget(3, 25), 0.2 * std::tanh(1.0), 1e-12) << "speeding up is no braking";
    // The lens drops once it is nearly up and nearly there: lift 0.98 and 0.03 off the target
    // pass, lift 0.9 or 0.1 off do not, and the second flag holds it up regardless.
    EXPECT_TRUE(dock::liftDrops(true, false, 0.98, 2.03, 2));
    EXPECT_FALSE(dock::liftDrops(true, true, 1, 2, 2));
    EXPECT_FALSE(dock::liftDrops(true, false, 0.9, 2, 2));
    EXPECT_FALSE(dock::liftDrops(true, false, 1, 2.1, 2));
    // Wide slots at rest on item 2: only item 2 is tinted.
    const QSizeF wide(108.4, 54);
    // The lens overhangs the slot by (116.4 − 108.4) / 2 = 4 on each side, which must not count as
    // touching the neighbours.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dock::lensTouchesItem(wide, i, 2, 0, 0, 116.4, 0, false), i == 2) << i;
    // Narrow slots: the 84-wide lens reaches into the neighbours.
    const QSizeF narrow(66.57, 54);
    // Here the overhang is (84 − 66.57) / 2 = 8.7, enough to reach items 1 and 3 but far from item
    // 0.
    EXPECT_TRUE(dock::lensTouchesItem(narrow, 1, 2, 0, 0, 84, 0, false));
    EXPECT_TRUE(dock::lensTouchesItem(narrow, 3, 2, 0, 0, 84, 0, false));
    EXPECT_FALSE(dock::lensTouchesItem(narrow, 0, 2, 0, 0, 84, 0, false));
    EXPECT_NEAR(dock::glassLensShadowAlpha(true, 1), 0.165, 1e-12);
}

TEST(NavigationDockTest, TheBackingPillColours) {
    for (Brightness b : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
        const ColorScheme& scheme = defaultColorScheme(b);
        const bool dark = b == Brightness::dark;
        // Under glass: secondary's hue at tone 4 (dark) or 90 (light), fading as the glass lens lifts.
        const Hct secondary = Hct::fromInt(scheme.secondary.rgba());
        for (double lift : {0.0, 0.5, 1.0}) {
            const QColor c = dock::lensBackingColor(scheme, true, lift);
            EXPECT_NEAR(c.alphaF(), 0.85 * (1 - lift), 0.01) << lift;
            QColor opaque = c;
            // Tone and hue are read without the alpha. At full lift the colour is wholly
            // transparent and must still carry the right RGB values.
            opaque.setAlpha(255);
            const Hct hct = Hct::fromInt(opaque.rgba());
            EXPECT_NEAR(hct.tone(), dark ? 4 : 90, 1);
            // Close to grey, 8-bit rounding swings the hue widely, so it is compared when there is
            // enough chroma to define it.
            if (hct.chroma() > 4) {
                EXPECT_NEAR(hct.hue(), secondary.hue(), 15);
            }
        }
        // Without glass: the level above the dock's, 8 % onSurface over it at full lift.
        const QColor level = colorOf(dark ? SurfaceLevel::inset : SurfaceLevel::block, scheme);
        EXPECT_EQ(dock::lensBackingColor(scheme, false, 0).rgb(), level.rgb());
        const QColor lifted = dock::lensBackingColor(scheme, false, 1);
        EXPECT_EQ(lifted.alpha(), 255);
        EXPECT_NEAR(lifted.redF(), 0.92 * level.redF() + 0.08 * scheme.onSurface.redF(), 0.005);
        EXPECT_NEAR(lifted.greenF(), 0.92 * level.greenF() + 0.08 * scheme.onSurface.greenF(), 0.005);
        EXPECT_NEAR(lifted.blueF(), 0.92 * level.blueF() + 0.08 * scheme.onSurface.blueF(), 0.005);
    }
    // The content magnifies about the item's centre and shifts by the parallax only.
    const QSizeF item(100, 50);
    EXPECT_TRUE(dock::itemMotion(item, 1, 0).isIdentity());
    const QTransform magnified = dock::itemMotion(item, 1.16, 5);
    // The centre (50, 25) moves by the shift of 5 itself, not 5 × 1.16, so the magnification must
    // not scale the parallax. The right edge lands at 55 + 58 = 113.
    EXPECT_NEAR(magnified.map(QPointF(50, 25)).x(), 55, 1e-9);
    EXPECT_NEAR(magnified.map(QPointF(50, 25)).y(), 25, 1e-9);
    EXPECT_NEAR(magnified.map(QPointF(100, 25)).x(), 55 + 50 * 1.16, 1e-9);
}

TEST(NavigationDockTest, PressAndReleaseOnTheSelectedItemLiftsAndDropsWithoutChoosing) {
    DockHarness h;
    test::kitMouseDown(h.dock, h.slotCentre(1));
    for (int i = 0; i < 20; ++i)
        h.clock.pump();
    EXPECT_GT(h.bar->lift()->value(), 0.97);
    EXPECT_GT(h.bar->swell()->value(), 0.5);
    EXPECT_TRUE(h.dock->pressTransform()->isDeformed()) << "the whole bar swells";
    test::kitMouseUp(h.dock, h.slotCentre(1));
    h.settle();
    // A pointer press on the selected item reports nothing, unlike activating that item by
    // keyboard.
    EXPECT_TRUE(h.chosen.empty());
    EXPECT_EQ(h.bar->lift()->value(), 0);
    EXPECT_NEAR(h.bar->lens()->value(), 1, 1e-3);
    EXPECT_FALSE(h.dock->pressTransform()->isDeformed());
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, AMoveUnder18PixelsIsStillATapOnThePressedItem) {
    // Pressed 40 right of slot 1's centre, 14 short of slot 2: 17 more is still a tap on 1, 18 drags.
    struct Case {
        int dx;
        int clicks;
        std::vector<int> chosen;
    };
    // At 40 + 17 the finger is already 57 from the centre, past the slot edge at 54.2, yet below
    // the drag threshold it belongs to slot 1, which is selected, so nothing is chosen. At 58 the
    // drag takes the lens just past 1.5, and rounding picks slot 2.
    for (const Case& c : {Case{17, 0, {}}, Case{18, 1, {2}}}) {
        SCOPED_TRACE(c.dx);
        DockHarness h(5, 1);
        const QPoint at = h.slotCentre(1) + QPoint(40, 0);
        test::kitTouchDown(h.dock, at);
        h.clock.pump();
        test::kitTouchMove(h.dock, at + QPoint(c.dx, 0));
        for (int i = 0; i < 30; ++i)
            h.clock.pump();
        EXPECT_EQ(h.bar->selectionClicks(), c.clicks);
        if (c.clicks == 0) {
            EXPECT_NEAR(h.bar->lens()->value(), 1, 1e-3) << "the lens stays on the pressed item";
        } else {
            EXPECT_GT(h.bar->lens()->value(), 1.5) << "the lens follows the finger";
        }
        test::kitTouchUp(h.dock, at + QPoint(c.dx, 0));
        h.settle();
        EXPECT_EQ(h.chosen, c.chosen);
        EXPECT_FALSE(h.clock.hasTickers());
    }
}

TEST(NavigationDockTest, ACancelledDragSendsTheLensHomeAndChoosesNothing) {
    DockHarness h(5, 0);
    test::kitTouchDown(h.dock, h.slotCentre(0));
    h.clock.pump();
    for (int i = 1; i <= 10; ++i) {
        test::kitTouchMove(h.dock, h.slotCentre(0) + (h.slotCentre(3) - h.slotCentre(0)) * i / 10);
        h.clock.pump();
    }
    for (int i = 0; i < 20; ++i)
        h.clock.pump();
    EXPECT_GT(h.bar->lens()->value(), 2.5);
    QTouchEvent cancel(QEvent::TouchCancel, test::kitTouchScreen());
    QApplication::sendEvent(h.dock, &cancel);
    // Tracking ends with the event itself, before another frame; the springs then take the lens
    // back to the selected slot 0.
    EXPECT_FALSE(h.bar->isTracking());
    h.settle();
    EXPECT_TRUE(h.chosen.empty());
    EXPECT_NEAR(h.bar->lens()->value(), 0, 1e-3);
    EXPECT_EQ(h.bar->lift()->value(), 0);
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, DraggingAcrossPlaysAClickPerSlotAndChoosesOnce) {
    DockHarness h(5, 0);
    test::kitTouchDown(h.dock, h.slotCentre(0));
    h.clock.pump();
    // Sixty frames for three slots, about a second. Each slot edge crossed gives one click, and
    // nothing is chosen until the finger lifts.
    for (int i = 1; i <= 30; ++i) {
        const QPoint a = h.slotCentre(0), b = h.slotCentre(3);
        test::kitTouchMove(h.dock, a + (b - a) * i / 30);
        h.clock.pump();
        h.clock.pump();
    }
    // Resting lets the measured speed die away, so the release picks the slot under the finger and
    // does not fling past it.
    for (int i = 0; i < 20; ++i)
        h.clock.pump(); // the finger rests
    EXPECT_EQ(h.bar->selectionClicks(), 3);
    EXPECT_NEAR(h.bar->lens()->value(), 3, 0.05);
    test::kitTouchUp(h.dock, h.slotCentre(3));
    h.settle();
    EXPECT_EQ(h.chosen, std::vector<int>{3});
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, AFastFlickCarriesOneSlotAtMost) {
    DockHarness h(5, 1);
    const QPoint from = h.slotCentre(1), to = h.slotCentre(2);
    test::kitTouchDown(h.dock, from);
    h.clock.pump();
    for (int i = 1; i <= 4; ++i) {
        test::kitTouchMove(h.dock, from + (to - from) * i / 4);
        // Four steps of 27 pixels at 4 ms each make about 6 800 px/s. A whole frame per step would
        // bring the speed down to about 1 600 px/s.
        h.clock.advance(std::chrono::milliseconds(4));
    }
    test::kitTouchUp(h.dock, to);
    h.settle();
    // About 6 800 px/s would project six slots ahead; the fling carries one slot past the finger.
    EXPECT_EQ(h.chosen, std::vector<int>{3});
    // One click for the slot the finger reached and one for the slot the fling added.
    EXPECT_EQ(h.bar->selectionClicks(), 2);
    EXPECT_NEAR(h.bar->lens()->value(), 3, 1e-3);
}

TEST(NavigationDockTest, ADragPastTheEndStretchesTheBarAndComesBack) {
    DockHarness h(5, 4);
    test::kitTouchDown(h.dock, h.slotCentre(4));
    h.clock.pump();
    for (int i = 1; i <= 10; ++i) {
        // The finger ends 140 pixels, 1.3 slots, past the last centre, but the rubber band holds
        // the lens below 4.35 while the bar itself stretches.
        test::kitTouchMove(h.dock, h.slotCentre(4) + QPoint(14 * i, 0));
        h.clock.pump();
        h.clock.pump();
    }
    for (int i = 0; i < 20; ++i)
        h.clock.pump();
    EXPECT_GT(h.bar->stretch()->value(), 0);
    EXPECT_GT(h.bar->lens()->value(), 4);
    EXPECT_LT(h.bar->lens()->value(), 4.35);
    test::kitTouchUp(h.dock, h.slotCentre(4) + QPoint(140, 0));
    h.settle();
    EXPECT_EQ(h.bar->stretch()->value(), 0);
    EXPECT_NEAR(h.bar->lens()->value(), 4, 1e-3);
    EXPECT_TRUE(h.chosen.empty());
}

TEST(NavigationDockTest, TapsJustOutsideThePillReachItAndFurtherOnesMiss) {
    DockHarness h(5, 2);
    // The pill's edges in the dock's coordinates: [left, right) × [top, bottom).
    const QPoint origin = h.bar->mapTo(h.dock, QPoint(0, 0));
    // right and bottom are the first coordinates beyond the pill, so a tap at right + 8 is 8 from
    // the edge.
    const int left = origin.x(), right = origin.x() + h.bar->width();
    const int top = origin.y(), bottom = origin.y() + h.bar->height();
    const int y = (top + bottom) / 2;
    const int x1 = h.slotCentre(1).x(), x3 = h.slotCentre(3).x();
    struct Case {
        const char* what;
        QPoint at;
        std::optional<int> chosen;
    };
    // None of the rows expects item 2, the selected one, because tapping it reports nothing and
    // would look like a miss.
    const Case cases[] = {
        {"8 left of the pill: the first item", QPoint(left - 8, y), 0},
        {"8 right of the pill: the last item", QPoint(right + 8, y), 4},
        {"8 above the pill, by its x", QPoint(x3, top - 8), 3},
        {"8 below the pill, by its x", QPoint(x1, bottom + 8), 1},
        {"9 left misses", QPoint(left - 9, y), std::nullopt},
        {"9 right misses", QPoint(right + 9, y), std::nullopt},
        {"9 below misses", QPoint(x1, bottom + 9), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.chosen.clear();
        test::kitClick(h.dock, c.at);
        h.settle();
        if (c.chosen) {
            EXPECT_EQ(h.chosen, std::vector<int>{*c.chosen});
        } else {
            EXPECT_TRUE(h.chosen.empty());
        }
    }
}

TEST(NavigationDockTest, TheHoverLeanStaysWithinATenthOfASlot) {
    DockHarness h(5, 1);
    const QPoint centre = h.slotCentre(1);
    const QRect itemAtRest = h.bar->item(1)->geometry();
    // The order matters: the parallax checks after the loop rely on the last offset being to the
    // right. 20 pixels lean 0.2 × 20 / 108.4 = 0.037, and 50 pixels 0.092.
    for (int dx : {-50, -20, 20, 50}) {
        h.hover(centre + QPoint(dx, 0));
        h.settle();
        EXPECT_LE(std::abs(h.bar->lens()->value() - 1), 0.1 + 1e-9) << dx;
        EXPECT_GT(std::abs(h.bar->lens()->value() - 1), 0.01) << "the lens leans towards the mouse";
        EXPECT_NEAR(h.bar->hoverShow()->value(), 1, 1e-3);
        EXPECT_NEAR(h.bar->swell()->value(), 0.4, 1e-3);
    }
    // The hovered item's content shifts towards the mouse, and its box (focus, tooltip) with it.
    EXPECT_GT(h.bar->parallax(1)->value(), 0);
    EXPECT_GT(h.bar->item(1)->geometry().x(), itemAtRest.x());
    // Over another item the highlight moves there and the lens stays home.
    h.hover(h.slotCentre(3));
    h.settle();
    EXPECT_NEAR(h.bar->hover()->value(), 3, 1e-2);
    EXPECT_NEAR(h.bar->lens()->value(), 1, 1e-3);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.bar, &leave);
    h.settle();
    EXPECT_EQ(h.bar->hoverShow()->value(), 0);
    EXPECT_EQ(h.bar->swell()->value(), 0);
    EXPECT_EQ(h.bar->item(1)->geometry(), itemAtRest);
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, KeyboardActivatesAndItemsAreSelectableButtons) {
    DockHarness h(3, 1);
    // Keyboard focus goes to the active window, so without this focusWidget() could stay null and
    // the Tab steps fail.
    QApplication::setActiveWindow(&h.window);
    // Tab walks the items, each showing the tinted focus stadium; Enter or Space chooses the focused
    // one, also the selected item.
    auto paintsSomething = [](QWidget* w) {
        QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // DrawChildren without the window background leaves pixels transparent unless the item or
        // its children paint them, so any alpha found comes from the focus stadium.
        w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) return true;
        return false;
    };
    // Focus left on an item would both paint a stadium and make the first Tab start beyond item 0.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    EXPECT_FALSE(paintsSomething(h.bar->item(0)));
    struct Step {
        int focused;
        Qt::Key key;
        int chosen;
    };
    for (const Step& step :
         {Step{0, Qt::Key_Return, 0}, Step{1, Qt::Key_Space, 1}, Step{2, Qt::Key_Enter, 2}}) {
        SCOPED_TRACE(step.focused);
        h.chosen.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &h.window, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), h.bar->item(step.focused));
        EXPECT_TRUE(paintsSomething(h.bar->item(step.focused)));
        QTest::keyClick(h.bar->item(step.focused), step.key);
        EXPECT_EQ(h.chosen, std::vector<int>{step.chosen});
    }
    EXPECT_FALSE(paintsSomething(h.bar->item(0))) << "the stadium leaves with the focus";
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(h.bar->item(i));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Tab %1").arg(i));
        // Items 0, 1 and 2 were just chosen, and item 1 is still the selected one: choosing
        // reports to the callback and leaves the selection to the caller.
        EXPECT_EQ(node->state().selected, i == 1);
    }
    // The caller moves the selection; the lens travels there, stretching like jelly, and rests.
    h.dock->setSelectedIndex(0);
    double jelly = 0;
    // The stretch rises and dies away on the trip, so its peak is gathered frame by frame instead
    // of being read at one moment.
    for (int i = 0; i < 20; ++i) {
        h.clock.pump();
        jelly = std::max(jelly, h.bar->jelly()->value());
    }
    EXPECT_GT(jelly, 0.05);
    h.settle();
    EXPECT_NEAR(h.bar->lens()->value(), 0, 1e-3);
    EXPECT_NEAR(h.bar->jelly()->value(), 0, 0.003);
    EXPECT_FALSE(h.clock.hasTickers());
}

namespace {
// Pixels of `img` inside `r` in the tint the test gives the accent: a plain strong red.
int dockRedPixels(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Grey and white score 0 and the pure accent (220, 0, 0) scores 220. An edge pixel
            // half blended with white, about (237, 127, 127), scores 110 and counts too.
            if (c.red() - std::max(c.green(), c.blue()) > 80) ++n;
        }
    return n;
}
} // namespace

TEST(NavigationDockTest, AtRestOnlyWhatTheLensCoversIsTinted) {
    // Long labels reach the slot edges, so a tint spilling onto a neighbour would show.
    struct Case {
        const char* what;
        int count;
        Qt::LayoutDirection direction;
        bool narrow;
    };
    const Case cases[] = {
        {"wide slots", 5, Qt::LeftToRight, false},
        {"wide slots, right to left", 5, Qt::RightToLeft, false},
        {"narrow slots", 8, Qt::LeftToRight, true},
        {"narrow slots, right to left", 8, Qt::RightToLeft, true},
    };
    ColorScheme scheme = defaultColorScheme(Brightness::light);
    scheme.primary = QColor(220, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NavigationDockDestination> destinations;
        for (int i = 0; i < c.count; ++i)
            destinations.push_back({navTestGlyph(), QStringLiteral("Destination number %1").arg(i)});
        DockHarness h(std::move(destinations), 2, c.direction);
        // On the 600-wide window: 550 inside the bar's padding.
        EXPECT_NEAR(h.bar->layout().step, c.narrow ? (550.0 - 84) / 7 : 108.4, 1e-9);
        new Theme(ThemeData::create({.colorScheme = scheme}), &h.window);
        const QImage img = h.bar->grab().toImage();
        auto slotRect = [&](int i) {
            // The slot's box in the bar, counted from the leading edge.
            const dock::DockLayout l = h.bar->layout();
            QRectF r(4 + l.inset + i * l.step, 4, l.step, h.bar->height() - 8);
            // Mirrors the box: slot 0 of five spans 8 to 116.4 and right to left starts at 558 −
            // 116.4 = 441.6.
            if (c.direction == Qt::RightToLeft) r.moveLeft(h.bar->width() - r.right());
            // A pixel is taken off either side so that rounding cannot bring in a column of the
            // next slot.
            return r.toRect().adjusted(1, 0, -1, 0);
        };
        for (int i = 0; i < c.count; ++i) {
            const int red = dockRedPixels(img, slotRect(i));
            if (i == 2) {
                EXPECT_GT(red, 20) << "the selected item takes the accent";
            } else if (!c.narrow || std::abs(i - 2) > 1) {
                // Direct neighbours in narrow slots are left out here: the lens overlaps them, and
                // their combined count is checked below.
                EXPECT_EQ(red, 0) << "item " << i << " keeps its colours";
            }
        }
        if (c.narrow) {
            // The 84-wide lens reaches over the neighbours' edges: the start of the next label.
            EXPECT_GT(dockRedPixels(img, slotRect(1)) + dockRedPixels(img, slotRect(3)), 0);
        }
        // Half way to item 3 the lens splits both items: tinted under it, plain beside it.
        h.bar->lens()->jumpTo(2.5);
        const QImage split = h.bar->grab().toImage();
        for (int i : {2, 3}) {
            EXPECT_GT(dockRedPixels(split, slotRect(i)), 5) << "tinted part of " << i;
            int plain = 0;
            const QRect r = slotRect(i);
            // The accent's red channel of 220 is above the limit of 130, so this counts dark,
            // untinted pixels. The colour c here hides the loop's case c.
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (QColor c = split.pixelColor(x, y); std::max({c.red(), c.green(), c.blue()}) < 130)
                        ++plain;
            EXPECT_GT(plain, 5) << "plain part of " << i;
        }
        h.bar->lens()->jumpTo(2);
        // Taps follow the direction too: the leading slot is the first item.
        test::kitClick(h.dock, h.slotCentre(0));
        h.settle();
        EXPECT_EQ(h.chosen, std::vector<int>{0});
        const QRect first = h.bar->item(0)->geometry();
        EXPECT_EQ(first.center().x() > h.bar->width() / 2, c.direction == Qt::RightToLeft);
    }
}

TEST(NavigationDockTest, WhileMovingOnlyTheDocksAreaRepaints) {
    DockHarness h(5, 0);
    // A page fills the window under the dock, so an update that reaches outside the dock makes it
    // repaint and widens the recorded rectangle.
    auto* page = new QWidget(&h.window);
    page->setGeometry(0, 0, 600, 200);
    page->lower();
    page->show();
    QCoreApplication::processEvents();
    struct Recorder : QObject {
        QWidget* window = nullptr;
        QRect painted;
        int paints = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->isWidgetType()) {
                auto* w = static_cast<QWidget*>(o);
                if (w->window() == window) {
                    const QRect r = static_cast<QPaintEvent*>(e)->region().boundingRect();
                    // Paint regions are in the widget's own coordinates; they are moved to the
                    // window's before being joined into one bounding rectangle.
                    painted |= r.translated(w->mapTo(window, QPoint()));
                    ++paints;
                }
            }
            // The filter watches and must let events through; true would swallow the paints.
            return false;
        }
    } recorder;
    recorder.window = &h.window;
    qApp->installEventFilter(&recorder);
    auto frame = [&] {
        h.clock.pump();
        // A pump changes values and asks for updates, which Qt merely queues; the paints happen
        // when the events are processed.
        QCoreApplication::processEvents();
    };
    // The lens travels, then a press lifts it, a drag past the end stretches the bar, and it all
    // settles back.
    h.dock->setSelectedIndex(2);
    for (int i = 0; i < 10; ++i)
        frame();
    test::kitMouseDown(h.dock, h.slotCentre(2));
    frame();
    for (int i = 1; i <= 10; ++i) {
        test::kitMouseMove(h.dock, h.slotCentre(2) + QPoint(40 * i, 0));
        frame();
    }
    test::kitMouseUp(h.dock, h.slotCentre(2) + QPoint(400, 0));
    for (int i = 0; i < 200 && h.clock.hasTickers(); ++i)
        frame();
    qApp->removeEventFilter(&recorder);
    EXPECT_FALSE(h.clock.hasTickers());
    // Proof that the filter saw the motion: an empty record would not show that painting stays
    // within the dock.
    EXPECT_GT(recorder.paints, 10);
    EXPECT_TRUE(h.dock->geometry().contains(recorder.painted))
        << "painted " << recorder.painted.x() << "," << recorder.painted.y() << " "
        << recorder.painted.width() << "x" << recorder.painted.height();
}

TEST(NavigationDockTest, ACoveredDockKeepsItsPlaceButShowsAndTakesNothing) {
    test::NavigatorHarness h(false);
    std::vector<int> chosen;
    auto* dock = new NavigationDock(dockDestinations(3), 0, [&](int i) { chosen.push_back(i); });
    // The presence widget wraps the dock and follows whether its page is covered. The held kind
    // keeps the place and size while the items are hidden, as the checks below show.
    auto* presence = new BarItemPresence(BarItemPresence::Kind::held, dock, h.home);
    const int height = dock->sizeHint().height();
    presence->setGeometry(0, test::NavigatorHarness::kHeight - height, test::NavigatorHarness::kWidth,
                          height);
    presence->show();
    h.settle();
    FloatingNavigationBar* bar = dock->bar();
    const QSize size = bar->size();
    ASSERT_TRUE(bar->isFilled());
    EXPECT_TRUE(bar->item(1)->isVisible());
    h.pushCard(test::NavigatorHarness::page("next"));
    h.settle();
    EXPECT_FALSE(bar->isFilled());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(bar->item(i)->isVisible());
        EXPECT_EQ(bar->item(i)->focusPolicy(), Qt::NoFocus);
    }
    // Calls the bar directly, since events sent to the window might not get through the covering
    // page. The refusal has to be the bar's own.
    bar->pointerDown(99, PointerDeviceKind::touch, QPointF(size.width() / 2.0, size.height() / 2.0),
                     h.clock.now(), Qt::LeftButton);
    EXPECT_FALSE(bar->isTracking()) << "a covered dock takes no presses";
    EXPECT_EQ(bar->size(), size);
    h.navigator->pop();
    h.settle();
    EXPECT_TRUE(bar->isFilled());
    EXPECT_TRUE(bar->item(1)->isVisible());
    EXPECT_EQ(bar->item(1)->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationDockTest, LabelsShrinkThenCutWithATooltipAndTheBarGrowsWithTheText) {
    // Text scale 2 and a 34-px bottom inset: the bar is 72 high and takes 72 + 34 from the content.
    MediaQueryData media;
    media.textScaleFactor = 2;
    media.padding = QMarginsF(0, 0, 0, 34);
    std::vector<NavigationDockDestination> destinations = dockDestinations(5);
    destinations[3].label = QStringLiteral("A label much wider than its slot");
    DockHarness h(std::move(destinations), 0, Qt::LeftToRight, media);
    EXPECT_EQ(NavigationDock::heightOf(h.dock), 72);
    EXPECT_EQ(NavigationDock::insetOf(h.dock), 106);
    EXPECT_EQ(h.dock->sizeHint().height(), 72 + 8 + 34);
    EXPECT_EQ(h.bar->height(), 72);
    // One scale serves the whole bar. The long label would need less than 0.9, so it stops at that
    // floor and is cut, while the short labels fit whole.
    EXPECT_EQ(h.bar->labelScale(), 0.9);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.bar->isLabelTruncated(i), i == 3);
        EXPECT_EQ(h.bar->item(i)->findChild<Tooltip*>() != nullptr, i == 3);
    }
}

TEST(NavigationDockTest, ANarrowOrEmptyBarNeverDividesItsWayToNaN) {
    // A bar squeezed to nothing has a step of 0 or less: presses, drags and flings find no slot.
    for (int width : {42, 50, 60}) {
        SCOPED_TRACE(width);
        DockHarness h(5, 1);
        h.dock->setGeometry(0, h.dock->y(), width, h.dock->height());
        // After the 42 and 8 taken off the width, −8, 0 and 10 pixels are left, which covers a
        // negative, a zero and a tiny inner width.
        EXPECT_LE(h.bar->layout().step, 0.5);
        test::kitTouchDown(h.dock, QPoint(width / 2, h.dock->height() / 2));
        h.clock.pump();
        test::kitTouchMove(h.dock, QPoint(width / 2 + 30, h.dock->height() / 2));
        // Thirty pixels in 2 ms is 15 000 px/s, a hard fling with hardly any step to divide by.
        h.clock.advance(std::chrono::milliseconds(2));
        test::kitTouchUp(h.dock, QPoint(width / 2 + 30, h.dock->height() / 2));
        h.settle();
        for (int i : h.chosen) {
            EXPECT_GE(i, 0);
            EXPECT_LT(i, 5);
        }
        EXPECT_TRUE(std::isfinite(h.bar->lens()->value()));
        EXPECT_FALSE(h.clock.hasTickers());
    }
    DockHarness empty(0, 0);
    test::kitClick(empty.dock, QPoint(300, empty.dock->height() / 2));
    empty.settle();
    EXPECT_TRUE(empty.chosen.empty());
    EXPECT_FALSE(empty.bar->isTracking());
}

// ---- sidebar ----

TEST(NavigationSidebarTest, MetricsAndTheSelectionPill) {
    // The parts add up: margins of 12 leave 78 − 24 = 54 in the rail and 220 − 24 = 196 when
    // expanded, and margins of 4 leave 48 − 8 = 40 and 212. An empty controls size falls back to
    // the 48-wide rail.
    EXPECT_EQ(sidebarMetricsOf(QSizeF(78, 32), 1), (SidebarMetrics{78, 12, 54, 15, 40, 196, 133}));
    EXPECT_EQ(sidebarMetricsOf(QSizeF(), 1), (SidebarMetrics{48, 4, 40, 8, 40, 212, 156}));
    EXPECT_EQ(sidebarMetricsOf(QSizeF(), 2).rowExtent, 55);
    // Row 0 to row 3 (extent 44): the bottom leads, the top follows, ending 16 high on row 3.
    const double extent = 44;
    auto top = [&](int i) { return i * extent + (extent - 16) / 2; };
    const SidebarIndicatorSpan start = sidebarIndicatorAt(0, 3, extent, 0);
    EXPECT_NEAR(start.top, top(0), 1e-9);
    EXPECT_NEAR(start.height, 16, 1e-9);
    // The two edges move at different times: at 0.3 the trailing one has not left and the leading
    // one is under way; at 0.6 the leading one has arrived. In between the pill is longer than 16.
    const SidebarIndicatorSpan early = sidebarIndicatorAt(0, 3, extent, 0.3);
    EXPECT_NEAR(early.top, top(0), 1e-9) << "the trailing edge waits";
    EXPECT_GT(early.height, 16);
    const SidebarIndicatorSpan mid = sidebarIndicatorAt(0, 3, extent, 0.6);
    // Bottom edge less the pill's 16 gives the top it would have at rest, which is what is
    // compared with row 3.
    EXPECT_NEAR(mid.top + mid.height - 16, top(3), 1e-9) << "the leading edge is there";
    EXPECT_GT(mid.top, top(0));
    const SidebarIndicatorSpan end = sidebarIndicatorAt(0, 3, extent, 1);
    EXPECT_NEAR(end.top, top(3), 1e-9);
    EXPECT_NEAR(end.height, 16, 1e-9);
    // Moving up, the top leads.
    const SidebarIndicatorSpan up = sidebarIndicatorAt(3, 0, extent, 0.3);
    EXPECT_LT(up.top, top(3));
    EXPECT_NEAR(up.top + up.height - 16, top(3), 1e-9);
}

namespace {
// Rows 0 and 1 fit when expanded and row 2 does not, so cut-label tooltips are expected for row 2
// alone.
std::vector<SidebarDestination> sidebarDestinations() {
    return {{navTestGlyph(), "Home"},
            {navTestGlyph(), "Lines"},
            {navTestGlyph(), "A label far too long to fit its row"}};
}
} // namespace

TEST(NavigationSidebarTest, TheOverlayCopyOpensAndClosesEachWay) {
    enum class Close { escape, tapOutside, toggle, choice };
    for (Close how : {Close::escape, Close::tapOutside, Close::toggle, Close::choice}) {
        SCOPED_TRACE(int(how));
        test::NavigatorHarness h(false);
        std::vector<int> chosen;
        // No onToggle is given, so the sidebar handles its toggle itself by opening a copy over
        // the page.
        auto* sidebar = new NavigationSidebar({.destinations = sidebarDestinations(),
                                               .selectedIndex = 0,
                                               .onSelected = [&](int i) { chosen.push_back(i); },
                                               .controlsSize = QSizeF(78, 32)},
                                              h.home);
        sidebar->setGeometry(0, 0, 78, 600);
        sidebar->show();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sidebar->pane()->rowTooltip(i), sidebarDestinations()[i].label)
                << "collapsed: every label";
        QTest::mouseClick(sidebar->pane()->toggle(), Qt::LeftButton);
        ASSERT_TRUE(sidebar->isOverlayShowing());
        h.settle();
        EXPECT_EQ(sidebar->overlayProgress(), 1);
        EXPECT_EQ(sidebar->overlayPanel()->width(), 220);
        // The copy is a second pane: it says Collapse while the rail's own pane still says Expand.
        SidebarPane* open = sidebar->overlayPane();
        EXPECT_EQ(open->rowTooltip(1), "") << "fully expanded: only cut labels";
        EXPECT_NE(open->rowTooltip(2), "");
        EXPECT_EQ(open->toggleTooltip(), "Collapse");
        EXPECT_EQ(sidebar->pane()->toggleTooltip(), "Expand");
        switch (how) {
        case Close::escape:
            QTest::keyClick(sidebar->overlayPanel(), Qt::Key_Escape);
            break;
        case Close::tapOutside:
            // (300, 300) is outside the 220-wide panel, so the click lands on the parent that
            // surrounds it.
            QTest::mouseClick(sidebar->overlayPanel()->parentWidget(), Qt::LeftButton, {}, QPoint(300, 300));
            break;
        case Close::toggle:
            QTest::mouseClick(open->toggle(), Qt::LeftButton);
            break;
        case Close::choice:
            QTest::mouseClick(open->row(1), Qt::LeftButton);
            break;
        }
        h.settle();
        EXPECT_FALSE(sidebar->isOverlayShowing());
        // Choosing row 1 closes the copy as well as reporting; the other three ways report
        // nothing.
        EXPECT_EQ(chosen, how == Close::choice ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_FALSE(h.clock.hasTickers());
    }
}

TEST(NavigationSidebarTest, AnAppDrivenSidebarWidensAndDropsItsOverlay) {
    test::NavigatorHarness h(false);
    int toggles = 0;
    auto* sidebar = new NavigationSidebar(
        {.destinations = sidebarDestinations(), .selectedIndex = 0, .onSelected = [](int) {}}, h.home);
    sidebar->setGeometry(0, 0, 48, 600);
    sidebar->show();
    sidebar->toggle();
    ASSERT_TRUE(sidebar->isOverlayShowing());
    // With a handler set, the app decides about expanding: the open copy closes, and from then on
    // toggle() calls the handler.
    sidebar->setOnToggle([&] { ++toggles; });
    h.settle();
    EXPECT_FALSE(sidebar->isOverlayShowing());
    sidebar->toggle();
    EXPECT_EQ(toggles, 1);
    // Labels fade in from 0.4 of the way and are laid out at their full width all along, so they
    // are uncovered rather than re-wrapped as the pane widens.
    Text* label = sidebar->pane()->row(2)->findChild<Text*>();
    ASSERT_NE(label, nullptr);
    // Taken while collapsed and compared through the whole widening, so a label that is laid out
    // again would show up.
    const int labelWidth = label->width();
    EXPECT_EQ(label->effective().style.color->alpha(), 0);
    sidebar->setExpanded(true);
    // The first frame starts the animation and the second moves it off zero.
    h.clock.pump();
    h.clock.pump();
    EXPECT_GT(sidebar->pane()->progress(), 0);
    EXPECT_LT(sidebar->pane()->progress(), 1);
    // The alpha formula would also hold if just the two ends were sampled; this flag demands a
    // frame in between.
    bool halfFaded = false;
    for (int i = 0; i < 30 && h.clock.hasTickers(); ++i) {
        const double t = sidebar->pane()->progress();
        const double alpha = label->effective().style.color->alphaF();
        // Zero up to 0.4, then linear: at t = 0.7 the alpha is 0.3 / 0.6 = 0.5.
        EXPECT_NEAR(alpha, std::clamp((t - 0.4) / 0.6, 0.0, 1.0), 0.01) << t;
        halfFaded = halfFaded || (alpha > 0.2 && alpha < 0.8);
        EXPECT_EQ(label->width(), labelWidth);
        h.clock.pump();
    }
    EXPECT_TRUE(halfFaded);
    h.settle();
    EXPECT_EQ(sidebar->pane()->progress(), 1);
    EXPECT_EQ(sidebar->sizeHint().width(), 220);
    EXPECT_EQ(label->effective().style.color->alpha(), 255);
    EXPECT_EQ(label->width(), labelWidth);
    // Rows are buttons with a selected state; the toggle has none.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(sidebar->pane()->row(0));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::Button);
    EXPECT_EQ(row->text(QAccessible::Name), "Home");
    EXPECT_TRUE(row->state().selected);
    // The pill stretches to the new row and ends there, 16 high, after 320 ms.
    const double extent = sidebar->pane()->metrics().rowExtent + 4;
    // A row of 40 and a gap of 4 make 44. The selected states change at once, while the pill waits
    // for the clock.
    sidebar->setSelectedIndex(2);
    EXPECT_FALSE(row->state().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(sidebar->pane()->row(2))->state().selected);
    h.clock.pump(); // the first frame starts the move
    h.clock.advance(std::chrono::milliseconds(160));
    const SidebarIndicatorSpan moving = *sidebar->pane()->indicator();
    // At 160 of 320 ms the pill must be longer than 60, spanning more than one row of 44 plus its
    // resting height of 16.
    EXPECT_GT(moving.height, 16 + extent) << "stretched over more than a row";
    h.clock.advance(std::chrono::milliseconds(160));
    h.clock.pump();
    const SidebarIndicatorSpan end = *sidebar->pane()->indicator();
    EXPECT_NEAR(end.top, 2 * extent + (extent - 16) / 2, 1e-9);
    EXPECT_NEAR(end.height, 16, 1e-9);
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(sidebar->pane()->toggle());
    EXPECT_FALSE(toggle->state().selected);
    EXPECT_EQ(toggle->text(QAccessible::Name), "Collapse") << "its tooltip is its label";
    h.settle();
    EXPECT_FALSE(h.clock.hasTickers());
}

TEST(NavigationSidebarTest, RightToLeftTheRowsStartAtTheRight) {
    test::NavigatorHarness h(false);
    h.window.setLayoutDirection(Qt::RightToLeft);
    auto* sidebar = new NavigationSidebar(
        {.destinations = sidebarDestinations(), .selectedIndex = 0, .onSelected = [](int) {}}, h.home);
    sidebar->setGeometry(400 - 48, 0, 48, 600);
    sidebar->show();
    h.settle();
    for (int i = 0; i < 3; ++i) {
        SidebarButton* row = sidebar->pane()->row(i);
        QWidget* glyph = row->findChild<AnimatedGlyph*>();
        ASSERT_NE(glyph, nullptr);
        const QRect inRow(glyph->mapTo(row, QPoint()), glyph->size());
        EXPECT_TRUE(row->rect().contains(inRow)) << i << ": the glyph shows in the collapsed rail";
    }
    // Opened over the page, the copy grows from the rail's right edge towards the left.
    sidebar->toggle();
    h.settle();
    QWidget* panel = sidebar->overlayPanel();
    ASSERT_NE(panel, nullptr);
    const QRect onWindow(panel->mapTo(&h.window, QPoint()), panel->size());
    // QRect::right() is the last pixel inside, so 399 is flush with the edge of a 400-wide window.
    EXPECT_EQ(onWindow.right(), 399);
    EXPECT_EQ(onWindow.width(), 220);
    // Expanded, each row reads from the right: the glyph at the right edge, the label left of it.
    SidebarButton* row = sidebar->overlayPane()->row(1);
    QWidget* glyph = row->findChild<AnimatedGlyph*>();
    Text* label = row->findChild<Text*>();
    const QRect glyphInRow(glyph->mapTo(row, QPoint()), glyph->size());
    const QRect labelInRow(label->mapTo(row, QPoint()), label->size());
    EXPECT_GT(glyphInRow.left(), row->width() / 2);
    EXPECT_LE(glyphInRow.right(), row->width());
    EXPECT_LT(labelInRow.right(), glyphInRow.left());
    EXPECT_GE(labelInRow.left(), 0);
    sidebar->closeOverlay();
    h.settle();
    EXPECT_FALSE(h.clock.hasTickers());
}

// ---- bottom navigation bar ----

TEST(NavigationBarTest, PillsGrowOver500MillisecondsOrAtOnceWithoutAnimations) {
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "animations off" : "animated");
        ManualFrameClock clock;
        QWidget window;
        window.resize(400, 200);
        MediaQueryData data{.size = QSizeF(400, 200), .padding = QMarginsF(0, 0, 0, 34)};
        data.disableAnimations = reduced;
        new MediaQuery(data, &window);
        std::vector<int> chosen;
        std::vector<NavigationDestination> destinations;
        for (const char* label : {"Home", "Lines", "Settings"})
            destinations.push_back({new AnimatedGlyph(navTestGlyph()), label});
        auto* bar = new NavigationBar(
            std::move(destinations), 0, [&](int i) { chosen.push_back(i); }, &window);
        EXPECT_EQ(bar->sizeHint().height(), 114);
        bar->setGeometry(0, 86, 400, 114);
        window.show();
        EXPECT_EQ(bar->destination(0)->pill(), 1) << "the first build shows the end at once";
        // 400 does not divide by 3: the edges fall at 0, 133, 267 and 400, so the middle
        // destination is one pixel wider.
        EXPECT_EQ(bar->destination(2)->geometry().width(), 133);
        EXPECT_EQ(bar->destination(1)->geometry(), QRect(133, 0, 134, 80)) << "the upper 80, equal shares";
        bar->setSelectedIndex(2);
        // The colours switch at once; only the pills move.
        const ColorScheme& scheme = vessa::colorScheme(bar);
        EXPECT_EQ(IconTheme::of(bar->destination(2)->icon()).color, scheme.primary);
        EXPECT_EQ(IconTheme::of(bar->destination(0)->icon()).color, scheme.onSurfaceVariant);
        EXPECT_EQ(*bar->destination(2)->label()->effective().style.color, scheme.onSurface);
        EXPECT_EQ(*bar->destination(0)->label()->effective().style.color, scheme.onSurfaceVariant);
        // With animations off no time passes at all, and the end values below must hold straight
        // after the selection changes.
        if (!reduced) {
            clock.advance(std::chrono::milliseconds(250));
            EXPECT_GT(bar->destination(2)->pill(), 0);
            EXPECT_LT(bar->destination(2)->pill(), 1);
            EXPECT_LT(bar->destination(0)->pill(), 1);
            clock.advance(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(bar->destination(2)->pill(), 1);
        EXPECT_EQ(bar->destination(0)->pill(), 0);
        EXPECT_FALSE(clock.hasTickers());
        // The selected destination is told again when chosen.
        bar->destination(2)->activate();
        EXPECT_EQ(chosen, std::vector<int>{2});
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(bar->destination(2));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_TRUE(node->state().selected);
        EXPECT_EQ(node->text(QAccessible::Name), "Settings");
        // Index 7 has no destination: nothing is selected, and the pill that was out shrinks away.
        bar->setSelectedIndex(7);
        clock.advance(std::chrono::milliseconds(600));
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(bar->destination(i)->isSelected());
            EXPECT_EQ(bar->destination(i)->pill(), 0);
            EXPECT_EQ(IconTheme::of(bar->destination(i)->icon()).color, scheme.onSurfaceVariant);
        }
        EXPECT_FALSE(clock.hasTickers());
    }
}

TEST(NavigationBarTest, BarsBuiltOffTheTreeTakeTheThemeTheyAreShownUnder) {
    // Route pages build their chrome before it joins the themed window; the glyph colours must
    // come from the theme the bar ends up under, not from the fallback scheme.
    ManualFrameClock clock;
    QWidget window;
    window.resize(400, 600);
    new Theme(ThemeData::create({.brightness = Brightness::dark}), &window);
    const ColorScheme dark = defaultColorScheme(Brightness::dark);
    std::vector<NavigationDestination> destinations;
    for (const char* label : {"Home", "Lines"})
        destinations.push_back({new AnimatedGlyph(navTestGlyph()), label});
    auto* bar = new NavigationBar(std::move(destinations), 0, [](int) {});
    auto* sidebar = new NavigationSidebar(
        {.destinations = sidebarDestinations(), .selectedIndex = 0, .onSelected = [](int) {}});
    // Measuring or rendering a page polishes it while it is still off the tree.
    bar->ensurePolished();
    sidebar->ensurePolished();
    // Joining the window must replace the colours picked up while polishing off the tree; the
    // layout and show() follow it.
    bar->setParent(&window);
    bar->setGeometry(0, 486, 400, 114);
    sidebar->setParent(&window);
    sidebar->setGeometry(0, 0, 48, 400);
    window.show();
    const auto barGlyphs = bar->findChildren<AnimatedGlyph*>();
    ASSERT_EQ(barGlyphs.size(), 2);
    EXPECT_EQ(IconTheme::of(barGlyphs[0]).color, dark.primary);
    EXPECT_EQ(IconTheme::of(barGlyphs[1]).color, dark.onSurfaceVariant);
    const auto rowGlyphs = sidebar->findChildren<AnimatedGlyph*>();
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(rowGlyphs.empty());
    // In the sidebar the selected row's glyph keeps the same colour as the rest; the pill marks
    // the selection.
    for (AnimatedGlyph* glyph : rowGlyphs)
        EXPECT_EQ(IconTheme::of(glyph).color, dark.onSurfaceVariant);
}
