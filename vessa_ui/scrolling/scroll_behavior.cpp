/*
 * Answers scrolling questions for a widget by finding the nearest ScrollConfiguration and calling
 * its shared, immutable behaviour. In the base classes the overscroll indicator and the scrollbar
 * are both worked out from platformOf, so overriding that one method shifts both answers.
 * OwnBarScrollBehavior wraps another behaviour and forwards to it, stepping in only to refuse a
 * scrollbar to one controller's views. When a configuration swaps behaviours, the new one is
 * handed the old one and decides whether dependents are told.
 */
#include "vessa_ui/scrolling/scroll_behavior.h"

#include "vessa_ui/scrolling/scroll_controller.h"
#include "vessa_ui/theme/theme.h"

#include <typeinfo>

namespace vessa {

TargetPlatform ScrollBehavior::platformOf(const QWidget* context) const {
    return Theme::of(context).platform();
}

bool ScrollBehavior::dragsWith(PointerDeviceKind) const {
    // Touch, stylus, trackpad, mouse and unknown devices all drag.
    return true;
}

OverscrollIndicator ScrollBehavior::overscrollIndicatorOf(const QWidget* context, Axis) const {
    switch (platformOf(context)) {
    case TargetPlatform::android:
        return OverscrollIndicator::stretch;
    case TargetPlatform::fuchsia:
        return OverscrollIndicator::glow;
    default:
        return OverscrollIndicator::none;
    }
}

bool ScrollBehavior::wantsScrollbar(const QWidget*, Axis, const ScrollController*) const {
    return false;
}

bool ScrollBehavior::shouldNotify(const ScrollBehavior& old) const {
    // Compares dynamic types only, so a subclass that carries fields must override this to have a
    // changed field noticed.
    return typeid(old) != typeid(*this);
}

bool BaseScrollBehavior::wantsScrollbar(const QWidget* context, Axis axis, const ScrollController*) const {
    return axis == Axis::vertical && !isTouchPlatform(platformOf(context));
}

OwnBarScrollBehavior::OwnBarScrollBehavior(ScrollBehaviorPtr parent, const ScrollController* controller)
    : parent_(parent ? std::move(parent) : std::make_shared<BaseScrollBehavior>()),
      controllerKey_(controller) {}

TargetPlatform OwnBarScrollBehavior::platformOf(const QWidget* context) const {
    return parent_->platformOf(context);
}

bool OwnBarScrollBehavior::dragsWith(PointerDeviceKind kind) const {
    return parent_->dragsWith(kind);
}

OverscrollIndicator OwnBarScrollBehavior::overscrollIndicatorOf(const QWidget* context, Axis axis) const {
    return parent_->overscrollIndicatorOf(context, axis);
}

bool OwnBarScrollBehavior::wantsScrollbar(const QWidget* context, Axis axis,
                                          const ScrollController* controller) const {
    // The null check keeps a view without a controller from matching a null key; such a view
    // follows the parent.
    if (controller && controller == controllerKey_) return false;
    return parent_->wantsScrollbar(context, axis, controller);
}

bool OwnBarScrollBehavior::shouldNotify(const ScrollBehavior& old) const {
    const auto* previous = dynamic_cast<const OwnBarScrollBehavior*>(&old);
    if (!previous) return true;
    const ScrollBehavior& previousParent = *previous->parent_;
    const ScrollBehavior& parent = *parent_;
    // The parents' types are compared first because BaseScrollBehavior::shouldNotify answers false
    // whatever it replaces, which would hide a change of parent class.
    return previous->controllerKey_ != controllerKey_ || typeid(previousParent) != typeid(parent) ||
           parent.shouldNotify(previousParent);
}

ScrollConfiguration::ScrollConfiguration(ScrollBehaviorPtr behavior, QWidget* host)
    : Scope(host, scopeKind()),
      behavior_(behavior ? std::move(behavior) : std::make_shared<BaseScrollBehavior>()) {}

void ScrollConfiguration::setBehavior(ScrollBehaviorPtr behavior) {
    if (!behavior) behavior = std::make_shared<BaseScrollBehavior>();
    if (behavior == behavior_) return;
    const bool notify = behavior->shouldNotify(*behavior_);
    // Stored before notifying, so dependents that ask again receive the new behaviour.
    behavior_ = std::move(behavior);
    if (notify) notifyDependents(changeEventType());
}

ScrollBehaviorPtr ScrollConfiguration::of(const QWidget* context) {
    if (auto* scope = nearestScope<ScrollConfiguration>(context)) return scope->behavior();
    // Built once and shared, so repeated calls outside a configuration return the same pointer.
    static const ScrollBehaviorPtr fallback = std::make_shared<BaseScrollBehavior>();
    return fallback;
}

} // namespace vessa
