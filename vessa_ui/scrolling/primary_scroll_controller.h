#pragma once
// The controller that scroll views below a widget use when they were given none: a sheet hands its
// own this way, so a plain list inside it trades drags with the sheet and its scrollbar waits for
// the sheet to open; and the factory through which a sheet makes the controllers its content keeps.
#include "vessa_ui/foundation/scope.h"
#include "vessa_ui/scrolling/scroll_controller.h"

#include <QPointer>

#include <functional>
#include <memory>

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

using ScrollControllerFactory = std::function<std::unique_ptr<ScrollController>(double initialScrollOffset)>;

// The sheet's factory of scroll controllers that let it follow its content's scrolling.
class SheetScrollScope : public Scope {
    Q_OBJECT
public:
    SheetScrollScope(ScrollControllerFactory factory, QWidget* host)
        : Scope(host, scopeKind()), factory_(std::move(factory)) {}
    // No dependency is registered; none outside a sheet.
    static const ScrollControllerFactory* of(const QWidget* context);
    static const void* scopeKind() { return ScopeIdentity<SheetScrollScope>::kind(); }

private:
    ScrollControllerFactory factory_;
};

// From the sheet's factory inside a sheet, else a plain controller; initial offset 0. The caller owns it.
std::unique_ptr<ScrollController> sheetScrollController(const QWidget* context);

} // namespace vessa
