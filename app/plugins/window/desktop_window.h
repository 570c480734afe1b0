// The application's handle on its main window: commands and queries over the "window" channel to
// the desktop program, and the program's window events delivered to registered listeners.
//
//   co_await desktopWindow().setBounds(std::nullopt, QSizeF(1280, 880));
//   bool visible = co_await desktopWindow().isVisible();   // "bad_result" when answered null
#pragma once

#include "app/common/service.h"
#include "app/enum/enum_table.h"
#include "app/plugins/channel/method_channel.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

enum class TitleBarStyle { normal, hidden };
ORBELLE_ENUM(TitleBarStyle, {TitleBarStyle::normal, "normal"}, {TitleBarStyle::hidden, "hidden"});

enum class WindowEffect { none, transparent, blur, acrylic, mica, glass };
ORBELLE_ENUM(WindowEffect, {WindowEffect::none, "none"}, {WindowEffect::transparent, "transparent"},
             {WindowEffect::blur, "blur"}, {WindowEffect::acrylic, "acrylic"}, {WindowEffect::mica, "mica"},
             {WindowEffect::glass, "glass"});

// The appearance a window effect is drawn for.
enum class WindowBrightness { light, dark };
ORBELLE_ENUM(WindowBrightness, {WindowBrightness::light, "light"}, {WindowBrightness::dark, "dark"});

enum class WindowEvent {
    close,
    focus,
    blur,
    show,
    hide,
    maximize,
    unmaximize,
    minimize,
    restore,
    geometryChanged,
    enterFullScreen,
    leaveFullScreen,
    shouldTerminate,
    activate,
};
ORBELLE_ENUM_WIRE(WindowEvent, {WindowEvent::close, "close"}, {WindowEvent::focus, "focus"},
                  {WindowEvent::blur, "blur"}, {WindowEvent::show, "show"}, {WindowEvent::hide, "hide"},
                  {WindowEvent::maximize, "maximize"}, {WindowEvent::unmaximize, "unmaximize"},
                  {WindowEvent::minimize, "minimize"}, {WindowEvent::restore, "restore"},
                  {WindowEvent::geometryChanged, "geometryChanged", "geometry-changed"},
                  {WindowEvent::enterFullScreen, "enterFullScreen", "enter-full-screen"},
                  {WindowEvent::leaveFullScreen, "leaveFullScreen", "leave-full-screen"},
                  {WindowEvent::shouldTerminate, "shouldTerminate", "should-terminate"},
                  {WindowEvent::activate, "activate"});

// The event with that wire name; none for any other text.
std::optional<WindowEvent> windowEventFromWireName(std::string_view text);

// Receives the window's events; every method does nothing unless overridden.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowClose() {}
    virtual void onWindowFocus() {}
    virtual void onWindowBlur() {}
    virtual void onWindowShow() {}
    virtual void onWindowHide() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowMinimize() {}
    virtual void onWindowRestore() {}
    virtual void onWindowGeometryChanged() {}
    virtual void onWindowEnterFullScreen() {}
    virtual void onWindowLeaveFullScreen() {}
    virtual void onWindowShouldTerminate() {}
    virtual void onWindowActivate() {}
};

// A display as the window's alignment sees it; the visible area leaves out panels and docks.
struct DisplayInfo {
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
};

// Where the displays are and where the pointer is; the real one asks Qt's screens and cursor.
class DisplayGeometry {
public:
    virtual ~DisplayGeometry() = default;
    virtual DisplayInfo primaryDisplay() const = 0;
    virtual std::vector<DisplayInfo> allDisplays() const = 0;
    virtual QPointF cursorScreenPoint() const = 0;

    static DisplayGeometry& system();
};

// The top-left corner that centres a window of `windowSize` in the display's visible area.
QPointF calcWindowPosition(QSizeF windowSize, const DisplayInfo& display);

class DesktopWindow {
public:
    explicit DesktopWindow(ChannelMessenger& messenger = ChannelMessenger::instance(),
                           const DisplayGeometry& displays = DisplayGeometry::system());
    virtual ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // The calls that send their name (the member's) and nothing else, each an entry X(member): the
    // commands answer nothing, the questions a boolean.
#define ORBELLE_WINDOW_COMMANDS(X)                                                                           \
    X(ensureInitialized)                                                                                     \
    X(hide)                                                                                                  \
    X(focus)                                                                                                 \
    X(close)                                                                                                 \
    X(minimize)                                                                                              \
    X(maximize)                                                                                              \
    X(unmaximize)                                                                                            \
    X(startDragging)
#define ORBELLE_WINDOW_QUESTIONS(X)                                                                          \
    X(isVisible)                                                                                             \
    X(isMaximized)                                                                                           \
    X(isMinimized)                                                                                           \
    X(isFullScreen)                                                                                          \
    X(isAlwaysOnTop)
#define ORBELLE_DECLARE_WINDOW_COMMAND(member) virtual QCoro::Task<void> member();
#define ORBELLE_DECLARE_WINDOW_QUESTION(member) virtual QCoro::Task<bool> member();
    ORBELLE_WINDOW_COMMANDS(ORBELLE_DECLARE_WINDOW_COMMAND)
    ORBELLE_WINDOW_QUESTIONS(ORBELLE_DECLARE_WINDOW_QUESTION)
#undef ORBELLE_DECLARE_WINDOW_COMMAND
#undef ORBELLE_DECLARE_WINDOW_QUESTION
    virtual QCoro::Task<void> show();
    virtual QCoro::Task<void> setFullScreen(bool value);
    virtual QCoro::Task<bool> isEffectSupported(WindowEffect effect);
    virtual QCoro::Task<QRectF> getBounds();
    virtual QCoro::Task<QSizeF> getSize();
    // Sends only the parts given: a position alone moves, a size alone resizes.
    virtual QCoro::Task<void> setBounds(std::optional<QPointF> position, std::optional<QSizeF> size);
    virtual QCoro::Task<void> setMinimumSize(QSizeF size = QSizeF(380, 400));
    virtual QCoro::Task<void> setTitleBarStyle(TitleBarStyle style);
    virtual QCoro::Task<void> setPreventClose(bool value);
    virtual QCoro::Task<void> setSkipTaskbar(bool value);
    virtual QCoro::Task<void> setEffect(WindowEffect effect, WindowBrightness brightness);
    // Centres the window on the display under the pointer.
    virtual QCoro::Task<void> setAlignment();

    // A listener added twice is called twice; removing takes away one registration.
    void addListener(WindowListener* listener);
    void removeListener(WindowListener* listener);

private:
    // Awaits the call; the answer is ignored, an error answer propagates.
    QCoro::Task<void> call(std::string method, Json arguments = nullptr);
    // Awaits the call; a null answer fails with "bad_result".
    QCoro::Task<Json> invoke(std::string method, Json arguments = nullptr);
    QCoro::Task<bool> invokeBool(std::string method, Json arguments = nullptr);
    QCoro::Task<Json> handlePlatformCall(MethodCall call);
    void deliver(WindowEvent event);

    MethodChannel channel_;
    const DisplayGeometry& displays_;
    std::vector<WindowListener*> listeners_;
};

// The process-wide window handle, created on first use.
extern const Service<DesktopWindow> desktopWindowService;
DesktopWindow& desktopWindow();

} // namespace orbelle
