/*
 * Decides which scroll controller a view gets from the scopes above it. One lookup returns a
 * shared controller, subject to axis, platform and nesting; the other finds a factory that makes
 * new ones. Without a factory, a plain controller is made instead.
 */
#include "vessa_ui/scrolling/primary_scroll_controller.h"

#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/values/platform.h"

#include <QWidget>

namespace vessa {

PrimaryScrollController::PrimaryScrollController(ScrollController* controller, QWidget* host, Axis axis,
                                                 bool onEveryPlatform)
    : Scope(host, scopeKind()), controller_(controller), axis_(axis), onEveryPlatform_(onEveryPlatform) {}

ScrollController* PrimaryScrollController::inheritedBy(const QWidget* context, Axis axis,
                                                       TargetPlatform platform) {
    auto* scope = static_cast<PrimaryScrollController*>(Scope::nearest(context, scopeKind()));
    // The nearest scope decides alone: if its axis differs or its controller has been deleted (the
    // QPointer is then null), no outer scope is tried.
    if (!scope || !scope->controller_ || scope->axis_ != axis) return nullptr;
    if (!scope->onEveryPlatform_ && isDesktopPlatform(platform)) return nullptr;
    // Only the outermost view below the scope: views inside another view keep their own.
    for (const QWidget* w = context ? context->parentWidget() : nullptr; w && w != scope->host();
         w = w->parentWidget())
        if (w->inherits("vessa::Scrollable")) return nullptr;
    return scope->controller_;
}

const ScrollControllerFactory* SheetScrollScope::of(const QWidget* context) {
    auto* scope = static_cast<SheetScrollScope*>(Scope::nearest(context, scopeKind()));
    // Points into the scope itself, so it is valid only while that scope lives; an empty factory
    // counts as none.
    return scope && scope->factory_ ? &scope->factory_ : nullptr;
}

std::unique_ptr<ScrollController> sheetScrollController(const QWidget* context) {
    if (const ScrollControllerFactory* factory = SheetScrollScope::of(context)) return (*factory)(0.0);
    return std::make_unique<ScrollController>(0.0);
}

} // namespace vessa
