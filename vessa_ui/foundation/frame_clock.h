#pragma once
// The kit's single source of animation frames and of its timers. Tickers register while they run; the
// clock produces frames only while at least one ticker is active in a window that can be seen, and is
// idle otherwise (a window hidden, minimised or not exposed holds its tickers' frames back; their time
// goes on). Every ticker of a frame sees the same time stamp. Kit timers (press delays, tooltip and banner
// waits) fire on the same clock's time, so a test that replaces the clock with a ManualFrameClock drives them
// too.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class QElapsedTimer;
class QWidget;

namespace vessa {

using FrameTime = std::chrono::microseconds;

class FrameClock;
class KitTimer;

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
    // Started and not stopped since, muted or not.
    bool isActive() const { return active_; }
    // A muted ticker gets no frames and asks for none; its time starts again at its first frame
    // after unmuting (so a run held back by muting starts from its beginning).
    void setMuted(bool muted);
    bool isMuted() const { return muted_; }
    // The object (usually the ticker's owner) whose nearest widget's window decides whether this
    // ticker's frames can be seen; without one they always can. The object outlives the ticker.
    void setContext(const QObject* context);
    const QObject* context() const { return context_; }
    // Frames that fall less than `interval` after this ticker's last one are not delivered to it,
    // and the clock does not wake for them (0: every frame). A slow, smooth motion takes every
    // other frame this way without costing the wake-ups it skips.
    void setMinimumInterval(std::chrono::microseconds interval);
    std::chrono::microseconds minimumInterval() const { return minimumInterval_; }
    // Marks a run that never ends on its own (a repeating motion), which a wait for everything to
    // come to rest passes over.
    void setEndless(bool endless) { endless_ = endless; }
    bool isEndless() const { return endless_; }
    // Whether a frame at `time` is delivered to this ticker.
    bool isDueAt(FrameTime time) const {
        return !lastFrame_ || minimumInterval_.count() <= 0 || time - *lastFrame_ >= minimumInterval_;
    }

private:
    friend class FrameClock;
    void tick(FrameTime frameTime);
    void attach();
    void detach();
    // The earliest time of a frame this ticker takes (0 when it takes the next one).
    FrameTime dueTime() const {
        return lastFrame_ && minimumInterval_.count() > 0 ? *lastFrame_ + minimumInterval_ : FrameTime(0);
    }

    Callback callback_;
    const QObject* context_ = nullptr;
    FrameClock* clock_ = nullptr;
    bool active_ = false;
    bool muted_ = false;
    bool endless_ = false;
    bool hasStart_ = false;
    FrameTime startTime_{0};
    std::chrono::microseconds minimumInterval_{0};
    std::optional<FrameTime> lastFrame_;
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
    // Whether a ticker waits whose run will end (one that is not endless): motion still to settle.
    bool hasEndingTickers() const;
    // The tickers that get frames: those whose window can be seen.
    std::size_t runningTickerCount() const;
    bool hasRunningTickers() const;
    // Whether a ticker with `context` (see Ticker::setContext) would get frames now: its window is
    // shown, not minimised and exposed. A window never shown yet (painted offscreen) counts as seen.
    static bool isSeen(const QObject* context);
    // Re-reads which windows can be seen; the window watch calls it on every change.
    void windowsChanged();
    // Tells that `window` is wholly covered by other windows (or no longer is), which the platform
    // reports apart from exposure (X11 visibility). Showing the window again clears it.
    static void setWindowCovered(QWidget* window, bool covered);

    // Delivers one frame stamped `time` to every ticker registered before the frame began, then runs
    // the post-frame callbacks that were waiting for it.
    void runFrame(FrameTime time);

