// A whole program around the entry point for the start-up tests. It runs offscreen in the data
// directory the test gives through XDG_DATA_HOME, and reports on standard output what a test needs
// to see ("root: application", "root: error", "stack: <first frame>", "lock held: 0", the exit code
// line). Switches, all from the environment:
//   ORBELLE_PROBE_FAIL_ENGINE=1   the engine library's start throws
//   ORBELLE_PROBE_PRESS_EXIT=1    presses Exit on the error page
//   ORBELLE_PROBE_QUIT_AFTER_MS=N ends with code 42 after N ms (a first instance that waits)
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/common/single_instance.h"
#include "app/init_error_page.h"
#include "app/main.h"
#include "app/plugins/channel/method_channel.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

bool probeFlag(const char* name) {
    const char* value = std::getenv(name);
    return value && std::string(value) == "1";
}

void probeSay(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    orbelle::commonPrint().addObserver(
        [](const std::string& line, orbelle::LogLevel) { probeSay("log: " + line); });
    orbelle::commonPrint().setStdoutEnabled(false);
    orbelle::ServiceScope probe({orbelle::processExitHandlerService.overrideWithValue([](int code) {
        probeSay("lock held: " + std::to_string(orbelle::singleInstanceLock().isHeld() ? 1 : 0));
        probeSay("exit: " + std::to_string(code));
        std::fflush(stdout);
        std::_Exit(code);
    })});
    // The desktop program's side of the window and tray channels: every call is reported.
    for (const char* name : {"window", "tray"}) {
        orbelle::MethodChannel(name, orbelle::ChannelSide::platform)
            .setMethodCallHandler([name](orbelle::MethodCall call) -> QCoro::Task<orbelle::Json> {
                probeSay(std::string(name) + ": " + call.method);
                if (call.method.rfind("is", 0) == 0) co_return orbelle::Json(false);
                co_return orbelle::Json(true);
            });
    }
    orbelle::EntryOptions options;
    if (probeFlag("ORBELLE_PROBE_FAIL_ENGINE"))
        options.initEngine = []() -> QCoro::Task<void> { throw std::runtime_error("engine library failed"); };
    options.present = [](QWidget* root) {
        auto* errorApp = qobject_cast<orbelle::InitErrorApp*>(root);
        const bool error = errorApp != nullptr;
        probeSay(error ? "root: error" : "root: application");
        if (error) {
            // The frame the failure was caught in, to tell a captured stack from none.
            const QString details = errorApp->screen()->details();
            const QString stack = details.mid(details.indexOf("=== STACK TRACE ===\n") + 20);
            probeSay("stack: " + stack.section('\n', 0, 0).toStdString());
        }
        if (const char* ms = std::getenv("ORBELLE_PROBE_QUIT_AFTER_MS"))
            QTimer::singleShot(std::atoi(ms), [] { orbelle::exitProcess(42); });
        if (error && probeFlag("ORBELLE_PROBE_PRESS_EXIT")) {
            orbelle::InitErrorScreen* screen = errorApp->screen();
            QTimer::singleShot(0, screen, [screen] { screen->pressExit(); });
        }
    };
    return orbelle::orbelleMain(argc, argv, std::move(options));
}
