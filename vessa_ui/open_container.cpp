/*
 * Turns the zoom's progress v, near 0 when closed and near 1 when open, into rectangles, corner
 * radii, shadow values and opacities, and turns swipe offsets into page positions. Most functions
 * here keep no state and can be called in any order. openingFrame and closingFrame take different
 * paths between the same two ends, and cutAt records both at one moment so that
 * closingFrameAfterCut can switch paths without a jump. DragDismissSimulation does carry state:
 * its queries step a scale and a centre forward in time, and those two are the inputs that
 * dismissalFrame draws from.
 */
#include "vessa_ui/open_container.h"

#include <algorithm>
#include <cmath>

namespace vessa::open_container {

namespace {
SpringDescription zoomSpring(double seconds, double bounce) {
    return SpringDescription::withDurationAndBounce(seconds, bounce);
}
double zoomLerp(double a, double b, double t) {
    return a + (b - a) * t;
}
QPointF zoomLerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}
QRectF zoomLerp(const QRectF& a, const QRectF& b, double t) {
    return QRectF(QPointF(zoomLerp(a.left(), b.left(), t), zoomLerp(a.top(), b.top(), t)),
                  QPointF(zoomLerp(a.right(), b.right(), t), zoomLerp(a.bottom(), b.bottom(), t)));
}
QRectF aroundCentre(QPointF centre, double width, double height) {
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height);
}
// 1 − 1 / (1 + 0.55 x / w), times w: the swipe's rubber band.
double zoomRubber(double x, double w) {
    // Guards the division. For x equal to w the result is w × (1 − 1 / 1.55), about 0.35 w, and it
    // stays below w however large x grows.
    if (w <= 0) return 0;
    return w * (1 - 1 / (1 + 0.55 * x / w));
}
} // namespace

const SpringDescription& openSpring() {
    static const SpringDescription s = zoomSpring(0.34, 0);
    return s;
}
const SpringDescription& closeSpring() {
    static const SpringDescription s = zoomSpring(0.34, 0.08);
    return s;
}
const SpringDescription& morphSpring() {
    static const SpringDescription s = zoomSpring(0.4, 0);
    return s;
}
const SpringDescription& chaseScaleSpring() {
    static const SpringDescription s = zoomSpring(0.42, 0.2);
    return s;
}
const SpringDescription& chasePlaceSpring() {
    static const SpringDescription s = zoomSpring(0.45, 0.18);
    return s;
}
const SpringDescription& firstFollowSpring() {
    static const SpringDescription s = zoomSpring(0.2, 0);
    return s;
}
const SpringDescription& returnSpring() {
    static const SpringDescription s = zoomSpring(0.25, 0);
    return s;
}
double openSpeed() {
    return openSpring().stiffness * 0.016;
}

ZoomFrame ZoomFrame::movedBy(double t, const ZoomFrame& from, const ZoomFrame& to) const {
    ZoomFrame f = *this;
    // Each edge moves by its own difference, so the size changes along with the place.
    f.rect = QRectF(QPointF(rect.left() + (to.rect.left() - from.rect.left()) * t,
                            rect.top() + (to.rect.top() - from.rect.top()) * t),
                    QPointF(rect.right() + (to.rect.right() - from.rect.right()) * t,
                            rect.bottom() + (to.rect.bottom() - from.rect.bottom()) * t));
    f.radius += (to.radius - from.radius) * t;
    f.blur += (to.blur - from.blur) * t;
    f.drop += (to.drop - from.drop) * t;
    return f;
}

ZoomFrame closingFrame(const ZoomEnds& e, double v) {
    // The radius uses a clamped v because a bouncing spring can pass 0 or 1, and a radius must not
    // go negative. The rectangle, blur and drop follow the overshoot: v = −0.05 gives a blur of
    // 1.15.
    return {zoomLerp(e.closed, e.open, v), zoomLerp(e.closedRadius, e.openRadius, std::clamp(v, 0.0, 1.0)),
            zoomLerp(3.0, 40.0, v), zoomLerp(-3.0, 10.0, v)};
}

