// Keeps the tray item in step: rebuilds it when the tray state or the loaded language changes (at
// most one rebuild at a time, and any number of changes during one cause exactly one more), sends
// the traffic title, and answers the item's clicks.
#pragma once

#include "app/common/subscription.h"
#include "app/common/task_guard.h"
#include "app/plugins/tray/tray.h"

#include <optional>

namespace orbelle {

class ProviderContainer;

class TrayManager {
public:
    explicit TrayManager(ProviderContainer& container, Tray& tray = Tray::instance());
    TrayManager(const TrayManager&) = delete;
    TrayManager& operator=(const TrayManager&) = delete;

    bool updating() const { return updating_; }

private:
    void requestUpdate();
    QCoro::Task<void> drainUpdates();
    void handleTrayEvent(const TrayEvent& event);
    void reportFailure(QCoro::Task<void> task);

    ProviderContainer& container_;
    Tray& tray_;
    bool updating_ = false;
    bool pending_ = false;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

} // namespace orbelle
