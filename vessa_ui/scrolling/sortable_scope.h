#pragma once
// The hooks of sortable lists: whether a subtree is in sort mode, and the item scope a row of a
// sortable list would find (no list creates one yet, so rows find none).
#include "vessa_ui/foundation/scope.h"

namespace vessa {

// Changing the mode tells no dependant: rows read it when they build.
class SortModeScope : public Scope {
public:
    SortModeScope(bool sortMode, QWidget* host) : Scope(host, scopeKind()), sortMode_(sortMode) {}
    bool sortMode() const { return sortMode_; }
    void setSortMode(bool sortMode) { sortMode_ = sortMode; }
    // False outside any scope.
    static bool of(const QWidget* context) {
        const auto* scope = nearestScope<SortModeScope>(context);
        return scope && scope->sortMode_;
    }
    static const void* scopeKind() { return ScopeIdentity<SortModeScope>::kind(); }

private:
    bool sortMode_;
};

class SortableItem : public Scope {
public:
    explicit SortableItem(QWidget* host) : Scope(host, scopeKind()) {}
    // Depends on the nearest item scope; a row outside a sortable list gets none.
    static SortableItem* maybeOf(const QWidget* context) {
        auto* scope = nearestScope<SortableItem>(context);
        if (scope && context) scope->addDependent(context);
        return scope;
    }
    static const void* scopeKind() { return ScopeIdentity<SortableItem>::kind(); }
};

} // namespace vessa
