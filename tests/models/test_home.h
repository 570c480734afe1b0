// Helpers of the model tests that touch files: a data directory of their own installed as the
// application's paths, and a way to run a task to its end.
#pragma once

#include "common/app_path.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <filesystem>

#include <exception>
#include <memory>
#include <optional>

namespace orbelle::test {

// Installs an AppPath whose data directory is "<temp>/home" while alive.
class TestHome {
public:
    TestHome() : paths_(platform()) { setAppPath(&paths_); }
    ~TestHome() { setAppPath(nullptr); }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::filesystem::path root() const { return dir_.path(); }

private:
    AppPath::Platform platform() {
        AppPath::Platform p;
        p.supportDirectory = [this] { return home().string(); };
        p.temporaryDirectory = [this] { return (root() / "tmp").string(); };
        p.downloadDirectory = [] { return std::optional<std::string>{}; };
        p.cacheDirectory = [this] { return (root() / "cache").string(); };
        p.executablePath = [] { return std::string("/opt/orbelle/Orbelle"); };
        return p;
    }
    TempDir dir_;
    AppPath paths_;
};

// Runs the task to its end, spinning the event loop while it waits (background workers hand their
// results back through it); the task's error is rethrown.
template <class T>
T waitTask(QCoro::Task<T> task) {
    struct Outcome {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto out = std::make_shared<Outcome>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
        try {
            o->value.emplace(co_await t);
        } catch (...) {
            o->error = std::current_exception();
        }
        o->done = true;
    }(std::move(task), out);
    while (!out->done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (out->error) std::rethrow_exception(out->error);
    return std::move(*out->value);
}

} // namespace orbelle::test
