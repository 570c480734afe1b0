#pragma once
// Values handed down the widget tree: a scope is attached to a host widget and seen by the host and
// every widget below it, found by walking the parent chain. A change is broadcast to those widgets
// with an event, the way Qt broadcasts palette changes; subtrees below a nearer scope of the same
// kind are skipped, since their value did not change.
#include <QEvent>
#include <QObject>

class QWidget;

namespace vessa {

class Scope : public QObject {
    Q_OBJECT
public:
    ~Scope() override;
    QWidget* host() const { return host_; }

    // The scope of `kind` attached to `widget` or to its nearest ancestor, or none.
    static Scope* nearest(const QWidget* widget, const void* kind);
    // The scope of `kind` attached to exactly this widget, or none.
    static Scope* attachedTo(const QWidget* widget, const void* kind);

protected:
    // A host holds one scope of a kind; a newer one takes the place of an older one.
    Scope(QWidget* host, const void* kind);

    // Sends an event of `type` to the host and every widget below it that sees this scope, and
    // repaints them. Nearer scopes of the same kind get `ancestorChanged()` instead.
    void notifyDependents(QEvent::Type type);
    // A scope of the same kind above this one changed its value.
    virtual void ancestorChanged() {}

private:
    void notifyTree(QWidget* widget, QEvent::Type type);

    QWidget* host_;
    const void* kind_;
};

// One identity and one change-event type per scope class.
template <class T>
struct ScopeIdentity {
    static const void* kind() {
        static const char tag = 0;
        return &tag;
    }
    static QEvent::Type changeEventType() {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
};

template <class T>
T* nearestScope(const QWidget* widget) {
    return static_cast<T*>(Scope::nearest(widget, T::scopeKind()));
}

// The event a scope sends to its dependents; `scope` is the scope that changed.
class ScopeChangeEvent : public QEvent {
public:
    ScopeChangeEvent(QEvent::Type type, Scope* scope) : QEvent(type), scope_(scope) {}
    Scope* scope() const { return scope_; }

private:
    Scope* scope_;
};

} // namespace vessa
