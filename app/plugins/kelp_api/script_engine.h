// User scripts run here: each evaluation gets a fresh JavaScript engine on the one script thread,
// with no extensions installed (no file, network or console objects), and can be interrupted from
// outside. The engine (Qt Qml) is not part of the application: the tests link it (script/), the
// program loads it as a module on the first script, so a start that runs none never maps it.
#pragma once

#include <QFuture>

#include <memory>
#include <stdexcept>
#include <string>

namespace orbelle {

// A script that does not compile, raises, returns no serialisable value or runs out of time.
class ScriptException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptEngine {
public:
    // One queued or running evaluation.
    class Job {
    public:
        virtual ~Job() = default;
        virtual QFuture<std::string> future() const = 0;
        virtual void interrupt(std::string reason) = 0;
    };

    virtual ~ScriptEngine() = default; // fails the jobs still queued, then stops the thread

    // Queues one evaluation: the script must define main(config); config is JSON text, the future
    // yields JSON.stringify(main(config)) or fails with ScriptException.
    virtual std::shared_ptr<Job> submit(std::string script, std::string config) = 0;
    static QFuture<std::string> futureOf(const Job& job) { return job.future(); }
    // Stops the job (queued or running); it fails with `reason`. Safe from any thread, and after
    // the job has ended.
    static void interrupt(Job& job, std::string reason) { job.interrupt(std::move(reason)); }
};

// A new engine with its own script thread. Where the engine's module is missing, every job fails
// at once with a ScriptException that says so.
std::unique_ptr<ScriptEngine> makeScriptEngine();

} // namespace orbelle
