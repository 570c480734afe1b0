/*
 * Drives a poll that reschedules itself, governed by the application's state and the page's
 * activity. A real change in either goes through syncPolling(), which starts or stops the run.
 * Within a run, pollOnce() awaits the callback, then arms a one-shot timer that calls runPoll()
 * with the same generation. Stopping does not interrupt a callback under way; it raises the
 * generation, which the poll notices once the callback returns.
 */
#include "app/widgets/active_polling.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "vessa_ui/foundation/ticker_mode.h"
#include "vessa_ui/foundation/view_scope.h"

#include <QGuiApplication>
#include <QWidget>

namespace orbelle {

ActivePolling::ActivePolling(QWidget* page, std::string typeName, Poll poll)
    : QObject(page), page_(page), typeName_(std::move(typeName)), poll_(std::move(poll)) {
    // Read here because the signal reports only later changes.
    resumed_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &ActivePolling::applicationStateChanged);
    vessa::watchScope<vessa::PageActivityScope>(page, [this] { pageDependenciesChanged(); });
    connect(&vessa::TickerMode::notifier(), &vessa::TickerModeNotifier::changed, this,
            &ActivePolling::pageDependenciesChanged);
    // Once the page is placed: the scopes above it are known by then.
    QPointer<ActivePolling> self(this);
    appClock().startTimer(std::chrono::milliseconds(0), [self] {
        if (self) self->pageDependenciesChanged();
    });
}

ActivePolling::~ActivePolling() {
    disposed_ = true;
    resumed_ = false;
    stopPolling();
}

bool ActivePolling::canPoll() const {
    return !disposed_ && page_ && resumed_ && pageActive_;
}

void ActivePolling::startPolling() {
    if (!canPoll() || running_) return;
    running_ = true;
    runPoll(++generation_);
}

void ActivePolling::stopPolling() {
    running_ = false;
    // Outdates a poll still awaiting its callback: a run started as generation 1, stopped (2) and
    // started again (3) leaves the old poll failing isCurrent(1), so two runs never schedule side
    // by side.
    ++generation_;
    if (timer_) appClock().cancelTimer(*timer_);
    timer_.reset();
}

void ActivePolling::restartPolling() {
    stopPolling();
    syncPolling();
}

void ActivePolling::applicationStateChanged(Qt::ApplicationState state) {
    const bool resumed = state == Qt::ApplicationActive;
    if (resumed == resumed_) return;
    resumed_ = resumed;
    syncPolling();
}

void ActivePolling::pageDependenciesChanged() {
    if (!page_) return;
    const bool active = vessa::PageActivityScope::isActiveOf(page_) && vessa::TickerMode::of(page_);
    if (active == pageActive_) return;
    pageActive_ = active;
    syncPolling();
}

void ActivePolling::syncPolling() {
    if (canPoll()) {
        startPolling();
    } else {
        stopPolling();
    }
}

bool ActivePolling::isCurrent(int generation) const {
    return canPoll() && running_ && generation == generation_;
}

void ActivePolling::runPoll(int generation) {
    detachFor(this, pollOnce(generation));
}

QCoro::Task<void> ActivePolling::pollOnce(int generation) {
    QPointer<ActivePolling> self(this);
    // Copied into the coroutine, so the callback and its captures survive if this object is
    // deleted during the await.
    Poll poll = poll_;
    const std::exception_ptr failure = (co_await settled(poll())).error;
    // The object may have gone during the await, so no member, not even typeName_ for the log, is
    // touched before this test.
    if (!self) co_return;
    if (failure) commonPrint().log(typeName_ + " poll error: " + errorText(failure), LogLevel::warning);
    if (!isCurrent(generation)) co_return;
    timer_ = appClock().startTimer(kInterval, [self, generation] {
        if (!self) return;
        self->timer_.reset();
        if (self->isCurrent(generation)) self->runPoll(generation);
    });
}

} // namespace orbelle
