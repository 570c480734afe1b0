/*
 * Resolves icon defaults by walking up the parent widgets and layering the scopes found over the
 * theme's values; setData notifies dependents only on a real change.
 */
#include "vessa_ui/theme/icon_theme.h"

#include <QWidget>

#include <vector>

namespace vessa {

IconTheme::IconTheme(const IconThemeData& data, QWidget* host, bool merge)
    : Scope(host, scopeKind()), data_(data), merge_(merge) {}

void IconTheme::setData(const IconThemeData& data) {
    if (data == data_) return;
    data_ = data;
    notifyDependents(changeEventType());
}

IconThemeData IconTheme::of(const QWidget* context) {
    std::vector<const IconTheme*> chain;
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = static_cast<const IconTheme*>(Scope::attachedTo(w, scopeKind()))) {
            chain.push_back(scope);
            // A scope that does not merge hides the ones further out, but still lies over the
            // theme's defaults.
            if (!scope->merge_) break;
        }
    }
    IconThemeData data = Theme::of(context).iconTheme();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        data = data.merged((*it)->data_);
    return data;
}

} // namespace vessa
