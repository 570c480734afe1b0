/*
 * Hands window facts and small inherited values from a scope to the widgets below it. A lookup
 * finds the nearest scope of its kind above the given widget, and in ViewScope it normally records
 * that widget as a dependent too, with or without an aspect. setData later compares old and new
 * data part by part and notifies with a mask of what changed. The other scopes answer a missing
 * scope with a neutral value. MemoBuilder and KeepScope help widgets survive a rebuild or a
 * scroll.
 */
#include "vessa_ui/foundation/view_scope.h"

#include <stdexcept>

namespace vessa {

namespace {
constexpr ScopeAspects kMobile = ScopeAspects(ViewScopeAspect::isMobile);
constexpr ScopeAspects kControls = ScopeAspects(ViewScopeAspect::windowControls);
// Only dependents without an aspect hear of the size.
constexpr ScopeAspects kSize = 4;
} // namespace

ViewScope::ViewScope(const ViewScopeData& data, QWidget* host) : Scope(host, scopeKind()), data_(data) {}

// Each part that differs sets its own bit: a resize that also flips isMobile gives 1 | 4 = 5,
// which leaves the windowControls bit clear. Equal data leaves the mask at 0 and nobody is
// notified.
void ViewScope::setData(const ViewScopeData& data) {
    ScopeAspects changed = 0;
    if (data.isMobile != data_.isMobile) changed |= kMobile;
    if (data.windowControls != data_.windowControls ||
        data.trailingWindowControls != data_.trailingWindowControls)
        changed |= kControls;
    if (data.size != data_.size) changed |= kSize;
    // Stored before the notification, so a dependent that reads the scope while handling it gets
    // the new values.
    data_ = data;
    if (changed) notifyRegisteredDependents(changeEventType(), changed);
}

bool ViewScope::isMobileOf(const QWidget* context, bool listen) {
    auto* scope = static_cast<ViewScope*>(Scope::nearest(context, scopeKind()));
    if (!scope) throw std::logic_error("ViewScope.isMobileOf: no ViewScope above the widget");
    if (listen) scope->addDependent(context, kMobile);
    return scope->data_.isMobile;
}

QSizeF ViewScope::windowControlsOf(const QWidget* context) {
    auto* scope = static_cast<ViewScope*>(Scope::nearest(context, scopeKind()));
    if (!scope) return {};
    scope->addDependent(context, kControls);
    return scope->data_.windowControls;
}

QSizeF ViewScope::trailingWindowControlsOf(const QWidget* context) {
    auto* scope = static_cast<ViewScope*>(Scope::nearest(context, scopeKind()));
    if (!scope) return {};
    scope->addDependent(context, kControls);
    return scope->data_.trailingWindowControls;
}

const ViewScopeData* ViewScope::of(const QWidget* context) {
    auto* scope = static_cast<ViewScope*>(Scope::nearest(context, scopeKind()));
    if (!scope) return nullptr;
    scope->addDependent(context);
    // Points into the scope itself: a later setData changes what the caller sees, and the pointer
    // must not outlive the scope.
    return &scope->data_;
}

double BottomInsetScope::of(const QWidget* context) {
    const BottomInsetScope* scope = nearest(context);
    return scope ? scope->value() : 0.0;
}

std::optional<double> TopInsetScope::of(const QWidget* context) {
    const TopInsetScope* scope = nearest(context);
    return scope ? scope->value() : std::nullopt;
}

std::optional<double> FloatingBarScope::of(const QWidget* context) {
    const FloatingBarScope* scope = nearest(context);
    // Wrapped so that an inset of 0 stays distinct from having no scope.
    return scope ? std::optional<double>(scope->value()) : std::nullopt;
}

DoubleNotifier* SheetOverhangScope::of(const QWidget* context) {
    const SheetOverhangScope* scope = nearest(context);
    return scope ? scope->value().overhang.data() : nullptr;
}

bool SheetOverhangScope::fillsDetentOf(const QWidget* context) {
    const SheetOverhangScope* scope = nearest(context);
    return scope ? !scope->value().scrollingContent : false;
}

bool PageActivityScope::isActiveOf(const QWidget* context) {
    const PageActivityScope* scope = nearest(context);
    return scope ? scope->value() : true;
}

QWidget* MemoBuilder::build(const QVariantList& dependencies, const Builder& builder) {
    // The QPointer turns null when the widget is deleted elsewhere, which forces a rebuild even
    // with equal dependencies.
    if (built_ && child_ && dependencies == dependencies_) return child_;
    // Deferred, so the old widget may still be handling an event when its replacement is built.
    if (child_) child_->deleteLater();
    child_ = builder();
    dependencies_ = dependencies;
    built_ = true;
    return child_;
}

namespace KeepScope {
namespace {
constexpr const char* kProperty = "vessaKeepAlive";
}
QWidget* keep(QWidget* child) {
    if (child) child->setProperty(kProperty, true);
    return child;
}
bool wantsKeepAlive(const QWidget* child) {
    return child && child->property(kProperty).toBool();
}
} // namespace KeepScope

} // namespace vessa
