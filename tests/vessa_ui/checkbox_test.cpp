/*
 * Checks the geometry of the check mark and drives a checkbox through taps, keys and accessibility
 * actions on a manual clock. The fixture's checkbox does not decide its own value: a press reports
 * the wanted value to a callback, and that callback writes it back with setValue, which starts the
 * animation. Tests advance the clock and compare the progress with the expected easing curve.
 * Colours are read from pixels rendered into an image.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/checkbox.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/foundation/curves.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

namespace {
class CheckboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        new Theme(std::make_shared<const ThemeData>(), &window);
        window.resize(200, 100);
    }
    // A checkbox whose parent takes every change it asks for.
    Checkbox* owned(bool value) {
        auto* box = new Checkbox(value, nullptr, &window);
        // The lambda captures the finished pointer, so the box is built with a null callback first
        // and is disabled until this call.
        box->setOnChanged([this, box](bool next) {
            // Recorded here and not in setValue, so the list holds what the box asked for; values
            // the test sets itself leave no entry.
            changes.push_back(next);
            box->setValue(next);
        });
        box->move(10, 10);
        box->show();
        return box;
    }
    QColor pixel(QWidget* w, QPoint at) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        // The clear start and the render flags without a window background leave unpainted pixels
        // at alpha 0, so the alpha of a translucent fill can be read back.
        image.fill(Qt::transparent);
        w->render(&image, {}, {}, QWidget::DrawChildren);
        return image.pixelColor(at);
    }

    // Members are destroyed in reverse order, so declaring the clock before the window keeps it
    // alive until the window and its checkboxes are gone.
    ManualFrameClock clock{std::chrono::microseconds(5000)};
    QWidget window;
    std::vector<bool> changes;
};
} // namespace

TEST(CheckboxPathTest, TheCheckWritesItselfInByLength) {
    const QPainterPath check = checkboxCheckPath(18);
    EXPECT_EQ(check.elementAt(0), QPointF(0.22 * 18, 0.52 * 18));
    EXPECT_EQ(check.elementAt(2), QPointF(0.78 * 18, 0.30 * 18));
    EXPECT_TRUE(checkboxPartialPath(check, 0).isEmpty());
    // The part is measured along the stroke across its bend: at 0.5 it has half of the full
    // length, wherever that point falls.
    for (double t : {0.1, 0.3, 0.5, 0.9})
        EXPECT_NEAR(checkboxPartialPath(check, t).length(), check.length() * t, 1e-6) << t;
    EXPECT_NEAR(checkboxPartialPath(check, 1).length(), check.length(), 1e-9);
}

TEST_F(CheckboxTest, ATapAsksForTheOtherValueAndTheCheckAnimates) {
    Checkbox* box = owned(false);
    window.show();
    EXPECT_EQ(box->size(), QSize(48, 48));
    // The 40 px region is centred in the 48 px box: (48 - 40) / 2 = 4 on each side.
    EXPECT_EQ(box->region()->geometry(), QRect(4, 4, 40, 40));
    EXPECT_EQ(box->progress(), 0.0); // the first build stands at its value

    // The point is in the region's own coordinates, so this is its centre.
    test::kitClick(box->region(), {20, 20});
    ASSERT_EQ(changes, std::vector<bool>{true});
    const auto curve = cubic(0.0, 0.0, 0.58, 1.0);
    // Frames every 5 ms; the run starts on the first frame after the change.
    clock.advance(80ms);
    // With 5 ms frames the first one only starts the run, so 80 ms of clock give 75 ms of motion.
    // That this is the midpoint means a run of 150 ms.
    EXPECT_NEAR(box->progress(), curve->transform(0.5), 1e-6);
    // Turned back mid-way: it reverses from the progress on screen.
    const double reached = box->progress();
    box->setValue(false);
    EXPECT_NEAR(box->progress(), reached, 1e-9);
    clock.advance(80ms);
    // The way back takes a full run of its own, from the reached progress to 0 on the same curve.
    // With about 0.685 reached, the midpoint leaves 0.685 * 0.315, about 0.216.
    EXPECT_NEAR(box->progress(), reached * (1 - curve->transform(0.5)), 1e-6);
    // More than the 75 ms left of the run, so the box must land on exactly 0 and give up its
    // ticker.
    clock.advance(100ms);
    EXPECT_EQ(box->progress(), 0.0);
    EXPECT_FALSE(clock.hasTickers());

    // Space on the focused region and the accessibility toggle ask too.
    window.activateWindow();
    // Qt gives keyboard focus only within the active window, so activation has to come before
    // setFocus.
    QApplication::setActiveWindow(&window);
    box->region()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box->region(), Qt::Key_Space);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
    EXPECT_TRUE(a11y->state().checkable);
    EXPECT_TRUE(a11y->state().checked);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The first true is the tap, the second is Space and the false is the toggle. The
    // setValue(false) made mid-way does not appear.
    EXPECT_EQ(changes, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(a11y->state().checked);
    // The region describes itself without a press action: the checkbox's node carries it.
    QAccessibleInterface* region = QAccessible::queryAccessibleInterface(box->region());
    EXPECT_FALSE(
        region->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(CheckboxTest, WithoutCallbackItIsDisabledInLookAndInput) {
    auto* box = new Checkbox(true, nullptr, &window);
    box->show();
    window.show();
    test::kitClick(box->region(), {20, 20});
    QTest::keyClick(box->region(), Qt::Key_Space);
    EXPECT_TRUE(box->value());
    EXPECT_EQ(box->region()->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(box);
    EXPECT_TRUE(a11y->state().disabled);
    EXPECT_FALSE(a11y->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));

    // A corner of the filled box, off the check: onSurface at 0.38 over nothing.
    const ColorScheme& scheme = colorScheme(box);
    const QColor disabled = pixel(box, {17, 30});
    EXPECT_NEAR(disabled.alphaF(), 0.38, 0.02);
    // pixelColor undoes the premultiplication, so the red channel compares directly with the
    // scheme's colour; the tolerance absorbs 8-bit rounding.
    EXPECT_NEAR(disabled.redF(), scheme.onSurface.redF(), 0.02);
    // Even a callback that does nothing enables the box, and the colour switches without a clock
    // step.
    box->setOnChanged([](bool) {});
    EXPECT_EQ(pixel(box, {17, 30}).rgba(), scheme.primary.rgba());
}
