/*
 * Guards the scripting and hot-key services behind one initialised flag and makes their workers on
 * demand. A script passes through evaluateScript to the engine's queue while a watchdog timer runs
 * beside it, and whichever finishes first decides the result. While the flag is set a hot-key
 * backend exists, so the hot-key calls need to check the flag only when the backend is absent.
 */
#include "app/plugins/kelp_api/kelp_lib.h"

#include "app/common/clock.h"
#include "app/common/scope_exit.h"
#include "app/plugins/kelp_api/script_engine.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace orbelle {
namespace {

void requireInitialized(const KelpLib& lib) {
    if (!lib.isInitialized()) throw std::logic_error("KelpLib is not initialised");
}

// Whole seconds are shortened: 10000 ms gives "10 s", while 1500 ms stays "1500 ms".
std::string limitText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

// The watchdog lives on the caller's clock, so tests move time instead of waiting for it.
Clock::TimerId startWatchdog(const std::shared_ptr<ScriptEngine::Job>& job, std::chrono::milliseconds limit) {
    // A weak reference keeps the timer from prolonging the job's life; if the job is gone when the
    // timer fires, nothing happens.
    std::weak_ptr<ScriptEngine::Job> weak = job;
    std::string reason = "script exceeded its time limit of " + limitText(limit);
    return appClock().startTimer(limit, [weak, reason] {
        if (auto running = weak.lock()) ScriptEngine::interrupt(*running, reason);
    });
}

} // namespace

const Service<KelpLib> KelpLib::service{"kelpLib", [] { return std::shared_ptr<KelpLib>(new KelpLib); }};

KelpLib& KelpLib::instance() {
    return service.get();
}

KelpLib::~KelpLib() {
    shutdown();
}

QCoro::Task<void> KelpLib::init() {
    if (!initialized_) {
        if (!hotKeys_) hotKeys_ = createHotKeyBackend();
        initialized_ = true;
    }
    co_return;
}

// Clearing the flag lets a later init build a backend again. A repeated call is harmless, which
// the destructor relies on.
void KelpLib::shutdown() {
    initialized_ = false;
    scripts_.reset();
    hotKeys_.reset();
}

QCoro::Task<std::vector<HotKeyFailure>> KelpLib::setHotKeys(std::vector<HotKeySpec> specs) {
    if (!hotKeys_) requireInitialized(*this);
    co_return hotKeys_->setHotKeys(specs);
}

Broadcast<std::uint32_t>& KelpLib::hotKeyEvents() {
    if (!hotKeys_) requireInitialized(*this);
    return hotKeys_->presses();
}

void KelpLib::setHotKeyBackend(std::unique_ptr<HotKeyBackend> backend) {
    // Handing back nothing restores the session's own backend: an initialised library always has one.
    if (!backend && initialized_) backend = createHotKeyBackend();
    hotKeys_ = std::move(backend);
}

QCoro::Task<std::string> KelpLib::evaluateScript(std::string script, std::string config) {
    requireInitialized(*this);
    // The engine and its thread start with the first script, not with the program.
    if (!scripts_) scripts_ = makeScriptEngine();
    auto job = scripts_->submit(std::move(script), std::move(config));
    // The limit counts from submission, so time spent queued is included: with 10 s allowed, a job
    // that waits 4 s has 6 s left to run.
    const Clock::TimerId watchdog = startWatchdog(job, scriptTimeLimit_);
    // Runs on every way out of the coroutine, including a failed script, so no timer outlives its
    // evaluation.
    ScopeExit cancelWatchdog([watchdog] { appClock().cancelTimer(watchdog); });
    co_return co_await ScriptEngine::futureOf(*job);
}

} // namespace orbelle
