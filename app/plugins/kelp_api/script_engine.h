// User scripts run here: each evaluation gets a fresh QJSEngine on the one script thread, with no
// extensions installed (no file, network or console objects), and can be interrupted from outside.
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
    class Job;

    ScriptEngine();
    ~ScriptEngine(); // fails the jobs still queued, then stops the thread
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Queues one evaluation: the script must define main(config); config is JSON text, the future
    // yields JSON.stringify(main(config)) or fails with ScriptException.
    std::shared_ptr<Job> submit(std::string script, std::string config);
    static QFuture<std::string> futureOf(const Job& job);
    // Stops the job (queued or running); it fails with `reason`. Safe from any thread, and after
    // the job has ended.
    static void interrupt(Job& job, std::string reason);

private:
    class Thread;
    std::unique_ptr<Thread> thread_;
};

} // namespace orbelle
