/*
 * Runs user scripts one at a time on a dedicated thread and hands each result back through a
 * future. submit() wraps script and configuration in a job and queues it; the thread takes jobs in
 * order, evaluates each in its own QJSEngine, and settles the promise through finish().
 * interrupt() may come from another thread, so the job's own mutex guards its state, apart from
 * the mutex that guards the queue. Destroying the engine fails the jobs still queued and waits for
 * the one being evaluated.
 */
#include "app/plugins/kelp_api/script_engine.h"

#include <QJSEngine>
#include <QJSValue>
#include <QPromise>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace orbelle {
namespace {

// Appended to the script: its completion value is main, whether a function declaration or a
// top-level const/let. Starts on a new line so the script's own line numbers stay as written.
constexpr const char* kMainTrailer = "\n;(typeof main === \"function\" ? main : undefined)";

// Runs main on the parsed configuration and serialises what it returns; whatever the script
// throws comes back as {error}, so a thrown non-Error value is reported too.
constexpr const char* kRunner = R"JS((function (main, text) {
    try {
        const result = main(JSON.parse(text));
        if (result instanceof Promise) return {error: "main(config) must return the configuration, not a promise"};
        const out = JSON.stringify(result);
        return {ok: out === undefined ? "null" : out};
    } catch (e) {
        let text = String(e);
        if (e instanceof Error && e.lineNumber > 0) text += " (line " + e.lineNumber + ")";
        return {error: text};
    }
}))JS";

std::string errorText(const QJSValue& error) {
    std::string text = error.toString().toStdString();
    if (error.isError()) {
        const QJSValue line = error.property(QStringLiteral("lineNumber"));
        if (line.isNumber() && line.toInt() > 0) text += " (line " + std::to_string(line.toInt()) + ")";
    }
    return text;
}

class ScriptJob final : public ScriptEngine::Job {
public:
    ScriptJob(std::string script, std::string config) : script(std::move(script)), config(std::move(config)) {
        promise.start();
    }

    QFuture<std::string> future() const override { return future_; }

    // A job still queued only records the reason, and its future fails when the thread reaches it.
    // The first reason wins, and a call after the job is done changes nothing.
    void interrupt(std::string reason) override {
        std::lock_guard lock(mutex);
        if (done || stopReason) return;
        stopReason = std::move(reason);
        if (running) running->setInterrupted(true);
    }

    std::string script;
    std::string config;
    QPromise<std::string> promise;
    // Must stay declared after promise, since members are initialised in declaration order.
    QFuture<std::string> future_ = promise.future();

    // Guards stopReason, running and done.
    std::mutex mutex;
    std::optional<std::string> stopReason; // set once interrupted
    QJSEngine* running = nullptr;          // while the job evaluates
    bool done = false;

    // Takes no lock itself: callers already hold mutex, which is not recursive, and have set done
    // so the promise is settled once.
    void fail(const std::string& message) {
        promise.setException(std::make_exception_ptr(ScriptException(message)));
        promise.finish();
    }
};

class Thread : public QThread {
public:
    Thread() { setObjectName(QStringLiteral("script engine")); }

    void enqueue(std::shared_ptr<ScriptJob> job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void stop() {
        std::deque<std::shared_ptr<ScriptJob>> left;
        {
            // Setting the flag and emptying the queue under one lock means each job is either
            // taken by the thread or failed here, not both.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            left.swap(queue_);
        }
        wake_.notify_one();
        for (auto& job : left)
            finish(*job, std::nullopt, "script engine stopped");
        // Returns only once the evaluation in progress has ended.
        wait();
    }

protected:
    void run() override {
        for (;;) {
            std::shared_ptr<ScriptJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Checked before the queue, so stopping takes precedence over waiting work.
                if (stopping_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            evaluate(*job);
        }
    }

private:
    static void finish(ScriptJob& job, std::optional<std::string> result, const std::string& error) {
        std::lock_guard lock(job.mutex);
        if (job.done) return;
        job.done = true;
        // Cleared under the lock while evaluate()'s local engine still exists, so interrupt()
        // cannot reach a destroyed engine.
        job.running = nullptr;
        // A recorded interruption outranks even a result that was computed just before it.
        if (job.stopReason)
            job.fail(*job.stopReason);
        else if (result) {
            job.promise.addResult(std::move(*result));
            job.promise.finish();
        } else
            job.fail(error);
    }

    static void evaluate(ScriptJob& job) {
        QJSEngine engine; // a fresh global object per script: nothing leaks between evaluations
        {
            std::lock_guard lock(job.mutex);
            if (job.stopReason || job.done) {
                if (!job.done) {
                    job.done = true;
                    job.fail(*job.stopReason);
                }
                return;
            }
            job.running = &engine;
        }
        std::optional<std::string> result;
        std::string error;
        QStringList trace; // filled only when the script throws at its top level
        const QJSValue main =
            engine.evaluate(QString::fromStdString(job.script) + QLatin1String(kMainTrailer),
                            QStringLiteral("script.js"), 1, &trace);
        // The trace reveals a thrown non-Error value, such as throw "x", for which isError() is
        // false.
        if (!trace.isEmpty() || main.isError()) {
            error = errorText(main);
        } else if (!main.isCallable()) {
            error = "script must define a function main(config)";
        } else {
            const QJSValue runner = engine.evaluate(QString::fromLatin1(kRunner));
            // The configuration crosses as text and is parsed inside the engine. An interrupted
            // call returns an error object with neither ok nor error, hence the last branch.
            const QJSValue out = runner.call({main, QJSValue(QString::fromStdString(job.config))});
            if (out.hasOwnProperty(QStringLiteral("ok")))
                result = out.property(QStringLiteral("ok")).toString().toStdString();
            else if (out.hasOwnProperty(QStringLiteral("error")))
                error = out.property(QStringLiteral("error")).toString().toStdString();
            else
                error = errorText(out); // interrupted
        }
        finish(job, std::move(result), error);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<ScriptJob>> queue_;
    bool stopping_ = false;
};

class JsScriptEngine final : public ScriptEngine {
public:
    JsScriptEngine() { thread_.start(); }
    // The thread must have ended before its QThread object is destroyed.
    ~JsScriptEngine() override { thread_.stop(); }

    std::shared_ptr<ScriptEngine::Job> submit(std::string script, std::string config) override {
        auto job = std::make_shared<ScriptJob>(std::move(script), std::move(config));
        thread_.enqueue(job);
        return job;
    }

private:
    Thread thread_;
};

} // namespace

std::unique_ptr<ScriptEngine> makeScriptEngine() {
    return std::make_unique<JsScriptEngine>();
}

} // namespace orbelle
