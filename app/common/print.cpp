/*
 * Prefixes a line and hands it to standard output, then to the observers, then to the attached
 * sink. The sinks and the output flag share one state behind a mutex; log() copies them under the
 * lock and calls them after releasing it. A sink may therefore log or change registrations without
 * deadlock, but one just removed can still receive a line already under way.
 */
#include "app/common/print.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace orbelle {

struct CommonPrint::State {
    std::mutex mutex;
    Sink attached;
    std::map<int, Sink> observers;
    int nextHandle = 1;
    bool stdoutEnabled = true;
};

CommonPrint& CommonPrint::instance() {
    static CommonPrint print;
    return print;
}

CommonPrint::State& CommonPrint::state() {
    static State s;
    return s;
}

void CommonPrint::log(std::string_view text, LogLevel logLevel) {
    std::string line;
    line.reserve(text.size() + 6);
    line += "[APP] ";
    line += text;
    Sink attached;
    std::map<int, Sink> observers;
    bool toStdout;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        attached = s.attached;
        observers = s.observers;
        toStdout = s.stdoutEnabled;
    }
    if (toStdout) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    try {
        // An observer that throws ends the loop, so later observers and the attached sink miss
        // this line.
        for (auto& [_, o] : observers)
            o(line, logLevel);
        if (attached) attached(line, logLevel);
    } catch (...) {
        // A logger that throws would turn every log call into a failure.
    }
}

void CommonPrint::setAttachedSink(Sink sink) {
    std::lock_guard lock(state().mutex);
    state().attached = std::move(sink);
}

void CommonPrint::clearAttachedSink() {
    setAttachedSink({});
}

int CommonPrint::addObserver(Sink sink) {
    std::lock_guard lock(state().mutex);
    // Handles count up from 1 and are not reused after removal.
    int h = state().nextHandle++;
    state().observers.emplace(h, std::move(sink));
    return h;
}

void CommonPrint::removeObserver(int handle) {
    std::lock_guard lock(state().mutex);
    state().observers.erase(handle);
}

void CommonPrint::setStdoutEnabled(bool enabled) {
    std::lock_guard lock(state().mutex);
    state().stdoutEnabled = enabled;
}

} // namespace orbelle
