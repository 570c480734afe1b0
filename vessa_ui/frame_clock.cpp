/*
 * Drives animations by handing one time stamp per frame to the registered tickers. Starting a
 * ticker adds it to the current clock; the first arrival asks the clock for frames and the last
 * departure ends them. The timer clock then calls runFrame from a QTimer, while the manual clock
 * calls it from advance. Ticker and clock point at each other, so whichever dies first detaches
 * itself from the other.
 */
#include "vessa_ui/frame_clock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <utility>
#include <vector>

namespace vessa {

Ticker::Ticker(Callback callback) : callback_(std::move(callback)) {}

Ticker::~Ticker() {
    stop();
}

// Leaves the old clock before joining the current one, so a restart also moves the ticker to a
// newly installed clock. The elapsed time begins again at 0.
void Ticker::start() {
    stop();
    hasStart_ = false;
    FrameClock::instance().add(this);
}

void Ticker::stop() {
    if (clock_) clock_->remove(this);
}

void Ticker::tick(FrameTime frameTime) {
    if (!hasStart_) {
        hasStart_ = true;
        startTime_ = frameTime;
    }
    if (callback_) callback_(frameTime - startTime_);
}

namespace {
FrameClock*& installedClock() {
    static FrameClock* clock = nullptr;
    return clock;
}
} // namespace

FrameClock::~FrameClock() {
    // Detached directly rather than through remove, which could call setFramesWanted after the
    // derived class is gone. A later stop() finds no clock and does nothing.
    for (auto& [ticker, serial] : tickers_)
        ticker->clock_ = nullptr;
    tickers_.clear();
    if (installedClock() == this) installedClock() = nullptr;
}

FrameClock& FrameClock::instance() {
    if (FrameClock* clock = installedClock()) return *clock;
    static TimerFrameClock timerClock;
    return timerClock;
}

void FrameClock::setInstance(FrameClock* clock) {
    installedClock() = clock;
}

void FrameClock::add(Ticker* ticker) {
    const bool first = tickers_.empty();
    // A new serial on each registration: a ticker restarted mid-frame goes from, say, 5 to 6, no
    // longer matches the snapshot in runFrame and waits for the next frame.
    tickers_[ticker] = ++serial_;
    ticker->clock_ = this;
    if (first) setFramesWanted(true);
}

void FrameClock::remove(Ticker* ticker) {
    if (tickers_.erase(ticker) == 0) return;
    ticker->clock_ = nullptr;
    if (tickers_.empty()) setFramesWanted(false);
}

void FrameClock::runFrame(FrameTime time) {
    // Callbacks may start, stop or delete tickers; only those registered before the frame run, and
    // only while they are still registered.
    std::vector<std::pair<Ticker*, std::uint64_t>> due(tickers_.begin(), tickers_.end());
    for (const auto& [ticker, serial] : due) {
        auto it = tickers_.find(ticker);
        if (it != tickers_.end() && it->second == serial) ticker->tick(time);
    }
}

TimerFrameClock::TimerFrameClock() : elapsed_(std::make_unique<QElapsedTimer>()) {
    elapsed_->start();
}

TimerFrameClock::~TimerFrameClock() = default;

FrameTime TimerFrameClock::now() const {
    return std::chrono::microseconds(elapsed_->nsecsElapsed() / 1000);
}

bool TimerFrameClock::isTimerActive() const {
    return timer_ && timer_->isActive();
}

std::chrono::milliseconds TimerFrameClock::timerInterval() const {
    double rate = 60;
    if (QGuiApplication::instance())
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 0)
            rate = screen->refreshRate();
    // Rounded to whole milliseconds: 60 Hz gives 17, 144 Hz gives 7. The lower bound keeps a very
    // high rate from giving 0.
    return std::chrono::milliseconds(std::max(1L, std::lround(1000.0 / rate)));
}

void TimerFrameClock::setFramesWanted(bool wanted) {
    if (!wanted) {
        if (timer_) timer_->stop();
        return;
    }
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { runFrame(now()); });
    }
    // Read again whenever frames resume, so a changed refresh rate takes effect then.
    timer_->setInterval(timerInterval());
    timer_->start();
}

ManualFrameClock::ManualFrameClock(std::chrono::microseconds frameInterval, bool install)
    : interval_(frameInterval), nextFrame_(frameInterval) {
    if (install) setInstance(this);
}

ManualFrameClock::~ManualFrameClock() = default;

void ManualFrameClock::advance(std::chrono::microseconds by) {
    const FrameTime end = now_ + by;
    while (nextFrame_ <= end) {
        now_ = nextFrame_;
        // Moved on before the callbacks run, so a setFrameInterval call from one of them is not
        // overwritten. Steps without tickers pass uncounted, which keeps the frame grid fixed.
        nextFrame_ += interval_;
        if (hasTickers()) {
            ++frames_;
            runFrame(now_);
        }
    }
    // The remainder carries over: with an interval of 16,667 µs, a first advance of 10 ms runs no
    // frame and a second one runs the frame at 16,667, ending at 20,000.
    now_ = end;
}

} // namespace vessa
