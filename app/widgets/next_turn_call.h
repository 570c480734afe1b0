// A call run once on a later turn of the event loop however often it was asked for before that
// turn: a widget that several changes in a row ask to rebuild rebuilds once.
#pragma once

#include <QObject>

#include <functional>

namespace orbelle {

class NextTurnCall {
public:
    // `context` owns this object; the call does not run once it is gone.
    NextTurnCall(QObject* context, std::function<void()> call);
    NextTurnCall(const NextTurnCall&) = delete;
    NextTurnCall& operator=(const NextTurnCall&) = delete;

    // Asks for the call on the next turn; nothing more while one is asked for.
    void schedule();
    // Forgets the call asked for (the owner makes it itself now).
    void cancel() { pending_ = false; }
    bool pending() const { return pending_; }

private:
    QObject* context_;
    std::function<void()> call_;
    bool pending_ = false;
};

} // namespace orbelle
