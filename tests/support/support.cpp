/*
 * Backs the shared test helpers: whole-file reads and writes, a log capture and a clock moved by
 * hand. The capture observes the application's log printer from construction to destruction, and
 * its observer and readers share one mutex, so lines may arrive from other threads. The clock
 * keeps pending timers keyed by due time and runs them only inside advance(), so a test never
 * waits for real time.
 */
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <sstream>

namespace orbelle::test {

std::string readFile(const std::filesystem::path& p) {
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
    // An ofstream creates the file but not its directories, so these must exist first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

CaptureLog::CaptureLog() {
    handle_ = commonPrint().addObserver([this](const std::string& line, LogLevel level) {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(line, level);
    });
}

CaptureLog::~CaptureLog() {
    commonPrint().removeObserver(handle_);
}

std::vector<std::pair<std::string, LogLevel>> CaptureLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> CaptureLog::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_)
        out.push_back(e.first);
    return out;
}

bool CaptureLog::contains(const std::string& line) const {
    // lines() takes the lock and returns a copy, so the comparison runs without holding it.
    for (const auto& l : lines())
        if (l == line) return true;
    return false;
}

bool CaptureLog::containsSubstring(const std::string& part) const {
    for (const auto& l : lines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

void CaptureLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

FakeClock::FakeClock(SystemTime start) : wall_(start), scope_({appClockService.overrideWith(*this)}) {}

FakeClock::~FakeClock() = default;

Clock::TimerId FakeClock::startTimer(std::chrono::milliseconds delay, std::function<void()> fn) {
    TimerId id = next_++;
    // The id in the key keeps timers due at the same moment apart, and they run in the order they
    // were started.
    timers_.emplace(std::make_pair(steady_ + delay, id), std::move(fn));
    return id;
}

void FakeClock::cancelTimer(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
}

void FakeClock::advance(std::chrono::milliseconds by) {
    const SteadyTime target = steady_ + by;
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        // The timer leaves the map before its callback runs, so the callback may start or cancel
        // timers. One that restarts itself every 10 ms fires at 10 and 20 within a single advance
        // of 25 ms.
        auto node = timers_.extract(timers_.begin());
        auto delta = node.key().first - steady_;
        // Both clocks stand at the timer's due time when its callback runs, not at the target.
        steady_ = node.key().first;
        wall_ += std::chrono::duration_cast<SystemTime::duration>(delta);
        node.mapped()();
    }
    wall_ += std::chrono::duration_cast<SystemTime::duration>(target - steady_);
    steady_ = target;
}

} // namespace orbelle::test
