// The user's global hot keys: registered with the engine library whenever the bindings or the
// recording flag change (one registration at a time, in order; recording releases every key), the
// bound action run when one fires anywhere in the system, refused keys reported in the state. Ctrl+W
// hides the window without exiting. In safe mode no global hot key is registered or heard.
#pragma once

#include "app/common/serial_scheduler.h"
#include "app/manager/manager_widget.h"
#include "app/models/content_records.h"
#include "app/plugins/kelp_api/hot_keys.h"

#include <QPointer>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QShortcut;

namespace orbelle {

// None without a key or without a modifier: such a binding is simply not registered.
std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction& action);

class HotKeyManager : public ManagerWidget {
    Q_OBJECT
public:
    HotKeyManager(ProviderContainer& container, QWidget* parent);

    // Runs the action of a hot-key event; indexes outside the actions are ignored.
    void handleHotKey(std::uint32_t index);
    // Completes when every registration scheduled so far has finished.
    SharedFuture<void> idle() const { return updates_.idle(); }

private:
    void scheduleUpdate();
    static QCoro::Task<void> updateIfAlive(QPointer<HotKeyManager> self);
    QCoro::Task<void> updateHotKeys();
    QCoro::Task<std::map<HotAction, std::string>> registerSpecs(std::vector<HotKeySpec> specs);

    SerialTaskScheduler updates_;
    std::optional<std::vector<HotKeyAction>> lastBindings_;
    QShortcut* closeShortcut_ = nullptr;
};

} // namespace orbelle
