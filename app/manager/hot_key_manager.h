// The user's global hot keys: registered with the engine library whenever the bindings or the
// recording flag change (one registration at a time, in order; recording releases every key), the
// bound action run when one fires anywhere in the system, refused keys reported in the state. Ctrl+W
// hides the window without exiting. In safe mode no global hot key is registered or heard.
// A plain object; the Ctrl+W shortcut lives on the window it is given.
#pragma once

#include "app/common/serial_scheduler.h"
#include "app/common/subscription.h"
#include "app/common/task_guard.h"
#include "app/models/content_records.h"
#include "app/plugins/kelp_api/hot_keys.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QShortcut;

namespace orbelle {

// None without a key or without a modifier: such a binding is simply not registered.
std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction& action);

class ProviderContainer;

class HotKeyManager {
public:
    // `window`: the widget whose window Ctrl+W hides; none leaves the shortcut out.
    HotKeyManager(ProviderContainer& container, QWidget* window);
    ~HotKeyManager();
    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    // Runs the action of a hot-key event; indexes outside the actions are ignored.
    void handleHotKey(std::uint32_t index);
    // Completes when every registration scheduled so far has finished.
    SharedFuture<void> idle() const { return updates_.idle(); }

private:
    void scheduleUpdate();
    static QCoro::Task<void> updateIfAlive(HotKeyManager* self, TaskGuard owner);
    QCoro::Task<void> updateHotKeys();
    static QCoro::Task<std::map<HotAction, std::string>> registerSpecs(std::vector<HotKeySpec> specs);

    ProviderContainer& container_;
    SerialTaskScheduler updates_;
    std::optional<std::vector<HotKeyAction>> lastBindings_;
    // Owned here; gone early only with its window.
    QPointer<QShortcut> closeShortcut_;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

} // namespace orbelle
