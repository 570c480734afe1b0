/*
 * Steps a manual frame clock by hand to check who asks for frames and when callbacks run. A muted
 * ticker gets no ticks, and one-shot callbacks want a frame only until they have run. No ticker is
 * handed the clock, so both tests construct the clock first.
 */
#include "vessa_ui/foundation/frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vessa;
using namespace std::chrono_literals;

TEST(FrameWaitsTest, AMutedTickerGetsNoFramesAndRestartsItsTimeWhenUnmuted) {
    ManualFrameClock clock(10ms);
    std::vector<std::chrono::microseconds> ticks;
    Ticker ticker([&](std::chrono::microseconds elapsed) { ticks.push_back(elapsed); });
    ticker.setMuted(true);
    ticker.start();
    EXPECT_TRUE(ticker.isActive());
    EXPECT_FALSE(clock.framesWanted()); // a muted ticker asks for nothing
    clock.advance(50ms);
    EXPECT_TRUE(ticks.empty());
    ticker.setMuted(false);
    clock.advance(30ms);
    // At 10 ms per frame, 30 ms is three frames, ticking at 0, 10 and 20 ms; the 50 ms spent muted
    // do not count.
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0], 0ms); // its time starts at its first unmuted frame
    EXPECT_EQ(ticks[2], 20ms);
    ticker.setMuted(true);
    clock.advance(30ms);
    EXPECT_EQ(ticks.size(), 3u);
    ticker.stop();
    ticker.setMuted(false);
    EXPECT_FALSE(clock.framesWanted());
}

TEST(FrameWaitsTest, PostFrameCallbacksAndFrameEndsAskForOneFrame) {
    ManualFrameClock clock(10ms);
    std::vector<const char*> order;
    clock.addPostFrameCallback([&] {
        order.push_back("post");
        // Added after the frame: waits for the next one.
        clock.addPostFrameCallback([&] { order.push_back("next"); });
        clock.whenFrameEnds([&] { order.push_back("next end"); });
    });
    EXPECT_TRUE(clock.framesWanted());
    clock.pump();
    EXPECT_EQ(order, (std::vector<const char*>{"post"}));
    EXPECT_TRUE(clock.framesWanted());
    clock.pump();
    EXPECT_EQ(order, (std::vector<const char*>{"post", "next", "next end"}));
    EXPECT_FALSE(clock.framesWanted());
    // With nothing waiting, this pump is not counted, so the frame count stays at 2.
    clock.pump();
    EXPECT_EQ(clock.frameCount(), 2);

    // Asked while tickers run: the end of this very frame, after its post-frame callbacks.
    order.clear();
    Ticker ticker([&](std::chrono::microseconds) {
        // The guard registers the pair once. The end callback is added first yet runs last,
        // because the phase decides the order.
        if (order.empty()) {
            clock.whenFrameEnds([&] { order.push_back("this end"); });
            clock.addPostFrameCallback([&] { order.push_back("this post"); });
        }
    });
    ticker.start();
    clock.pump();
    EXPECT_EQ(order, (std::vector<const char*>{"this post", "this end"}));
    ticker.stop();
}
