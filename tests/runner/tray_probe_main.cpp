// A helper program for the tray host test: the tray channel's desktop side on a real display. It
// shows one tray item (icon, two title lines, a menu), reports the answer ("show: true") and each
// chosen menu item ("selected: <id>") on standard output, and runs until it is ended.
#include "app/common/async_utils.h"
#include "app/plugins/channel/method_channel.h"
#include "runner/desktop_program.h"
#include "runner/tray_plugin.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>

#include <cstdio>

namespace {

void trayProbeSay(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string trayProbeIcon() {
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x80, 0xF0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

QCoro::Task<void> trayProbeShow(orbelle::MethodChannel channel) {
    orbelle::Json args = orbelle::Json::object();
    args["id"] = "orbelle";
    args["toolTip"] = "Orbelle VPN";
    args["title"] = "\xE2\x86\x91 1 KB/s\n\xE2\x86\x93 2 KB/s";
    args["icon"] = orbelle::Json{
        {"size", 18},
        {"reps", orbelle::Json::array({orbelle::Json{{"scale", 1.0}, {"bytes", trayProbeIcon()}}})}};
    args["menu"] = orbelle::Json::parse(R"([
        {"type": "action", "id": 1024, "label": "Show", "detail": "Ctrl+Alt+S"},
        {"type": "checkbox", "id": 1025, "label": "Rule", "checked": true, "group": 1},
        {"type": "checkbox", "id": 1026, "label": "Global", "checked": false, "group": 1},
        {"type": "separator"},
        {"type": "submenu", "id": 3, "label": "More", "items": [{"type": "action", "id": 2000, "label": "Inner"}]},
        {"type": "action", "id": 1030, "label": "Quit"}
    ])");
    const orbelle::Json answer = co_await channel.invokeMethod("show", std::move(args));
    trayProbeSay("show: " + answer.dump());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orbelle::nameDesktopProgram();
    QApplication::setQuitOnLastWindowClosed(false);
    orbelle::ChannelMessenger messenger;
    orbelle::TrayPlugin tray(messenger);
    orbelle::MethodChannel channel("tray", orbelle::ChannelSide::application, messenger);
    channel.setMethodCallHandler([](orbelle::MethodCall call) -> QCoro::Task<orbelle::Json> {
        if (call.method == "onMenuItemSelected") trayProbeSay("selected: " + call.arguments["id"].dump());
        if (call.method == "onMenuRequested") trayProbeSay("menu requested");
        co_return orbelle::Json();
    });
    QTimer::singleShot(
        0, [channel] { orbelle::detachFor(orbelle::TaskGuard::process(), trayProbeShow(channel)); });
    return app.exec();
}
