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
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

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

std::size_t releaseProgramRelocations() {
    std::size_t released = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) -> int {
            // The first object is the program itself.
            const ElfW(Dyn)* dynamic = nullptr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
                    dynamic =
                        reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            std::uintptr_t table = 0;
            std::size_t size = 0;
            for (const ElfW(Dyn)* d = dynamic; d && d->d_tag != DT_NULL; ++d) {
                if (d->d_tag == DT_RELA) table = d->d_un.d_ptr;
                if (d->d_tag == DT_RELASZ) size = d->d_un.d_val;
            }
            if (!table || !size) return 1;
            // The loader may have turned the entry into an address already.
            if (table < info->dlpi_addr) table += info->dlpi_addr;
            // Only whole pages of the table: its neighbours (symbols, unwind tables) stay.
            const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
            const std::uintptr_t begin = (table + page - 1) & ~(page - 1);
            const std::uintptr_t end = (table + size) & ~(page - 1);
            // Read-only file pages, never written: dropped from the page tables, they would come
            // back from the file if anything read them again.
            if (end > begin && ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
                *static_cast<std::size_t*>(out) = end - begin;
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
    // tray hands them back once, when the start-up is long over, and the relocation table with them.
    QTimer::singleShot(std::chrono::seconds(10), &app, [] {
        malloc_trim(0);
        releaseProgramRelocations();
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
