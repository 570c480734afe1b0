// The one logger. Every line goes to standard output as "[APP] <text>"; once start-up has attached
// the application, the attached sink also receives it (the in-app log list).
#pragma once

#include "app/enum/enum.h"

#include <functional>
#include <string>
#include <string_view>

namespace orbelle {

class CommonPrint {
public:
    using Sink = std::function<void(const std::string& line, LogLevel level)>;

    static CommonPrint& instance();

    // Never throws; filters nothing.
    void log(std::string_view text, LogLevel logLevel = LogLevel::info);

    // The in-app list; called only while attached (GlobalState.attached).
    void setAttachedSink(Sink sink);
    void clearAttachedSink();
    // Observers for tests and diagnostics: see every line, attached or not. Returns a handle.
    int addObserver(Sink sink);
    void removeObserver(int handle);
    // Silences standard output (tests that log on purpose keep their output readable).
    void setStdoutEnabled(bool enabled);

private:
    CommonPrint() = default;
    struct State;
    State& state();
};

inline CommonPrint& commonPrint() {
    return CommonPrint::instance();
}

} // namespace orbelle
