#include "vessa_ui/elastic_press.h"

#include "vessa_ui/single_child.h"

#include <algorithm>
#include <memory>

namespace vessa {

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
        total = total * QTransform::fromTranslate(offset.x(), offset.y()) * t->paintTransform();
        boxToLast += offset;
        offset = QPoint();
        found = true;
    }
    if (!found) return own;
    return total.mapRect(own).translated(-boxToLast);
}

std::function<void()> ElasticPress::followPresses(const QWidget* object, std::function<void()> onChange) {
    struct Registration {
        QPointer<PressTransform> transform;
        int id;
    };
    auto registrations = std::make_shared<std::vector<Registration>>();
    auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
    for (PressTransform* t = PressTransform::above(object); t; t = PressTransform::above(t))
        registrations->push_back({t, t->addMoveListener([shared] { (*shared)(); })});
    return [registrations] {
        for (const Registration& r : *registrations)
            if (r.transform) r.transform->removeMoveListener(r.id);
        registrations->clear();
    };
}

} // namespace vessa
