// Polls for a page once a second, only while it can be seen: the page exists, the application is
// the active one and the page is its tab's shown page (its PageActivityScope, with its tickers
// enabled). A page state owns one; it starts on the next turn of the event loop.
//
//   polling_ = new ActivePolling(this, "StoreOrderCountdown", [this] { return refreshOrder(); });
//
// The next poll starts 1 s after the previous one ended, so polls of one run never overlap. Each
// start and stop begins a new generation: a poll still under way when the page is hidden, the window
// goes to the background or the polling restarts schedules nothing after it ends. A failing poll is
// logged at warning as "<type> poll error: <error>" and the pace stays.
#pragma once

#include "app/common/clock.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace orbelle {

class ActivePolling : public QObject {
    Q_OBJECT
public:
    using Poll = std::function<QCoro::Task<void>()>;
    static constexpr std::chrono::milliseconds kInterval{1000};

    // A child of `page`, ending with it. `typeName` names the page in the log.
    ActivePolling(QWidget* page, std::string typeName, Poll poll);
    ~ActivePolling() override;

    bool canPoll() const;
    bool isRunning() const { return running_; }
    int generation() const { return generation_; }

    // Nothing when polling is not possible or already runs; otherwise a new generation polls at once.
    void startPolling();
    void stopPolling();
    void restartPolling();

    // The application's state changed (QGuiApplication::applicationStateChanged is connected here).
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void pageDependenciesChanged();
    void syncPolling();
    void runPoll(int generation);
    QCoro::Task<void> pollOnce(int generation);
    bool isCurrent(int generation) const;

    QPointer<QWidget> page_;
    std::string typeName_;
    Poll poll_;
    std::optional<Clock::TimerId> timer_;
    bool resumed_ = false;
    bool pageActive_ = false;
    bool running_ = false;
    bool disposed_ = false;
    int generation_ = 0;
};

} // namespace orbelle
