/*
 * Serves the "window" channel and reports the application's lifecycle state on a second one. A
 * method call is looked up by name in a table of handlers, which read their arguments and then act
 * on the WindowController; window events come back from the controller and are sent out as
 * "onEvent". Visibility and activation changes meet in scheduleLifecycle, which gathers those of
 * one event loop turn into a single reportLifecycle. The application has to call
 * "ensureInitialized" before methods that need the window, since the controller throws while none
 * is bound.
 */
#include "runner/window_plugin.h"

#include "app/common/async_utils.h"
#include "runner/main_window.h"
#include "runner/plugin_arguments.h"

#include <QGuiApplication>
#include <QTimer>

#include <cmath>

namespace orbelle {

namespace {

// One slot for the whole process, returned by reference so that publish and the destructor can
// write to it. It does not own the plugin.
WindowPlugin*& publishedWindowPlugin() {
    static WindowPlugin* plugin = nullptr;
    return plugin;
}

WindowEffect windowEffectArgument(const Arguments& args) {
    const std::optional<std::string> name = args.optionalString("effect");
    // A missing name and an unknown one give the same ArgumentError.
    if (!name) throw ArgumentError("effect");
    const std::optional<WindowEffect> effect = enumFromName<WindowEffect>(*name);
    if (!effect) throw ArgumentError("effect");
    return *effect;
}

// Only the plain window and a see-through one can be drawn here; the blurred and glass materials
// have no counterpart in the desktop's compositors that a program can ask for.
bool windowEffectSupported(WindowEffect effect) {
    return effect == WindowEffect::none || effect == WindowEffect::transparent;
}

// Splits 0xAARRGGBB into its bytes: 0x80112233 becomes red 17, green 34, blue 51, alpha 128. The
// cast keeps the low 32 bits, so a colour that arrives as a negative number works too: -1 is
// opaque white.
QColor windowTintColor(std::int64_t argb) {
    const auto v = static_cast<std::uint32_t>(argb);
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
}

bool windowOnWayland() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

} // namespace

WindowPlugin::WindowPlugin(ChannelMessenger& messenger, WindowSource window)
    : channel_("window", ChannelSide::platform, messenger),
      lifecycle_(kLifecycleChannel, ChannelSide::platform, messenger), window_(std::move(window)),
      active_(QGuiApplication::applicationState() == Qt::ApplicationActive),
      alive_(std::make_shared<WindowPlugin*>(this)) {
    // alive_ is a token for this object's lifetime. The callbacks hold it weakly and drop the
    // event once it has gone.
    std::weak_ptr<WindowPlugin*> weak = alive_;
    controller_.onEvent = [weak](const std::string& name) {
        if (auto self = weak.lock()) (*self)->sendEvent(name);
    };
    controller_.onVisibilityChanged = [weak] {
        if (auto self = weak.lock()) (*self)->scheduleLifecycle();
    };
    // One change can set off both this and onVisibilityChanged; the pending flag in
    // scheduleLifecycle merges them into one report.
    controller_.onBecameVisible = [weak] {
        if (auto self = weak.lock()) (*self)->scheduleLifecycle();
    };
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // With this as the context object, Qt ends the connection when the plugin is destroyed.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            applicationActivityChanged(state == Qt::ApplicationActive);
        });
    }
    channel_.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

WindowPlugin::~WindowPlugin() {
    channel_.setMethodCallHandler({});
    // Clears the slot only if it still holds this plugin, so destroying an older one leaves a
    // newer published one in place.
    if (publishedWindowPlugin() == this) publishedWindowPlugin() = nullptr;
}

WindowPlugin* WindowPlugin::instance() {
    return publishedWindowPlugin();
}

void WindowPlugin::publish() {
    publishedWindowPlugin() = this;
}

void WindowPlugin::sendEvent(const std::string& name) const {
    Json args = Json::object();
    args["name"] = name;
    channel_.invokeMethodWithoutReply("onEvent", std::move(args));
}

// Only tells the application; nothing is closed or ended here.
void WindowPlugin::handleShouldTerminate() {
    sendEvent("should-terminate");
}

void WindowPlugin::handleReopen() {
    sendEvent("activate");
}

void WindowPlugin::applicationActivityChanged(bool active) {
    active_ = active;
    scheduleLifecycle();
}

