#include "runner/desktop_program.h"

#include "app/common/app_path.h"
#include "app/main.h"
#include "app/services/auto_launch.h"
#include "runner/launch_at_startup.h"
#include "runner/main_window.h"
#include "runner/tray_plugin.h"
#include "runner/wifi_ssid_plugin.h"
#include "runner/window_cover.h"
#include "runner/window_plugin.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QSessionManager>

#include <memory>

namespace orbelle {

namespace {

void setDesktopProgramIcon() {
    const QString icon =
        QString::fromStdString(appPath().executableDirPath()) + "/assets/images/tray/unix/2.0x/status_2.png";
    if (QFileInfo::exists(icon)) QApplication::setWindowIcon(QIcon(icon));
}

} // namespace

int runDesktopProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("OrbelleVPN");
    QApplication::setOrganizationName("Orbelle");
    // The application id Wayland compositors and docks match against orbelle.desktop.
    QGuiApplication::setDesktopFileName("orbelle");
    // Closing or hiding the window leaves the program running in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    setDesktopProgramIcon();

    ChannelMessenger& messenger = ChannelMessenger::instance();
    // Never shown until the application asks for it, so a silent start shows nothing.
    auto window = std::make_unique<MainWindow>();
    // Animations stop while other windows cover it wholly.
    new WindowCoverWatch(window.get());
    LaunchAtStartupHandler launchAtStartup(messenger, autoLaunch());
    TrayPlugin tray(messenger);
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
    return code;
}

} // namespace orbelle
