/*
 * Decides whether tickers run from the modes found on a widget and its ancestors. Every change
 * goes out through one shared notifier, and each follower then walks its own ancestors again and
 * mutes or unmutes its ticker.
 */
#include "vessa_ui/foundation/ticker_mode.h"

#include "vessa_ui/foundation/frame_clock.h"

#include <QWidget>

namespace vessa {

TickerMode::TickerMode(bool enabled, QWidget* host) : Scope(host, scopeKind()), enabled_(enabled) {
    Q_EMIT notifier().changed();
}

void TickerMode::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Q_EMIT notifier().changed();
}

bool TickerMode::of(const QWidget* context) {
    // The walk goes on past an enabled mode, so a disabled ancestor wins over it.
    for (const QWidget* w = context; w; w = w->parentWidget())
        if (auto* mode = static_cast<TickerMode*>(Scope::attachedTo(w, scopeKind())); mode && !mode->enabled_)
            return false;
    return true;
}

void TickerMode::set(QWidget* host, bool enabled) {
    if (auto* mode = static_cast<TickerMode*>(Scope::attachedTo(host, scopeKind())))
        mode->setEnabled(enabled);
    else if (!enabled)
        new TickerMode(false, host);
}

TickerModeNotifier& TickerMode::notifier() {
    // Never deleted, so it stays valid for objects destroyed while the program exits.
    static TickerModeNotifier* n = new TickerModeNotifier;
    return *n;
}

TickerModeFollower::TickerModeFollower(Ticker* ticker, QWidget* context)
    : ticker_(ticker), context_(context) {
    connect(&TickerMode::notifier(), &TickerModeNotifier::changed, this, &TickerModeFollower::refresh);
    refresh();
}

void TickerModeFollower::setHeld(bool held) {
    held_ = held;
    refresh();
}

void TickerModeFollower::refresh() {
    if (ticker_) ticker_->setMuted(held_ || !TickerMode::of(context_));
}

} // namespace vessa