ZoomFrame openingFrame(const ZoomEnds& e, double v) {
    // Both widths take part in divisions below, so an empty rectangle falls back to plain
    // interpolation.
    if (e.closed.width() <= 0 || e.open.width() <= 0) return closingFrame(e, v);
    const double s0 = e.closed.width() / e.open.width();
    const double scale = zoomLerp(s0, 1.0, v);
    const QPointF centre = zoomLerp(e.closed.center(), e.open.center(), v);
    const double width = e.open.width() * scale;
    // The height is interpolated at the open page's scale and then shrunk. With closed 100 × 50
    // and open 400 × 800, s0 is 0.25: v = 0 gives 200 × 0.25 = 50, and v = 0.5 gives 500 × 0.625 =
    // 312.5.
    const double height = zoomLerp(e.closed.height() / s0, e.open.height(), v) * scale;
    // Dividing the closed values by s0 cancels the scale at v = 0, so both ends agree with
    // closingFrame.
    return {aroundCentre(centre, width, height), zoomLerp(e.closedRadius / s0, e.openRadius, v) * scale,
            zoomLerp(3 / s0, 40.0, v) * scale, zoomLerp(-3 / s0, 10.0, v) * scale};
}

ZoomCut cutAt(const ZoomEnds& ends, double v) {
    return {v, closingFrame(ends, v), openingFrame(ends, v)};
}

ZoomFrame closingFrameAfterCut(const ZoomEnds& ends, double v, const ZoomCut& cut) {
    const ZoomFrame plain = closingFrame(ends, v);
    // A cut at 0 has no distance left to spread the difference over, and would divide by zero.
    if (cut.value <= 0) return plain;
    // At v = cut.value the whole difference is added, which gives exactly the opening frame that
    // was showing. It fades in proportion: after a cut at 0.8, v = 0.4 adds half of it and v = 0
    // none.
    return plain.movedBy(v / cut.value, cut.closing, cut.opening);
}

ZoomFrame draggedFrame(QSizeF page, QPointF dragOffset, QPointF grabPoint, bool vertical, bool rightToLeft) {
    const double extent = vertical ? page.height() : page.width();
    const double along = vertical ? dragOffset.y() : dragOffset.x();
    // Dragging 0.6 of the extent is progress 1 and scale 0.6. On a 400 wide page a drag of 120
    // gives progress 0.5 and scale 0.8; a negative drag gives a scale above 1.
    const double progress = extent > 0 ? along / (0.6 * extent) : 0;
    const double scale = 1 - 0.4 * progress;
    const QPointF pageCentre(page.width() / 2, page.height() / 2);
    // Progress uses the unmirrored offset; just the position on screen is flipped.
    const QPointF screenOffset(rightToLeft ? -dragOffset.x() : dragOffset.x(), dragOffset.y());
    // The last term keeps the grabbed point under the finger. On a 400 wide page grabbed at x =
    // 100, a drag of 120 at scale 0.8 puts the centre at 300, and the grabbed point at 300 − 100 ×
    // 0.8 = 220, which is 100 + 120.
    const QPointF centre = pageCentre + screenOffset + (grabPoint - pageCentre) * (1 - scale);
    return {aroundCentre(centre, page.width() * scale, page.height() * scale), 0, 40 * scale, 10 * scale};
}

ZoomFrame dismissalFrame(const ZoomEnds& e, double v, double scale, QPointF centre) {
    // A ratio of 1 keeps the divisions below valid when either rectangle has no width.
    const double s0 = e.closed.width() > 0 && e.open.width() > 0 ? e.closed.width() / e.open.width() : 1.0;
    const double width = e.open.width() * scale;
    const double height = zoomLerp(e.closed.height() / s0, e.open.height(), v) * scale;
    // The same shape as in openingFrame, but scale is passed in and no longer tied to v, so v
    // decides just the proportions.
    return {aroundCentre(centre, width, height), zoomLerp(e.closedRadius / s0, e.openRadius, v) * scale,
            zoomLerp(3 / s0, 40.0, v) * scale, zoomLerp(-3 / s0, 10.0, v) * scale};
}

double closedOpacity(double v, bool completed) {
    // Reaches 1 at v = 0.35 and stays there below it. At v = 0.5 this and openOpacity are both
    // about 0.77, so the two layers overlap.
    return completed ? 0.0 : std::clamp((1 - v) / 0.65, 0.0, 1.0);
}

