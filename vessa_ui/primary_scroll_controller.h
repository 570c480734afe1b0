#pragma once
// The controller that scroll views below a widget use when they were given none: a sheet hands its
// own this way, so a plain list inside it trades drags with the sheet and its scrollbar waits for
// the sheet to open.
#include "vessa_ui/scope.h"
#include "vessa_ui/scroll_controller.h"

#include <QPointer>

namespace vessa {

enum class Axis;
enum class TargetPlatform;

class PrimaryScrollController : public Scope {
    Q_OBJECT
public:
    // `onEveryPlatform`: views inherit it on every platform; otherwise only on touch platforms.
    PrimaryScrollController(ScrollController* controller, QWidget* host, Axis axis,
                            bool onEveryPlatform = false);

    ScrollController* controller() const { return controller_; }
    Axis axis() const { return axis_; }
    bool onEveryPlatform() const { return onEveryPlatform_; }

    // The controller a view along `axis` below `context` inherits on `platform`, or none (also for a
    // view inside another view below the scope).
    static ScrollController* inheritedBy(const QWidget* context, Axis axis, TargetPlatform platform);
    static const void* scopeKind() { return ScopeIdentity<PrimaryScrollController>::kind(); }

private:
    QPointer<ScrollController> controller_;
    Axis axis_;
    bool onEveryPlatform_;
};

} // namespace vessa
