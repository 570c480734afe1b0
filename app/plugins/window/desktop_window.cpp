/*
 * Drives the desktop program's window with JSON calls and hands its events to the registered
 * listeners. Outgoing methods pass through call, which drops the answer, or through invoke, which
 * refuses null before invokeBool or getBounds checks the type. setAlignment joins several parts:
 * it asks the channel for the window's size, takes displays and pointer from DisplayGeometry, and
 * sends back a position alone. In the other direction handlePlatformCall turns an event's name
 * into a WindowEvent, and deliver uses its numeric value to pick the listener method.
 */
#include "app/plugins/window/desktop_window.h"

#include "app/common/errors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace orbelle {

std::optional<WindowEvent> windowEventFromWireName(std::string_view text) {
    return enumFromWire<WindowEvent>(text);
}

namespace {

class QtDisplayGeometry final : public DisplayGeometry {
public:
    // primaryScreen() is null when no display is connected; a default DisplayInfo then stands in,
    // so callers need no null check.
    DisplayInfo primaryDisplay() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? infoOf(*screen) : DisplayInfo{};
    }
    std::vector<DisplayInfo> allDisplays() const override {
        std::vector<DisplayInfo> out;
        for (const QScreen* screen : QGuiApplication::screens())
            out.push_back(infoOf(*screen));
        return out;
    }
    QPointF cursorScreenPoint() const override { return QCursor::pos(); }

private:
    // Carries the full screen size next to the area left free by panels and docks. A 1920x1080
    // screen with a 40 pixel bar at the top gives the size 1920x1080 and a free area of 1920x1040
    // at (0, 40).
    static DisplayInfo infoOf(const QScreen& screen) {
        const QRect available = screen.availableGeometry();
        return DisplayInfo{QSizeF(screen.geometry().size()), QPointF(available.topLeft()),
                           QSizeF(available.size())};
    }
};

// Half-open, so a pointer on the edge between two displays belongs to one of them only.
bool windowDisplayContains(const DisplayInfo& display, QPointF point) {
    // visiblePosition must be set, as it is read without a test; setAlignment checks it before
    // calling.
    const QPointF origin = *display.visiblePosition;
    return point.x() >= origin.x() && point.x() < origin.x() + display.size.width() &&
           point.y() >= origin.y() && point.y() < origin.y() + display.size.height();
}

Json windowValueArgument(bool value) {
    Json args = Json::object();
    args["value"] = value;
    return args;
}

// A missing key and a value of another type fail alike; whole numbers are accepted and widened to
// double. The method name serves only the error text.
double windowNumberAt(const Json& map, const char* key, const std::string& method) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        throw FormatException(method + " answered without a number for \"" + key + "\"");
    return it->get<double>();
}

} // namespace

DisplayGeometry& DisplayGeometry::system() {
    // Built on the first call and kept until the program exits, so the returned reference can be
    // held.
    static QtDisplayGeometry geometry;
    return geometry;
}

// Centres the window in the visible area, or in the full size at (0, 0) where that area is
// unknown. An 800x600 window in 1920x1040 at (0, 40) lands at x = 1120 / 2 = 560 and y = 40 + 440
// / 2 = 260. A window larger than the area gets a negative offset and overhangs equally on both
// sides: 2000 wide in 1920 starts at -40.
QPointF calcWindowPosition(QSizeF windowSize, const DisplayInfo& display) {
    const QSizeF visible = display.visibleSize.value_or(display.size);
    const QPointF origin = display.visiblePosition.value_or(QPointF(0, 0));
    return QPointF(origin.x() + (visible.width() - windowSize.width()) / 2,
                   origin.y() + (visible.height() - windowSize.height()) / 2);
}

DesktopWindow::DesktopWindow(ChannelMessenger& messenger, const DisplayGeometry& displays)
    : channel_("window", ChannelSide::application, messenger), displays_(displays) {
    channel_.setMethodCallHandler([this](MethodCall call) { return handlePlatformCall(std::move(call)); });
}

DesktopWindow::~DesktopWindow() {
    // The handler captured this, so it must be gone before the members it uses are destroyed.
    channel_.setMethodCallHandler({});
}

// For commands whose answer carries nothing: the value is dropped, but an exception from the
// channel still reaches the caller.
QCoro::Task<void> DesktopWindow::call(std::string method, Json arguments) {
    co_await channel_.invokeMethod(std::move(method), std::move(arguments));
}

