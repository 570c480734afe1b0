/*
 * Finds and notifies scopes through one shared map from a widget and a kind to a scope; a lookup
 * climbs the parent chain and probes the map at each step. A change goes out either by a walk over
 * the host's subtree or by a pass over the dependents recorded earlier. A subscription joins the
 * two ends: it registers its widget as a dependent and turns the events that arrive into
 * callbacks.
 */
#include "vessa_ui/foundation/scope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vessa {

namespace {
struct ScopeRegistryHash {
    std::size_t operator()(const std::pair<const QWidget*, const void*>& key) const noexcept {
        return std::size_t(reinterpret_cast<std::uintptr_t>(key.first) ^
                           reinterpret_cast<std::uintptr_t>(key.second) * 0x9E3779B97F4A7C15ull);
    }
};

// (host, kind) -> scope. UI thread only. Hashed: every style lookup asks it once per ancestor.
std::unordered_map<std::pair<const QWidget*, const void*>, Scope*, ScopeRegistryHash>& registry() {
    static std::unordered_map<std::pair<const QWidget*, const void*>, Scope*, ScopeRegistryHash> map;
    return map;
}
} // namespace

Scope::Scope(QWidget* host, const void* kind) : QObject(host), host_(host), kind_(kind) {
    Q_ASSERT(host);
    // Assignment lets a newer scope take over the entry; the older one stays alive as a child of
    // the host but is no longer found.
    registry()[{host, kind}] = this;
}

Scope::~Scope() {
    auto& map = registry();
    // A replaced scope may be destroyed after its successor has registered, so it erases the entry
    // only while that still points to itself.
    if (auto it = map.find({host_, kind_}); it != map.end() && it->second == this) map.erase(it);
}

Scope* Scope::attachedTo(const QWidget* widget, const void* kind) {
    auto& map = registry();
    auto it = map.find({widget, kind});
    return it == map.end() ? nullptr : it->second;
}

Scope* Scope::nearest(const QWidget* widget, const void* kind) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (Scope* scope = attachedTo(w, kind)) return scope;
    return nullptr;
}

void Scope::addDependent(const QWidget* dependent, ScopeAspects aspects) {
    if (!dependent) return;
    auto [it, added] = dependents_.try_emplace(dependent, aspects);
    if (!added) {
        it->second |= aspects;
        return;
    }
    // Connected on first registration only, so repeated reads merge their aspects without piling
    // up connections. The pointer serves purely as a map key here, since the widget is already
    // being destroyed.
    connect(dependent, &QObject::destroyed, this, [this, dependent] { dependents_.erase(dependent); });
}

void Scope::notifyDependents(QEvent::Type type) {
    notifyTree(host_, type);
}

void Scope::notifyRegisteredDependents(QEvent::Type type, ScopeAspects changed) {
    // Receivers are gathered before any event is sent, because a handler may register dependents
    // or delete widgets and so change the map during the iteration.
    std::vector<QPointer<QWidget>> due;
    for (auto it = dependents_.begin(); it != dependents_.end();) {
        auto* widget = const_cast<QWidget*>(it->first);
        // A dependent moved under a nearer scope of this kind no longer reads this one.
        if (nearest(widget, kind_) != this) {
            // The connection goes with the record, so a widget that comes back and registers again
            // has just one.
            disconnect(widget, nullptr, this, nullptr);
            it = dependents_.erase(it);
            continue;
        }
        if (it->second & changed) due.emplace_back(widget);
        ++it;
    }
    for (const QPointer<QWidget>& widget : due) {
        if (!widget) continue;
        ScopeChangeEvent event(type, this, changed);
        QCoreApplication::sendEvent(widget, &event);
        if (widget) widget->update();
    }
}

void Scope::notifyTree(QWidget* widget, QEvent::Type type) {
    // The host is exempt: its own entry is normally this scope, and the walk would stop at its
    // first step.
    if (widget != host_) {
        if (Scope* nested = attachedTo(widget, kind_)) {
            nested->ancestorChanged();
            return;
        }
    }
    QPointer<QWidget> guard(widget);
    ScopeChangeEvent event(type, this);
    QCoreApplication::sendEvent(widget, &event);
    if (!guard) return;
    widget->update();
    // A handler may add or delete children while the walk goes on.
    QList<QPointer<QWidget>> children;
    for (QObject* child : widget->children())
        if (child->isWidgetType()) children.append(static_cast<QWidget*>(child));
    for (const QPointer<QWidget>& child : children)
        if (child) notifyTree(child, type);
}

ScopeSubscription::ScopeSubscription(QWidget* widget, const void* kind, QEvent::Type changeType,
                                     ScopeAspects aspects, std::function<void()> onChange)
    : QObject(widget), widget_(widget), kind_(kind), changeType_(changeType), aspects_(aspects),
      onChange_(std::move(onChange)) {
    widget->installEventFilter(this);
    attach();
}

// After a move, the old scope keeps its record of the widget until its next registered
// notification finds that it is no longer the nearest.
void ScopeSubscription::attach() {
    scope_ = Scope::nearest(widget_, kind_);
    if (scope_) scope_->addDependent(widget_, aspects_);
}

bool ScopeSubscription::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_) return false;
    if (event->type() == changeType_) {
        if (static_cast<ScopeChangeEvent*>(event)->changedAspects() & aspects_) onChange_();
    } else if (event->type() == QEvent::ParentChange) {
        const Scope* before = scope_.data();
        attach();
        if (scope_.data() != before) onChange_();
    }
    return false;
}

} // namespace vessa
