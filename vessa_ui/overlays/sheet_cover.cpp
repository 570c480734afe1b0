/*
 * Gives a route a cover animation on first request and lets a sheet route drive the cover of the
 * route beneath it. A cover is a proxy resting at dismissed: `coverPrevious` points it at the
 * sheet's own animation, `uncover` points it back. All covers sit in one static map. The corner
 * radii of bottom sheets are worked out here too.
 */
#include "vessa_ui/overlays/sheet_cover.h"

#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/theme/media_query.h"

#include <algorithm>
#include <unordered_map>

namespace vessa {

namespace {
// Route -> its cover; the cover is the route's child, so the entry never keeps a route alive.
std::unordered_map<const Route*, QPointer<ProxyAnimation>>& sheetCovers() {
    static std::unordered_map<const Route*, QPointer<ProxyAnimation>> covers;
    return covers;
}
} // namespace

Navigator* sheetNavigatorOf(const QWidget* context) {
    return Navigator::of(context);
}

ProxyAnimation* sheetCoverOfRoute(Route* route) {
    auto& covers = sheetCovers();
    if (auto it = covers.find(route); it != covers.end() && it->second) return it->second;
    auto* cover = new ProxyAnimation(ConstantAnimation::alwaysDismissed(), route);
    covers[route] = cover;
    // The map is keyed by address, so the entry must go when the route does.
    QObject::connect(route, &QObject::destroyed, [route] { sheetCovers().erase(route); });
    return cover;
}

Animation* sheetCoverOf(const QWidget* context) {
    ModalRoute* route = ModalRoute::of(context);
    if (!route) return ConstantAnimation::alwaysDismissed();
    return sheetCoverOfRoute(route);
}

void SheetCoverRoute::coverPrevious(TransitionRoute* self, Route* previous) {
    uncover(self);
    if (!previous) return;
    ProxyAnimation* cover = sheetCoverOfRoute(previous);
    cover->setParentAnimation(self->animation());
    covered_ = cover;
}

void SheetCoverRoute::uncover(TransitionRoute* self) {
    // A route that took the cover over since has set its own animation as parent; resetting then
    // would drop its cover to 0.
    if (covered_ && covered_->parentAnimation() == self->animation())
        covered_->setParentAnimation(ConstantAnimation::alwaysDismissed());
    covered_ = nullptr;
}

BorderRadius floatingSheetRadius(const std::optional<BorderRadius>& display, double t) {
    const BorderRadius d = display.value_or(BorderRadius{});
    // A display radius of 20 keeps 20 at the top, while the bottom goes from 20 docked to 38
    // floating, 29 at `t` 0.5. A square corner gives 28 at the top and 0 to 28 at the bottom.
    auto top = [](double r) { return r > 0 ? std::min(r, 38.0) : 28.0; };
    auto bottom = [t](double r) {
        const double docked = std::min(r, 38.0);
        const double floating = r > 0 ? 38.0 : 28.0;
        return docked + (floating - docked) * t;
    };
    return {top(d.topLeft), top(d.topRight), bottom(d.bottomRight), bottom(d.bottomLeft)};
}

BorderRadius bottomSheetRadiusOf(const QWidget* context) {
    return floatingSheetRadius(MediaQuery::of(context).displayCornerRadii, 0.0);
}

} // namespace vessa
