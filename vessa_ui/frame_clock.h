#pragma once
// The kit's single source of animation frames. Tickers register while they run; the clock produces
// frames only while at least one ticker is active and is idle otherwise. Every ticker of a frame sees
// the same time stamp. Tests and offscreen renderers replace the clock with a ManualFrameClock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class QTimer;
class QElapsedTimer;

namespace vessa {

using FrameTime = std::chrono::microseconds;

class FrameClock;

// Calls back once per frame with the time elapsed since its first frame (0 on that frame), like a
// vsync-driven stopwatch.
class Ticker {
public:
    using Callback = std::function<void(std::chrono::microseconds elapsed)>;

    explicit Ticker(Callback callback);
    ~Ticker();
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;

    // Starts counting from the next frame; starting an active ticker restarts it.
    void start();
    void stop();
    bool isActive() const { return clock_ != nullptr; }

private:
    friend class FrameClock;
    void tick(FrameTime frameTime);

    Callback callback_;
    FrameClock* clock_ = nullptr;
    bool hasStart_ = false;
    FrameTime startTime_{0};
};

class FrameClock {
public:
    virtual ~FrameClock();

    // The clock every ticker uses: the screen-paced timer clock unless a test installed another.
    static FrameClock& instance();
    // Installs `clock` (nullptr restores the timer clock). Tickers already running stay on theirs.
    static void setInstance(FrameClock* clock);

    // Monotonic time of this clock.
    virtual FrameTime now() const = 0;
    // Whether any ticker is waiting for frames.
    bool hasTickers() const { return !tickers_.empty(); }
    std::size_t tickerCount() const { return tickers_.size(); }

    // Delivers one frame stamped `time` to every ticker registered before the frame began.
    void runFrame(FrameTime time);

protected:
    // Called when the first ticker arrives (true) and when the last one leaves (false).
    virtual void setFramesWanted(bool wanted) = 0;

private:
    friend class Ticker;
    void add(Ticker* ticker);
    void remove(Ticker* ticker);

    // ticker -> registration serial, so a ticker re-created at a freed address mid-frame is not
    // mistaken for the old one.
    std::unordered_map<Ticker*, std::uint64_t> tickers_;
    std::uint64_t serial_ = 0;
};

// Frames from a precise timer at the primary screen's refresh rate, only while tickers run.
class TimerFrameClock : public FrameClock {
public:
    TimerFrameClock();
    ~TimerFrameClock() override;

    FrameTime now() const override;
    // Whether the frame timer is running.
    bool isTimerActive() const;
    // The interval the timer runs at: one frame of the primary screen (60 Hz when unknown).
    std::chrono::milliseconds timerInterval() const;

protected:
    void setFramesWanted(bool wanted) override;

private:
    std::unique_ptr<QElapsedTimer> elapsed_;
    std::unique_ptr<QTimer> timer_;
};

// A clock that moves only when told; frames fall at a fixed interval. Installs itself while alive.
class ManualFrameClock : public FrameClock {
public:
    explicit ManualFrameClock(std::chrono::microseconds frameInterval = std::chrono::microseconds(16667),
                              bool install = true);
    ~ManualFrameClock() override;

    FrameTime now() const override { return now_; }
    std::chrono::microseconds frameInterval() const { return interval_; }
    // The next frame falls one new interval from now.
    void setFrameInterval(std::chrono::microseconds interval) {
        interval_ = interval;
        nextFrame_ = now_ + interval;
    }
    bool framesWanted() const { return wanted_; }
    // Frames delivered so far.
    int frameCount() const { return frames_; }

    // Moves time forward by `by`, running a frame at every interval step while tickers are active.
    void advance(std::chrono::microseconds by);
    // One frame interval forward (a frame runs when a ticker is active).
    void pump() { advance(interval_); }

protected:
    void setFramesWanted(bool wanted) override { wanted_ = wanted; }

private:
    FrameTime now_{0};
    std::chrono::microseconds interval_;
    FrameTime nextFrame_;
    bool wanted_ = false;
    int frames_ = 0;
};

} // namespace vessa
