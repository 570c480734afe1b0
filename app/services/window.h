// The application's one handle on its main window: prepares it at start-up, shows, hides and toggles
// it one change at a time (the taskbar entry follows, but never vanishes within a second of a show),
// closes it at exit and captures its size for saving. Every native step goes through DesktopWindow.
//
//   co_await window().init(co_await system().init(), props);
//   co_await window().show();      // fails only with this show's own error
//   auto saved = co_await window().captureNormalGeometry(props);  // none while maximised
#pragma once

#include "app/common/async_utils.h"
#include "app/common/service.h"
#include "app/models/settings_sections.h"
#include "app/plugins/window/desktop_window.h"

#include <QCoroTask>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orbelle {

// What the actions and managers need of the main window.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> hide() = 0;
    virtual QCoro::Task<void> toggle() = 0;
    // Only the exit calls it: the window is gone afterwards.
    virtual QCoro::Task<void> close() = 0;
    // The background opacity to use with the effect on, none without one.
    virtual QCoro::Task<std::optional<double>> setBlur(WindowBrightness brightness, bool enabled) = 0;
    // `props` with the window's current size; none while maximised, minimised or full screen, or
    // when the size cannot be read.
    virtual QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) = 0;
};

// Serialises the window's visibility changes. A task's failure reaches only its own caller; the
// tasks behind it still run. The taskbar entry is hidden only once a second has passed since the
// last show, so a quick show-hide-show does not make it flicker. Without a tray to bring it back
// from, hiding a window on screen minimises it instead and keeps its taskbar entry.
class WindowVisibilityController {
public:
    struct Operations {
        std::function<QCoro::Task<void>()> showWindow; // shows and focuses
        std::function<QCoro::Task<void>()> hideWindow;
        std::function<QCoro::Task<bool>()> isVisible;
        std::function<QCoro::Task<void>(bool skip)> setSkipTaskbar; // true hides the taskbar entry
        std::function<QCoro::Task<void>()> minimizeWindow;
        std::function<QCoro::Task<bool>()> isMinimized;
        // Whether a tray item can bring a hidden window back; unset counts as yes.
        std::function<bool()> trayAvailable;
    };

    explicit WindowVisibilityController(Operations operations,
                                        std::chrono::milliseconds dockSettleDelay = std::chrono::seconds(1));
    ~WindowVisibilityController();
    WindowVisibilityController(const WindowVisibilityController&) = delete;
    WindowVisibilityController& operator=(const WindowVisibilityController&) = delete;

    QCoro::Task<void> show();
    QCoro::Task<void> hide();
    QCoro::Task<void> toggle();

    bool idle() const { return !pending_.has_value(); }

private:
    using Task = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> enqueue(Task task);
    QCoro::Task<void> runLink(std::optional<SharedFuture<void>> previous, Task task, Completer<void> link,
                              Completer<void> done, std::uint64_t serial);
    QCoro::Task<void> showSteps();
    QCoro::Task<void> hideSteps();
    QCoro::Task<void> toggleSteps();
    void onSettled();

    Operations ops_;
    std::chrono::milliseconds dockSettleDelay_;
    std::optional<SharedFuture<void>> pending_;
    std::uint64_t serial_ = 0;
    std::optional<Clock::TimerId> dockTimer_;
    bool hideDockPending_ = false;
    // Expires with the controller, so a timer or task that outlives it does nothing.
    std::shared_ptr<WindowVisibilityController*> alive_;
};

// The smallest window the layouts fit: the narrow Connect screen keeps its mascot, status and
// current line clear of the dock below the title bar.
inline constexpr QSizeF kMinimumWindowSize(380, 560);

// The default window size for a screen of that size.
QSizeF fittedWindowSize(QSizeF screen);

class Window final : public WindowPort {
public:
    // `trayAvailable` tells whether hiding can go to the tray; by default trayHostAvailable().
    explicit Window(DesktopWindow& facade = desktopWindow(),
                    const DisplayGeometry& displays = DisplayGeometry::system(),
                    std::function<bool()> trayAvailable = {});
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The first set-up: hidden title bar from macOS 11 on, the saved size (or the screen's default),
    // the minimum size, and close requests delivered as events. Never shows the window.
    QCoro::Task<void> init(int macOSMajorVersion, WindowProps props);
    // The small window of a failed start-up; its terminate request calls `exitOnTerminate`. Logs
    // and gives up on any error.
    QCoro::Task<void> showInitFailure(std::function<void()> exitOnTerminate);

    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    QCoro::Task<void> toggle() override;
    QCoro::Task<void> close() override;
    QCoro::Task<std::optional<double>> setBlur(WindowBrightness brightness, bool enabled) override;
    QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps props) override;

    // The primary display's visible size fitted, or 1280 x 880 when no display can be read.
    QSizeF defaultSize() const;

private:
    WindowVisibilityController& visibility();

    DesktopWindow& facade_;
    const DisplayGeometry& displays_;
    std::function<bool()> trayAvailable_;
    std::optional<WindowEffect> blurEffect_;
    std::unique_ptr<WindowVisibilityController> visibility_;
    std::unique_ptr<WindowListener> initFailureListener_;
};

// The process-wide window, created on first use.
extern const Service<Window> windowService;
Window& window();

} // namespace orbelle
