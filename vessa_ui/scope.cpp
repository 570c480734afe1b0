/*
 * Keeps one process-wide map from a host widget and a kind to the scope attached there.
 * Constructors fill it and destructors clear it. Lookups climb the parent chain trying one key per
 * widget, while broadcasts walk down from the host and consult the same map to stop at nested
 * scopes.
 */
#include "vessa_ui/scope.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <map>
#include <utility>

namespace vessa {

namespace {
// (host, kind) -> scope. UI thread only.
std::map<std::pair<const QWidget*, const void*>, Scope*>& registry() {
    static std::map<std::pair<const QWidget*, const void*>, Scope*> map;
    return map;
}
} // namespace

Scope::Scope(QWidget* host, const void* kind) : QObject(host), host_(host), kind_(kind) {
    Q_ASSERT(host);
    registry()[{host, kind}] = this;
}

Scope::~Scope() {
    auto& map = registry();
    // A newer scope may have taken over this key, so the entry goes only if it is still this one.
    // The host may itself be in destruction here, so its pointer serves only as a key.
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

void Scope::notifyDependents(QEvent::Type type) { notifyTree(host_, type); }

void Scope::notifyTree(QWidget* widget, QEvent::Type type) {
    if (widget != host_) {
        if (Scope* nested = attachedTo(widget, kind_)) {
            nested->ancestorChanged();
            return;
        }
    }
    // sendEvent() runs the handlers before it returns, and one of them may delete this widget; the
    // guard then reads null.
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

} // namespace vessa
