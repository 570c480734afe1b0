// A network reply watched until it settles once: with a value, or with an error when it fails, is
// cancelled, or one quiet spell outlasts its limit. The owner's shared pointer is held until then,
// so the reply and the timers keep the watch alive; every deadline runs on the application clock.
#pragma once

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/errors.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace orbelle {

template <class T> class SettlingReply {
public:
    SettlingReply() = default;
    SettlingReply(const SettlingReply&) = delete;
    SettlingReply& operator=(const SettlingReply&) = delete;
    virtual ~SettlingReply() { delete context_; }

protected:
    // Takes the reply in and holds `self` (the owner of this watch) until it settles.
    void hold(std::shared_ptr<void> self, QNetworkReply* reply) {
        reply_ = reply;
        context_ = new QObject;
        keepAlive_ = std::move(self);
    }

    // `f` run only while the watch is alive: for timers and the reply's signals.
    template <class F> auto whileAlive(F f) {
        return [weak = std::weak_ptr<void>(keepAlive_), f = std::move(f)] {
            if (auto s = weak.lock()) f();
        };
    }

    void armIdle(std::chrono::milliseconds delay, RequestFailureKind kind, const char* message) {
        if (settled_) return;
        if (idleTimer_) appClock().cancelTimer(idleTimer_);
        idleTimer_ = appClock().startTimer(delay, whileAlive([this, kind, message] {
                                               fail(std::make_exception_ptr(RequestException(kind, message)));
                                           }));
    }

    void fail(std::exception_ptr error) {
        if (settled_) return;
        auto self = settle();
        done_.completeError(std::move(error));
    }

    void succeed(T value) {
        auto self = settle();
        done_.complete(std::move(value));
    }

    // What else a settled watch lets go of.
    virtual void released() {}

    Completer<T> done_;
    QPointer<QNetworkReply> reply_;
    QObject* context_ = nullptr;
    Clock::TimerId totalTimer_ = 0;
    bool settled_ = false;

private:
    // Stops the timers and signals and lets the reply go; the caller completes the future last,
    // since completing resumes the awaiting coroutine at once.
    std::shared_ptr<void> settle() {
        settled_ = true;
        appClock().cancelTimer(totalTimer_);
        if (idleTimer_) appClock().cancelTimer(idleTimer_);
        released();
        if (context_) {
            context_->deleteLater(); // this may run inside one of the context's own slots
            context_ = nullptr;
        }
        if (QNetworkReply* reply = reply_.data()) {
            reply_.clear();
            if (reply->isRunning()) reply->abort();
            reply->deleteLater();
        }
        return std::move(keepAlive_);
    }

    Clock::TimerId idleTimer_ = 0;
    std::shared_ptr<void> keepAlive_;
};

} // namespace orbelle