    // Runs `callback` once, after the next frame; asks for that one frame. Callbacks added while the
    // post-frame callbacks of a frame run wait for the frame after.
    void addPostFrameCallback(std::function<void()> callback);
    // The end of the current frame when one is being produced, else of the next one (which it asks
    // for): a post-frame callback, except that during a frame it runs at that frame's end.
    void whenFrameEnds(std::function<void()> callback);
    std::size_t postFrameCallbackCount() const { return postFrame_.size(); }
    bool isInFrame() const { return inFrame_; }
    // Whether the clock wants frames: a ticker runs in a window that can be seen, or a post-frame
    // callback waits.
    bool wantsFrames() const { return !postFrame_.empty() || hasRunningTickers(); }
    // Whether a frame at `time` would deliver anything: a post-frame callback waits, or a ticker
    // whose window can be seen is due (see Ticker::setMinimumInterval).
    bool wantsFrameAt(FrameTime time) const;
    // The earliest time a frame would deliver anything; none while no frames are wanted.
    std::optional<FrameTime> nextDueTime() const;

    // Pending kit timers.
    std::size_t timerCount() const { return timers_.size(); }
    // The earliest deadline of a pending timer.
    std::optional<FrameTime> nextTimerDeadline() const;

protected:
    // Called when the first ticker arrives (true) and when the last one leaves (false).
    virtual void setFramesWanted(bool wanted) = 0;
    // Called whenever the earliest timer deadline may have changed.
    virtual void timersChanged() {}
    // Called when a frame may be due sooner than the clock planned (a ticker started or changed its
    // pace, a post-frame callback arrived).
    virtual void framesDueChanged() {}
    // Fires, in deadline order, every timer due at `time` (timers a callback starts for `time` or
    // earlier fire too).
    void runTimers(FrameTime time);

private:
    friend class Ticker;
    friend class KitTimer;
    void add(Ticker* ticker);
    void remove(Ticker* ticker);
    void addTimer(KitTimer* timer, std::chrono::microseconds delay);
    void removeTimer(KitTimer* timer);
    void updateFramesWanted();

    // ticker -> registration serial, so a ticker re-created at a freed address mid-frame is not
    // mistaken for the old one.
    std::unordered_map<Ticker*, std::uint64_t> tickers_;
    std::uint64_t serial_ = 0;
    // (deadline, start serial) -> timer: equal deadlines fire in start order.
    std::map<std::pair<FrameTime, std::uint64_t>, KitTimer*> timers_;
    std::uint64_t timerSerial_ = 0;
    std::vector<std::function<void()>> postFrame_;
    std::vector<std::function<void()>> frameEnd_;
    bool inFrame_ = false;
    bool ticking_ = false;
    bool wanted_ = false;
};

// A one-shot timer on the frame clock's time: it fires once the clock reaches its deadline. Restarting
// replaces the pending deadline; destroying it cancels it. It holds no ticker, so an idle clock stays
// idle while only timers are pending.
class KitTimer {
public:
    using Callback = std::function<void()>;

    KitTimer() = default;
    ~KitTimer();
    KitTimer(const KitTimer&) = delete;
    KitTimer& operator=(const KitTimer&) = delete;

    // Fires `callback` after `delay` of the current clock's time.
    void start(std::chrono::microseconds delay, Callback callback);
    void cancel();
    bool isActive() const { return clock_ != nullptr; }
    std::optional<FrameTime> deadline() const;

private:
    friend class FrameClock;
    void fire();

    Callback callback_;
    FrameClock* clock_ = nullptr;
    std::pair<FrameTime, std::uint64_t> key_{};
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
    // When the armed timer's frame falls; none while it is not armed.
    std::optional<FrameTime> plannedFrameTime() const;

protected:
    void setFramesWanted(bool wanted) override;
    void timersChanged() override;

    void framesDueChanged() override;

private:
    // Arms the frame timer for the first frame of the screen's cadence (from the last frame) at
    // which something is due.
    void scheduleFrame();
    void frame();

    std::unique_ptr<QElapsedTimer> elapsed_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<QTimer> deadlineTimer_;
    bool framesOn_ = false;
    bool inTimerFrame_ = false;
    // The cadence's time of the frame the timer is armed for, and of the last one it ran: frames
    // keep to the screen's cadence however late a timer fires or however many frames are skipped.
    FrameTime planned_{0};
    std::optional<FrameTime> lastPlanned_;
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
    // Frames delivered so far (steps at which nothing was due are not frames).
    int frameCount() const { return frames_; }

    // Moves time forward by `by`, running a frame at every interval step at which one is due
    // (tickers, post-frame callbacks) and firing each kit timer at its own deadline, in time order.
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
