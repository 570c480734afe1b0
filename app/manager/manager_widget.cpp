/*
 * Keeps one child sized to its parent at every resize and forgets it once Qt reports it removed.
 */
#include "app/manager/manager_widget.h"

#include "vessa_ui/foundation/single_child.h"

#include <QChildEvent>
#include <QResizeEvent>

namespace orbelle {

ManagerWidget::ManagerWidget(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    if (parent) setGeometry(parent->rect());
}

void ManagerWidget::setChild(QWidget* child) {
    vessa::adoptFillingChild(this, child_, child);
}

void ManagerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

void ManagerWidget::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // The event can come from the child's own destructor, so the pointer is only compared and the
    // child itself is not touched.
    if (event->removed() && event->child() == child_) child_ = nullptr;
}

} // namespace orbelle
