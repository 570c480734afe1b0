// The native engine library, linked in: script evaluation and the global hot keys (the local
// socket server is IpcServer). Every operation but init fails with std::logic_error until init has
// completed.
#pragma once

#include "app/common/broadcast.h"
#include "app/common/service.h"
#include "app/plugins/kelp_api/hot_keys.h"

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace orbelle {

class ScriptEngine;

class KelpLib {
public:
    static const Service<KelpLib> service;
    static KelpLib& instance();

    // Awaited once during start-up; later calls do nothing. Chooses the hot-key backend the session
    // supports (X11 grabs, or none on Wayland and without a display).
    QCoro::Task<void> init();
    bool isInitialized() const { return initialized_; }

    // Registers exactly these global hot keys, replacing earlier ones; one failure per key that
    // could not be registered.
    QCoro::Task<std::vector<HotKeyFailure>> setHotKeys(std::vector<HotKeySpec> specs);
    // The id of each press of a registered hot key.
    Broadcast<std::uint32_t>& hotKeyEvents();
    // Puts `backend` in place of the session's hot-key backend (init keeps it); tests hand in a fake.
    // The hot-key operations work from then on, even before init; nullptr puts the session's own
    // backend back.
    void setHotKeyBackend(std::unique_ptr<HotKeyBackend> backend);

    // Runs the user script's main(config) on the script thread with `config` (JSON text) and yields
    // its result as JSON text. Fails with ScriptException when the script does not compile, raises
    // or runs longer than the time limit.
    QCoro::Task<std::string> evaluateScript(std::string script, std::string config);

    std::chrono::milliseconds scriptTimeLimit() const { return scriptTimeLimit_; }
    void setScriptTimeLimit(std::chrono::milliseconds limit) { scriptTimeLimit_ = limit; }

    // Stops the script thread and releases the hot keys; used at shutdown and by tests.
    void shutdown();

    ~KelpLib();

private:
    KelpLib() = default;
    bool initialized_ = false;
    std::unique_ptr<ScriptEngine> scripts_; // made on the first script
    std::unique_ptr<HotKeyBackend> hotKeys_;
    std::chrono::milliseconds scriptTimeLimit_{std::chrono::seconds(10)};
};

inline KelpLib& kelpLib() {
    return KelpLib::instance();
}

} // namespace orbelle
