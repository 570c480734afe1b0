/*
 * Turns a pointer's offset into a paint transform and lets other widgets keep up with it.
 * elasticPull() measures the offset and rubber-bands each axis; elasticPressTransform() joins that
 * pull with elasticScale(). PressTransform stores a press amount and a transform and tells its
 * listeners when either changes, while ElasticPress walks up the parents to combine those
 * transforms or to listen to them.
 */
#include "vessa_ui/elastic_press.h"

#include "vessa_ui/single_child.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vessa {

SpringDescription elasticPressSpring() {
    return {1, 311, 20.915337817018397};
}

SpringDescription elasticSettleSpring() {
    return SpringDescription::withDurationAndBounce(0.5, 0.32);
}

SpringDescription elasticTrackSpring() {
    return SpringDescription::withDurationAndBounce(0.12, 0.0);
}

double elasticRubberBand(double x, double d) {
    if (x == 0 || d <= 0) return 0;
    // With x = 20 and d = 20 this is 20 · (1 − 1 / 1.55), about 7.1; the result stays below d
    // however far x goes.
    const double magnitude = d * (1 - 1 / (0.55 * std::abs(x) / d + 1));
    return x < 0 ? -magnitude : magnitude;
}

double elasticPullLimit(const QRectF& bounds, std::optional<double> pullLimit) {
    // Bounds of 160 by 48 give 0.21875 · 48 = 10.5.
    return pullLimit.value_or(0.21875 * std::min(bounds.width(), bounds.height()));
}

QPointF elasticPullDelta(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly) {
    if (!outsideOnly) return point - origin;
    // Clamping returns a point within the bounds unchanged, so the delta is zero there; with a
    // right edge at 100, x = 130 pulls by 30. The press origin plays no part in this mode.
    const QPointF inside(std::clamp(point.x(), bounds.left(), bounds.right()),
                         std::clamp(point.y(), bounds.top(), bounds.bottom()));
    return point - inside;
}

QPointF elasticPull(QPointF point, QPointF origin, const QRectF& bounds, bool outsideOnly,
                    std::optional<double> pullLimit) {
    const double limit = elasticPullLimit(bounds, pullLimit);
    const QPointF delta = elasticPullDelta(point, origin, bounds, outsideOnly);
    return {elasticRubberBand(delta.x(), limit), elasticRubberBand(delta.y(), limit)};
}

double elasticScale(const QRectF& bounds, double lift, double swell) {
    const double longest = std::max(bounds.width(), bounds.height());
    // The cap keeps small boxes from swelling too far: a swell of 8 on a longest side of 160 gives
    // 0.05, but on 16 it would give 0.5 and is held at 0.25.
    const double k = longest > 0 ? std::min(0.25, swell / longest) : 0.0;
    return 1 + lift * k;
}

QTransform elasticPressTransform(const QRectF& bounds, double lift, QPointF pull, double swell) {
    const double s = elasticScale(bounds, lift, swell);
    // Half the pull's share of the side is added as stretch, in either direction: a pull of 10 or
    // -10 on a width of 100 gives a factor of 1.05. An empty side skips the division.
    const double sx = bounds.width() > 0 ? s * (1 + 0.5 * std::abs(pull.x()) / bounds.width()) : s;
    const double sy = bounds.height() > 0 ? s * (1 + 0.5 * std::abs(pull.y()) / bounds.height()) : s;
    const QPointF c = bounds.center();
    // Applied to a point: scale about the centre first, then move by the pull.
    QTransform t;
    // QTransform applies the latest call to a point first, so these steps read in reverse.
    t.translate(pull.x() + c.x(), pull.y() + c.y());
    t.scale(sx, sy);
    t.translate(-c.x(), -c.y());
    return t;
}

PressTransform::PressTransform(QWidget* parent) : QWidget(parent) {}

void PressTransform::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

void PressTransform::setPress(double press) {
    if (press == press_) return;
    press_ = press;
    moved();
}

void PressTransform::setPaintTransform(const QTransform& transform) {
    if (transform == transform_) return;
    transform_ = transform;
    moved();
}

int PressTransform::addMoveListener(MoveListener listener) {
    // Ids are not reused, so removing one a second time finds nothing and cannot hit another
    // listener.
    const int id = nextId_++;
    listeners_.push_back({id, std::move(listener)});
    return id;
}

void PressTransform::removeMoveListener(int id) {
    const auto it =
        std::find_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; });
    if (it != listeners_.end()) listeners_.erase(it);
}

PressTransform* PressTransform::above(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* t = qobject_cast<PressTransform*>(w)) return t;
    return nullptr;
}

void PressTransform::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

void PressTransform::moved() {
    // A listener may remove itself (or others) while being told.
    const auto listeners = listeners_;
    // The round runs over the copy, so a listener removed during it may still be called once more.
    for (const Listener& l : listeners)
        if (l.callback) l.callback();
    update();
}

QRectF ElasticPress::paintBoundsOf(const QWidget* box) {
    const QRectF own(QPointF(), box->size());
    // Row-vector transforms: box -> first transform's coordinates, its deformation, on to the next.
    QTransform total;
    QPoint boxToLast;
    bool found = false;
    const QWidget* from = box;
    QPoint offset;
    for (QWidget* w = box->parentWidget(); w; w = w->parentWidget()) {
        offset += from->pos();
        from = w;
        auto* t = qobject_cast<PressTransform*>(w);
        if (!t) continue;
        // The offset gathered since the previous transform leads into this one's coordinates,
        // where its deformation applies. The offset then restarts from zero, while boxToLast keeps
        // the plain sum.
        total = total * QTransform::fromTranslate(offset.x(), offset.y()) * t->paintTransform();
        boxToLast += offset;
        offset = QPoint();
        found = true;
    }
    if (!found) return own;
    // Taking off the undeformed path leaves only the deformation, in the box's coordinates: a box
    // at (10, 20) under a transform that moves by (0, 5) lands at (10, 25) and yields a corner of
    // (0, 5).
    return total.mapRect(own).translated(-boxToLast);
}

std::function<void()> ElasticPress::followPresses(const QWidget* object, std::function<void()> onChange) {
    struct Registration {
        QPointer<PressTransform> transform;
        int id;
    };
    auto registrations = std::make_shared<std::vector<Registration>>();
    // Shared by the listeners on the whole chain, so the callback lives as long as any of them,
    // including a copy held by a round in progress.
    auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
    for (PressTransform* t = PressTransform::above(object); t; t = PressTransform::above(t))
        registrations->push_back({t, t->addMoveListener([shared] { (*shared)(); })});
    return [registrations] {
        // The QPointer is null for a transform already destroyed, and clearing the list leaves a
        // second call nothing to do.
        for (const Registration& r : *registrations)
            if (r.transform) r.transform->removeMoveListener(r.id);
        registrations->clear();
    };
}

} // namespace vessa
