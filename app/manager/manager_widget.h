// The base of the manager widgets around every page: each keeps one concern of the desktop in step
// with the state container while it lives, and shows its one child unchanged, filling it.
#pragma once

#include "app/common/subscription.h"

#include <QWidget>

namespace orbelle {

class ProviderContainer;

class ManagerWidget : public QWidget {
    Q_OBJECT
public:
    ManagerWidget(ProviderContainer& container, QWidget* parent);

    // Replaces the child (the old one is deleted).
    virtual void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // Where the child lives (and what an inner manager is created under).
    virtual QWidget* childHost() { return this; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    ProviderContainer& container() const { return container_; }

    ProviderContainer& container_;
    SubscriptionBag subscriptions_;

private:
    QWidget* child_ = nullptr;
};

} // namespace orbelle
