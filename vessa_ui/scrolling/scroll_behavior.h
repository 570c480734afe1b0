#pragma once
// How scrolling views behave in a subtree: which platform they follow, which pointer devices drag
// them, which overscroll indicator they show and whether vertical views get the kit's scrollbar. The
// application's root installs the base behaviour; subtrees replace it through `ScrollConfiguration`.
#include "vessa_ui/foundation/pointer_arena.h"
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/values/platform.h"

#include <memory>
#include <vector>

namespace vessa {

class ScrollController;

// Android, iOS and Fuchsia: no scrollbar by default, thumb scrubbing.
constexpr bool isTouchPlatform(TargetPlatform p) {
    return p == TargetPlatform::android || p == TargetPlatform::iOS || p == TargetPlatform::fuchsia;
}

enum class OverscrollIndicator { none, stretch, glow };

class ScrollBehavior;
using ScrollBehaviorPtr = std::shared_ptr<const ScrollBehavior>;

class ScrollBehavior {
public:
    virtual ~ScrollBehavior() = default;
    // The platform of the kit theme at `context`.
    virtual TargetPlatform platformOf(const QWidget* context) const;
    virtual bool dragsWith(PointerDeviceKind kind) const;
    virtual OverscrollIndicator overscrollIndicatorOf(const QWidget* context, Axis axis) const;
    // Whether a view scrolling along `axis` through `controller` gets the kit's scrollbar.
    virtual bool wantsScrollbar(const QWidget* context, Axis axis, const ScrollController* controller) const;
    // Dragging a view leaves the keyboard up (manual) or closes it.
    virtual bool manualKeyboardDismiss() const { return true; }
    // Whether views below must ask again when `old` is replaced by this behaviour.
    virtual bool shouldNotify(const ScrollBehavior& old) const;
};

// The application's behaviour: every pointer device drags, the platform's overscroll, and the kit's
// scrollbar on vertical views of non-touch platforms.
class BaseScrollBehavior : public ScrollBehavior {
public:
    bool wantsScrollbar(const QWidget* context, Axis axis, const ScrollController* controller) const override;
    bool shouldNotify(const ScrollBehavior&) const override { return false; }
};

// A scrollbar on every vertical view, touch platforms too.
class ShowBarScrollBehavior : public BaseScrollBehavior {
public:
    bool wantsScrollbar(const QWidget*, Axis axis, const ScrollController*) const override {
        return axis == Axis::vertical;
    }
};

// No scrollbar at all (chrome that scrolls but must stay bare).
class HiddenBarScrollBehavior : public BaseScrollBehavior {
public:
    bool wantsScrollbar(const QWidget*, Axis, const ScrollController*) const override { return false; }
};

// Below a `Scrollbar` that draws its own bar: the views it drives get none of their own.
class OwnBarScrollBehavior : public ScrollBehavior {
public:
    OwnBarScrollBehavior(ScrollBehaviorPtr parent, const ScrollController* controller);
    TargetPlatform platformOf(const QWidget* context) const override;
    bool dragsWith(PointerDeviceKind kind) const override;
    OverscrollIndicator overscrollIndicatorOf(const QWidget* context, Axis axis) const override;
    bool wantsScrollbar(const QWidget* context, Axis axis, const ScrollController* controller) const override;
    bool manualKeyboardDismiss() const override { return true; }
    bool shouldNotify(const ScrollBehavior& old) const override;
    const ScrollBehaviorPtr& parent() const { return parent_; }

private:
    ScrollBehaviorPtr parent_;
    // Compared, never used: the controller may be gone by then.
    const void* controllerKey_;
};

// The behaviour of the scrolling views below its host.
class ScrollConfiguration : public Scope {
    Q_OBJECT
public:
    ScrollConfiguration(ScrollBehaviorPtr behavior, QWidget* host);
    const ScrollBehaviorPtr& behavior() const { return behavior_; }
    void setBehavior(ScrollBehaviorPtr behavior);

    // The nearest behaviour; the base behaviour outside any configuration.
    static ScrollBehaviorPtr of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<ScrollConfiguration>::kind(); }
    static QEvent::Type changeEventType() { return ScopeIdentity<ScrollConfiguration>::changeEventType(); }

private:
    ScrollBehaviorPtr behavior_;
};

} // namespace vessa