QCoro::Task<Json> DesktopWindow::invoke(std::string method, Json arguments) {
    // The name is copied and not moved, because the error text below still needs it.
    Json answer = co_await channel_.invokeMethod(method, std::move(arguments));
    if (answer.is_null()) throw PlatformException("bad_result", method + " answered null");
    co_return answer;
}

// There is no lenient conversion: 0, 1 or "true" throws just as null does in invoke.
QCoro::Task<bool> DesktopWindow::invokeBool(std::string method, Json arguments) {
    Json answer = co_await invoke(method, std::move(arguments));
    if (!answer.is_boolean())
        throw FormatException(method + " answered " + answer.dump() + ", not a boolean");
    co_return answer.get<bool>();
}

// The member's own name, turned into a string, is the method name on the channel. Renaming such a
// member therefore changes the message too, and the receiving side has to follow.
#define ORBELLE_DEFINE_WINDOW_COMMAND(member)                                                                \
    QCoro::Task<void> DesktopWindow::member() {                                                              \
        co_await call(#member);                                                                              \
    }
// The same naming rule for questions; their answer must be a boolean, or the call throws.
#define ORBELLE_DEFINE_WINDOW_QUESTION(member)                                                               \
    QCoro::Task<bool> DesktopWindow::member() {                                                              \
        co_return co_await invokeBool(#member);                                                              \
    }
// Each name in the two lists gets its definition here, so a new plain command or question needs
// only a list entry. Methods that build arguments are written out below.
ORBELLE_WINDOW_COMMANDS(ORBELLE_DEFINE_WINDOW_COMMAND)
ORBELLE_WINDOW_QUESTIONS(ORBELLE_DEFINE_WINDOW_QUESTION)
#undef ORBELLE_DEFINE_WINDOW_COMMAND
#undef ORBELLE_DEFINE_WINDOW_QUESTION

QCoro::Task<void> DesktopWindow::show() {
    Json args = Json::object();
    args["inactive"] = false;
    co_await call("show", std::move(args));
}

QCoro::Task<void> DesktopWindow::setFullScreen(bool value) {
    co_await call("setFullScreen", windowValueArgument(value));
}

QCoro::Task<bool> DesktopWindow::isEffectSupported(WindowEffect effect) {
    Json args = Json::object();
    args["effect"] = std::string(enumName(effect));
    co_return co_await invokeBool("isEffectSupported", std::move(args));
}

// All four numbers are required; there is no default for a missing one, and the call throws
// instead of giving a partial rectangle.
QCoro::Task<QRectF> DesktopWindow::getBounds() {
    const std::string method = "getBounds";
    Json answer = co_await invoke(method);
    if (!answer.is_object()) throw FormatException(method + " answered " + answer.dump() + ", not a map");
    co_return QRectF(windowNumberAt(answer, "x", method), windowNumberAt(answer, "y", method),
                     windowNumberAt(answer, "width", method), windowNumberAt(answer, "height", method));
}

QCoro::Task<QSizeF> DesktopWindow::getSize() {
    // Size has no message of its own, so an answer with a bad "x" or "y" fails here as well.
    const QRectF bounds = co_await getBounds();
    co_return bounds.size();
}

// An absent part leaves its keys out of the message instead of sending zeros, which is how
// setAlignment moves the window without giving a size. With both absent an empty object is still
// sent.
QCoro::Task<void> DesktopWindow::setBounds(std::optional<QPointF> position, std::optional<QSizeF> size) {
    Json args = Json::object();
    if (position) {
        args["x"] = position->x();
        args["y"] = position->y();
    }
    if (size) {
        args["width"] = size->width();
        args["height"] = size->height();
    }
    co_await call("setBounds", std::move(args));
}

QCoro::Task<void> DesktopWindow::setMinimumSize(QSizeF size) {
    Json args = Json::object();
    args["width"] = size.width();
    args["height"] = size.height();
    co_await call("setMinimumSize", std::move(args));
}

QCoro::Task<void> DesktopWindow::setTitleBarStyle(TitleBarStyle style) {
    Json args = Json::object();
    args["style"] = std::string(enumName(style));
    args["windowButtonVisibility"] = true;
    co_await call("setTitleBarStyle", std::move(args));
}

QCoro::Task<void> DesktopWindow::setPreventClose(bool value) {
    co_await call("setPreventClose", windowValueArgument(value));
}

QCoro::Task<void> DesktopWindow::setSkipTaskbar(bool value) {
    co_await call("setSkipTaskbar", windowValueArgument(value));
}

QCoro::Task<void> DesktopWindow::setEffect(WindowEffect effect, WindowBrightness brightness) {
    Json args = Json::object();
    args["effect"] = std::string(enumName(effect));
    // Sent as an explicit null, so the key is present although callers cannot choose a tint.
    args["tint"] = nullptr;
    args["brightness"] = std::string(enumName(brightness));
    co_await call("setEffect", std::move(args));
}

// Centres the window on the display under the pointer, or on the primary one when no display
// matches. The size is awaited first; displays and pointer are then read without a suspension in
// between, so they belong to the same moment.
QCoro::Task<void> DesktopWindow::setAlignment() {
    const QSizeF windowSize = co_await getSize();
    const DisplayInfo primary = displays_.primaryDisplay();
    const std::vector<DisplayInfo> displays = displays_.allDisplays();
    const QPointF cursor = displays_.cursorScreenPoint();
    // Points at primary or at an element of displays; both are locals that outlive its use.
    const DisplayInfo* target = &primary;
    for (const DisplayInfo& display : displays) {
        if (display.visiblePosition && windowDisplayContains(display, cursor)) {
            target = &display;
            break;
        }
    }
    const QPointF position = calcWindowPosition(windowSize, *target);
    co_await setBounds(position, std::nullopt);
}

// The pointer is not owned: a listener has to be removed before it is destroyed. Adding it twice
// makes it hear each event twice.
void DesktopWindow::addListener(WindowListener* listener) {
    listeners_.push_back(listener);
}

// Takes off one registration at a time, so a listener added twice still hears events after one
// removal. An unknown pointer is ignored.
void DesktopWindow::removeListener(WindowListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

QCoro::Task<Json> DesktopWindow::handlePlatformCall(MethodCall call) {
    // A wrong method is an error to the sender, whereas an "onEvent" with a missing, non-text or
    // unknown name is answered with null and reaches no listener.
    if (call.method != "onEvent") throw MissingPluginException(call.method + " is not an event");
    std::optional<WindowEvent> event;
    if (call.arguments.is_object()) {
        auto name = call.arguments.find("name");
        if (name != call.arguments.end() && name->is_string())
            event = windowEventFromWireName(name->get_ref<const std::string&>());
    }
    if (event) deliver(*event);
    co_return Json();
}

void DesktopWindow::deliver(WindowEvent event) {
    using Method = void (WindowListener::*)();
    // Indexed by the enum's numeric value, so the order must match the declaration of WindowEvent:
    // 0 calls onWindowClose, 9 calls onWindowGeometryChanged. A new event needs its entry at the
    // same position, as the lookup has no range check.
    static constexpr Method kMethods[] = {
        &WindowListener::onWindowClose,
        &WindowListener::onWindowFocus,
        &WindowListener::onWindowBlur,
        &WindowListener::onWindowShow,
        &WindowListener::onWindowHide,
        &WindowListener::onWindowMaximize,
        &WindowListener::onWindowUnmaximize,
        &WindowListener::onWindowMinimize,
        &WindowListener::onWindowRestore,
        &WindowListener::onWindowGeometryChanged,
        &WindowListener::onWindowEnterFullScreen,
        &WindowListener::onWindowLeaveFullScreen,
        &WindowListener::onWindowShouldTerminate,
        &WindowListener::onWindowActivate,
    };
    const Method method = kMethods[static_cast<std::size_t>(event)];
    // A copy: listeners may add or remove listeners while the event goes round. One removed by an
    // earlier listener is skipped; one added meanwhile waits for the next event.
    const std::vector<WindowListener*> snapshot = listeners_;
    for (WindowListener* listener : snapshot) {
        // Only the pointers are compared, so a listener that was removed and destroyed during this
        // round is not dereferenced.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
        (listener->*method)();
    }
}

const Service<DesktopWindow> desktopWindowService{"desktopWindow"};

DesktopWindow& desktopWindow() {
    return desktopWindowService.get();
}

} // namespace orbelle
