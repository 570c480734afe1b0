/*
 * Folds repeated requests into one zero-delay timer shot, which calls only if pending_ is still
 * set when it fires.
 */
#include "app/widgets/next_turn_call.h"

#include <QTimer>

namespace orbelle {

NextTurnCall::NextTurnCall(QObject* context, std::function<void()> call)
    : context_(context), call_(std::move(call)) {}

void NextTurnCall::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, context_, [this] {
        if (!pending_) return;
        // Cleared first, so the call may schedule another turn.
        pending_ = false;
        call_();
    });
}

} // namespace orbelle
