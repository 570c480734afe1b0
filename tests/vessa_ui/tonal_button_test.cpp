/*
 * Drives tonal buttons, the theme that restyles ordinary buttons by place, and button groups with
 * synthetic events and a hand-advanced clock. The clock is not passed to any widget, so each test
 * creates it before its window; this also lets it outlive the widgets that animate on it. Enter
 * and leave events go to the hover region inside a button, since that is where the group's sliding
 * mark gets its target. Results are read from resolved button styles, from the mark's geometry and
 * fade, and in one test from grabbed pixels.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/effects/goo.h"
#include "vessa_ui/effects/liquid_glass.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {

// One empty glyph is shared by the icon buttons here; the tests look at style and geometry, not at
// what the icon draws.
GlyphPtr tonalTestGlyph() {
    static const GlyphPtr glyph = std::make_shared<const Glyph>();
    return glyph;
}

// A button without onPressed counts as disabled, so leaving the callback out is how the disabled
// variant is made. It has no parent yet; the caller places it.
IconButton* tonalIcon(bool enabled = true) {
    IconButton::Params params;
    if (enabled) params.onPressed = [] {};
    params.icon = tonalTestGlyph();
    return new IconButton(params);
}

// The hover region a tonal button wrapped its background in.
QWidget* tonalRegionOf(StyledButton* button) {
    // Only direct children are searched, so a widget deeper in the background is not taken for the
    // region. The surface must already have its child when this is called.
    return button->surface()->child()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// sendEvent delivers before it returns, so the effect can be checked on the next line. The device
// parameter lets a test repeat the same entry as a touch.
void tonalEnter(QWidget* w, const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), device);
    QApplication::sendEvent(w, &e);
}

void tonalLeave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Gives where the mark should sit for a region, in the coordinates of the mark's parent: inset by
// 2 at the sides and 4 at top and bottom. A 48 by 48 region yields a 44 by 40 mark.
QRectF tonalRectIn(QWidget* w, QWidget* stack) {
    return QRectF(QPointF(w->mapTo(stack, QPoint())), QSizeF(w->size())).adjusted(2, 4, -2, -4);
}

} // namespace

TEST(TonalButtonTest, SizesAndTheDisabledPill) {
    struct Case {
        TonalButtonSize size;
        double height, icon;
    };
    for (const Case& c : {Case{TonalButtonSize::bar, 44, 24}, Case{TonalButtonSize::docked, 48, 24},
                          Case{TonalButtonSize::section, 36, 20}}) {
        EXPECT_EQ(tonalButtonMetrics(c.size).height, c.height);
        EXPECT_EQ(tonalButtonMetrics(c.size).iconSize, c.icon);
    }

    ManualFrameClock clock;
    QWidget window;
    // This one has no onPressed and is therefore the disabled case; its neighbour differs in
    // having one.
    auto* off = new TonalButton({.size = TonalButtonSize::section, .label = "Later"}, &window);
    auto* on = new TonalButton({.size = TonalButtonSize::bar, .label = "Now", .onPressed = [] {}}, &window);
    const ColorScheme& cs = colorScheme(&window);
    EXPECT_FALSE(off->elasticPress()->pressEnabled());
    EXPECT_TRUE(on->elasticPress()->pressEnabled());
    // Contained: the pill draws the surface, the button stays clear; disabled text is onSurface at 0.38.
    EXPECT_EQ(off->button()->resolved().foregroundColor, withOpacity(cs.onSurface, 0.38));
    EXPECT_EQ(off->button()->resolved().backgroundColor, QColor(Qt::transparent));
    EXPECT_EQ(on->button()->resolved().foregroundColor, cs.onSurface);
    EXPECT_EQ(on->button()->resolved().pressLook, PressLook::none);
    // The height hints match the metrics checked above: 44 for bar and 36 for section.
    EXPECT_EQ(on->sizeHint().height(), 44);
    EXPECT_EQ(off->sizeHint().height(), 36);
}

TEST(TonalButtonTest, ThemeRestylesFilledAndIconButtonsByPlace) {
    ManualFrameClock clock;
    QWidget window;
    const ColorScheme& cs = colorScheme(&window);

    // Plain: label buttons keep the filled look, icon buttons take the raised surface.
    auto* plain = new TonalButtonTheme(false, false, TonalButtonSize::docked, nullptr, &window);
    auto* row = new QWidget;
    plain->setChild(row);
    auto* label = new FilledButton(
        "Add", [] {}, std::nullopt, nullptr, row);
    auto* icon = tonalIcon();
    // The icon button is built loose and then moved in, while the label button was built inside
    // the row. Both must end up restyled, so the theme has to be picked up on placement too.
    icon->setParent(row);
    EXPECT_FALSE(plain->usesGlass());
    EXPECT_EQ(label->resolved().backgroundColor, cs.primary);
    // A label button gets the docked height as a minimum and may grow with its text; the icon
    // button below gets a fixed square of the same side.
    EXPECT_EQ(label->resolved().minimumSize, QSizeF(48, 48));
    EXPECT_EQ(label->resolved().padding, QMarginsF(14, 0, 14, 0));
    EXPECT_EQ(icon->resolved().backgroundColor, colorOf(raisedSurfaceLevel(icon), cs));
    EXPECT_EQ(icon->resolved().fixedSize, QSizeF(48, 48));
    EXPECT_EQ(icon->resolved().iconSize, 24.0);
    // Outside a group the per-button hover swell wraps the background.
    EXPECT_NE(qobject_cast<ElasticHover*>(tonalRegionOf(icon)), nullptr);

    // Glass asked for inside goo: no glass; icons become goo pills, labels stay filled.
    auto* goo = new GooSurface(&window);
    auto* inGoo = new TonalButtonTheme(false, true, TonalButtonSize::section, nullptr, goo);
    // The request for glass is judged by what lies above, so the theme has to sit inside the goo
    // surface for it to be turned down.
    goo->setChild(inGoo);
    auto* gooRow = new QWidget;
    inGoo->setChild(gooRow);
    auto* gooIcon = tonalIcon();
    gooIcon->setParent(gooRow);
    auto* gooLabel = new FilledButton(
        "Add", [] {}, std::nullopt, nullptr, gooRow);
    EXPECT_FALSE(inGoo->usesGlass());
    EXPECT_FALSE(TonalButtonTheme::glassOf(gooIcon));
    EXPECT_NE(tonalRegionOf(gooIcon)->findChild<GooPane*>(), nullptr);
    EXPECT_EQ(gooLabel->resolved().backgroundColor, cs.primary);
    // The goo pane paints the shape, so the button's own background has to be clear.
    EXPECT_EQ(gooIcon->resolved().backgroundColor, QColor(Qt::transparent));

    // Glass elsewhere: label text onPrimary on a glass pane.
    auto* glass = new TonalButtonTheme(false, true, TonalButtonSize::section, nullptr, &window);
    auto* glassLabel = new FilledButton(
        "Add", [] {}, std::nullopt, nullptr, glass);
    glass->setChild(glassLabel);
    EXPECT_TRUE(glass->usesGlass());
    EXPECT_TRUE(TonalButtonTheme::glassOf(glassLabel));
    EXPECT_EQ(glassLabel->resolved().foregroundColor, cs.onPrimary);
    // The pane is looked for inside the hover region, which shows that the glass is part of the
    // button's background.
    EXPECT_NE(tonalRegionOf(glassLabel)->findChild<LiquidGlass*>(), nullptr);
}

TEST(TonalButtonGroupTest, HoverMarkAppearsSlidesAndFades) {
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    window.resize(400, 100);
    auto* a = tonalIcon();
    auto* b = tonalIcon();
    auto* c = tonalIcon(false);
    auto* group = new TonalButtonGroup(TonalButtonSize::docked, {a, b, c}, &window);
    group->setGeometry(QRect(QPoint(10, 10), group->sizeHint()));
    window.show();
    // Layout work is posted, not done at once. Flushing it gives the buttons their real positions,
    // without which every mapped rectangle below would be wrong.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    TonalHoverMark* mark = group->hoverMark();
    ASSERT_NE(mark, nullptr);
    // The mark reports its rectangle in its parent's coordinates, so expected rectangles are
    // mapped into that same widget.
    QWidget* stack = mark->parent() ? static_cast<QWidget*>(mark->parent()) : nullptr;
    ASSERT_NE(stack, nullptr);
    // Three buttons of 48 give 144, so the row adds no gaps or padding.
    EXPECT_EQ(group->sizeHint(), QSize(3 * 48, 48));
    auto run = [&](std::chrono::milliseconds d) { clock.advance(d); };

    // Entering from outside: in place, fading in.
    tonalEnter(tonalRegionOf(a));
    // A slide value of 1 means already arrived: with no earlier place to come from, the mark fades
    // in where it is.
    EXPECT_EQ(mark->slideValue(), 1.0);
    run(20ms);
    EXPECT_GT(mark->fadeValue(), 0.0);
    EXPECT_EQ(mark->rect(), tonalRectIn(tonalRegionOf(a), stack));
    run(1s);
    EXPECT_NEAR(mark->fadeValue(), 1.0, 1e-3);

    // On to the next button: it slides over from where it was.
    tonalLeave(tonalRegionOf(a));
    tonalEnter(tonalRegionOf(b));
    // 20 ms is short enough to catch the mark on its way. The buttons sit 48 apart, so its left
    // edge must lie strictly between the two ends.
    run(20ms);
    const QRectF from = tonalRectIn(tonalRegionOf(a), stack), to = tonalRectIn(tonalRegionOf(b), stack);
    // The rectangle is optional and empty when no mark is shown, so it is checked before being
    // read.
    const std::optional<QRectF> between = mark->rect();
    ASSERT_TRUE(between);
    EXPECT_GT(between->left(), from.left());
    EXPECT_LT(between->left(), to.left());
    run(1s);
    EXPECT_EQ(mark->rect(), to);

    // Leaving the group: it fades where it was.
    tonalLeave(tonalRegionOf(b));
    run(40ms);
    EXPECT_LT(mark->fadeValue(), 1.0);
    EXPECT_EQ(mark->rect(), to);
    run(2s);
    // Once the fade has run out, the rectangle is dropped and no ticker is left to keep frames
    // coming.
    EXPECT_FALSE(mark->rect());
    EXPECT_FALSE(clock.hasTickers());

    // Never for touch, never for a disabled button.
    tonalEnter(tonalRegionOf(a), test::kitTouchScreen());
    tonalEnter(tonalRegionOf(c));
    // An empty slot means that no button holds the mark: both entries were ignored, so nothing
    // started to animate either.
    EXPECT_EQ(mark->slot(), nullptr);
    EXPECT_FALSE(clock.hasTickers());
}

TEST(TonalButtonGroupTest, MarkIsCutToTheVisiblePartAndLoneButtonsSwellInstead) {
    ManualFrameClock clock;
    QWidget window;
    // A clipping box inside the row that shows only the left half of its button.
    auto* clip = new QWidget;
    // The box is half as wide as the 48 button put into it below, so the button's right half is
    // cut off.
    clip->setFixedSize(24, 48);
    auto* group = new TonalButtonGroup(TonalButtonSize::docked, {tonalIcon(), clip}, &window);
    auto* clipped = tonalIcon();
    clipped->setParent(clip); // placed after the group, so it finds the group's mark
    clipped->setGeometry(0, 0, 48, 48);
    group->setGeometry(QRect(QPoint(0, 0), group->sizeHint()));
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    tonalEnter(tonalRegionOf(clipped));
    clock.advance(1s);
    QWidget* stack = static_cast<QWidget*>(group->hoverMark()->parent());
    // The expected mark comes from the box and not from the button: 24 by 48 less the insets is 20
    // by 40, where the whole button would give 44 by 40.
    EXPECT_EQ(group->hoverMark()->rect(),
              QRectF(QPointF(clip->mapTo(stack, QPoint())), QSizeF(24, 48)).adjusted(2, 4, -2, -4));

    // With a single button there is nowhere to slide to, so no mark is made and the button keeps
    // its own hover swell.
    auto* lone = new TonalButtonGroup(TonalButtonSize::section, {tonalIcon()}, &window);
    EXPECT_EQ(lone->hoverMark(), nullptr);
    EXPECT_NE(lone->findChild<ElasticHover*>(), nullptr);
}

TEST(TonalButtonGroupTest, GlassGroupStaysPressedForItsFirstPointer) {
    ManualFrameClock clock;
    QWidget window;
    auto* bar = new TonalButtonTheme(false, true, TonalButtonSize::bar, nullptr, &window);
    // The group is built before it has a place, so its glass pane can only come from being put
    // under the glass theme on the next line.
    auto* group = new TonalButtonGroup(TonalButtonSize::bar, {tonalIcon(), tonalIcon()});
    bar->setChild(group);
    ASSERT_NE(group->glassPane(), nullptr);
    auto event = [](PointerEventType type, int pointer) {
        PointerEvent e;
        e.type = type;
        e.pointer = pointer;
        // Only an up event reports no button; a cancel still carries the left one.
        e.buttons = type == PointerEventType::up ? Qt::NoButton : Qt::LeftButton;
        return e;
    };
    group->handlePointerEvent(event(PointerEventType::down, 1), {});
    // A second finger does not take over: the group stays with pointer 1, and the release of
    // pointer 2 below changes nothing.
    group->handlePointerEvent(event(PointerEventType::down, 2), {});
    EXPECT_EQ(group->heldPointer(), 1);
    group->handlePointerEvent(event(PointerEventType::up, 2), {});
    EXPECT_TRUE(group->glassPane()->isPressed());
    // A cancel ends the hold just as a release would. Were it ignored, the pane would stay pressed
    // after the system took the pointer away.
    group->handlePointerEvent(event(PointerEventType::cancel, 1), {});
    EXPECT_FALSE(group->glassPane()->isPressed());
    EXPECT_FALSE(group->heldPointer());

    // Without glass above, a plain pill.
    auto* plain = new TonalButtonGroup(TonalButtonSize::bar, {tonalIcon(), tonalIcon()}, &window);
    EXPECT_EQ(plain->glassPane(), nullptr);
}

TEST(TonalButtonTest, AButtonBuiltBeforeItIsPlacedShowsInThePlacesColoursAtOnce) {
    ManualFrameClock clock;
    QWidget window;
    window.resize(300, 120);
    new Theme(ThemeData::create({.brightness = Brightness::dark}), &window);
    window.show();
    QCoreApplication::processEvents();
    const ColorScheme& dark = colorScheme(&window);
    // Built off the tree (the default, light colours), then placed on the dark page.
    auto* button = new TonalButton({.size = TonalButtonSize::bar, .label = "Later", .onPressed = [] {}});
    button->setParent(&window);
    button->move(120, 40); // away from the pointer
    // setParent hides a widget, so one added to a window already on screen has to be shown
    // explicitly.
    button->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(button->button()->resolved().foregroundColor, dark.onSurface);
    // No look change runs from the light colours it never showed.
    EXPECT_FALSE(clock.hasTickers());
    // Later changes on screen still move smoothly.
    window.grab();
    // Taking the callback away disables the button, and the change of colours is what starts the
    // ticker.
    button->button()->setOnPressed(nullptr);
    EXPECT_TRUE(clock.hasTickers());
    // The cap on pumps keeps an animation that never settles from hanging the test.
    for (int i = 0; i < 100 && clock.hasTickers(); ++i)
        clock.pump();
}

TEST(TonalButtonTest, ASwollenPillIsStillAPill) {
    ManualFrameClock clock;
    QWidget window;
    window.resize(300, 140);
    // A flat, known ground lets the pixel checks tell the empty corners from the pill.
    window.setAutoFillBackground(true);
    const QColor ground(40, 40, 40);
    QPalette palette;
    palette.setColor(QPalette::Window, ground);
    window.setPalette(palette);
    auto* button =
        new TonalButton({.size = TonalButtonSize::docked, .label = "Import", .onPressed = [] {}}, &window);
    button->setGeometry(QRect(QPoint(90, 46), button->sizeHint()));
    window.show();
    ElasticPress* press = button->elasticPress();
    const QColor pill = colorOf(raisedSurfaceLevel(button), colorScheme(button));
    // Compares the summed difference of the three channels, leaving room for smoothing and light
    // shading: 7 off in each channel makes 21 and passes, 8 makes 24 and fails.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
               24;
    };
    // At rest comes first because the press is held through the second pass and released only
    // after the loop.
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "pressed" : "at rest");
        if (pressed) {
            press->press(press->mapToGlobal(QPointF(10, 10)));
            // Runs the spring until it settles, so the shape is measured at full swell and not
            // midway.
            for (int i = 0; i < 200 && clock.hasTickers(); ++i)
                clock.pump();
            ASSERT_NEAR(press->liftValue(), 1.0, 1e-3);
        }
        // The painted bounds include the swell, which the widget's own geometry does not show.
        // They are moved into window coordinates to match the grabbed image.
        const QRectF painted = ElasticPress::paintBoundsOf(press->child())
                                   .translated(QPointF(press->child()->mapTo(&window, QPoint())));
        const double h = painted.height();
        const QImage image = window.grab().toImage();
        auto at = [&](double dx, double dy) {
            return image.pixelColor(QPointF(painted.left() + dx, painted.top() + dy).toPoint());
        };
        // Round ends: the corner square is empty, a little further in along the diagonal is pill.
        EXPECT_TRUE(near(at(0.12 * h, 0.12 * h), ground));
        // For a round end of radius h/2, a point 0.12h in from both sides is about 0.54h from the
        // centre, just outside, while one at 0.24h is about 0.37h away and well inside. An end
        // with too small a radius would fill the first point.
        EXPECT_TRUE(near(at(0.24 * h, 0.24 * h), pill));
        EXPECT_TRUE(near(at(0.5 * h, 0.05 * h + 1), pill));
        EXPECT_TRUE(near(at(1.5, 0.5 * h), pill));
    }
    // Lets go and plays the return out before the widgets are destroyed.
    press->release();
    for (int i = 0; i < 400 && clock.hasTickers(); ++i)
        clock.pump();
}

TEST(TonalButtonTest, AButtonBuiltInsideItsParentShowsItsLabel) {
    ManualFrameClock clock;
    QWidget window;
    window.resize(300, 120);
    // The same button is made in two ways, loose and with its parent given at once, since the
    // parent may already be in place while the label is being built.
    auto* loose = new TonalButton({.size = TonalButtonSize::bar, .label = "Retry", .onPressed = [] {}});
    auto* placed =
        new TonalButton({.size = TonalButtonSize::bar, .label = "Retry", .onPressed = [] {}}, &window);
    loose->setParent(&window);
    // The window has no layout, so size and position are set by hand; the second button goes 60
    // lower to keep clear of the first.
    for (TonalButton* button : {loose, placed})
        button->resize(button->sizeHint());
    placed->move(0, 60);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(placed->sizeHint(), loose->sizeHint());
    for (TonalButton* button : {loose, placed}) {
        auto* label = qobject_cast<Text*>(button->button()->label());
        ASSERT_NE(label, nullptr);
        // Being visible relative to the window means that neither the label nor anything between
        // it and the window is hidden. The width checks then rule out a label that is present but
        // squeezed.
        EXPECT_TRUE(label->isVisibleTo(&window));
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_FALSE(label->isCut());
    }
}
