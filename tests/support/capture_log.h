// Captures every CommonPrint line while alive.
#pragma once

#include "app/common/print.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orbelle::test {

class CaptureLog {
public:
    CaptureLog();
    ~CaptureLog();
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;

    // Returns a copy, so a caller can walk through it while more lines arrive.
    std::vector<std::pair<std::string, LogLevel>> entries() const;
    std::vector<std::string> lines() const; // with the "[APP] " prefix
    bool contains(const std::string& line) const;
    bool containsSubstring(const std::string& part) const;
    void clear();

private:
    int handle_;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, LogLevel>> entries_;
};

// The captured warning lines, in order.
inline std::vector<std::string> warnings(const CaptureLog& log) {
    std::vector<std::string> out;
    // The loop keeps the vector returned by entries() alive until it ends, and each matching line
    // is copied out, so nothing in the result refers to the log.
    for (auto& [line, level] : log.entries())
        if (level == LogLevel::warning) out.push_back(line);
    return out;
}

} // namespace orbelle::test
