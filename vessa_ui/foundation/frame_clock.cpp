#include "vessa_ui/foundation/frame_clock.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vessa {

Ticker::Ticker(Callback callback) : callback_(std::move(callback)) {}

Ticker::~Ticker() {
    stop();
}

void Ticker::start() {
    stop();
    active_ = true;
    hasStart_ = false;
    lastFrame_.reset();
    if (!muted_) attach();
}

void Ticker::stop() {
    active_ = false;
    detach();
}

void Ticker::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    if (!active_) return;
    if (muted) {
        detach();
    } else {
        hasStart_ = false;
        lastFrame_.reset();
        attach();
    }
}

void Ticker::setMinimumInterval(std::chrono::microseconds interval) {
    if (interval == minimumInterval_) return;
    minimumInterval_ = interval;
    if (clock_) clock_->framesDueChanged();
}

void Ticker::setContext(const QObject* context) {
    context_ = context;
    if (clock_) clock_->windowsChanged();
}

void Ticker::attach() {
    if (!clock_) FrameClock::instance().add(this);
}

void Ticker::detach() {
    if (clock_) clock_->remove(this);
}

void Ticker::tick(FrameTime frameTime) {
    lastFrame_ = frameTime;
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

// Follows one top-level window (showing, hiding, minimising, exposure) and tells the clock, so frames
// stop while nothing of the window can be seen and start again when it can.
class WindowWatch final : public QObject {
public:
    static WindowWatch* of(QWidget* window) {
        if (WindowWatch* watch = watches().value(window)) return watch;
        return new WindowWatch(window);
    }
    static bool exists(const QWidget* window) { return watches().contains(window); }

    bool seen() {
        hook();
        return window_->isVisible() && !window_->isMinimized() && exposed_ && !covered_;
    }
    void setCovered(bool covered) { covered_ = covered; }

    ~WindowWatch() override { watches().remove(window_); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Expose:
            if (object == handle_) {
                exposed_ = handle_->isExposed();
                FrameClock::instance().windowsChanged();
            }
            break;
        case QEvent::Show:
            // Taken as exposed and uncovered until the platform says otherwise, which it does
            // shortly after.
            if (object == window_) {
                exposed_ = true;
                covered_ = false;
            }
            [[fallthrough]];
        case QEvent::Hide:
        case QEvent::WindowStateChange:
        case QEvent::WinIdChange:
            if (object == window_) {
                hook();
                FrameClock::instance().windowsChanged();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    explicit WindowWatch(QWidget* window) : QObject(window), window_(window) {
        watches().insert(window, this);
        window->installEventFilter(this);
        hook();
    }
    // Never destroyed: a window may go after the statics.
    static QHash<const QWidget*, WindowWatch*>& watches() {
        static auto* all = new QHash<const QWidget*, WindowWatch*>;
        return *all;
    }
    // The native window can be replaced; the filter follows it.
    void hook() {
        QWindow* handle = window_->windowHandle();
        if (handle == handle_) return;
        if (handle_) handle_->removeEventFilter(this);
        handle_ = handle;
        if (handle_) handle_->installEventFilter(this);
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    bool exposed_ = true;
    bool covered_ = false;
};

// The nearest widget of `context` (itself or an ancestor); none when there is none.
const QWidget* widgetOf(const QObject* context) {
    const QObject* object = context;
    while (object && !object->isWidgetType())
        object = object->parent();
    return static_cast<const QWidget*>(object);
}

// isSeen for one query over the tickers: those of one widget (a mascot's five drivers) share it, and
// finding its window walks up the whole widget tree, so each widget is looked up once.
class SeenContexts {
public:
    bool operator()(const QObject* context) {
        const QWidget* widget = widgetOf(context);
        if (!known_ || widget != widget_) {
            widget_ = widget;
            seen_ = FrameClock::isSeen(widget);
            known_ = true;
        }
        return seen_;
    }

private:
    const QWidget* widget_ = nullptr;
    bool seen_ = false;
    bool known_ = false;
};
} // namespace

bool FrameClock::isSeen(const QObject* context) {
    const QWidget* widget = widgetOf(context);
    if (!widget) return true;
    QWidget* window = widget->window();
    // A window that never had a native window is painted offscreen, or not shown yet.
    if (!window->windowHandle() && !WindowWatch::exists(window)) return true;
    return WindowWatch::of(window)->seen();
}

std::size_t FrameClock::runningTickerCount() const {
    SeenContexts seen;
    return std::size_t(std::count_if(tickers_.begin(), tickers_.end(),
                                     [&](const auto& entry) { return seen(entry.first->context_); }));
}

bool FrameClock::hasEndingTickers() const {
    return std::any_of(tickers_.begin(), tickers_.end(),
                       [](const auto& entry) { return !entry.first->endless_; });
}

bool FrameClock::hasRunningTickers() const {
    SeenContexts seen;
    return std::any_of(tickers_.begin(), tickers_.end(),
                       [&](const auto& entry) { return seen(entry.first->context_); });
}

void FrameClock::windowsChanged() {
    if (!inFrame_) updateFramesWanted();
}

void FrameClock::setWindowCovered(QWidget* window, bool covered) {
    if (!window) return;
    WindowWatch::of(window->window())->setCovered(covered);
    instance().windowsChanged();
}

FrameClock::~FrameClock() {
    for (auto& [ticker, serial] : tickers_)
        ticker->clock_ = nullptr;
    tickers_.clear();
    for (auto& [key, timer] : timers_)
        timer->clock_ = nullptr;
    timers_.clear();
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
    tickers_[ticker] = ++serial_;
    ticker->clock_ = this;
    updateFramesWanted();
}

void FrameClock::remove(Ticker* ticker) {
    if (tickers_.erase(ticker) == 0) return;
    ticker->clock_ = nullptr;
    // A ticker stopped inside a frame leaves the decision to the frame's end.
    if (!inFrame_) updateFramesWanted();
}

void FrameClock::updateFramesWanted() {
    const bool wanted = wantsFrames();
    if (wanted == wanted_) {
        // The same tickers may now be due at another time.
        if (wanted) framesDueChanged();
        return;
    }
    wanted_ = wanted;
    setFramesWanted(wanted);
}

bool FrameClock::wantsFrameAt(FrameTime time) const {
    if (!postFrame_.empty()) return true;
    SeenContexts seen;
    return std::any_of(tickers_.begin(), tickers_.end(), [&](const auto& entry) {
        return entry.first->isDueAt(time) && seen(entry.first->context_);
    });
}

std::optional<FrameTime> FrameClock::nextDueTime() const {
    if (!postFrame_.empty()) return FrameTime(0);
    std::optional<FrameTime> due;
    SeenContexts seen;
    for (const auto& [ticker, serial] : tickers_) {
        const FrameTime at = ticker->dueTime();
        if ((!due || at < *due) && seen(ticker->context_)) due = at;
    }
    return due;
}

void FrameClock::addPostFrameCallback(std::function<void()> callback) {
    postFrame_.push_back(std::move(callback));
    if (!inFrame_) updateFramesWanted();
}

void FrameClock::whenFrameEnds(std::function<void()> callback) {
    // While tickers run, this frame's end is still ahead; after that, the next frame's is.
    if (inFrame_ && ticking_)
        frameEnd_.push_back(std::move(callback));
    else
        addPostFrameCallback(std::move(callback));
}

void FrameClock::runFrame(FrameTime time) {
    const bool nested = std::exchange(inFrame_, true);
    ticking_ = true;
    // Callbacks may start, stop or delete tickers; only those registered before the frame run, and
    // only while they are still registered.
    std::vector<std::pair<Ticker*, std::uint64_t>> due(tickers_.begin(), tickers_.end());
    for (const auto& [ticker, serial] : due) {
        auto it = tickers_.find(ticker);
        if (it != tickers_.end() && it->second == serial && ticker->isDueAt(time)) ticker->tick(time);
    }
    ticking_ = false;
    // The callbacks waiting for this frame; those they add wait for the next one.
    std::vector<std::function<void()>> after = std::move(postFrame_);
    postFrame_.clear();
    for (auto& callback : after)
        if (callback) callback();
    std::vector<std::function<void()>> ends = std::move(frameEnd_);
    frameEnd_.clear();
    for (auto& callback : ends)
        if (callback) callback();
    inFrame_ = nested;
    if (!inFrame_) updateFramesWanted();
}

std::optional<FrameTime> FrameClock::nextTimerDeadline() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

void FrameClock::addTimer(KitTimer* timer, std::chrono::microseconds delay) {
    timer->key_ = {now() + delay, ++timerSerial_};
    timers_[timer->key_] = timer;
    timer->clock_ = this;
    timersChanged();
}

void FrameClock::removeTimer(KitTimer* timer) {
    if (timers_.erase(timer->key_) == 0) return;
    timer->clock_ = nullptr;
    timersChanged();
}

void FrameClock::runTimers(FrameTime time) {
    while (!timers_.empty() && timers_.begin()->first.first <= time) {
        KitTimer* timer = timers_.begin()->second;
        timers_.erase(timers_.begin());
        timer->clock_ = nullptr;
        timer->fire();
    }
    timersChanged();
}

KitTimer::~KitTimer() {
    cancel();
}

void KitTimer::start(std::chrono::microseconds delay, Callback callback) {
    cancel();
    callback_ = std::move(callback);
    FrameClock::instance().addTimer(this, std::max(delay, std::chrono::microseconds(0)));
}

void KitTimer::cancel() {
    if (clock_) clock_->removeTimer(this);
}

std::optional<FrameTime> KitTimer::deadline() const {
    if (!clock_) return std::nullopt;
    return key_.first;
}

void KitTimer::fire() {
    // The callback may restart or delete this timer: run a copy.
    Callback callback = callback_;
    if (callback) callback();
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

std::optional<FrameTime> TimerFrameClock::plannedFrameTime() const {
    if (!isTimerActive()) return std::nullopt;
    return planned_;
}

std::chrono::milliseconds TimerFrameClock::timerInterval() const {
    double rate = 60;
    if (QGuiApplication::instance())
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->refreshRate() > 0)
            rate = screen->refreshRate();
    return std::chrono::milliseconds(std::max(1L, std::lround(1000.0 / rate)));
}

void TimerFrameClock::setFramesWanted(bool wanted) {
    framesOn_ = wanted;
    if (!wanted) {
        if (timer_) timer_->stop();
        return;
    }
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { frame(); });
    }
    scheduleFrame();
}

void TimerFrameClock::framesDueChanged() {
    if (framesOn_ && !inTimerFrame_ && timer_) scheduleFrame();
}

void TimerFrameClock::frame() {
    lastPlanned_ = planned_;
    inTimerFrame_ = true;
    runFrame(now());
    inTimerFrame_ = false;
    if (framesOn_) scheduleFrame();
}

void TimerFrameClock::scheduleFrame() {
    const std::optional<FrameTime> due = nextDueTime();
    if (!due) {
        timer_->stop();
        return;
    }
    const FrameTime time = now();
    const FrameTime interval = timerInterval();
    // On the cadence of the last frame while it is recent; a clock that was idle starts one
    // frame from now.
    const FrameTime anchor =
        lastPlanned_ && time - *lastPlanned_ <= std::chrono::seconds(1) ? *lastPlanned_ : time;
    const FrameTime wanted = std::max({*due, time, anchor + interval});
    const auto steps = (wanted - anchor + interval - FrameTime(1)) / interval;
    planned_ = anchor + steps * interval;
    // Whole milliseconds, rounded up: the frame never comes before what it is due for.
    const std::int64_t remaining = std::max<std::int64_t>(0, (planned_ - time).count());
    timer_->start(int((remaining + 999) / 1000));
}

void TimerFrameClock::timersChanged() {
    const std::optional<FrameTime> next = nextTimerDeadline();
    if (!next) {
        if (deadlineTimer_) deadlineTimer_->stop();
        return;
    }
    if (!deadlineTimer_) {
        deadlineTimer_ = std::make_unique<QTimer>();
        deadlineTimer_->setSingleShot(true);
        deadlineTimer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(deadlineTimer_.get(), &QTimer::timeout, [this] { runTimers(now()); });
    }
    // Whole milliseconds, rounded up so that the timer never fires before its deadline.
    const std::int64_t remaining = std::max<std::int64_t>(0, (*next - now()).count());
    deadlineTimer_->start(int((remaining + 999) / 1000));
}

ManualFrameClock::ManualFrameClock(std::chrono::microseconds frameInterval, bool install)
    : interval_(frameInterval), nextFrame_(frameInterval) {
    if (install) setInstance(this);
}

ManualFrameClock::~ManualFrameClock() = default;

void ManualFrameClock::advance(std::chrono::microseconds by) {
    const FrameTime end = now_ + by;
    for (;;) {
        const std::optional<FrameTime> timer = nextTimerDeadline();
        // A timer due at a frame's time fires before that frame.
        if (timer && *timer <= end && *timer <= nextFrame_) {
            now_ = std::max(now_, *timer);
            runTimers(now_);
            continue;
        }
        if (nextFrame_ > end) break;
        now_ = nextFrame_;
        nextFrame_ += interval_;
        if (wantsFrameAt(now_)) {
            ++frames_;
            runFrame(now_);
        }
    }
    now_ = end;
}

} // namespace vessa
