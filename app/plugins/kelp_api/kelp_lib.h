// The native engine library, linked in: script evaluation now; the local socket server and the
// global hot keys join it with the core bridge. Every operation but init fails with
// std::logic_error until init has completed.
#pragma once

#include <qcoro/qcorofwd.h>

#include <chrono>
#include <memory>
#include <string>

namespace orbelle {

class ScriptEngine;

class KelpLib {
public:
    static KelpLib& instance();

    // Awaited once during start-up; later calls do nothing.
    QCoro::Task<void> init();
    bool isInitialized() const { return scripts_ != nullptr; }

    // Runs the user script's main(config) on the script thread with `config` (JSON text) and yields
    // its result as JSON text. Fails with ScriptException when the script does not compile, raises
    // or runs longer than the time limit.
    QCoro::Task<std::string> evaluateScript(std::string script, std::string config);

    std::chrono::milliseconds scriptTimeLimit() const { return scriptTimeLimit_; }
    void setScriptTimeLimit(std::chrono::milliseconds limit) { scriptTimeLimit_ = limit; }

    // Stops the script thread; used at shutdown and by tests.
    void shutdown();

    ~KelpLib();

private:
    KelpLib() = default;
    std::unique_ptr<ScriptEngine> scripts_;
    std::chrono::milliseconds scriptTimeLimit_{std::chrono::seconds(10)};
};

inline KelpLib& kelpLib() { return KelpLib::instance(); }

} // namespace orbelle