double openOpacity(double v, bool completed) {
    return completed ? 1.0 : std::clamp(v / 0.65, 0.0, 1.0);
}

QPointF swipeTarget(QPointF offset, double width, double extent, bool vertical) {
    const double a = vertical ? offset.y() : offset.x();
    const double c = vertical ? offset.x() : offset.y();
    const double limit = 0.6 * extent;
    double along;
    // The three branches meet without a step, since zoomRubber is 0 at 0. With extent and width
    // 400 the limit is 240, and an offset of 340 lands at about 288.
    if (a < 0)
        along = -zoomRubber(-a, width);
    else if (a <= limit)
        along = a;
    else
        along = limit + zoomRubber(a - limit, width);
    const double across = (c < 0 ? -1 : 1) * zoomRubber(std::abs(c), width);
    return vertical ? QPointF(across, along) : QPointF(along, across);
}

bool swipePops(double offsetAlong, double velocityAlong) {
    // An offset of 100 at velocity 500 just pops; 180 at velocity −400 gives 140 and does not.
    return offsetAlong + 0.1 * velocityAlong >= 150;
}

DragDismissSimulation::DragDismissSimulation(double value, double scale, double scaleVelocity, QPointF centre,
                                             QPointF centreVelocity, Target target)
    : Simulation(Tolerance{0.001, 0.001, 0.001}), inner_(morphSpring(), value, 0.0, 0.0),
      target_(std::move(target)), scale_(scale), scaleVelocity_(scaleVelocity), centre_(centre),
      centreVelocity_(centreVelocity) {}

// Brings the mutable scale and centre up to the given time. The public queries call it first, so
// asking several of them for the same time integrates once.
void DragDismissSimulation::advance(double time) const {
    constexpr double kStep = 1.0 / 480;
    if (time < time_) return; // the controller only moves forward in time
    const SpringDescription& sc = chaseScaleSpring();
    const SpringDescription& pl = chasePlaceSpring();
    while (time_ < time) {
        // The last step is cut short to land on time exactly: 0.01 s is four full steps and a
        // remainder.
        const double step = std::min(kStep, time - time_);
        time_ += step;
        // Once the inner spring is done its value is pinned to 0, so the target stops moving.
        const double x = inner_.isDone(time_) ? 0.0 : inner_.x(time_);
        const auto [targetScale, targetCentre] = target_(x);
        const double a = (-sc.stiffness * (scale_ - targetScale) - sc.damping * scaleVelocity_) / sc.mass;
        // Velocity is updated before position, and the position then uses the new velocity;
        // swapping the two would feed energy into the spring.
        scaleVelocity_ += a * step;
        scale_ += scaleVelocity_ * step;
        const QPointF ac =
            (-(centre_ - targetCentre) * pl.stiffness - centreVelocity_ * pl.damping) / pl.mass;
        centreVelocity_ += ac * step;
        centre_ += centreVelocity_ * step;
    }
}

double DragDismissSimulation::x(double time) const {
    advance(time);
    return inner_.isDone(time) ? 0.0 : inner_.x(time);
}

double DragDismissSimulation::dx(double time) const {
    advance(time);
    return inner_.isDone(time) ? 0.0 : inner_.dx(time);
}

double DragDismissSimulation::scaleAt(double time) const {
    advance(time);
    return scale_;
}

QPointF DragDismissSimulation::centreAt(double time) const {
    advance(time);
    return centre_;
}

bool DragDismissSimulation::isDone(double time) const {
    advance(time);
    if (!inner_.isDone(time)) return false;
    // Tests against the target at 0, the same one advance uses once the inner spring is done.
    // Scale and centre must both be near it and almost still, so passing through it at speed
    // doesn't count.
    const auto [targetScale, targetCentre] = target_(0.0);
    const QPointF d = targetCentre - centre_;
    return std::abs(targetScale - scale_) < 0.0001 && std::abs(scaleVelocity_) < 0.001 &&
           std::hypot(d.x(), d.y()) < 0.05 && std::hypot(centreVelocity_.x(), centreVelocity_.y()) < 0.5;
}

} // namespace vessa::open_container
