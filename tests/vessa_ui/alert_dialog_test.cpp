/*
 * Tests alert dialogs from the pure layout, style and scale functions up to dialogs shown in a
 * navigator harness. The dialog tests open one with showFloatingDialog, usually let the harness
 * settle its animations, and then read geometry, styles, focus or the route. Closing is animated
 * as well, so they settle again after a pop or a press before judging the result.
 */
#include "tests/support/navigator_testing.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/overlays/alert_dialog.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

using namespace vessa;
using test::NavigatorHarness;

namespace {

// The height callback ignores the width it is offered, so an action is equally tall in a row and
// in a stack.
AlertActionMeasure alertTestAction(double width, double height = 48) {
    return {width, [height](double) { return height; }};
}

// rects[i] belongs to action i in the order given, not from top to bottom, so a stacked case lists
// its bottom row first.
struct AlertLayoutCase {
    const char* name;
    std::vector<double> widths;
    bool rightToLeft;
    bool sideBySide;
    // Expected rectangles for W = 300.
    std::vector<QRectF> rects;
};

// Builds a dialog whose buttons are labelled from "Action 0" and append their index to `pressed`
// when pressed. The buttons keep that pointer, so the vector must stay alive as long as they can
// be pressed; null records nothing.
AlertDialog* alertTestDialog(int actions, bool destructive = false, QString message = "Short message",
                             std::vector<int>* pressed = nullptr) {
    AlertDialogParams params;
    params.title = "Delete profile?";
    params.message = std::move(message);
    params.destructive = destructive;
    for (int i = 0; i < actions; ++i)
        params.actions.push_back(new TextButton(QStringLiteral("Action %1").arg(i), [pressed, i] {
            if (pressed) pressed->push_back(i);
        }));
    return new AlertDialog(params);
}

} // namespace

TEST(AlertDialogTest, ActionsSitSideBySideOnlyWhenTwoFitAndOtherwiseStackWithTheFirstAtTheBottom) {
    // Two actions share the width equally with a gap of 8: (300 - 8) / 2 = 146. An action of 147
    // no longer fits its half, which forces the stack.
    const double half = (300 - 8) / 2.0;
    const AlertLayoutCase cases[] = {
        {"two short", {100, 120}, false, true, {QRectF(0, 0, half, 48), QRectF(300 - half, 0, half, 48)}},
        {"two short, right to left",
         {100, 120},
         true,
         true,
         {QRectF(300 - half, 0, half, 48), QRectF(0, 0, half, 48)}},
        {"two, one long", {100, half + 1}, false, false, {QRectF(0, 56, 300, 48), QRectF(0, 0, 300, 48)}},
        {"three short",
         {60, 60, 60},
         false,
         false,
         {QRectF(0, 112, 300, 48), QRectF(0, 0, 300, 48), QRectF(0, 56, 300, 48)}},
        {"one", {60}, false, false, {QRectF(0, 0, 300, 48)}},
    };
    // Rows of 48 with gaps of 8 start at 0, 56 and 112. With three actions the first takes 112,
    // while the second and third keep their order above it at 0 and 56.
    for (const AlertLayoutCase& c : cases) {
        std::vector<AlertActionMeasure> actions;
        for (double w : c.widths)
            actions.push_back(alertTestAction(w));
        const AlertActionsGeometry g = layoutAlertActions(300.0, actions, c.rightToLeft);
        EXPECT_EQ(g.sideBySide, c.sideBySide) << c.name;
        // Stops on a count mismatch, as the loop below indexes both lists.
        ASSERT_EQ(g.rects.size(), c.rects.size()) << c.name;
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(g.rects[i], c.rects[i]) << c.name << " action " << i;
        // One row is 48 high; three stacked rows are 3 × 48 + 2 × 8 = 160.
        EXPECT_DOUBLE_EQ(g.size.height(),
                         c.sideBySide ? 48 : 48 * double(c.rects.size()) + 8 * double(c.rects.size() - 1))
            << c.name;
    }
    // Unbounded: the widest action sets the width; nothing laid out is zero high.
    const AlertActionsGeometry loose =
        layoutAlertActions(std::nullopt, {alertTestAction(90), alertTestAction(140)}, false);
    EXPECT_EQ(loose.size.width(), 140);
    // 90 and 140 would both fit a half of 146, yet without a given width the two actions stack.
    EXPECT_FALSE(loose.sideBySide);
    EXPECT_EQ(layoutAlertActions(300.0, {}, false).size.height(), 0);
}

