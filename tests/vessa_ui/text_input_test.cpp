/*
 * Covers text input from pure functions up to whole widgets: borders, paddings, handles, loupe and
 * edit menu layout are computed from plain values, then text fields, search fields and selectable
 * text are driven in a navigator window. Widget tests place a field on the home page, send it
 * keys, mouse or touch events, step the harness's clock and read back the controller, the
 * decorator and the menu route on top of the navigator. They share the process clipboard, so tests
 * that depend on its content set or clear it before the menu opens.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/editing/edit_menu.h"
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/search_field.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/editing/text_selection_controls.h"
#include "vessa_ui/editing/text_selection_menu.h"
#include "vessa_ui/effects/elastic_press.h"
#include "vessa_ui/foundation/focus.h"
#include "vessa_ui/foundation/ui_localizations.h"
#include "vessa_ui/overlays/popup_menu.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/text/text_selection_color.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/media_query.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;
using test::NavigatorHarness;

namespace {

const ColorScheme& inputTestScheme() {
    return defaultColorScheme(Brightness::light);
}

QColor inputSideColor(const InputBorder& border) {
    return inputBorderSide(border).color;
}

// A navigator window with fields on its home page; focus works once the window is active.
struct TextInputFixture {
    explicit TextInputFixture(std::optional<TargetPlatform> platform = std::nullopt) {
        // The theme is attached to the window before any field is placed, so that a field finds
        // its platform there from the start. Without a platform the defaults apply.
        if (platform) new Theme(ThemeData::create({.platform = *platform}), &h.window);
        h.window.activateWindow();
        QApplication::setActiveWindow(&h.window);
    }
    // Takes a widget without a parent and hands it to the home page, which owns it from then on.
    // `setParent()` hides a widget, so it has to be shown again, and settling lets its entrance
    // finish before a test measures anything.
    template <class T> T* place(T* widget, QRect at = QRect(20, 40, 300, 56)) {
        widget->setParent(h.home);
        widget->setGeometry(at);
        widget->show();
        h.settle();
        return widget;
    }
    // Found by object name, so the result is null while no selection menu is open. `menuLabels()`
    // then gives an empty list.
    PopupMenu* menu() const { return h.navigator->findChild<PopupMenu*>("text-selection-menu"); }
    std::vector<QString> menuLabels() const {
        std::vector<QString> labels;
        if (PopupMenu* m = menu())
            for (const PopupMenuItem& item : m->items())
                labels.push_back(item.label);
        return labels;
    }
    // A finger's press or release at `at` in `widget`, as the mouse events Qt makes of a touch.
    static void finger(QWidget* widget, QEvent::Type type, QPoint at) {
        // The touch screen passed as the device tells this apart from a mouse click at the same
        // point. Time does not advance here; a test makes a long press by moving the clock between
        // press and release.
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier,
                          test::kitTouchScreen());
        QApplication::sendEvent(widget, &event);
    }
    // A right click at `at` in the editor: Qt's context menu request.
    void rightClick(QWidget* editor, QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->mapToGlobal(at));
        QApplication::sendEvent(editor, &event);
        h.settle();
    }
    NavigatorHarness h;
};

} // namespace

// ---- borders and geometry ----

TEST(InputBorderTest, TheSideFollowsTheStateOfAnOutlinedOrFilledField) {
    const ColorScheme& s = inputTestScheme();
    // The defaults have to be merged in before the border is resolved. The error and filled
    // variants are copies of this one, so each differs from it in a single field.
    InputDecoration outlined = InputDecoration{}.applyDefaults(InputDecorationThemeData::fallback());
    InputDecoration error = outlined;
    error.errorText = "Required";
    InputDecoration filled = outlined;
    filled.filled = true;
    struct Case {
        const char* name;
        const InputDecoration* decoration;
        InputFieldState state;
        QColor color;
        double width;
    };
    // Disabled beats focus, which is why its width stays 1 although `focused` is set. Focus beats
    // hover, with and without an error, and is the state that widens the side to 2. An error
    // replaces the colour in rest, hover and focus.
    const Case cases[] = {
        {"rest", &outlined, {}, s.outline, 1},
        {"hover", &outlined, {.hovering = true}, s.onSurface, 1},
        {"focus", &outlined, {.focused = true, .hovering = true}, s.primary, 2},
        {"disabled", &outlined, {.focused = true, .enabled = false}, withOpacity(s.onSurface, 0.12), 1},
        {"disabled filled", &filled, {.enabled = false}, withOpacity(s.onSurface, 0.38), 1},
        {"filled rest", &filled, {}, s.onSurfaceVariant, 1},
        {"error", &error, {}, s.error, 1},
        {"error hover", &error, {.hovering = true}, s.onErrorContainer, 1},
        {"error focus hover", &error, {.focused = true, .hovering = true}, s.error, 2},
    };
    for (const Case& c : cases) {
        const InputBorder border = resolveInputBorder(*c.decoration, s, c.state);
        // Asserted, not just expected, because `std::get` below throws if the border is of another
        // kind.
        ASSERT_TRUE(isAppInputBorder(border)) << c.name;
        EXPECT_EQ(inputSideColor(border), c.color) << c.name;
        EXPECT_DOUBLE_EQ(inputBorderSide(border).width, c.width) << c.name;
        EXPECT_EQ(std::get<AppInputBorder>(border).borderRadius(), BorderRadius::circular(16)) << c.name;
    }
    // A state border wins; a border without a side stays as it is.
    InputDecoration own = outlined;
    own.focusedBorder = NoInputBorder{};
    EXPECT_TRUE(std::holds_alternative<NoInputBorder>(resolveInputBorder(own, s, {.focused = true})));
    // A border whose side is none is the caller's wish for no line, so hovering must not paint a
    // colour on it. The comparison is with the whole border, radius included.
    own.border = AppInputBorder(BorderSide::none(), BorderRadius::circular(1000));
    EXPECT_EQ(resolveInputBorder(own, s, {.hovering = true}), InputBorder(*own.border));
}

TEST(InputBorderTest, UnderTheFilledThemeOnlyTheFocusedFieldHasAnOutline) {
    QWidget host;
    auto* theme = new FilledInputTheme(&host);
    const ColorScheme& s = colorScheme(&host);
    const InputDecoration d = InputDecoration{}.applyDefaults(theme->data());
    EXPECT_TRUE(d.filled.value_or(false));
    EXPECT_EQ(d.hoverColor, QColor(Qt::transparent));
    // Rest, hover and disabled all resolve to no line under this theme. Focus brings back the 2
    // pixel side, and an error recolours it.
    for (const InputFieldState state :
         {InputFieldState{}, InputFieldState{.hovering = true}, InputFieldState{.enabled = false}})
        EXPECT_TRUE(inputBorderSide(resolveInputBorder(d, s, state)).isNone());
    const BorderSide focused = inputBorderSide(resolveInputBorder(d, s, {.focused = true, .hovering = true}));
    EXPECT_EQ(focused.color, s.primary);
    EXPECT_DOUBLE_EQ(focused.width, 2);
    InputDecoration error = d;
    error.errorText = "Wrong";
    EXPECT_EQ(inputBorderSide(resolveInputBorder(error, s, {.focused = true})).color, s.error);
    // Transparent hover: hovering changes nothing on the fill.
    EXPECT_EQ(inputHoverColor(d, s, true), QColor(Qt::transparent));
}

TEST(InputDecoratorGeometryTest, PaddingInsetsAndMinimumHeightPerDecoration) {
    const InputBorder outline = AppInputBorder();
    const InputBorder none = NoInputBorder{};
    InputDecoration plain;
    InputDecoration dense;
    dense.isDense = true;
    InputDecoration collapsed;
    collapsed.isCollapsed = true;
    InputDecoration filled;
    filled.filled = true;

    // The last two arguments say whether there is an icon at the start and at the end. With an
    // outline and no alignment given, the text is centred: the vertical paddings 20 and 12 are
    // shared out as (20 + 12) / 2 = 16 on each side.
    const InputDecoratorGeometry g = inputDecoratorGeometry(plain, outline, 0, std::nullopt, false, false);
    EXPECT_EQ(g.contentPadding, QMarginsF(12, 20, 12, 12));
    EXPECT_DOUBLE_EQ(g.top, 16); // centred
    EXPECT_DOUBLE_EQ(g.bottom, 16);
    EXPECT_DOUBLE_EQ(g.startInset, 16);
    EXPECT_DOUBLE_EQ(g.minHeight, 48);
    EXPECT_EQ(g.errorPadding, QMarginsF(16, 4, 16, 0));

    // Dense takes 4 pixels off both the top and the bottom padding and drops the minimum height
    // altogether.
    const InputDecoratorGeometry d = inputDecoratorGeometry(dense, outline, 0, std::nullopt, false, false);
    EXPECT_EQ(d.contentPadding, QMarginsF(12, 16, 12, 8));
    EXPECT_DOUBLE_EQ(d.minHeight, 0);

    // A collapsed field has no padding to reduce, so even with -8 as the third argument the top
    // stays at 0. The start inset of 4 comes from the icon alone.
    const InputDecoratorGeometry c =
        inputDecoratorGeometry(collapsed, outline, -8, std::nullopt, true, false);
    EXPECT_EQ(c.contentPadding, QMarginsF());
    EXPECT_DOUBLE_EQ(c.affixInset, 0);
    EXPECT_DOUBLE_EQ(c.startInset, 4); // a side with an icon
    EXPECT_DOUBLE_EQ(c.top, 0);

    // Other borders: top alignment, horizontal padding only when filled, affix inset only when filled.
    const InputDecoratorGeometry bare = inputDecoratorGeometry(plain, none, -4, std::nullopt, false, true);
    EXPECT_EQ(bare.contentPadding, QMarginsF(0, 8, 0, 8));
    // Half of the -4 is taken from the top padding: 8 - 2 = 6. The end has an icon and so gets an
    // inset of 4, while the start has neither icon nor fill and gets none.
    EXPECT_DOUBLE_EQ(bare.top, 6);
    EXPECT_DOUBLE_EQ(bare.startInset, 0);
    EXPECT_DOUBLE_EQ(bare.endInset, 4);
    const InputDecoratorGeometry full =
        inputDecoratorGeometry(filled, none, 0, TextAlignVertical::center, false, false);
    EXPECT_EQ(full.contentPadding, QMarginsF(12, 8, 12, 8));
    EXPECT_DOUBLE_EQ(full.startInset, 16);
}

// ---- selection controls and loupe ----

TEST(TextSelectionControlsTest, TouchHandlesOfATwentyHighLineAndNoneForPointers) {
    const TextSelectionControls* touch = textSelectionControlsFor(TargetPlatform::android);
    ASSERT_NE(touch, nullptr);
    EXPECT_EQ(textSelectionControlsFor(TargetPlatform::iOS), touch);
    // The handle is the 20 high line plus 13.5 for the knob. The anchor is the point of the handle
    // that is laid on the text, at half the width. For the left handle it is the very bottom,
    // which puts the knob above the line; for the right one it is 20 down, which puts the knob
    // below; the collapsed one takes the middle, (33.5 + 20) / 2 = 26.75.
    EXPECT_EQ(touch->handleSize(20), QSizeF(16.5, 33.5));
    EXPECT_EQ(touch->handleAnchor(TextSelectionHandleType::left, 20), QPointF(8.25, 33.5));
    EXPECT_EQ(touch->handleAnchor(TextSelectionHandleType::right, 20), QPointF(8.25, 20));
    EXPECT_EQ(touch->handleAnchor(TextSelectionHandleType::collapsed, 20), QPointF(8.25, 26.75));
    for (TargetPlatform p : {TargetPlatform::macOS, TargetPlatform::linux, TargetPlatform::windows}) {
        const TextSelectionControls* pointer = textSelectionControlsFor(p);
        // Pointer platforms get a real object that reports no handles and an empty size, so
        // callers need no null check.
        ASSERT_NE(pointer, nullptr);
        EXPECT_FALSE(pointer->showsHandles());
        EXPECT_EQ(pointer->handleSize(20), QSizeF(0, 0));
    }
}

TEST(TextLoupeTest, TargetsStayOffTheEdgesAndTheFirstFollowJumps) {
    // The loupe is 115 wide and keeps 8 from each edge, so its centre stays between 57.5 + 8 =
    // 65.5 and the width less 65.5. In 100 pixels these limits cross, 65.5 against 34.5, and the
    // lower one wins for any x.
    for (double x : {0.0, 50.0, 100.0})
        EXPECT_DOUBLE_EQ(textLoupeTargetX(x, 100), 65.5);
    EXPECT_DOUBLE_EQ(textLoupeTargetX(10, 400), 65.5);
    EXPECT_DOUBLE_EQ(textLoupeTargetX(390, 400), 334.5);
    EXPECT_DOUBLE_EQ(textLoupeTargetX(200, 400), 200);

    const QRectF caret(100, 200, 2, 20);
    // The loupe grows out of the caret: at progress 0 it has the caret's rectangle and is
    // invisible. Opacity runs ahead of the growth, reaching a half at a quarter of the way. At 1
    // the centre is 75 above the caret's own centre, 210 - 75 = 135, so the finger does not cover
    // it.
    const TextLoupeFrame start = textLoupeFrame(0, caret, 300);
    EXPECT_EQ(start.rect, caret);
    EXPECT_DOUBLE_EQ(start.opacity, 0);
    const TextLoupeFrame half = textLoupeFrame(0.25, caret, 300);
    EXPECT_DOUBLE_EQ(half.opacity, 0.5);
    const TextLoupeFrame settled = textLoupeFrame(1, caret, 300);
    EXPECT_EQ(settled.rect.size(), QSizeF(115, 85));
    EXPECT_DOUBLE_EQ(settled.lift, 75);
    EXPECT_DOUBLE_EQ(settled.rect.center().x(), 300);
    EXPECT_DOUBLE_EQ(settled.rect.center().y(), 210 - 75);

    ManualFrameClock clock;
    QWidget window;
    window.resize(400, 600);
    // The loupe lives on the stack with the window as parent. It is declared after both the window
    // and the clock, so it is destroyed before them.
    TextLoupe loupe(&window, &window);
    loupe.setInfo({QPointF(390, 300), caret, QRectF(), QRectF()});
    EXPECT_DOUBLE_EQ(loupe.xValue(), 334.5); // no animation the first time
    loupe.setInfo({QPointF(200, 300), caret, QRectF(), QRectF()});
    clock.pump();
    clock.pump();
    // After two frames the loupe is on its way but not there, which shows that the second
    // `setInfo()` animates where the first one jumped.
    EXPECT_GT(loupe.xValue(), 200);
    EXPECT_LT(loupe.xValue(), 334.5);
    for (int i = 0; i < 120; ++i)
        clock.pump();
    EXPECT_NEAR(loupe.xValue(), 200, 0.5);
    // The growth may overshoot 1 while it settles, so the check leaves some room above it.
    EXPECT_LE(loupe.growValue(), 1.2);
    loupe.hide();
    for (int i = 0; i < 40; ++i)
        clock.pump();
    EXPECT_DOUBLE_EQ(loupe.growValue(), 0);
    EXPECT_FALSE(clock.hasTickers());
}

// ---- edit menu layout ----

TEST(EditMenuLayoutTest, CellsFitOrOverflowAndTheBarCentresOnTheAnchor) {
    const QSizeF screen(390, 844);
    // All fit: no overflow, 8 + the widths, centred on the anchor.
    const std::vector<double> four{60, 62, 66, 90};
    EditMenuLayout all =
        editMenuLayout(screen, QMarginsF(0, 47, 0, 34), QMarginsF(), QRectF(150, 200, 80, 20), four);
    // The widths add up to 60 + 62 + 66 + 90 = 278. The anchor runs from x 150 to 230, so its
    // centre is 190, and the bar hangs 15 below the anchor's bottom at 220.
    EXPECT_TRUE(all.allFit);
    EXPECT_EQ(all.fittingCells, 4);
    EXPECT_DOUBLE_EQ(all.bar.width(), 8 + 278);
    EXPECT_DOUBLE_EQ(all.bar.center().x(), 190);
    EXPECT_DOUBLE_EQ(all.bar.top(), 220 + 15);
    // Clamped 16 from the edges.
    all = editMenuLayout(screen, QMarginsF(), QMarginsF(), QRectF(0, 200, 10, 20), four);
    // Centred on x 5, a 286 wide bar would start at -138.
    EXPECT_DOUBLE_EQ(all.bar.left(), 16);

    // Overflow: 44 + cells while they fit.
    const std::vector<double> wide{120, 120, 120, 120, 120};
    const EditMenuLayout over =
        editMenuLayout(QSizeF(320, 600), QMarginsF(), QMarginsF(), QRectF(100, 100, 40, 20), wide);
    EXPECT_FALSE(over.allFit);
    // 320 less 16 on either side leaves 288. A third cell would need 44 + 360 = 404. The 44 set
    // aside is the bar's own 8 and the 36 of the overflow button, so the finished bar is 284 wide.
    EXPECT_EQ(over.fittingCells, 2); // 44 + 240 <= 288
    EXPECT_DOUBLE_EQ(over.bar.width(), 240 + 8 + 36);
    // Five items unfold into a 226-high card at most 250 wide, from the bar's top.
    EXPECT_DOUBLE_EQ(over.card.height(), 5 * 42 + 16);
    // The card lists all five items, not just the three that found no place in the bar.
    EXPECT_DOUBLE_EQ(over.card.width(), 250);
    EXPECT_DOUBLE_EQ(over.card.top(), over.bar.top());
    // The hold area is the bar and the card together, widened by 4 on every side.
    EXPECT_EQ(over.hold, over.bar.united(over.card).adjusted(-4, -4, 4, 4));
    // One label wider than the screen still gets its cell.
    EXPECT_EQ(editMenuFittingCells({500}, 288), 1);
    EXPECT_DOUBLE_EQ(editMenuCellWidth(40.2), 73);
}

TEST(EditMenuLayoutTest, TheBarTakesTheSideThatHasRoomAndKeepsAboveTheKeyboard) {
    const QSizeF screen(390, 600);
    const std::vector<double> cells{70, 70};
    struct Case {
        const char* name;
        QRectF anchor;
        QMarginsF insets;
        bool below;
        double top;
    };
    // The bar is 44 high and keeps a gap of 15. In the second case below would end at 545 + 15 +
    // 44 = 604 and above would start at 50 - 59 = -9, so it is pushed up from below to 556. The
    // tall anchor of the fourth case has its centre at 300, which already counts as the lower
    // half; above gives -39 and is held at 0. The keyboard shortens the area to 400, yet the
    // anchor at 380 still has room above.
    const Case cases[] = {
        {"upper half, room below", QRectF(100, 100, 50, 20), {}, true, 135},
        // Neither side has room: below, pushed up to stay inside the area.
        {"upper half, no room either side", QRectF(100, 50, 50, 495), {}, true, 600 - 44},
        {"lower half, room above", QRectF(100, 400, 50, 20), {}, false, 400 - 15 - 44},
        {"lower half, above leaves the area", QRectF(100, 20, 50, 560), {}, false, 0},
        {"keyboard", QRectF(100, 380, 50, 20), QMarginsF(0, 0, 0, 200), false, 380 - 15 - 44},
    };
    for (const Case& c : cases) {
        const EditMenuLayout l = editMenuLayout(screen, QMarginsF(), c.insets, c.anchor, cells);
        EXPECT_EQ(l.below, c.below) << c.name;
        EXPECT_DOUBLE_EQ(l.bar.top(), c.top) << c.name;
        EXPECT_LE(l.bar.bottom(), l.area.bottom()) << c.name;
    }
    // The keyboard's top is the area's bottom.
    const EditMenuLayout keyboard = editMenuLayout(screen, QMarginsF(0, 0, 0, 34), QMarginsF(0, 0, 0, 300),
                                                   QRectF(100, 100, 50, 20), cells);
    // 600 - 300 = 300. The bottom padding of 34 is not added to the keyboard's inset, since the
    // keyboard covers that strip.
    EXPECT_DOUBLE_EQ(keyboard.area.bottom(), 300);
}

// ---- menu items ----

TEST(TextSelectionMenuItemsTest, KnownTypesGetTheKitsTextsAndGlyphsAndTheRestIsDropped) {
    const UiLocalizations& en = UiLocalizations::english();
    const auto run = [] {};
    const std::vector<ContextMenuButtonItem> items{
        {ContextMenuButtonType::lookUp, std::nullopt, run},
        {ContextMenuButtonType::cut, std::nullopt, run},
        {ContextMenuButtonType::copy, std::nullopt, run},
        {ContextMenuButtonType::share, std::nullopt, run},
        {ContextMenuButtonType::paste, std::nullopt, run},
        {ContextMenuButtonType::custom, QString("Translate"), run},
        {ContextMenuButtonType::custom, QString("Select"), run},
        {ContextMenuButtonType::selectAll, std::nullopt, run},
    };
    // Eight items go in and five come out. Look up, share and the custom "Translate" are dropped,
    // while the custom "Select" is kept because its label is one the menu knows. The order of the
    // input is preserved.
    const std::vector<PopupMenuItem> rows = textSelectionMenuItems(items, en);
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::pair<QString, GlyphPtr>> expected{{"Cut", scissorsGlyph()},
                                                             {"Copy", copyGlyph()},
                                                             {"Paste", clipboardGlyph()},
                                                             {"Select", selectionGlyph()},
                                                             {"Select all", selectionGlyph()}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, expected[i].first);
        EXPECT_EQ(rows[i].glyph, expected[i].second);
        EXPECT_TRUE(bool(rows[i].onTap));
        EXPECT_FALSE(rows[i].checked.has_value());
    }
}

TEST(TextSelectionMenuItemsTest, EditableTextAddsItsOwnSelectAllLastAndSelectOnTouch) {
    const UiLocalizations& en = UiLocalizations::english();
    // Runs the whole chain a field uses: the platform's buttons for the state, then the additions
    // for editable text, then the conversion to menu rows. Only the labels are kept, so each
    // expectation shows order and presence at once.
    const auto labelsOf = [&](const EditableMenuState& state, bool clipboard) {
        std::vector<QString> labels;
        const auto buttons =
            editableTextMenuButtons(platformEditButtons(state, clipboard, {}), state, nullptr, nullptr, en);
        for (const PopupMenuItem& row : textSelectionMenuItems(buttons, en))
            labels.push_back(row.label);
        return labels;
    };
    using L = std::vector<QString>;
    EditableMenuState s;
    s.value = {"hello world", {0, 5}};
    EXPECT_EQ(labelsOf(s, true), (L{"Cut", "Copy", "Paste", "Select all"}));
    EXPECT_EQ(labelsOf(s, false), (L{"Cut", "Copy", "Select all"}));
    EditableMenuState all = s;
    // A backward selection from 11 to 0 covers the full text as well, so "Select all" has nothing
    // left to add and disappears.
    all.value.selection = {11, 0};
    EXPECT_EQ(labelsOf(all, true), (L{"Cut", "Copy", "Paste"}));
    EditableMenuState empty;
    EXPECT_EQ(labelsOf(empty, true), (L{"Paste"}));
    EditableMenuState obscured = s;
    // Hidden text must not reach the clipboard, so Cut and Copy go even though a selection exists.
    // Adding read-only removes Paste and, for hidden text, "Select all" too, leaving an empty
    // menu.
    obscured.obscured = true;
    EXPECT_EQ(labelsOf(obscured, true), (L{"Paste", "Select all"}));
    obscured.readOnly = true;
    EXPECT_EQ(labelsOf(obscured, true), (L{}));
    EditableMenuState readOnly = s;
    readOnly.readOnly = true;
    EXPECT_EQ(labelsOf(readOnly, true), (L{"Copy", "Select all"}));
    EditableMenuState touch = s;
    touch.desktop = false;
    // With a bare caret there is nothing to cut or copy. "Select" takes their place, but only when
    // the state is not a desktop one.
    touch.value.selection = TextSelection::collapsed(3);
    EXPECT_EQ(labelsOf(touch, true), (L{"Paste", "Select", "Select all"}));
}

TEST(TextEditingTest, TheLengthLimitCountsUserPerceivedCharactersAndNeverSplitsOne) {
    const QString family =
        QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // The whole sequence counts as one character although it takes up several code units, so the
    // total with "ab" is 3. Limits based on `size()` would cut it apart.
    EXPECT_EQ(graphemeCount(family + "ab"), 3);
    QString pasted;
    for (int i = 0; i < 150; ++i)
        pasted += "a" + family;
    ASSERT_EQ(graphemeCount(pasted), 300);
    // The pasted text alternates "a" and the emoji. 128 characters are therefore 64 such pairs,
    // and the cut falls right after an emoji.
    const TextEditingValue kept =
        lengthLimitingFormatter(128)({}, {pasted, TextSelection::collapsed(int(pasted.size()))});
    EXPECT_EQ(graphemeCount(kept.text), 128);
    EXPECT_TRUE(
        kept.text.endsWith(family)); // 42 x "ab" + emoji, then "ab" and the emoji again: 128 ends on it
    EXPECT_TRUE(pasted.startsWith(kept.text));
    // A full value keeps what it had when one more character is typed.
    const TextEditingValue full{kept.text, TextSelection::collapsed(3)};
    // When the old value is already at the limit, the formatter returns it whole, caret included:
    // the result has the caret at 3, not at 4 as in the rejected value. Cutting the new text would
    // have kept the text but moved the caret.
    EXPECT_EQ(lengthLimitingFormatter(128)(full, {kept.text + "x", TextSelection::collapsed(4)}), full);
    // The word holding index 8 is "brave", from 6 up to but not including 11.
    EXPECT_EQ(wordBoundaryAt("hello brave world", 8), (std::pair<int, int>{6, 11}));
}

// ---- the field ----

TEST(TextFieldTest, TypingSelectingAndTheMenuOfARightClick) {
    TextInputFixture f;
    QStringList changes;
    auto* field = f.place(new TextField({.decoration = InputDecoration{.hintText = QString("Name")},
                                         .onChanged = [&](const QString& t) { changes << t; }}));
    QLineEdit* edit = field->lineEdit();
    ASSERT_NE(edit, nullptr);
    test::kitClick(edit, QPoint(10, 10));
    ASSERT_TRUE(field->hasFieldFocus());
    QTest::keyClicks(edit, "hello world");
    EXPECT_EQ(field->controller()->text(), "hello world");
    // `onChanged` runs once per key, and "hello world" has 11 characters, the space included.
    EXPECT_EQ(changes.size(), 11);
    QTest::keyClick(edit, Qt::Key_Home);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(field->controller()->selection(), (TextSelection{0, 5}));
    EXPECT_EQ(field->selectionColor(), textSelectionColorOf(colorScheme(field)));

    QGuiApplication::clipboard()->setText("pasted ");
    // The caret stands at the end of the selected "hello", so 20 pixels to its left lies within
    // the selection. A right click there has to leave the selection alone, which is checked once
    // the menu is open.
    const QPoint at =
        field->editor()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center() - QPoint(20, 0);
    f.rightClick(edit, at);
    EXPECT_EQ(f.menuLabels(), (std::vector<QString>{"Cut", "Copy", "Paste", "Select all"}));
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_EQ(f.menu()->items()[0].glyph, scissorsGlyph());
    auto* route = dynamic_cast<AnchoredPopupRoute*>(f.h.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->params().placement, PopupPlacement::belowPoint);
    EXPECT_FALSE(route->params().modal);
    const QPointF pointer = f.h.navigator->mapFromGlobal(edit->mapToGlobal(at));
    // The menu is anchored to an empty rectangle at the pointer, in the navigator's coordinates.
    // Comparing it needs the click mapped from the editor through global coordinates.
    EXPECT_EQ(route->params().source().value(), QRectF(pointer, QSizeF(0, 0)));
    EXPECT_TRUE(field->hasFieldFocus()); // the menu leaves the focus in the field
    EXPECT_EQ(field->controller()->selection(), (TextSelection{0, 5}));

    // Paste replaces the selection; the menu closes.
    f.menu()->row(0, 2)->activate();
    f.h.settle();
    // "hello" gives way to "pasted " with its trailing space, and the space before "world" is
    // still there, hence the two spaces.
    EXPECT_EQ(field->controller()->text(), "pasted  world");
    EXPECT_FALSE(field->isToolbarShown());
    EXPECT_EQ(f.h.navigator->currentRoute(), f.h.navigator->firstRoute());
    EXPECT_FALSE(f.h.clock.hasTickers());
}

TEST(TextFieldTest, NoSelectAllWhenEverythingIsSelectedAndNoCutOrCopyWhenObscured) {
    TextInputFixture f;
    // The clipboard has to hold text before the right click, or Paste would be missing and the
    // menu would have no items to show.
    QGuiApplication::clipboard()->setText("x");
    auto* field = f.place(new TextField({.obscureText = true}));
    field->controller()->setText("secret");
    field->editor()->setFocus();
    field->selectAll();
    f.rightClick(field->editor(), QPoint(5, 10));
    EXPECT_EQ(f.menuLabels(), (std::vector<QString>{"Paste"}));
    field->hideToolbar();
    f.h.settle();
    // Read-only and obscured: nothing at all, so no menu opens.
    field->setReadOnly(true);
    // A caret instead of the earlier full selection would normally bring "Select all" back, so the
    // missing menu is due to the field being read-only and hidden, not to the selection.
    field->controller()->setSelection(TextSelection::collapsed(2));
    f.rightClick(field->editor(), QPoint(5, 10));
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_EQ(f.h.navigator->currentRoute(), f.h.navigator->firstRoute());
}

TEST(TextFieldTest, FocusGrowsTheOutlineOver167MsAndNoTickerStaysBehind) {
    for (bool animate : {true, false}) {
        TextInputFixture f;
        new MediaQuery(MediaQueryData{.disableAnimations = !animate}, &f.h.window);
        auto* field = f.place(new TextField());
        InputDecorator* decorator = field->decorator();
        ASSERT_NE(decorator, nullptr);
        EXPECT_DOUBLE_EQ(inputBorderSide(decorator->currentBorder()).width, 1);
        field->editor()->setFocus();
        ASSERT_TRUE(field->hasFieldFocus());
        if (animate) {
            // 83 ms is about half of 167, so the width has to lie strictly between 1 and 2. The
            // further 120 ms bring the total to 203, past the end. Without animations neither step
            // is taken, and the final width must be there as soon as the focus is.
            f.h.clock.advance(83ms);
            const double mid = inputBorderSide(decorator->currentBorder()).width;
            EXPECT_GT(mid, 1);
            EXPECT_LT(mid, 2);
            f.h.clock.advance(120ms);
        }
        const BorderSide side = inputBorderSide(decorator->currentBorder());
        EXPECT_DOUBLE_EQ(side.width, 2) << animate;
        EXPECT_EQ(side.color, colorScheme(field).primary) << animate;
        f.h.settle();
        EXPECT_FALSE(f.h.clock.hasTickers()) << animate;
    }
}

TEST(TextFieldTest, TheErrorLineFadesInAndTurnsTheCaretToTheErrorColour) {
    TextInputFixture f;
    auto* field = f.place(new TextField());
    const int before = field->heightForWidth(300);
    EXPECT_EQ(field->cursorColor(), colorScheme(field).primary);
    field->setDecoration(InputDecoration{.errorText = QString("Enter a port between 1 and 65535")});
    // The height makes room for the error line at once, before any frame has run, while its
    // opacity still starts at 0. The 4 is the padding above the line, so more than the gap must
    // have been added.
    EXPECT_GT(field->heightForWidth(300), before + 4);
    EXPECT_EQ(field->cursorColor(), colorScheme(field).error);
    EXPECT_DOUBLE_EQ(field->decorator()->errorProgress(), 0);
    f.h.clock.advance(83ms);
    EXPECT_GT(field->decorator()->errorProgress(), 0.2);
    EXPECT_LT(field->decorator()->errorProgress(), 1);
    f.h.settle();
    EXPECT_DOUBLE_EQ(field->decorator()->errorProgress(), 1);
    EXPECT_EQ(inputBorderSide(field->decorator()->currentBorder()).color, colorScheme(field).error);
}

TEST(TextFieldTest, PrefixTextFadesInWithTheFirstCharacterAndTheHintGoesWithin20Ms) {
    TextInputFixture f;
    auto* field = f.place(new TextField(
        {.decoration = InputDecoration{.hintText = QString("Port"), .prefixText = QString("https://")}}));
    InputDecorator* d = field->decorator();
    EXPECT_DOUBLE_EQ(d->prefixOpacity(), 0);
    EXPECT_DOUBLE_EQ(d->hintOpacity(), 1);
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_A);
    f.h.clock.advance(60ms); // three frames: the first one starts the fade
    // The hint is gone while the prefix is still fading in; the two run on separate timings, so
    // they do not overlap for long in the same place.
    EXPECT_DOUBLE_EQ(d->hintOpacity(), 0);
    EXPECT_GT(d->prefixOpacity(), 0);
    EXPECT_LT(d->prefixOpacity(), 1);
    f.h.settle();
    EXPECT_DOUBLE_EQ(d->prefixOpacity(), 1);
}

TEST(TextFieldTest, AHintWidgetStandsForTheHintTextLetsPressesThroughAndFadesLikeIt) {
    TextInputFixture f;
    auto* label = new Text("Optional");
    auto* field = f.place(new TextField({.decoration = InputDecoration{.hint = label}}));
    InputDecorator* d = field->decorator();
    ASSERT_EQ(d->hintWidget(), label);
    // The decorator takes the hint widget over as its child, so the test must not delete it.
    EXPECT_EQ(label->parentWidget(), d);
    EXPECT_TRUE(label->isVisible());
    // Laid over the input, under the editor, so a press on it reaches the editor.
    EXPECT_EQ(label->geometry().topLeft(), field->editor()->geometry().topLeft());
    // The editor lies on top of the hint and is what a hit test finds, which is how a press on the
    // visible label ends up focusing the field.
    EXPECT_EQ(d->childAt(label->geometry().center()), field->editor());
    test::kitClick(d, label->geometry().center());
    EXPECT_TRUE(field->hasFieldFocus());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field->editor());
    ASSERT_NE(a, nullptr);
    // With no hint text set, the editor's accessible name is taken from the text of the hint
    // widget.
    EXPECT_EQ(a->text(QAccessible::Name), "Optional");

    QTest::keyClick(field->editor(), Qt::Key_A);
    f.h.clock.advance(60ms);
    EXPECT_DOUBLE_EQ(d->hintOpacity(), 0);
    EXPECT_FALSE(label->isVisible());
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    f.h.settle();
    EXPECT_TRUE(label->isVisible());
    // A new decoration without it lets the old hint go.
    QPointer<Text> old(label);
    field->setDecoration(InputDecoration{.hintText = QString("Port")});
    // The old hint is deleted later, not in `setDecoration()`. No event loop runs in the test, so
    // the pending deletion has to be delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(d->hintWidget(), nullptr);
}

TEST(TextFieldTest, AMultiLineFieldFormatsEachEditBeforeAnyoneHearsOfIt) {
    TextInputFixture f;
    QStringList reported;
    QStringList seen;
    const TextInputFormatter upper = [](const TextEditingValue&, const TextEditingValue& next) {
        return TextEditingValue{next.text.toUpper(), next.selection};
    };
    // Formatters run in the order given, each on the result of the one before: upper case first,
    // then the cut to 5 characters.
    auto* field = f.place(new TextField({.maxLines = 3,
                                         .onChanged = [&](const QString& t) { reported << t; },
                                         .inputFormatters = {upper, lengthLimitingFormatter(5)}}),
                          QRect(20, 40, 300, 120));
    // Listens to the controller itself as well as to `onChanged`. A raw value such as "a" that was
    // stored first and corrected after would show up here.
    QObject::connect(field->controller(), &TextEditingController::changed, field,
                     [&] { seen << field->controller()->text(); });
    QPlainTextEdit* edit = field->plainTextEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "abcdefg");
    EXPECT_EQ(field->controller()->text(), "ABCDE");
    EXPECT_EQ(edit->toPlainText(), "ABCDE");
    // Seven keys are typed but five changes are reported: "f" and "g" are cut away by the limit,
    // and an edit that leaves the text as it was is not announced.
    EXPECT_EQ(reported, (QStringList{"A", "AB", "ABC", "ABCD", "ABCDE"}));
    for (const QString& text : seen)
        EXPECT_EQ(text, text.toUpper().left(5)) << text.toStdString();
    // Rewriting the document must put the caret back where the formatted value has it, or the
    // following keys would land in the wrong place.
    EXPECT_EQ(field->controller()->selection(), TextSelection::collapsed(5));
    // The rewrite is part of the user's edit: one undo takes both back.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(field->controller()->text(), "ABCDX");
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // If the rewrite were an undo step of its own, this one undo would take back the upper-casing
    // alone and leave a small "x" in the editor.
    EXPECT_FALSE(edit->toPlainText().contains(QLatin1Char('x')));
}

TEST(TextFieldTest, AutofillHintsReachTheInputMethodAndAnAutofilledValueIsAnEdit) {
    struct Case {
        std::vector<QString> hints;
        Qt::InputMethodHints expected;
    };
    const Case cases[] = {
        {{}, Qt::ImhNone},
        {{"password"}, Qt::ImhSensitiveData | Qt::ImhNoPredictiveText},
        {{"username", "email"}, Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText},
        {{"oneTimeCode"}, Qt::ImhDigitsOnly | Qt::ImhSensitiveData},
    };
    TextInputFixture f;
    for (const Case& c : cases) {
        auto* field = f.place(new TextField({.autofillHints = c.hints}));
        // The mask lets a field carry more hints than the table names. For the empty case the mask
        // is zero and proves nothing, so that case is compared exactly below.
        EXPECT_EQ(field->editor()->inputMethodHints() & c.expected, c.expected) << c.hints.size();
        if (c.hints.empty()) {
            EXPECT_EQ(field->editor()->inputMethodHints(), Qt::ImhNone);
        }
        delete field;
    }
    QStringList reported;
    auto* field = f.place(new TextField({.onChanged = [&](const QString& t) { reported << t; },
                                         .inputFormatters = {lengthLimitingFormatter(8)},
                                         .autofillHints = {"email"}}));
    // The value takes the same path as typing: the formatter cuts it to 8 characters, the caret
    // goes to the end and `onChanged` hears of it once.
    field->autofill({"me@example.org", TextSelection{}});
    EXPECT_EQ(field->controller()->text(), "me@examp");
    EXPECT_EQ(field->controller()->selection(), TextSelection::collapsed(8));
    EXPECT_EQ(reported, QStringList{"me@examp"});
    field->setFieldEnabled(false);
    // Once disabled, the field ignores an autofilled value as well, so text and caret stay as they
    // were.
    field->autofill({"other", TextSelection{}});
    EXPECT_EQ(field->controller()->text(), "me@examp");
}

TEST(TextFieldTest, ADisabledFieldIgnoresInputAndUsesTheDimColours) {
    TextInputFixture f;
    auto* field = f.place(new TextField({.enabled = false}));
    const ColorScheme& s = colorScheme(field);
    EXPECT_EQ(*field->effectiveStyle().color, withOpacity(s.onSurface, 0.38));
    EXPECT_EQ(inputSideColor(field->decorator()->currentBorder()), withOpacity(s.onSurface, 0.12));
    test::kitClick(field->editor(), QPoint(10, 10));
    // The keys are sent straight to the editor, which would receive them even without focus. The
    // field stays empty because it is disabled, not because the keys went elsewhere.
    QTest::keyClicks(field->editor(), "abc");
    EXPECT_FALSE(field->hasFieldFocus());
    EXPECT_TRUE(field->controller()->text().isEmpty());
    EXPECT_EQ(field->editor()->cursor().shape(), Qt::ArrowCursor);
}

TEST(TextFieldTest, FieldsAreNamedEditableTextWithTheirValueAndReadOnlyState) {
    TextInputFixture f;
    auto* field = f.place(
        new TextField({.decoration = InputDecoration{.hintText = QString("Host")}, .readOnly = true}));
    // Read-only stops the user's edits, not the program's: the controller can still set the text,
    // and the accessible value follows it.
    field->controller()->setText("example.org");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field->editor());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name), "Host");
    EXPECT_EQ(a->text(QAccessible::Value), "example.org");
    EXPECT_TRUE(a->state().readOnly);
}

TEST(TextFieldTest, OnTouchALongPressSelectsTheWordReleasesTheCardAndOpensTheEditBar) {
    TextInputFixture f(TargetPlatform::android);
    auto* press = f.place(new ElasticPress(), QRect(10, 30, 360, 80));
    auto* field = new TextField();
    press->setChild(field);
    f.h.settle();
    field->controller()->setText("hello world");
    // The clipboard is emptied first, so that content left by another test does not bring in
    // Paste.
    QGuiApplication::clipboard()->clear();
    QWidget* edit = field->editor();
    edit->setFocus();
    const QPoint at(edit->width() - 20, edit->height() / 2);
    // The card is pressed by the same finger.
    press->press(QPointF(edit->mapToGlobal(at)));
    for (int i = 0; i < 10; ++i)
        f.h.clock.pump();
    ASSERT_GT(press->liftValue(), 0.3);
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(edit->mapToGlobal(at)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier, test::kitTouchScreen());
    QApplication::sendEvent(edit, &down);
    // No release is sent before this, so the finger counts as held for 520 ms, long enough for a
    // long press.
    f.h.clock.advance(520ms);
    f.h.settle();
    EXPECT_LT(press->liftValue(), 0.01); // released when the selection started
    // 6 to 11 is "world", the last word of the text, picked by a press near the editor's right
    // end.
    EXPECT_EQ(field->controller()->selection(), (TextSelection{6, 11}));
    auto* bar = dynamic_cast<EditMenuRoute*>(f.h.navigator->currentRoute());
    ASSERT_NE(bar, nullptr);
    std::vector<QString> labels;
    for (const PopupMenuItem& item : bar->model()->items())
        labels.push_back(item.label);
    EXPECT_EQ(labels.front(), "Cut");
    EXPECT_EQ(labels.back(), "Select all");
    EXPECT_TRUE(field->showsSelectionHandles());
    ASSERT_NE(field->startHandle(), nullptr);
    EXPECT_TRUE(field->startHandle()->isVisible());
    // Dragging the end handle moves the selection's end under a loupe, which shrinks away after.
    field->endHandle()->onDrag(QPointF(edit->mapToGlobal(QPoint(2, edit->height() / 2))));
    // The drag takes a global position, here at the very start of the text. The base stays at 6
    // and the extent passes it to 0, so the selection may run backwards and its ends are not
    // swapped.
    EXPECT_EQ(field->controller()->selection(), (TextSelection{6, 0}));
    ASSERT_NE(field->loupe(), nullptr);
    field->endHandle()->onDragEnd();
    f.h.settle();
    EXPECT_FALSE(field->loupe()->isVisible());
    // A command runs and the bar stays; a new item set replaces the items in place.
    ASSERT_NE(bar->menu(), nullptr);
    for (const PopupMenuItem& item : bar->model()->items())
        if (item.label == "Select all") item.onTap();
    f.h.settle();
    // The same route object is still on top, which shows that the bar was updated and not closed
    // and opened again. With the full text selected "Select all" leaves the model, and Copy
    // becomes the last item.
    EXPECT_EQ(f.h.navigator->currentRoute(), bar);
    EXPECT_EQ(field->controller()->selection().end() - field->controller()->selection().start(), 11);
    EXPECT_EQ(bar->model()->items().back().label, "Copy");
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(edit->mapToGlobal(at)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier, test::kitTouchScreen());
    QApplication::sendEvent(edit, &up);
    // A wheel outside closes it.
    QWheelEvent wheel(QPointF(5, 590), bar->menu()->mapToGlobal(QPointF(5, 590)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is sent to the menu widget, in its own coordinates, at a point near the bottom
    // left corner, away from the bar itself.
    QApplication::sendEvent(bar->menu(), &wheel);
    f.h.settle();
    EXPECT_EQ(f.h.navigator->currentRoute(), f.h.navigator->firstRoute());
    EXPECT_FALSE(field->isToolbarShown());
}

// ---- search field ----

TEST(SearchFieldTest, HintPaddingClearButtonAndTheEmptyTextReportedOnceOnClear) {
    TextEditingController controller; // outlives the field
    TextInputFixture f;
    QStringList reported;
    auto* search = f.place(
        new SearchField({.onChanged = [&](const QString& t) { reported << t; }, .controller = &controller}),
        QRect(20, 40, 300, 60));
    EXPECT_DOUBLE_EQ(search->fieldHeight(), 44);
    // The search field is placed in a 60 high rectangle, but the text field inside keeps its own
    // 44.
    EXPECT_EQ(search->field()->height(), 44);
    const InputDecoration& d = search->field()->decorator()->effectiveDecoration();
    EXPECT_EQ(d.hintText, QString("Search"));
    EXPECT_EQ(d.contentPadding, QMarginsF(0, 0, 12, 0));
    // The clear button exists only while there is text. It is created with the first character and
    // removed after a clear, so it has to be fetched anew each time and not kept.
    EXPECT_EQ(search->clearButton(), nullptr);

    search->field()->editor()->setFocus();
    QTest::keyClick(search->field()->editor(), Qt::Key_W);
    f.h.settle();
    ASSERT_NE(search->clearButton(), nullptr);
    // The button now fills the end of the field, so the 12 pixels of padding that stood there are
    // dropped.
    EXPECT_EQ(search->field()->decorator()->effectiveDecoration().contentPadding, QMarginsF());
    QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(search->clearButton()->surface());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(QAccessible::Name), "Clear search");
    reported.clear();
    search->clearButton()->surface()->activate();
    f.h.settle();
    // The typed "w" was removed from the list beforehand, so exactly one report, the empty text,
    // comes from the clear itself.
    EXPECT_EQ(reported, QStringList{QString()});
    EXPECT_TRUE(controller.text().isEmpty());
    EXPECT_EQ(search->clearButton(), nullptr);

    auto* bar = f.place(new SearchField({.onChanged = [](const QString&) {}, .height = 48.0}),
                        QRect(20, 140, 300, 60));
    EXPECT_EQ(bar->field()->height(), 48);
}

TEST(SearchFieldTest, APasteOf300CharactersKeepsTheFirst128WithEmojiIntact) {
    TextInputFixture f;
    auto* search = f.place(new SearchField({.onChanged = [](const QString&) {}}));
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    QString pasted;
    for (int i = 0; i < 150; ++i)
        pasted += QString("a") + flag;
    QGuiApplication::clipboard()->setText(pasted);
    search->field()->editor()->setFocus();
    // Pastes through the line edit directly, not through the selection menu, so the limit has to
    // hold on the editor's own path too. No formatter is passed in; the 128 is the search field's
    // own rule.
    search->field()->lineEdit()->paste();
    const QString text = search->controller()->text();
    EXPECT_EQ(graphemeCount(text), 128);
    // 128 characters are 64 pairs of "a" and the flag, so the kept text ends on a whole flag.
    EXPECT_TRUE(text.endsWith(flag));
    EXPECT_TRUE(pasted.startsWith(text));
}

TEST(SearchFieldTest, TabShowsTheFocusRingAndAClickDoesNot) {
    TextInputFixture f;
    new RemoteFocusAdapter(&f.h.window);
    auto* before = f.place(new TextField(), QRect(20, 10, 300, 56));
    auto* search = f.place(new SearchField({.onChanged = [](const QString&) {}}), QRect(20, 100, 300, 44));
    test::kitClick(search->field()->editor(), QPoint(10, 10));
    f.h.settle();
    ASSERT_TRUE(search->field()->hasFieldFocus());
    EXPECT_FALSE(search->showsFocusRing());
    // A click focuses the field but draws neither the ring nor the usual focus outline.
    EXPECT_TRUE(inputBorderSide(search->field()->decorator()->currentBorder()).isNone());
    before->editor()->setFocus();
    // The earlier field has the focus, and Tab moves on to the search field placed after it. Same
    // focus, different origin: this time the ring is drawn, as the field's border.
    QTest::keyClick(before->editor(), Qt::Key_Tab);
    f.h.settle();
    ASSERT_TRUE(search->field()->hasFieldFocus());
    EXPECT_TRUE(search->showsFocusRing());
    EXPECT_EQ(inputBorderSide(search->field()->decorator()->currentBorder()),
              focusRingSide(colorScheme(search)));
}

// ---- selectable text ----

TEST(SelectableTextTest, AnEqualTextKeepsTheSelectionAndANewOneDropsIt) {
    TextInputFixture f;
    auto* text =
        f.place(new SelectableText({.data = QString("Connected to Frankfurt 2")}), QRect(20, 40, 320, 60));
    // Focus comes from a click and not from Tab, so selectable text does not become a stop between
    // the controls.
    EXPECT_EQ(text->field()->editor()->focusPolicy(), Qt::ClickFocus);
    text->controller()->setSelection({13, 22});
    // The characters are the same and only a style range is new: 9 characters from 13, which is
    // "Frankfurt". The selection from 13 to 22 still fits the text and is kept. A different text
    // makes the offsets meaningless, so it is dropped below.
    text->setTextSpan(TextSpan{"Connected to Frankfurt 2", {{13, 9, TextStyle{.fontWeight = 600}}}});
    EXPECT_EQ(text->controller()->selection(), (TextSelection{13, 22}));
    EXPECT_EQ(text->controller()->span().ranges.size(), 1u);
    text->setData("Disconnected");
    EXPECT_FALSE(text->controller()->selection().isValid());
    EXPECT_EQ(text->controller()->text(), "Disconnected");
}

TEST(SelectionAreaTest, ADragSelectsAcrossLabelsInReadingOrderAndCtrlCCopies) {
    TextInputFixture f;
    auto* area = f.place(new SelectionArea(), QRect(0, 0, 400, 200));
    auto* content = new QWidget;
    auto* second = new Text("second line", content);
    // The lower label is created first on purpose: creation order and position disagree, and the
    // checks on `labels()` and on the copied text show that position decides.
    second->setGeometry(10, 60, 300, 24);
    auto* first = new Text("first line", content);
    first->setGeometry(10, 20, 300, 24);
    area->setChild(content);
    f.h.settle();
    ASSERT_EQ(area->labels().size(), 2u);
    EXPECT_EQ(area->labels()[0], first);
    test::kitMouseDown(first, QPoint(1, 12));
    // The move is delivered to the second label, in that label's coordinates and with the global
    // position to match. x 299 is at the end of the 300 wide label, so the drag takes in its whole
    // text.
    QMouseEvent move(QEvent::MouseMove, QPointF(299, 12), QPointF(second->mapToGlobal(QPoint(299, 12))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(second, &move);
    test::kitMouseUp(second, QPoint(299, 12));
    EXPECT_EQ(area->selectedText(), "first line\nsecond line");
    EXPECT_TRUE(first->selectionHighlight().has_value());
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line");
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 12), first->mapToGlobal(QPoint(20, 12)));
    QApplication::sendEvent(first, &menu);
    f.h.settle();
    // Everything in the area is already selected, so Copy is the one command left. With a part
    // selected "Select all" would follow it, as the touch test below shows.
    EXPECT_EQ(f.menuLabels(), (std::vector<QString>{"Copy"}));
}

TEST(SelectionAreaTest, ADoubleClickSelectsTheWordUnderThePointer) {
    TextInputFixture f;
    auto* area = f.place(new SelectionArea(), QRect(0, 0, 400, 200));
    auto* label = new Text("Connected to Frankfurt 2");
    area->setChild(label);
    f.h.settle();
    // "Frankfurt" takes up the offsets 13 to 22, so the caret position at 16 lies inside it
    // whatever the font's widths are.
    const int x = label->caretRect(16).center().x(); // inside "Frankfurt"
    QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    EXPECT_EQ(area->selectedText(), "Frankfurt");
    // The selection was made with the mouse, so no handles appear.
    EXPECT_FALSE(area->showsSelectionHandles());
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Frankfurt");
}

TEST(SelectionAreaTest, OnTouchALongPressSelectsTheWordWithHandlesAndTheEditBarAndATapClearsIt) {
    TextInputFixture f(TargetPlatform::android);
    auto* area = f.place(new SelectionArea(), QRect(0, 0, 400, 200));
    auto* content = new QWidget;
    auto* first = new Text("first line", content);
    first->setGeometry(10, 20, 300, 24);
    auto* second = new Text("second line", content);
    second->setGeometry(10, 60, 300, 24);
    area->setChild(content);
    f.h.settle();
    // Taken from the caret at offset 2, inside "first", so the press hits that word with any font.
    const QPoint onFirst(int(first->caretRect(2).left()), 12);
    // A short touch selects nothing.
    TextInputFixture::finger(first, QEvent::MouseButtonPress, onFirst);
    f.h.clock.advance(100ms);
    TextInputFixture::finger(first, QEvent::MouseButtonRelease, onFirst);
    EXPECT_FALSE(area->hasSelection());

    TextInputFixture::finger(first, QEvent::MouseButtonPress, onFirst);
    f.h.clock.advance(520ms);
    f.h.settle();
    EXPECT_EQ(area->selectedText(), "first");
    ASSERT_TRUE(area->showsSelectionHandles());
    ASSERT_NE(area->startHandle(), nullptr);
    EXPECT_TRUE(area->startHandle()->isVisible());
    EXPECT_TRUE(area->endHandle()->isVisible());
    // The start handle's knob sits above the line, the end handle's below it.
    const QRect line(first->mapTo(area, QPoint(0, 0)), first->size());
    EXPECT_LT(area->startHandle()->geometry().top(), line.bottom());
    EXPECT_GE(area->endHandle()->geometry().top(), line.top());
    auto* bar = dynamic_cast<EditMenuRoute*>(f.h.navigator->currentRoute());
    ASSERT_NE(bar, nullptr);
    std::vector<QString> labels;
    for (const PopupMenuItem& item : bar->model()->items())
        labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Copy", "Select all"}));
    // Lifting the finger after a long press is not a tap: the selection and the bar stay for the
    // handle drag that follows.
    TextInputFixture::finger(first, QEvent::MouseButtonRelease, onFirst);

    // Dragging the end handle into the second label selects across, under the loupe.
    area->endHandle()->onDrag(QPointF(second->mapToGlobal(QPoint(int(second->caretRect(6).left()), 12))));
    // Offset 6 in the second label is the end of "second". The start stays in the first label, so
    // its text is taken to the end, joined by a line break.
    EXPECT_EQ(area->selectedText(), "first line\nsecond");
    ASSERT_NE(area->loupe(), nullptr);
    EXPECT_TRUE(area->loupe()->isVisible());
    area->endHandle()->onDragEnd();
    f.h.settle();
    EXPECT_FALSE(area->loupe()->isVisible());
    // The end handle has moved to the second label, so its top is now below the first line.
    EXPECT_GT(area->endHandle()->geometry().top(), line.bottom());

    // A tap clears the selection, the handles and the bar.
    TextInputFixture::finger(second, QEvent::MouseButtonPress, QPoint(5, 12));
    TextInputFixture::finger(second, QEvent::MouseButtonRelease, QPoint(5, 12));
    f.h.settle();
    EXPECT_FALSE(area->hasSelection());
    // The handle still exists and is merely hidden, so it can be asked about its visibility after
    // the selection is gone.
    EXPECT_FALSE(area->startHandle()->isVisible());
    EXPECT_EQ(f.h.navigator->currentRoute(), f.h.navigator->firstRoute());
    EXPECT_FALSE(f.h.clock.hasTickers());
}
