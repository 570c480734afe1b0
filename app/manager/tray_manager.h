// Keeps the tray item in step: rebuilds it when the tray state or the loaded language changes (at
// most one rebuild at a time, and any number of changes during one cause exactly one more), sends
// the traffic title, and answers the item's clicks.
#pragma once

#include "app/manager/manager_widget.h"
#include "app/plugins/tray/tray.h"

#include <optional>

namespace orbelle {

class TrayManager : public ManagerWidget {
    Q_OBJECT
public:
    TrayManager(ProviderContainer& container, QWidget* parent, Tray& tray = Tray::instance());

    bool updating() const { return updating_; }

private:
    void requestUpdate();
    QCoro::Task<void> drainUpdates();
    void handleTrayEvent(const TrayEvent& event);
    static void reportFailure(QCoro::Task<void> task);

    Tray& tray_;
    bool updating_ = false;
    bool pending_ = false;
};

} // namespace orbelle