TEST(AlertDialogTest, TheLastActionIsPrimaryUnlessTheAlertIsDestructive) {
    NavigatorHarness h;
    const ColorScheme& scheme = colorScheme(h.home);
    const ButtonStyle primary = alertActionStyle(h.home, true, false, std::nullopt);
    // The fill of 10, 20, 30 is arbitrary, so finding it again shows that the caller's colour is
    // used; only the text turns to the destructive colour. The variable is not called
    // `destructive`, because that would hide the function of that name called below.
    const ButtonStyle destructiveStyle = alertActionStyle(h.home, false, true, QColor(10, 20, 30));
    const ButtonStyle neutral = alertActionStyle(h.home, false, false, QColor(10, 20, 30));
    EXPECT_EQ(primary.backgroundColor.resolve({}), scheme.primary);
    EXPECT_EQ(primary.foregroundColor.resolve({}), scheme.onPrimary);
    EXPECT_EQ(destructiveStyle.backgroundColor.resolve({}), QColor(10, 20, 30));
    EXPECT_EQ(destructiveStyle.foregroundColor.resolve({}), destructive(scheme));
    EXPECT_EQ(neutral.foregroundColor.resolve({}), scheme.onSurface);
    EXPECT_EQ(neutral.foregroundColor.resolve({WidgetState::disabled}), withOpacity(scheme.onSurface, 0.38));
    // Light scheme: a pressed action's fill at 0.4 of its alpha; never an ink or tint of its own.
    EXPECT_NEAR(primary.backgroundColor.resolve({WidgetState::pressed})->alphaF(), 0.4, 0.01);
    EXPECT_EQ(primary.pressLook, PressLook::none);
    EXPECT_EQ(primary.overlayColor.resolve({WidgetState::hovered}), withOpacity(scheme.onPrimary, 0.08));
    EXPECT_GT(primary.textStyle->fontWeight.value_or(0), neutral.textStyle->fontWeight.value_or(0));

    // In a dialog: the boxes carry the looks, last primary or destructive.
    for (bool isDestructive : {false, true}) {
        AlertDialog* dialog = alertTestDialog(2, isDestructive);
        showFloatingDialog(dialog, h.home);
        h.settle();
        // The boxes follow the order of the actions, so box 1 holds the last of the two.
        auto* last = dialog->actions()->actionBox(1)->findChild<TextButton*>();
        ASSERT_NE(last, nullptr);
        const ResolvedButtonStyle resolved = last->resolved();
        if (isDestructive)
            EXPECT_EQ(resolved.foregroundColor, destructive(scheme));
        else
            EXPECT_EQ(resolved.backgroundColor, scheme.primary);
        // Closes this round's dialog fully before the next one opens; its pointers are not used
        // after this.
        h.navigator->pop();
        h.settle();
    }
}

TEST(AlertDialogTest, TheCardIsAtLeast280WideTheMessageAtMost288AndALongMessageScrolls) {
    NavigatorHarness h;
    // Wide enough that the margins do not bound the card.
    h.window.resize(600, NavigatorHarness::kHeight);
    // The navigator is resized along with the window, since the card is laid out and centred
    // within it.
    h.navigator->setGeometry(0, 0, 600, NavigatorHarness::kHeight);
    AlertDialog* small = alertTestDialog(1, false, "Ok");
    showFloatingDialog(small, h.home);
    h.settle();
    // "Ok" needs far less room than this, so the minimum width decides.
    EXPECT_EQ(small->cardRect().width(), 280);
    EXPECT_EQ(small->cardRect().center(), QRectF(h.navigator->rect()).center());
    h.navigator->pop();
    h.settle();

    QString longText;
    for (int i = 0; i < 200; ++i)
        longText += "Every line of this message is long enough to wrap. ";
    AlertDialog* big = alertTestDialog(2, false, longText);
    showFloatingDialog(big, h.home);
    h.settle();
    // The message's natural width counts at most 288 (+ 60 of padding).
    EXPECT_EQ(big->cardRect().width(), 288 + 60);
    // Taller than the room: the card fills it (24 above and below) and the message scrolls.
    EXPECT_EQ(big->cardRect().height(), NavigatorHarness::kHeight - 48);
    ASSERT_NE(big->messageView(), nullptr);
    EXPECT_TRUE(big->messageView()->canDrag());
    EXPECT_TRUE(big->actions()->isVisible());
    // The long message must give way to the actions and not push them off the card's lower edge.
    EXPECT_LE(big->actions()->geometry().bottom(), big->card()->height());
}

