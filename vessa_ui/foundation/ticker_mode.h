#pragma once
// Whether the tickers of a subtree may run: a subtree under a disabled ticker mode (a page that is
// hidden behind another) gets no frames for the tickers that follow it, and asks for none.
#include "vessa_ui/foundation/scope.h"

#include <QObject>
#include <QPointer>

namespace vessa {

class Ticker;

class TickerModeNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

class TickerMode : public Scope {
    Q_OBJECT
public:
    // Attached to `host` (replacing an older one there).
    TickerMode(bool enabled, QWidget* host);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // False when any ticker mode above `context` (or on it) is disabled.
    static bool of(const QWidget* context);
    // Sets the mode on `host`, attaching a scope there when there is none yet.
    static void set(QWidget* host, bool enabled);

    static const void* scopeKind() { return ScopeIdentity<TickerMode>::kind(); }

    // Tells whenever some ticker mode changed (followers re-read theirs).
    static class TickerModeNotifier& notifier();

private:
    bool enabled_;
};

// Keeps `ticker` muted while the ticker mode of `context` is disabled, also when the mode changes
// later, or while its owner holds it. Owned by whoever owns the ticker and gone before it.
class TickerModeFollower : public QObject {
    Q_OBJECT
public:
    TickerModeFollower(Ticker* ticker, QWidget* context);
    // Held: muted whatever the mode says; released: muted as the mode says.
    void setHeld(bool held);
    bool isHeld() const { return held_; }
    void refresh();

private:
    Ticker* ticker_;
    QPointer<QWidget> context_;
    bool held_ = false;
};

} // namespace vessa
