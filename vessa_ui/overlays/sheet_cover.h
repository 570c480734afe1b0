#pragma once
// What every sheet route shares: the navigator sheets go on, the cover by which a sheet pushes back
// the route beneath it, and the corner radii of bottom sheets.
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/theme/app_shape.h"

#include <QPointer>

#include <optional>

namespace vessa {

class Animation;
class ProxyAnimation;
class TransitionRoute;

// Every sheet route is pushed on the nearest navigator.
Navigator* sheetNavigatorOf(const QWidget* context);

// The cover of the route holding `context`: 0 while nothing covers it, rising to 1 while a sheet is
// presented above it. Dismissed outside any route.
Animation* sheetCoverOf(const QWidget* context);
// The cover of `route` (created on first request, owned by the route).
ProxyAnimation* sheetCoverOfRoute(Route* route);

// The cover side of a sheet route: it drives the cover of the route beneath it.
class SheetCoverRoute {
public:
    virtual ~SheetCoverRoute() = default;
    // The cover this route drives now, or none.
    ProxyAnimation* covered() const { return covered_; }

protected:
    void coverPrevious(TransitionRoute* self, Route* previous);
    // Gives the cover back, unless another route has taken it over since.
    void uncover(TransitionRoute* self);

private:
    QPointer<ProxyAnimation> covered_;
};

template <class Base> class SheetCoverRouteMixin : public Base, public SheetCoverRoute {
public:
    using Base::Base;

protected:
    void didChangePrevious(Route* previous) override {
        Base::didChangePrevious(previous);
        coverPrevious(this, previous);
    }
    void dispose() override {
        uncover(this);
        Base::dispose();
    }
};

// Per-corner radii of a sheet on a display with `display` corner radii (none: square) and floating
// `t` (0 docked, 1 floating).
BorderRadius floatingSheetRadius(const std::optional<BorderRadius>& display, double t);
// The radii of a docked bottom sheet.
BorderRadius bottomSheetRadiusOf(const QWidget* context);

} // namespace vessa
