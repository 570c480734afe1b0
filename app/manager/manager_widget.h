// The base of the managers that show something around every page (the safe-mode corner banner, the
// view scopes, the title bar of the mobile layout): each is a layer of the widget tree that keeps
// one concern in step with the state container while it lives, and shows its one child, filling it.
// The managers that show nothing are plain objects (app/application.h owns both kinds in order).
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
    // Where the child lives (and what an inner layer is created under).
    virtual QWidget* childHost() { return this; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A child deleted by its owner is no longer shown.
    void childEvent(QChildEvent* event) override;
    ProviderContainer& container() const { return container_; }

    ProviderContainer& container_;
    SubscriptionBag subscriptions_;

private:
    QWidget* child_ = nullptr;
};

} // namespace orbelle
