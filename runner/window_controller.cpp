/*
 * Sits between the main window and the window channel as an event filter on the window. Qt events
 * arrive in eventFilter, are compared with the remembered state and activation, and leave as event
 * names through onEvent or as the two visibility callbacks. In the other direction show, hide,
 * setBounds and the style setters act on the window that bound returns, so ensureInitialized has
 * to run first; until then they throw. Title-bar style and effect share one WindowStyle, which
 * applyStyle puts on the window as a whole.
 */
#include "runner/window_controller.h"

#include "runner/main_window.h"
#include "runner/plugin_arguments.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWindow>

#include <cmath>

namespace orbelle {

WindowController::WindowController() = default;

WindowController::~WindowController() {
    // A geometry timer may still be running, and its callback uses this object.
    if (geometrySettle_) appClock().cancelTimer(*geometrySettle_);
    if (window_) window_->removeEventFilter(this);
}

void WindowController::ensureInitialized(MainWindow& window) {
    if (window_ == &window) return;
    if (window_) window_->removeEventFilter(this);
    window_ = &window;
    // The present state is the baseline, so a window that is already maximised or active when
    // bound sends no event for it.
    lastState_ = window.windowState();
    lastActive_ = window.isActiveWindow();
    window.installEventFilter(this);
}

MainWindow& WindowController::bound() const {
    if (!window_) throw PluginError("not_initialized", "ensureInitialized has not run");
    return *window_;
}

void WindowController::send(const char* name) {
    if (onEvent) onEvent(name);
}

void WindowController::show(bool inactive) {
    MainWindow& w = bound();
    const bool wasVisible = w.isVisible();
    // Clears just the minimised bit, so a window that was maximised before comes back maximised.
    // Qt counts a minimised window as visible, so this path sends no "show"; stateChanged reports
    // "restore" instead.
    if (w.windowState() & Qt::WindowMinimized) w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
    // Set on every call, because the attribute stays on the widget and an earlier inactive show
    // would otherwise still apply.
    w.setAttribute(Qt::WA_ShowWithoutActivating, inactive);
    w.show();
    w.raise();
    if (!inactive) w.activateWindow();
    if (!wasVisible && w.isVisible()) {
        send("show");
        if (onBecameVisible) onBecameVisible();
    }
}

void WindowController::hide() {
    MainWindow& w = bound();
    const bool wasVisible = w.isVisible();
    w.hide();
    if (wasVisible && !w.isVisible()) send("hide");
}

Json WindowController::getBounds() const {
    const MainWindow& w = bound();
    Json out = Json::object();
    out["x"] = double(w.x());
    // x() and y() include the window frame, as move() does, so a position read here can be given
    // back to setBounds; width and height leave the frame out, as resize() does.
    out["y"] = double(w.y());
    out["width"] = double(w.width());
    out["height"] = double(w.height());
    return out;
}

void WindowController::setBounds(std::optional<double> x, std::optional<double> y,
                                 std::optional<double> width, std::optional<double> height) {
    MainWindow& w = bound();
    // Qt's coordinates already grow downwards from the top-left corner, so keeping the top edge is
    // what a resize does anyway. Compositors that place windows themselves ignore the move.
    if (width && height) w.resize(int(std::lround(*width)), int(std::lround(*height)));
    if (x && y && QGuiApplication::platformName() != QLatin1String("wayland"))
        w.move(int(std::lround(*x)), int(std::lround(*y)));
    w.update();
}

void WindowController::setTitleBarStyle(const std::string& style, bool windowButtonVisibility) {
    // Throws when no window is bound, before the stored style is changed.
    bound();
    style_.titleBarStyle = style == "hidden" ? TitleBarStyle::hidden : TitleBarStyle::normal;
    style_.windowButtonVisibility = windowButtonVisibility;
    applyStyle();
}

void WindowController::setEffect(WindowEffect effect, std::optional<QColor> tint,
                                 std::optional<WindowBrightness> appearance) {
    bound();
    style_.effect = effect;
    style_.effectTint = tint;
    style_.effectAppearance = appearance;
    applyStyle();
}

void WindowController::applyStyle() {
    MainWindow& w = bound();
    w.setTitleBarHidden(style_.titleBarStyle == TitleBarStyle::hidden, style_.windowButtonVisibility);
    // A see-through background needs a window with an alpha channel, which the platform can only
    // give a window that has not been created yet; elsewhere the content paints over it.
    const bool transparent = style_.effect == WindowEffect::transparent;
    if (!w.testAttribute(Qt::WA_WState_Created)) w.setAttribute(Qt::WA_TranslucentBackground, transparent);
    w.setAttribute(Qt::WA_NoSystemBackground, transparent);
}

void WindowController::startDragging() {
    MainWindow& w = bound();
    // A system move takes over a press in progress, so without the left button held there is
    // nothing to hand to the window system.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    if (QWindow* handle = w.windowHandle()) handle->startSystemMove();
}

void WindowController::scheduleGeometryChanged() {
    // Each new step restarts the delay. Moves at 0, 100 and 200 ms give a single event at about
    // 350 ms.
    if (geometrySettle_) appClock().cancelTimer(*geometrySettle_);
    QPointer<QObject> self(this);
    geometrySettle_ = appClock().startTimer(geometrySettleDelay, [this, self] {
        if (!self) return;
        geometrySettle_.reset();
        send("geometry-changed");
    });
}

void WindowController::stateChanged() {
    const Qt::WindowStates now = window_->windowState();
    const Qt::WindowStates was = lastState_;
    // Stored before any event is sent, so a handler that changes the window state again is
    // compared with the new state, not the old one.
    lastState_ = now;
    // Only a changed bit counts: going from maximised to maximised and minimised sends "minimize"
    // and no "unmaximize".
    auto flipped = [&](Qt::WindowState s) { return bool(now & s) != bool(was & s); };
    if (flipped(Qt::WindowMinimized)) {
        if (now & Qt::WindowMinimized) {
            send("minimize");
        } else {
            send("restore");
            if (onBecameVisible) onBecameVisible();
        }
    }
    if (flipped(Qt::WindowMaximized)) send(now & Qt::WindowMaximized ? "maximize" : "unmaximize");
    if (flipped(Qt::WindowFullScreen))
        send(now & Qt::WindowFullScreen ? "enter-full-screen" : "leave-full-screen");
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::Close:
        // Sent whether or not the close is prevented, so the application learns of the attempt and
        // can decide what to do.
        send("close");
        if (preventClose_) {
            // Both steps matter: ignoring the event makes Qt keep the window open, and returning
            // true keeps the window's own close handler from running.
            event->ignore();
            return true;
        }
        return false;
    case QEvent::Move:
    case QEvent::Resize:
        scheduleGeometryChanged();
        break;
    case QEvent::WindowStateChange:
        stateChanged();
        break;
    case QEvent::ActivationChange: {
        const bool active = window_->isActiveWindow();
        // Activation events can arrive without a real change; comparing with the last value keeps
        // "focus" and "blur" from repeating.
        if (lastActive_ != active) {
            lastActive_ = active;
            send(active ? "focus" : "blur");
        }
        break;
    }
    case QEvent::Show:
    case QEvent::Hide:
        if (onVisibilityChanged) onVisibilityChanged();
        break;
    default:
        break;
    }
    return false;
}

} // namespace orbelle
