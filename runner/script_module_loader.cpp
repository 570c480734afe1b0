// The program's script engine: the script module beside the program, loaded on the first user
// script. Without it every script fails with a message saying so. The tests link the engine
// directly instead.
#include "app/plugins/kelp_api/script_engine.h"
#include "runner/program_module.h"

#include <QPromise>

namespace orbelle {

namespace {

using CreateScriptEngine = ScriptEngine* (*)();

CreateScriptEngine scriptModule() {
    static const auto create = reinterpret_cast<CreateScriptEngine>(
        programModuleFunction("orbelle-script.so", "orbelleCreateScriptEngine", "script engine"));
    return create;
}

class FailedJob final : public ScriptEngine::Job {
public:
    explicit FailedJob(const std::string& message) {
        QPromise<std::string> promise;
        future_ = promise.future();
        promise.start();
        promise.setException(std::make_exception_ptr(ScriptException(message)));
        promise.finish();
    }
    QFuture<std::string> future() const override { return future_; }
    void interrupt(std::string) override {}

private:
    QFuture<std::string> future_;
};

// The engine while the module is missing: scripts cannot run, and say why.
class MissingScriptEngine final : public ScriptEngine {
public:
    std::shared_ptr<Job> submit(std::string, std::string) override {
        return std::make_shared<FailedJob>("the script engine module is not available");
    }
};

} // namespace

std::unique_ptr<ScriptEngine> makeScriptEngine() {
    if (const CreateScriptEngine create = scriptModule()) return std::unique_ptr<ScriptEngine>(create());
    return std::make_unique<MissingScriptEngine>();
}

} // namespace orbelle