void WindowPlugin::scheduleLifecycle() {
    // On the next turn: a window that is hidden and shown again within one turn (a change of its
    // flags) reports nothing.
    if (lifecyclePending_) return;
    lifecyclePending_ = true;
    std::weak_ptr<WindowPlugin*> weak = alive_;
    // A zero timer fires once control is back in the event loop, so the report sees the state left
    // at the end of the turn.
    QTimer::singleShot(0, this, [weak] {
        if (auto self = weak.lock()) (*self)->reportLifecycle();
    });
}

void WindowPlugin::reportLifecycle() {
    // Cleared first, so a change that comes in while this report is being sent schedules another.
    lifecyclePending_ = false;
    // Leaves reported_ untouched; "ensureInitialized" schedules the first report once there is a
    // window.
    if (!controller_.isBound()) return;
    const MainWindow& w = controller_.bound();
    // Qt calls a minimised window visible, so that bit is tested separately and counts as hidden.
    const bool visible = w.isVisible() && !(w.windowState() & Qt::WindowMinimized);
    // Visibility outranks activation: a hidden window reports hidden even while the application is
    // active, and a visible one is resumed or inactive depending on active_.
    const char* state = !visible ? kLifecycleHidden : active_ ? kLifecycleResumed : kLifecycleInactive;
    if (reported_ == state) return;
    reported_ = state;
    lifecycle_.send(state);
}

QCoro::Task<Json> WindowPlugin::handle(MethodCall call) {
    // The lookup comes before the arguments are read, so an unknown method is reported as missing
    // whatever it was sent with.
    const auto& table = handlers();
    auto it = table.find(call.method);
    if (it == table.end())
        throw MissingPluginException("No implementation found for method " + call.method +
                                     " on channel window");
    const Arguments args(call.arguments);
    co_return answerPluginCall(call.method, [&] { return it->second(args); });
}

