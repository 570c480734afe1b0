// Binds the main window for the window channel: turns the window's own events into window event
// names (a burst of moves and resizes becomes one "geometry-changed" 150 ms after its last step),
// carries out show, hide, bounds, dragging and the close guard, and keeps the title-bar style and
// the background effect.
#pragma once

#include "app/common/clock.h"
#include "app/common/json.h"
#include "app/plugins/window/desktop_window.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace orbelle {

class MainWindow;

struct WindowStyle {
    TitleBarStyle titleBarStyle = TitleBarStyle::normal;
    bool windowButtonVisibility = true;
    WindowEffect effect = WindowEffect::none;
    std::optional<QColor> effectTint;
    std::optional<WindowBrightness> effectAppearance;
};

class WindowController : public QObject {
public:
    static constexpr std::chrono::milliseconds geometrySettleDelay{150};

    WindowController();
    ~WindowController() override;

    // Sends one window event ("close", "geometry-changed", ...).
    std::function<void(const std::string& name)> onEvent;
    // The window became visible through "show" or came back from being minimised.
    std::function<void()> onBecameVisible;
    // The window was shown or hidden by anything (lifecycle reporting).
    std::function<void()> onVisibilityChanged;

    // Binds `window`; binding the bound window again does nothing.
    void ensureInitialized(MainWindow& window);
    bool isBound() const { return window_ != nullptr; }
    // The bound window, or PluginError "not_initialized".
    MainWindow& bound() const;

    void show(bool inactive);
    void hide();
    // {"x", "y", "width", "height"}: the window's top-left corner and its content size.
    Json getBounds() const;
    // Only a complete pair applies: width with height, x with y.
    void setBounds(std::optional<double> x, std::optional<double> y, std::optional<double> width,
                   std::optional<double> height);
    // "hidden" gives the hidden style, any other text the normal one.
    void setTitleBarStyle(const std::string& style, bool windowButtonVisibility);
    void setEffect(WindowEffect effect, std::optional<QColor> tint,
                   std::optional<WindowBrightness> appearance);
    // Moves the window with the pointer while a press is in hand; nothing without one.
    void startDragging();

    void setPreventClose(bool value) { preventClose_ = value; }
    bool preventClose() const { return preventClose_; }
    const WindowStyle& style() const { return style_; }
    bool geometrySettlePending() const { return geometrySettle_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send(const char* name);
    void scheduleGeometryChanged();
    void stateChanged();
    void applyStyle();

    QPointer<MainWindow> window_;
    bool preventClose_ = false;
    WindowStyle style_;
    Qt::WindowStates lastState_ = Qt::WindowNoState;
    std::optional<bool> lastActive_;
    std::optional<Clock::TimerId> geometrySettle_;
};

} // namespace orbelle
