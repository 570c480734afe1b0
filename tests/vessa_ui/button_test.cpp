/*
 * Tests the button family from pure functions up to painted pixels. The geometry test calls the
 * padding, gap, constraint and fill functions directly, while the widget tests build buttons under
 * a themed window, read what they passed to their press surface through params(), and then drive
 * that surface with mouse, key and accessibility presses. Time moves when a test calls advance on
 * the fixture's clock, so a test that starts animations advances it before checking that things
 * are at rest. Tests that send Tab or check focus activate the window first, because Qt gives
 * keyboard focus only inside an active window.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/elastic_button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/icon_theme.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>
#include <QtNumeric>
#include <gtest/gtest.h>

#include <cmath>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
void buttonExpectMargins(const QMarginsF& actual, const QMarginsF& expected) {
    EXPECT_NEAR(actual.left(), expected.left(), 0.005);
    EXPECT_NEAR(actual.top(), expected.top(), 0.005);
    EXPECT_NEAR(actual.right(), expected.right(), 0.005);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.005);
}

// The theme sits on the window, so buttons created under it resolve their density, tap target and
// colours from there. A test can swap the data later through the theme pointer, as the density
// test does.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        theme = new Theme(ThemeData::create({.visualDensity = VisualDensity::standard,
                                             .tapTargetSize = TapTargetSize::padded}),
                          &window);
        window.resize(400, 200);
    }
    // Tickers and timers are counted separately, so both have to be gone; an animation that has
    // ended but left a timer pending still counts as busy.
    bool idle() const { return !clock.hasTickers() && clock.timerCount() == 0; }

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // and the buttons it owns go first and the clock is still there while they are torn down.
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    // Not deleted here, since the window is its parent and deletes it.
    Theme* theme = nullptr;
};
} // namespace

TEST(LabelButtonGeometryTest, PaddingGapAndConstraintsByScale) {
    struct Case {
        ButtonKind kind;
        bool icon;
        double s;
        QMarginsF padding;
    };
    // Padding shrinks as the text scale s grows, in straight lines between whole scales. For a
    // plain text button the sides go from 12 at scale 1 to 8 at 2 and 4 at 3, and the vertical
    // part from 8 to 0, so 1.5 gives 10 and 4. Scales below 1 keep the values of scale 1, as the
    // 0.8 row shows. With an icon, the side where the icon sits gets the smaller padding.
    const Case cases[] = {
        {ButtonKind::text, false, 15.0 / 14, {11.714, 7.429, 11.714, 7.429}},
        {ButtonKind::text, false, 1.5, {10, 4, 10, 4}},
        {ButtonKind::text, false, 3, {4, 0, 4, 0}},
        {ButtonKind::text, false, 0.8, {12, 8, 12, 8}},
        {ButtonKind::text, true, 1, {12, 8, 16, 8}},
        {ButtonKind::filled, false, 2, {12, 0, 12, 0}},
        {ButtonKind::filled, false, 2.5, {9, 0, 9, 0}},
        {ButtonKind::outlined, true, 1, {16, 0, 24, 0}},
        {ButtonKind::outlined, true, 4, {4, 0, 6, 0}},
    };
    for (const Case& c : cases) {
        // Names the failing row, because the margins are compared inside a helper shared by the
        // whole table.
        SCOPED_TRACE(testing::Message() << int(c.kind) << " icon " << c.icon << " s " << c.s);
        buttonExpectMargins(labelButtonPadding(c.kind, c.icon, c.s), c.padding);
    }
    // Directional rows put their start on the right in right-to-left text.
    buttonExpectMargins(labelButtonPadding(ButtonKind::outlined, true, 1, true), {24, 0, 16, 0});

    // The gap is 8 up to scale 1, falls evenly to 4 at scale 2 and stays there, so 1.5 gives 6.
    // Not-a-number must also end at 4: it compares false with everything, so reordering the
    // comparisons in the function could let it through into a layout.
    EXPECT_EQ(labelButtonIconGap(1), 8.0);
    EXPECT_EQ(labelButtonIconGap(0.5), 8.0);
    EXPECT_EQ(labelButtonIconGap(1.5), 6.0);
    EXPECT_EQ(labelButtonIconGap(2), 4.0);
    EXPECT_EQ(labelButtonIconGap(3), 4.0);
    EXPECT_EQ(labelButtonIconGap(std::nan("")), 4.0);

    // A fixed size of (infinity, 30) pins only the height, once constrained to the limits.
    const BoxConstraints fixed =
        styledButtonConstraints({64, 20}, {qInf(), qInf()}, VisualDensity::standard, QSizeF(qInf(), 30));
    EXPECT_EQ(fixed.minWidth, 64.0);
    EXPECT_EQ(fixed.maxWidth, qInf());
    EXPECT_EQ(fixed.minHeight, 30.0);
    EXPECT_EQ(fixed.maxHeight, 30.0);
    // Here the minimum height of 40 beats the fixed 30, so both height limits become 40. The
    // infinite width in the fixed size means "not fixed" and leaves 64 to infinity alone.
    EXPECT_EQ(
        styledButtonConstraints({64, 40}, {qInf(), qInf()}, VisualDensity::standard, QSizeF(qInf(), 30)),
        (BoxConstraints{64, qInf(), 40, 40}));
    // Density moves the minimums, never below 0 or past the maximum.
    EXPECT_EQ(styledButtonConstraints({64, 40}, {qInf(), qInf()}, VisualDensity::compact, std::nullopt),
              (BoxConstraints{56, qInf(), 32, qInf()}));

    // The first argument is the background and the second the overlay blended onto it. With
    // neither, the result is transparent rather than an invalid colour. A fully transparent
    // overlay must give back the exact background, while black at alpha 128 over white leaves 255
    // * (1 - 128/255) = 127 in the red channel.
    EXPECT_EQ(styledButtonFill(std::nullopt, std::nullopt), QColor(Qt::transparent));
    EXPECT_EQ(styledButtonFill(QColor(Qt::red), QColor(0, 0, 0, 0)), QColor(Qt::red));
    EXPECT_NEAR(styledButtonFill(QColor(Qt::white), QColor(0, 0, 0, 128)).red(), 127, 1);
}

TEST_F(ButtonTest, AFilledButtonFollowsItsEnabledStateAndTakesPresses) {
    int presses = 0;
    // The null callback is what disables the button; there is no separate enabled flag in these
    // calls. The checks up to setOnPressed therefore describe the disabled look.
    auto* button = new FilledButton("Connect", nullptr, std::nullopt, nullptr, &window);
    button->move(10, 10);
    window.show();
    const ColorScheme& cs = colorScheme(button);
    PressSurface* surface = button->surface();
    EXPECT_EQ(surface->params().fill, withOpacity(cs.onSurface, 0.12));
    EXPECT_EQ(surface->params().foregroundColor, opacity38(cs.onSurface));
    EXPECT_TRUE(button->states().contains(WidgetState::disabled));
    EXPECT_EQ(surface->params().look, PressLook::tint);
    EXPECT_TRUE(surface->params().ringStandsOff);
    EXPECT_EQ(surface->params().tapTarget, QSizeF(48, 48));

    // Setting a callback on a live button must refresh the surface at once, without an event loop
    // turn: fill, foreground and the disabled state are read straight afterwards.
    button->setOnPressed([&] { ++presses; });
    EXPECT_EQ(surface->params().fill, cs.primary);
    EXPECT_EQ(surface->params().foregroundColor, cs.onPrimary);
    EXPECT_FALSE(button->states().contains(WidgetState::disabled));

    const QPoint centre = surface->rect().center();
    test::kitClick(surface, centre);
    EXPECT_EQ(presses, 1);
    // activateWindow only asks the window system, which may answer later or not at all on a test
    // platform. setActiveWindow makes Qt treat the window as active right away, so that setFocus
    // takes effect and the surface is a valid target for the keys.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    surface->setFocus(Qt::TabFocusReason);
    QTest::keyClick(surface, Qt::Key_Space);
    QTest::keyClick(surface, Qt::Key_Return);
    // One click, then one press for Space and one for Return. The counter is never reset in this
    // test, so the accessible press makes it 4.
    EXPECT_EQ(presses, 3);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(surface);
    // An assertion that stops the test, since the interface is dereferenced below.
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), "Connect");
    a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 4);

    // A press showing when the callback goes away is dropped.
    test::kitMouseDown(surface, centre);
    EXPECT_TRUE(button->states().contains(WidgetState::pressed));
    button->setOnPressed(nullptr);
    EXPECT_FALSE(button->states().contains(WidgetState::pressed));
    // The release arrives after the callback was cleared, so the count has to stay at 4. A surface
    // that kept the old callback from the moment of the press would fire it here.
    test::kitMouseUp(surface, centre);
    EXPECT_EQ(presses, 4);
    clock.advance(1s);
    EXPECT_TRUE(idle());
}

// Compact density takes 8 from both sizes: the tap target goes from 48 to 40 and the minimum
// height from 40 to 32. The theme data is replaced before the buttons are made, so this covers
// their first resolution rather than an update.
TEST_F(ButtonTest, DensityTargetsOutlinesAndStyledHover) {
    theme->setData(
        ThemeData::create({.visualDensity = VisualDensity::compact, .tapTargetSize = TapTargetSize::padded}));
    auto* outlined = new OutlinedButton(
        "Import", [] {}, std::nullopt, nullptr, &window);
    const ColorScheme& cs = colorScheme(outlined);
    EXPECT_EQ(outlined->surface()->params().tapTarget, QSizeF(40, 40));
    EXPECT_EQ(outlined->surface()->params().minimum.minHeight, 32.0);
    EXPECT_EQ(outlined->surface()->params().side.color, cs.outline);
    EXPECT_EQ(outlined->surface()->params().side.width, 1.0);
    EXPECT_TRUE(outlined->surface()->params().showsHover);

    ButtonStyle hovering;
    // The overlay has a value for the hovered state only, so a button at rest finds no match and
    // blends nothing. The style still counts as bringing its own hover colour, which turns the
    // built-in highlight off even while the pointer is elsewhere.
    hovering.overlayColor =
        WidgetStateProperty<QColor>::firstOf({{{WidgetState::hovered}, QColor(0, 0, 0, 20)}});
    auto* text = new TextButton(
        "More", [] {}, hovering, nullptr, &window);
    EXPECT_FALSE(text->surface()->params().showsHover); // its own hovered overlay replaces the highlight
    EXPECT_EQ(text->surface()->params().fill, QColor(Qt::transparent)); // not hovered: nothing blended
    EXPECT_EQ(text->surface()->params().foregroundColor, cs.primary);
}

TEST_F(ButtonTest, IconButtonsTakeSelectionTooltipAndOnlyNonDefaultIconThemes) {
    const GlyphPtr glyph = std::make_shared<const Glyph>();
    // Selected, but with no separate glyph for that state, so shownGlyph has to fall back to the
    // ordinary icon instead of showing nothing.
    auto* button =
        new IconButton({.onPressed = [] {}, .icon = glyph, .isSelected = true, .tooltip = "Search"}, &window);
    const ColorScheme& cs = colorScheme(button);
    EXPECT_EQ(button->shownGlyph(), glyph); // selected without a selected icon: the icon
    EXPECT_EQ(button->surface()->params().foregroundColor, cs.primary);
    EXPECT_EQ(button->surface()->params().iconSize, 24.0);
    EXPECT_EQ(button->surface()->accessibleName(), "Search");

    // The brightness default of an icon theme changes nothing; another colour does.
    QWidget host;
    new Theme(ThemeData::create(), &host);
    // This colour and size match what the icon theme would hold by default under a light theme, so
    // themeStyleAt leaves both fields unset and the button's own defaults stay in charge. Passing
    // them on would override the colour of the selected state, for instance.
    auto* icons = new IconTheme(IconThemeData{.color = QColor::fromRgba(0xDD000000), .size = 24}, &host);
    EXPECT_FALSE(IconButton::themeStyleAt(&host)->foregroundColor.isSet());
    EXPECT_FALSE(IconButton::themeStyleAt(&host)->iconSize);
    icons->setData(IconThemeData{.color = QColor(Qt::red), .size = 20});
    EXPECT_EQ(IconButton::themeStyleAt(&host)->foregroundColor.resolve({}), QColor(Qt::red));
    EXPECT_EQ(IconButton::themeStyleAt(&host)->iconSize, 20.0);
    // A button theme's icon style wins over the icon theme.
    new ButtonTheme(std::make_shared<const ButtonThemeData>(
                        ButtonThemeData{.icon = ButtonStyle::from({.foregroundColor = Qt::blue})}),
                    &host);
    // The two themes are merged field by field: the button theme sets a colour and wins with blue,
    // but sets no size, so 20 still comes from the icon theme.
    EXPECT_EQ(IconButton::themeStyleAt(&host)->foregroundColor.resolve({}), QColor(Qt::blue));
    EXPECT_EQ(IconButton::themeStyleAt(&host)->iconSize, 20.0);
}

// Glyphs and callbacks are compared by pointer, so two separately made but identical ones differ;
// the tooltip and flags are compared by value. Equal values must also hash alike, or lookups in
// Qt's hash containers would miss them.
TEST(IconButtonDataTest, EqualityByGlyphIdentityAndTextForm) {
    const GlyphPtr glyph = std::make_shared<const Glyph>();
    const GlyphPtr lookalike = std::make_shared<const Glyph>();
    const SharedCallback tap = std::make_shared<const std::function<void()>>([] {});
    // The two trailing flags are loading and then selected, as the text form below shows. They are
    // positional, so swapping them still compiles.
    const IconButtonData a{glyph, tap, QString("Add"), false, true};
    const IconButtonData b{glyph, tap, QString("Add"), false, true};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (IconButtonData{lookalike, tap, QString("Add"), false, true}));
    EXPECT_NE(a, (IconButtonData{glyph, tap, QString("Add"), true, true}));
    EXPECT_NE(a, (IconButtonData{glyph, std::make_shared<const std::function<void()>>([] {}), QString("Add"),
                                 false, true}));
    const QString text = IconButtonData{nullptr, nullptr, std::nullopt, true, false}.toString();
    EXPECT_EQ(
        text,
        "IconButtonData(glyph: null, onPressed: null, tooltip: null, isLoading: true, isSelected: false)");
    // The glyph is printed with its address, which changes from run to run, so only the text
    // before and after it is compared.
    EXPECT_TRUE(a.toString().startsWith("IconButtonData(glyph: Glyph(0x"));
    EXPECT_TRUE(
        a.toString().endsWith(", onPressed: Closure, tooltip: Add, isLoading: false, isSelected: true)"));
}

TEST_F(ButtonTest, EveryKindTakesTheMouseTabEnterSpaceAndTheAccessiblePress) {
    int presses = 0;
    auto count = [&presses] { ++presses; };
    const GlyphPtr glyph = std::make_shared<const Glyph>();
    struct Kind {
        const char* name;
        StyledButton* button;
    };
    // A focusable widget created before the buttons. Qt's tab order follows creation order unless
    // it is changed, so Tab from here reaches the first button, and the order of the table below
    // is the order in which the loop expects focus to travel.
    auto* start = new QWidget(&window);
    start->setFocusPolicy(Qt::StrongFocus);
    const Kind kinds[] = {
        {"text", new TextButton("More", count, std::nullopt, nullptr, &window)},
        {"filled", new FilledButton("Connect", count, std::nullopt, nullptr, &window)},
        {"outlined", new OutlinedButton("Import", count, std::nullopt, nullptr, &window)},
        {"icon", new IconButton({.onPressed = count, .icon = glyph, .tooltip = "Search"}, &window)},
    };
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QWidget* previous = start;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The lambda copies in all four buttons share this one counter by reference, so it
        // restarts for each kind and the expected totals stay 1, 3 and 4.
        presses = 0;
        PressSurface* surface = kind.button->surface();
        kind.button->move(10, 60);
        test::kitClick(surface, surface->rect().center());
        EXPECT_EQ(presses, 1);
        // Tab from the widget before it reaches the button.
        previous->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(previous, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), surface);
        QTest::keyClick(surface, Qt::Key_Space);
        QTest::keyClick(surface, Qt::Key_Return);
        EXPECT_EQ(presses, 3);
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(surface);
        ASSERT_NE(a11y, nullptr);
        EXPECT_FALSE(a11y->text(QAccessible::Name).isEmpty());
        a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(presses, 4);
        // The next round tabs from this surface, not from the button around it, because the
        // surface is what takes the focus.
        previous = surface;
        clock.advance(1s);
    }
    EXPECT_TRUE(idle());
}

TEST_F(ButtonTest, AStandingOffRingIsNotCutByTheButtonsOwnBox) {
    // With a plain white window any pixel beside the button that is not white must belong to the
    // ring, so no exact ring colour has to be known.
    window.setAutoFillBackground(true);
    QPalette white;
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    new RemoteFocusAdapter(&window);
    // Qt clips a widget's painting to its parent. With a parent exactly as big as the button, a
    // ring painted by the button or its surface would be cut off at this box, so the test passes
    // only if the ring is drawn from further out.
    auto* row = new QWidget(&window); // a box just as big as the button
    auto* button = new FilledButton(
        "Connect", [] {}, std::nullopt, nullptr, row);
    row->setGeometry(QRect(QPoint(60, 60), button->sizeHint()));
    button->setGeometry(row->rect());
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(button->surface()->params().ringStandsOff);
    // Looks at the five pixels left of the surface, at mid height. The position is mapped and the
    // window grabbed afresh on each call, so the same check works after the row has moved.
    auto ringLeftOf = [&] {
        const QImage image = window.grab().toImage();
        const QRect surface(button->surface()->mapTo(&window, QPoint()), button->surface()->size());
        const int y = surface.center().y();
        for (int x = surface.left() - 5; x < surface.left(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    };
    EXPECT_FALSE(ringLeftOf());
    // Focus comes from a real Tab key, so the ring has a keyboard reason to appear. Advancing the
    // clock afterwards lets anything the focus change started run before the grab.
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button->surface());
    clock.advance(1s);
    EXPECT_TRUE(ringLeftOf());
    // It follows the box when that moves.
    row->move(120, 80);
    EXPECT_TRUE(ringLeftOf());
    button->surface()->clearFocus();
    clock.advance(1s);
    EXPECT_FALSE(ringLeftOf());

    // Inside a resting elastic press as big as the button, too.
    auto* elastic = new ElasticButton(new FilledButton("Go", [] {}), row);
    elastic->setGeometry(row->rect());
    button->hide();
    elastic->show();
    auto* inner = elastic->findChild<FilledButton*>();
    inner->surface()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(inner->surface()->showsFocusRing());
    clock.advance(1s);
    const QImage image = window.grab().toImage();
    const QRect surface(inner->surface()->mapTo(&window, QPoint()), inner->surface()->size());
    bool ring = false;
    for (int x = surface.left() - 5; x < surface.left(); ++x)
        ring = ring || image.pixelColor(x, surface.center().y()) != QColor(Qt::white);
    EXPECT_TRUE(ring);
}

// A label that does not fit its row wraps, and the button grows to hold every line, whether the
// row is a plain box layout or the button sits beside another in it.
TEST_F(ButtonTest, AWrappingLabelMakesTheButtonTaller) {
    const QString text = "Remember the password on this computer for the next time";
    auto* column = new QWidget(&window);
    auto* outer = new QVBoxLayout(column);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    auto* text1 = new TextButton(text, [] {});
    auto* text2 = new TextButton("Forgot the password", [] {});
    row->addWidget(text1);
    row->addStretch(1);
    row->addWidget(text2);
    outer->addLayout(row);
    auto* alone = new FilledButton(text, [] {});
    outer->addWidget(alone);
    // Takes up the spare height of the 400 pixel column, so that a tall button is due to its
    // wrapped label and not to the layout sharing out leftover room.
    outer->addStretch(1);
    // Read before the column has a width, so this is the height with the text on one line. It also
    // serves as the lower bound for the filled button.
    const int oneLine = text1->sizeHint().height();
    column->setGeometry(0, 0, 240, 400);
    window.show();
    // The buttons ask again once they know their width: a second round of the event loop.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    for (StyledButton* button : {static_cast<StyledButton*>(text1), static_cast<StyledButton*>(alone)}) {
        // The static_cast is unchecked, so the list may hold only buttons derived from
        // LabelButton. The qobject_cast does check, and gives null if the label is not a Text.
        auto* label = qobject_cast<Text*>(static_cast<LabelButton*>(button)->label());
        ASSERT_NE(label, nullptr);
        EXPECT_GT(label->height(), label->minimumSizeHint().height()) << "the label wraps";
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line shows";
        EXPECT_GT(button->height(), oneLine);
        // Growing taller is not enough: the button also has to stay within the 240 pixels of the
        // column instead of running past its edge.
        EXPECT_LE(button->width(), 240);
    }
}
