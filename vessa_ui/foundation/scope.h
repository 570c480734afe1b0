// The kit's foundation (vessa_ui/foundation/): scopes handed down the widget tree, the frame clock,
// animation, curves and physics, pointer input and gestures, focus, accessibility, shapes as paths
// and the window's facts. It stands on the values alone.
#pragma once
// Values handed down the widget tree: a scope is attached to a host widget and seen by the host and
// every widget below it, found by walking the parent chain. A change is broadcast to those widgets
// with an event, the way Qt broadcasts palette changes; subtrees below a nearer scope of the same
// kind are skipped, since their value did not change.
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <unordered_map>

class QWidget;

namespace vessa {

// Parts of a scope's value a dependent can depend on separately.
using ScopeAspects = std::uint32_t;
constexpr ScopeAspects allScopeAspects = ~ScopeAspects(0);

class Scope : public QObject {
    Q_OBJECT
public:
    ~Scope() override;
    QWidget* host() const { return host_; }

    // The scope of `kind` attached to `widget` or to its nearest ancestor, or none.
    static Scope* nearest(const QWidget* widget, const void* kind);
    // The scope of `kind` attached to exactly this widget, or none.
    static Scope* attachedTo(const QWidget* widget, const void* kind);

    // Records that `dependent` reads `aspects` of this scope. Scopes that notify only their dependents
    // send it the change event when one of those aspects changes. The record ends with the widget.
    void addDependent(const QWidget* dependent, ScopeAspects aspects = allScopeAspects);
    bool hasDependent(const QWidget* dependent) const { return dependents_.contains(dependent); }

protected:
    // A host holds one scope of a kind; a newer one takes the place of an older one.
    Scope(QWidget* host, const void* kind);

    // Sends an event of `type` to the host and every widget below it that sees this scope, and
    // repaints them. Nearer scopes of the same kind get `ancestorChanged()` instead.
    void notifyDependents(QEvent::Type type);
    // Sends an event of `type` only to the registered dependents, still below this scope, that read
    // one of the `changed` aspects, and repaints them.
    void notifyRegisteredDependents(QEvent::Type type, ScopeAspects changed = allScopeAspects);
    // A scope of the same kind above this one changed its value.
    virtual void ancestorChanged() {}

private:
    void notifyTree(QWidget* widget, QEvent::Type type);

    QWidget* host_;
    const void* kind_;
    std::unordered_map<const QWidget*, ScopeAspects> dependents_;
};

// One identity and one change-event type per scope class.
template <class T> struct ScopeIdentity {
    static const void* kind() {
        static const char tag = 0;
        return &tag;
    }
    static QEvent::Type changeEventType() {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
};

template <class T> T* nearestScope(const QWidget* widget) {
    return static_cast<T*>(Scope::nearest(widget, T::scopeKind()));
}

// The event a scope sends to its dependents; `scope` is the scope that changed.
class ScopeChangeEvent : public QEvent {
public:
    ScopeChangeEvent(QEvent::Type type, Scope* scope, ScopeAspects changed = allScopeAspects)
        : QEvent(type), scope_(scope), changed_(changed) {}
    Scope* scope() const { return scope_; }
    ScopeAspects changedAspects() const { return changed_; }

private:
    Scope* scope_;
    ScopeAspects changed_;
};

// Runs a callback on `widget` whenever the scope of a kind it sees changes one of `aspects`, and when
// the widget is moved under another scope of that kind. A child of the widget: it ends with it (or
// when deleted first).
class ScopeSubscription : public QObject {
public:
    ScopeSubscription(QWidget* widget, const void* kind, QEvent::Type changeType, ScopeAspects aspects,
                      std::function<void()> onChange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();

    QWidget* widget_;
    const void* kind_;
    QEvent::Type changeType_;
    ScopeAspects aspects_;
    std::function<void()> onChange_;
    QPointer<Scope> scope_;
};

template <class T>
ScopeSubscription* watchScope(QWidget* widget, std::function<void()> onChange,
                              ScopeAspects aspects = allScopeAspects) {
    return new ScopeSubscription(widget, T::scopeKind(), T::changeEventType(), aspects, std::move(onChange));
}

// A scope of one value of type T that notifies only the widgets that read it through `of` with a
// dependency, when the value changes by ==. `Derived` names the scope class (one identity per class).
template <class Derived, class T> class ValueScope : public Scope {
public:
    ValueScope(T value, QWidget* host) : Scope(host, scopeKind()), value_(std::move(value)) {}

    const T& value() const { return value_; }
    void setValue(T value) {
        if (value == value_) return;
        value_ = std::move(value);
        notifyRegisteredDependents(changeEventType());
    }

    static const void* scopeKind() { return ScopeIdentity<Derived>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<Derived>::changeEventType(); }
    // The nearest scope of this class, registering `context` as its dependent when `listen` is set.
    static Derived* nearest(const QWidget* context, bool listen = true) {
        auto* scope = static_cast<Derived*>(Scope::nearest(context, scopeKind()));
        if (scope && listen && context) scope->addDependent(context);
        return scope;
    }

private:
    T value_;
};

} // namespace vessa
