#include "runner/desktop_program.h"

#include "app/common/app_path.h"
#include "app/common/shared_gl_context.h"
#include "app/common/socket_files.h"
#include "app/main.h"
#include "app/pages/launch_gate.h"
#include "app/plugins/window/window_button_layout.h"
#include "app/services/auto_launch.h"
#include "app/services/request.h"
#include "runner/launch_at_startup.h"
#include "runner/main_window.h"
#include "runner/tray_plugin.h"
#include "runner/wifi_ssid_plugin.h"
#include "runner/window_cover.h"
#include "runner/window_plugin.h"

#include "app/widgets/asset_image.h"
#include "app/widgets/brand_logo.h"
#include "vessa_ui/theme/appearance_portal.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace orbelle {

void nameDesktopProgram() {
    QApplication::setApplicationName("OrbelleVPN");
    QApplication::setOrganizationName("Orbelle");
    pinAppDirectories();
    // The tray host and the task switcher read this name.
    QApplication::setApplicationName(QStringLiteral("Orbelle VPN"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Orbelle VPN"));
    // The application id Wayland compositors and docks match against orbelle.desktop.
    QGuiApplication::setDesktopFileName("orbelle");
}

void setDesktopProgramIcon(QObject* context) {
    auto icon = std::make_shared<QIcon>();
    auto left = std::make_shared<int>(2);
    // A small and a large decode; panels and task switchers scale from the nearer one.
    for (int side : {48, 256}) {
        precacheAssetImageInBackground(kBrandLogoAsset, side, context, [icon, left](const QImage& image) {
            if (!image.isNull()) icon->addPixmap(QPixmap::fromImage(image));
            if (--*left == 0 && !icon->isNull()) QApplication::setWindowIcon(*icon);
        });
    }
}

std::size_t releaseFilePages(const void* begin, std::size_t length) {
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Only whole pages of the range: its neighbours stay.
    const std::uintptr_t first = (std::uintptr_t(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (std::uintptr_t(begin) + length) & ~(page - 1);
    if (last <= first) return 0;
    // A page the process wrote to (a debugger's breakpoint, a uprobe, a written private mapping)
    // is its own copy, and dropping it would lose what was written: only pages still shared with
    // the file leave. Without the page map, nothing is dropped.
    const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0) return 0;
    constexpr std::uint64_t present = 1ull << 63, fileOrShared = 1ull << 61;
    std::size_t released = 0;
    std::uintptr_t runBegin = 0;
    const auto drop = [&](std::uintptr_t runEnd) {
        if (runBegin && runEnd > runBegin &&
            ::madvise(reinterpret_cast<void*>(runBegin), runEnd - runBegin, MADV_DONTNEED) == 0)
            released += runEnd - runBegin;
        runBegin = 0;
    };
    std::uint64_t entries[512];
    std::uintptr_t at = first;
    while (at < last) {
        const std::size_t count = std::min<std::size_t>(std::size(entries), (last - at) / page);
        const ssize_t got =
            ::pread(map, entries, count * sizeof(entries[0]), off_t(at / page * sizeof(entries[0])));
        if (got <= 0) break;
        const std::size_t read = std::size_t(got) / sizeof(entries[0]);
        for (std::size_t i = 0; i < read; ++i, at += page) {
            const bool clean = (entries[i] & present) && (entries[i] & fileOrShared);
            if (clean && !runBegin) runBegin = at;
            if (!clean) drop(at);
        }
    }
    drop(at);
    ::close(map);
    return released;
}

std::size_t releaseProgramPages() {
    std::size_t released = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) -> int {
            // The first object is the program itself; its segments mapped without write access
            // are its code and constants (the relocated ones are written, so they stay).
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W)) continue;
                *static_cast<std::size_t*>(out) += releaseFilePages(
                    reinterpret_cast<const void*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
            }
            return 1;
        },
        &released);
    return released;
}

void beginStartupWork(QObject* context) {
    // The first frame waits for the core's CA list (the start-up trusts it before the root widget
    // runs): its parse on workers begins here, beside the window's and the bootstrap's own work.
    TervaneHttpOverrides::prepareCoreRoots();
    // Fontconfig's configuration and the system's font list, which the first text waits for; the
    // font database is shared between threads and locked.
    (void)QtConcurrent::run([] { (void)QFontDatabase::families(); });
    // The window opens on the primary screen; at another ratio the view decodes its own.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        precacheLaunchViewPicture(screen->devicePixelRatio(), context);
}

namespace {

// The outermost kit theme under the window: the application's, which the tray menu follows.
std::optional<vessa::ColorScheme> desktopProgramScheme(const QWidget* window) {
    const auto* theme = window ? window->findChild<vessa::Theme*>() : nullptr;
    if (!theme || !theme->data()) return std::nullopt;
    return theme->data()->colorScheme();
}

} // namespace

int runDesktopProgram(int argc, char** argv, EmbeddedWebViewFactory webViews) {
    // The web engine shares the application's OpenGL contexts; it must be said before the
    // application exists. The shared context is made when the first web page opens.
    deferSharedGlContext();
    QApplication app(argc, argv);
    // The service pages' web views for the whole run; the engine starts with the first one.
    ServiceScope webViewScope({embeddedWebViewFactoryService.overrideWithValue(std::move(webViews))});
    nameDesktopProgram();
    beginStartupWork(&app);
    // Closing or hiding the window leaves the program running (in the tray, or minimised without one).
    QApplication::setQuitOnLastWindowClosed(false);
    // Two decodes of the logo the first frame does not wait for.
    setDesktopProgramIcon(&app);
#ifdef __GLIBC__
    // The start-up's passing allocations (the CA list parsed on workers, the first configuration
    // run) leave free pages in the allocator's arenas; a program that then idles all day in the
    // tray hands them back once, when the start-up is long over, and lets go of the program's code
    // and constants the start-up ran through (the idle frames fault back the little they use).
    QTimer::singleShot(std::chrono::seconds(10), &app, [] {
        malloc_trim(0);
        releaseProgramPages();
    });
#endif
    // Where the desktop wants the window's own buttons; before the window draws them.
    loadDesktopButtonLayout(
        windowButtonLayoutSource(), QDBusConnection::sessionBus(),
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString());

    ChannelMessenger& messenger = ChannelMessenger::instance();
    // Never shown until the application asks for it, so a silent start shows nothing.
    auto window = std::make_unique<MainWindow>();
    // Animations stop while other windows cover it wholly.
    new WindowCoverWatch(window.get());
    LaunchAtStartupHandler launchAtStartup(messenger, autoLaunch());
    TrayPlugin tray(messenger);
    tray.followPanel(vessa::appearancePortal());
    tray.followTheme([w = window.get()] { return desktopProgramScheme(w); });
    WifiSsidPlugin wifi(messenger);
    WindowPlugin windowPlugin(messenger, [w = window.get()] { return w; });
    windowPlugin.publish();

#if QT_CONFIG(sessionmanager)
    // The session is ending: the application runs its orderly exit. The logout is not held up.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager&) {
        if (WindowPlugin* plugin = WindowPlugin::instance()) plugin->handleShouldTerminate();
    });
#endif

    EntryOptions options;
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    MainWindow* host = window.get();
    options.present = [host](QWidget* root) { host->setContent(root); };
    runMain(std::move(options));
    const int code = app.exec();
    window.reset();
    removeFilesAtExit();
    return code;
}

} // namespace orbelle
