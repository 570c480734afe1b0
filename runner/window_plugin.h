// The desktop program's side of the "window" channel: the main window's commands and queries, its
// events sent back as "onEvent" {"name": ...}, and the application's lifecycle ("resumed",
// "inactive", "hidden") reported on the lifecycle channel from the application's activity and the
// window's visibility.
//
//   WindowPlugin plugin(messenger, [&] { return &mainWindow; });
//   plugin.handleShouldTerminate();   // the session asks the program to quit
#pragma once

#include "app/plugins/channel/method_channel.h"
#include "runner/window_controller.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orbelle {

class Arguments;
class MainWindow;

class WindowPlugin : public QObject {
public:
    // Gives the window that shows the application's root widget; null while there is none.
    using WindowSource = std::function<MainWindow*()>;

    WindowPlugin(ChannelMessenger& messenger, WindowSource window);
    ~WindowPlugin() override;
    WindowPlugin(const WindowPlugin&) = delete;
    WindowPlugin& operator=(const WindowPlugin&) = delete;

    // The registered plugin, for the session's quit request and for a reopen; null before.
    static WindowPlugin* instance();
    // Publishes this plugin as instance() (the runner does it once, last of the plugins).
    void publish();

    // "should-terminate": the session asked the program to quit.
    void handleShouldTerminate();
    // "activate": the running program was started again.
    void handleReopen();
    // The application became active or inactive; the lifecycle follows on the next turn.
    void applicationActivityChanged(bool active);

    WindowController& controller() { return controller_; }
    // The last lifecycle text sent, none before the first.
    const std::optional<std::string>& reportedLifecycle() const { return reported_; }

private:
    using Handler = std::function<Json(const Arguments& args)>;
    QCoro::Task<Json> handle(MethodCall call);
    const std::map<std::string, Handler>& handlers();
    void sendEvent(const std::string& name) const;
    void scheduleLifecycle();
    void reportLifecycle();

    MethodChannel channel_;
    StringMessageChannel lifecycle_;
    WindowSource window_;
    WindowController controller_;
    std::map<std::string, Handler> handlers_;
    bool active_;
    bool lifecyclePending_ = false;
    bool skipTaskbar_ = false;
    std::optional<std::string> reported_;
    std::shared_ptr<WindowPlugin*> alive_;
};

} // namespace orbelle