TEST(AlertDialogTest, AnAlertClosedHalfwayKeepsItsScaleAndTakesTheFullClose) {
    AlertScaleFreeze freeze;
    // The scale falls in a straight line from 1.2 at 0 to 1.0 at 1, so 0.5 gives 1.1 and 0.2 gives
    // 1.16.
    EXPECT_DOUBLE_EQ(freeze.scaleAt(0), 1.2);
    EXPECT_DOUBLE_EQ(freeze.scaleAt(1), 1.0);
    // Closing at 0.5 freezes the scale at 1.1, whatever value is asked for next. The false status
    // further down lifts the freeze, and the scale follows the value again.
    freeze.statusChanged(true, 0.5);
    EXPECT_DOUBLE_EQ(freeze.scaleAt(0.5), 1.1);
    EXPECT_DOUBLE_EQ(freeze.scaleAt(0.0), 1.1);
    freeze.statusChanged(false, 0.2);
    EXPECT_DOUBLE_EQ(freeze.scaleAt(0.2), 1.16);

    NavigatorHarness h;
    AlertDialog* dialog = alertTestDialog(1);
    showFloatingDialog(dialog, h.home);
    auto* route = dynamic_cast<AlertRoute*>(h.navigator->currentRoute());
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(AlertHostRoute::is(route));
    EXPECT_EQ(route->transitionDuration(), kAlertTransitionDuration);
    // Eight frames leave the opening spring under way. The bounds below confirm that, so the pop
    // really interrupts an unfinished opening.
    for (int i = 0; i < 8; ++i)
        h.clock.pump();
    const double reached = route->alertSpring()->value();
    EXPECT_GT(reached, 0.2);
    EXPECT_LT(reached, 1.0);
    h.navigator->pop();
    EXPECT_EQ(route->animation()->status(), AnimationStatus::reverse);
    h.settle();
    // After the interrupted opening and the close, neither the spring nor the transition may still
    // ask for frames.
    EXPECT_FALSE(h.clock.hasTickers());
    EXPECT_EQ(h.navigator->currentRoute(), h.navigator->firstRoute());
}

TEST(AlertDialogTest, TheBarrierClosesOnlyADismissibleAlertAndPressesOnTheCardStayOnIt) {
    for (bool dismissible : {true, false}) {
        // A new harness for each round keeps the first dialog's route and barrier out of the
        // second.
        NavigatorHarness h;
        AlertDialog* dialog = alertTestDialog(1);
        RouteFuture future = showFloatingDialog(dialog, h.home, dismissible);
        h.settle();
        // On the card: nothing closes.
        QWidget* title = dialog->titleText();
        // A press on the title must not fall through to the barrier, even when the alert is
        // dismissible.
        test::kitClick(title, QPoint(4, 4));
        h.settle();
        EXPECT_FALSE(future.isDone()) << dismissible;
        // Beside the card, on the scrim (the deepest widget there, as a real press lands).
        QWidget* beside = dialog->childAt(10, 10);
        ASSERT_NE(beside, nullptr);
        // The click point is given in the target widget's own coordinates, so the dialog's (10,
        // 10) is converted first.
        test::kitClick(beside, beside->mapFrom(dialog, QPoint(10, 10)));
        h.settle();
        EXPECT_EQ(future.isDone(), dismissible);
        auto* barrier = h.navigator->findChild<QWidget*>("alert-barrier");
        // Only the alert that stayed open still has its barrier to look at. As pressing it does
        // nothing, it carries no accessible name.
        if (!dismissible) {
            ASSERT_NE(barrier, nullptr);
            EXPECT_TRUE(barrier->accessibleName().isEmpty());
        }
    }
}

TEST(AlertDialogTest, TheAlertIsADialogNamedByItsTitleWithActionsReachableByKeyboard) {
    NavigatorHarness h;
    std::vector<int> pressed;
    AlertDialog* dialog = alertTestDialog(2, false, "Message", &pressed);
    showFloatingDialog(dialog, h.home);
    h.settle();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(dialog);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Dialog);
    EXPECT_EQ(node->text(QAccessible::Name), "Delete profile?");
    auto* barrier = h.navigator->findChild<QWidget*>("alert-barrier");
    ASSERT_NE(barrier, nullptr);
    // This alert can be dismissed, so its barrier is announced by what pressing it does.
    EXPECT_EQ(barrier->accessibleName(), "Close");

    auto* second = dialog->actions()->actionBox(1)->findChild<TextButton*>();
    ASSERT_NE(second, nullptr);
    // Keyboard focus is taken by a widget inside the button, so the test searches the button's
    // children for one that accepts Tab.
    QWidget* focusable = nullptr;
    for (QWidget* w : second->findChildren<QWidget*>())
        if (w->focusPolicy() & Qt::TabFocus) focusable = w;
    ASSERT_NE(focusable, nullptr);
    focusable->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focusable, Qt::Key_Return);
    h.settle();
    // Exactly one entry, with index 1: the key reached the focused button once and the other not
    // at all. The callback only records, so the dialog is still there to be measured below.
    EXPECT_EQ(pressed, std::vector<int>{1});
    // Two short actions side by side: the first at the left edge.
    EXPECT_LT(dialog->actions()->actionBox(0)->x(), dialog->actions()->actionBox(1)->x());
}