// Builds the table on the first call and returns the same one afterwards. The handlers refer to
// controller_ and this, so the table must not outlive the plugin.
const std::map<std::string, WindowPlugin::Handler>& WindowPlugin::handlers() {
    if (!handlers_.empty()) return handlers_;
    WindowController& c = controller_;
    auto& h = handlers_;
    h["show"] = [&c](const Arguments& a) {
        // Here and in the handlers below, arguments are read before the window is touched, so a
        // call that fails on an argument has changed nothing.
        const bool inactive = a.requiredBool("inactive");
        c.show(inactive);
        return Json();
    };
    h["hide"] = [&c](const Arguments&) {
        c.hide();
        return Json();
    };
    h["isVisible"] = [&c](const Arguments&) { return Json(c.bound().isVisible()); };
    h["focus"] = [&c](const Arguments&) {
        MainWindow& w = c.bound();
        w.raise();
        w.activateWindow();
        return Json();
    };
    h["close"] = [&c](const Arguments&) {
        // Goes through the ordinary close event, so the controller sends "close" and the close
        // guard applies. The call answers normally even when the guard keeps the window open.
        c.bound().close();
        return Json();
    };
    h["setPreventClose"] = [&c](const Arguments& a) {
        const bool value = a.requiredBool("value");
        // Called for its check alone: it throws when no window is bound, so the guard cannot be
        // set too early.
        c.bound();
        c.setPreventClose(value);
        return Json();
    };
    h["isMaximized"] = [&c](const Arguments&) { return Json(c.bound().isMaximized()); };
    h["maximize"] = [&c](const Arguments&) {
        MainWindow& w = c.bound();
        // Adds one bit and keeps the others, so a minimised window stays minimised and is
        // maximised once restored.
        if (!w.isMaximized()) w.setWindowState(w.windowState() | Qt::WindowMaximized);
        return Json();
    };
    h["unmaximize"] = [&c](const Arguments&) {
        MainWindow& w = c.bound();
        if (w.isMaximized()) w.setWindowState(w.windowState() & ~Qt::WindowMaximized);
        return Json();
    };
    h["isMinimized"] = [&c](const Arguments&) { return Json(c.bound().isMinimized()); };
    h["minimize"] = [&c](const Arguments&) {
        // This also shows a hidden window, in its minimised state.
        c.bound().showMinimized();
        return Json();
    };
    h["restore"] = [&c](const Arguments&) {
        MainWindow& w = c.bound();
        // Unlike "show", this does not raise or activate the window, and a hidden one stays
        // hidden.
        if (w.isMinimized()) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        return Json();
    };
    h["isFullScreen"] = [&c](const Arguments&) { return Json(c.bound().isFullScreen()); };
    h["setFullScreen"] = [&c](const Arguments& a) {
        const bool value = a.requiredBool("value");
        MainWindow& w = c.bound();
        // The exclusive or flips the bit, which is right only because the test has found that it
        // differs from the wanted value. The maximised bit stays, so leaving full screen returns
        // to a maximised window.
        if (w.isFullScreen() != value) w.setWindowState(w.windowState() ^ Qt::WindowFullScreen);
        return Json();
    };
    h["getBounds"] = [&c](const Arguments&) { return c.getBounds(); };
    h["setBounds"] = [&c](const Arguments& a) {
        // Each value may be missing; setBounds then leaves out the pair it belongs to. A call with
        // x, width and height resizes and does not move.
        const auto x = a.optionalDouble("x");
        const auto y = a.optionalDouble("y");
        const auto width = a.optionalDouble("width");
        const auto height = a.optionalDouble("height");
        c.setBounds(x, y, width, height);
        return Json();
    };
    // Wayland compositors place windows themselves.
    h["isPositionSupported"] = [&c](const Arguments&) {
        c.bound();
        return Json(!windowOnWayland());
    };
    h["setMinimumSize"] = [&c](const Arguments& a) {
        const double width = a.requiredDouble("width");
        const double height = a.requiredDouble("height");
        c.bound().setMinimumSize(int(std::lround(width)), int(std::lround(height)));
        return Json();
    };
    h["isAlwaysOnTop"] = [&c](const Arguments&) {
        // Read from the window's own flags, so there is no second copy to keep in step.
        return Json(c.bound().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    };
    h["setAlwaysOnTop"] = [&c](const Arguments& a) {
        const bool value = a.requiredBool("value");
        c.bound().changeWindowFlag(Qt::WindowStaysOnTopHint, value);
        return Json();
    };
    h["setTitleBarStyle"] = [&c](const Arguments& a) {
        const std::string style = a.requiredString("style");
        const bool buttons = a.requiredBool("windowButtonVisibility");
        c.setTitleBarStyle(style, buttons);
        return Json();
    };
    // A hidden window has no taskbar entry anyway; the wish is only kept.
    h["setSkipTaskbar"] = [this, &c](const Arguments& a) {
        const bool value = a.requiredBool("value");
        c.bound();
        skipTaskbar_ = value;
        return Json();
    };
    h["setRoundedCorners"] = [&c](const Arguments& a) {
        // The value is read and the binding checked, but nothing about the window changes.
        a.requiredBool("value");
        c.bound();
        return Json();
    };
    h["isEffectSupported"] = [&c](const Arguments& a) {
        const WindowEffect effect = windowEffectArgument(a);
        c.bound();
        return Json(windowEffectSupported(effect));
    };
    h["setEffect"] = [&c](const Arguments& a) {
        const WindowEffect effect = windowEffectArgument(a);
        const std::optional<std::int64_t> tint = a.optionalInt("tint");
        const std::optional<std::string> brightness = a.optionalString("brightness");
        std::optional<WindowBrightness> appearance;
        // A missing brightness leaves the appearance empty, while an unknown name is an error.
        if (brightness) {
            appearance = enumFromName<WindowBrightness>(*brightness);
            if (!appearance) throw ArgumentError("brightness");
        }
        c.bound();
        // Refused before setEffect runs, so the effect set earlier stays in force.
        if (!windowEffectSupported(effect))
            throw PluginError("unsupported", "effect " + std::string(enumName(effect)) + " is not supported");
        c.setEffect(effect, tint ? std::optional<QColor>(windowTintColor(*tint)) : std::nullopt, appearance);
        return Json();
    };
    h["startDragging"] = [&c](const Arguments&) {
        c.startDragging();
        return Json();
    };
    h["ensureInitialized"] = [this, &c](const Arguments&) {
        // The window is asked for at call time, as it may not exist yet when the plugin is built.
        // A missing source and a null window fail alike, and a later call can still succeed.
        MainWindow* window = window_ ? window_() : nullptr;
        if (!window) throw PluginError("not_initialized", "no window for the Flutter view");
        // Has to be read before binding, which changes the answer. Only the first binding needs a
        // report of its own; later changes arrive through the controller's callbacks.
        const bool first = !c.isBound();
        c.ensureInitialized(*window);
        if (first) scheduleLifecycle();
        return Json();
    };
    return handlers_;
}

} // namespace orbelle
