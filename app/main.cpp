#include "app/main.h"

#include "app/application.h"
#include "app/bootstrap.h"
#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/detached_failure.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/process_exit.h"
#include "app/common/shared_gl_context.h"
#include "app/common/single_instance.h"
#include "app/init_error_page.h"
#include "app/manager/startup_hooks.h"
#include "app/platform/builtin_platform_config.h"
#include "app/platform/platform_config_loader.h"
#include "app/platform/run_platform_config.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/providers/request_reader.h"
#include "app/services/request.h"
#include "app/services/system.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>

namespace orbelle {

namespace {

// The root widget of the run; it lives as long as the process.
QPointer<QWidget>& entryRootWidget() {
    static QPointer<QWidget> root;
    return root;
}

void presentEntryRoot(EntryOptions& options, QWidget* root) {
    entryRootWidget() = root;
    if (options.present) options.present(root);
}

// Errors that escape detached work are written on a later turn of the event loop, after the work
// of the current one, and never end the process.
void installGuardedZone() {
    bootstrap().provide(detachedFailureHandlerService.overrideWithValue([](const std::exception_ptr& error) {
        const std::string line = uncaughtErrorLine(error);
        QTimer::singleShot(0, [line] { commonPrint().log(line, LogLevel::warning); });
    }));
}

QCoro::Task<void> runEntryBody(EntryOptions options) {
    installGuardedZone();
    std::exception_ptr failure;
    std::string stack;
    bool exited = false;
    try {
        // Parsed on a worker while the steps before it run; added to the trusted roots in its turn.
        TervaneHttpOverrides::prepareCoreRoots();
        const std::string home = co_await appPath().homeDirPath();
        PlatformConfigLoader loader(home, builtInPlatformConfigText, [](const std::string& message) {
            commonPrint().log(message, LogLevel::warning);
        });
        std::optional<std::string> external = platformConfigArgument(options.arguments);
        PlatformConfig platform = co_await loader.load(std::move(external));
        bootstrap().provide(runPlatformConfigService.overrideWithValue(
            std::make_shared<const PlatformConfig>(std::move(platform))));
        if (options.initEngine) {
            co_await options.initEngine();
        } else {
            co_await kelpLib().init();
        }
        const int version = co_await system().init();
        ProviderContainer* container = co_await bootstrap().init(version);
        co_await TervaneHttpOverrides::trustCoreRoots();
        bootstrap().provide(httpOverridesService.overrideWithValue(
            std::make_shared<TervaneHttpOverrides>(containerRequestReader(*container))));
        request().setReader(containerRequestReader(*container));
        presentEntryRoot(options, new Application(*container, bootstrap()));
    } catch (const StartupExited&) {
        exited = true; // a second instance: already told to end
    } catch (...) {
        failure = std::current_exception();
        stack = captureStackTrace();
    }
    if (exited || !failure) co_return;
    auto* app = new InitErrorApp(
        QString::fromStdString(compactError(failure)), QString::fromStdString(stack),
        [] { return clearAppDataUnlocked(singleInstanceLock()); }, exitAfterInitFailure);
    presentEntryRoot(options, app);
    if (startupHooks()[launch::hasWindowService]())
        detachFor(TaskGuard::process(), startupHooks()[launch::showInitFailure]());
}

} // namespace

std::string captureStackTrace() {
    // An exception carries no stack; where it is caught, the frames still say which road led there.
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return {};
    std::string trace;
    for (int i = 0; i < count; ++i) {
        std::string line = symbols[i];
        // "binary(mangled+0x12) [0x...]": the mangled name reads better demangled.
        const std::size_t open = line.find('('), plus = line.find('+', open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            int status = 0;
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            if (char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status)) {
                if (status == 0) line = line.substr(0, open + 1) + name + line.substr(plus);
                std::free(name);
            }
        }
        trace += "#" + std::to_string(i) + " " + line + "\n";
    }
    std::free(symbols);
    return trace;
}

std::string uncaughtErrorLine(const std::exception_ptr& error) {
    return "exception: " + compactError(error) + " stack: (no stack trace)";
}

void runMain(EntryOptions options) {
    detachFor(TaskGuard::process(), runEntryBody(std::move(options)));
}

QCoro::Task<void> exitAfterInitFailure() {
    co_await system().exit();
    if (startupHooks()[launch::hasWindowService]()) exitProcess(1);
}

int orbelleMain(int argc, char** argv, EntryOptions options) {
    // Before the application exists, as the web engine requires; a factory that starts the engine
    // creates the shared context first (createSharedGlContext).
    deferSharedGlContext();
    QApplication app(argc, argv);
    QApplication::setApplicationName("OrbelleVPN");
    QApplication::setOrganizationName("Orbelle");
    QApplication::setQuitOnLastWindowClosed(false);
    if (options.arguments.empty())
        for (int i = 1; i < argc; ++i)
            options.arguments.emplace_back(argv[i]);
    runMain(std::move(options));
    return app.exec();
}

} // namespace orbelle
