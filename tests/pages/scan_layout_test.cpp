// The scan page's geometry and the scan frame's numbers.
#include "app/pages/scan_layout.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

TEST(ScanLayoutTest, BelowAgainstBeside) {
    const QMarginsF safe(0, 0, 0, 0);
    const double hint = 40;
    // A tall phone-like window: the torch goes below, the window is 0.67 × the width.
    const ScanLayout tall = scanLayout({390, 844}, safe, hint);
    EXPECT_EQ(tall, scanLayoutTorchBelow({390, 844}, safe, hint));
    EXPECT_DOUBLE_EQ(tall.scanWindow.width(), 0.67 * 390);
    EXPECT_DOUBLE_EQ(tall.scanWindow.center().x(), 195);
    EXPECT_DOUBLE_EQ(tall.torchRect.top(), 844 - 48 - 64);
    EXPECT_DOUBLE_EQ(tall.hintRect.top(), tall.scanWindow.bottom() + 24);
    // A wide, low window: beside gives the larger window, the torch at the right.
    const ScanLayout wide = scanLayout({1000, 420}, safe, hint);
    EXPECT_EQ(wide, scanLayoutTorchBeside({1000, 420}, safe, hint));
    EXPECT_GT(wide.scanWindow.width(), scanLayoutTorchBelow({1000, 420}, safe, hint).scanWindow.width());
    EXPECT_DOUBLE_EQ(wide.torchRect.left(), 1000 - 24 - 64);
    EXPECT_FALSE(wide.scanWindow.intersects(wide.torchRect));
    EXPECT_FALSE(wide.hintRect.intersects(wide.torchRect));
}

TEST(ScanLayoutTest, ATieKeepsTheTorchBelow) {
    // Both arrangements are capped at 400 px here.
    const QSizeF size(1400, 1400);
    EXPECT_DOUBLE_EQ(scanLayoutTorchBelow(size, {}, 40).scanWindow.width(), 400);
    EXPECT_DOUBLE_EQ(scanLayoutTorchBeside(size, {}, 40).scanWindow.width(), 400);
    EXPECT_EQ(scanLayout(size, {}, 40), scanLayoutTorchBelow(size, {}, 40));
}

TEST(ScanLayoutTest, AWindowTooLowGivesSideZero) {
    const ScanLayout low = scanLayout({800, 120}, {0, 24, 0, 24}, 40);
    EXPECT_EQ(low.scanWindow.width(), 0);
    EXPECT_EQ(low.scanWindow.height(), 0);
}

TEST(ScanFrameTest, CornerRadiusSteps) {
    const std::pair<double, double> cases[] = {{84, 28}, {400, 28}, {83, 24}, {60, 20}, {48, 16},
                                               {24, 8},  {12, 4},   {11, 0},  {0, 0}};
    for (const auto& [width, radius] : cases)
        EXPECT_EQ(scanFrameRadius(width), radius) << width;
}

TEST(ScanFrameTest, BeamRunsInTheFirstHalfOfEachCycle) {
    EXPECT_EQ(scanBeamOpacity(0), 0);
    EXPECT_DOUBLE_EQ(scanBeamOpacity(0.025), 0.5); // fading in
    EXPECT_EQ(scanBeamOpacity(0.25), 1);
    EXPECT_NEAR(scanBeamOpacity(0.4625), 0.5, 1e-9); // fading out
    for (const double t : {0.5, 0.6, 0.75, 0.99})
        EXPECT_EQ(scanBeamOpacity(t), 0) << t;
    EXPECT_NEAR(scanEaseInOut(0.5), 0.5, 1e-9);
    EXPECT_LT(scanEaseInOut(0.1), 0.1);
}

} // namespace
} // namespace orbelle
