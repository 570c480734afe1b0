/*
 * Checks a chip at its natural width, squeezed, selected and pressed. Shape, fill and label state
 * are read from the chip's parameters and its label's effective style, not from pixels.
 */
#include "tests/support/kit_testing.h"
#include "vessa_ui/controls/chip.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

using namespace vessa;
using namespace std::chrono_literals;

TEST(ChipTest, APillOfSectionHeightWhoseLabelEllipsizes) {
    ManualFrameClock clock(std::chrono::microseconds(5000));
    QWidget window;
    new Theme(std::make_shared<const ThemeData>(), &window);
    int presses = 0;
    auto* chip = new Chip(
        "Automatic selection by latency", [&] { ++presses; }, false, &window);
    // At the hinted width the label must fit uncut, which is the baseline for the narrow case
    // below.
    chip->resize(chip->sizeHint().width(), 36);
    window.resize(400, 100);
    window.show();
    EXPECT_EQ(chip->height(), 36);
    EXPECT_FALSE(chip->label()->isCut());
    EXPECT_EQ(chip->params().shape, AppShape::pill());
    EXPECT_EQ(chip->params().padding.left(), 16);

    // Narrower than its label: one line ending in an ellipsis, still 36 high.
    chip->resize(90, 36);
    EXPECT_EQ(chip->height(), 36);
    EXPECT_TRUE(chip->label()->isCut());
    EXPECT_EQ(chip->label()->effective().maxLines, 1);
    EXPECT_EQ(chip->label()->effective().overflow, TextOverflow::ellipsis);

    const ColorScheme& scheme = colorScheme(chip);
    EXPECT_EQ(chip->label()->effective().style.color, scheme.onSurface);
    // No frame is pumped after this call, so the new colours must be in the parameters at once.
    chip->setChipSelected(true);
    EXPECT_EQ(chip->params().fill, scheme.primary);
    EXPECT_EQ(chip->label()->effective().style.color, scheme.onPrimary);
    EXPECT_TRUE(chip->params().selected);

    test::kitClick(chip, {45, 18});
    EXPECT_EQ(presses, 1);
    // Long enough for the press feedback to run out; a ticker still registered afterwards would
    // keep requesting frames.
    clock.advance(1s);
    EXPECT_FALSE(clock.hasTickers());
}
