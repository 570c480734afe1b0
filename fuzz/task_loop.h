// For targets whose readers are tasks that may wait for a worker, or read files: one application
// object for the whole run, a task driven to its end by turning the event loop, and a private folder.
#pragma once

#include "app/common/async_utils.h"
#include "fuzz/fuzz_input.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace orbelle::fuzz {

// One application object for the run, and no log lines on the fuzzer's output.
inline void prepareTaskRun() {
    quietLogs();
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// The task's value, or the exception it ended with.
template <class T> T runToEnd(QCoro::Task<T> task) {
    const auto outcome = startSettled(std::move(task));
    while (!outcome->done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return outcome->take();
}

// A private folder for the run's files, made once and removed when the run ends.
inline const std::filesystem::path& scratchDirectory() {
    struct Scratch {
        std::filesystem::path path;
        Scratch() {
            std::string pattern = (std::filesystem::temp_directory_path() / "orbelle-fuzz-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) std::abort();
            path = pattern;
        }
        ~Scratch() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Scratch scratch;
    return scratch.path;
}

// Writes `bytes` to `path` whole, replacing what it held.
inline void writeWhole(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace orbelle::fuzz
