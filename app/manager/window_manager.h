// The main window's events in the application: close and quit requests (and SIGTERM) become the
// orderly close or exit, the normal geometry is captured 120 ms after the last move or resize, the
// requested window blur is applied (only the newest result is kept) and launch at login follows
// its setting (a plain object). Beside it, the custom 28-pixel title bar the mobile layout needs (a
// layer of the widget tree).
#pragma once

#include "app/common/clock.h"
#include "app/common/task_guard.h"
#include "app/manager/manager_widget.h"
#include "app/plugins/window/desktop_window.h"
#include "app/providers/state/view_state.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orbelle {

class TerminationSignals;
class WindowPort;

class WindowManager : public WindowListener {
public:
    static constexpr std::chrono::milliseconds kGeometryDelay{120};

    WindowManager(ProviderContainer& container, TerminationSignals& signals,
                  DesktopWindow& window = desktopWindow());
    ~WindowManager() override;
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    void onWindowClose() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowMinimize() override;
    void onWindowRestore() override;
    void onWindowGeometryChanged() override;
    void onWindowEnterFullScreen() override;
    void onWindowLeaveFullScreen() override;
    void onWindowShouldTerminate() override;
    void onWindowActivate() override;

    bool geometryPending() const { return geometryTimer_.has_value(); }

private:
    WindowPort* port() const;
    void scheduleGeometryCapture();
    void invalidateGeometryCapture();
    QCoro::Task<void> captureGeometry(std::uint64_t generation);
    QCoro::Task<void> applyBlur(WindowBlurRequest request);

    ProviderContainer& container_;
    DesktopWindow& window_;
    QMetaObject::Connection terminated_;
    std::optional<Clock::TimerId> geometryTimer_;
    std::uint64_t captureGeneration_ = 0;
    std::uint64_t blurGeneration_ = 0;
    std::optional<WindowBlurRequest> lastBlurRequest_;
    SubscriptionBag subscriptions_;
    LifetimeAnchor life_;
};

struct WindowCaptionState {
    bool isAlwaysOnTop = false;
    bool isMaximized = false;
    bool isFullScreen = false;
    bool operator==(const WindowCaptionState&) const = default;
};

// The caption's view of the window: always on top, maximised, full screen. Listeners hear only
// real changes, and nothing once the controller is disposed.
class WindowCaptionController : public QObject, public WindowListener {
    Q_OBJECT
public:
    explicit WindowCaptionController(DesktopWindow& window = desktopWindow(), QObject* parent = nullptr);
    ~WindowCaptionController() override;

    const WindowCaptionState& state() const { return state_; }
    // Leaves full screen, else unmaximises, else maximises.
    QCoro::Task<void> toggleMaximized();

    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowEnterFullScreen() override;
    void onWindowLeaveFullScreen() override;

Q_SIGNALS:
    void stateChanged(const WindowCaptionState& state);

private:
    QCoro::Task<void> sync();
    void publish(WindowCaptionState state);

    DesktopWindow& window_;
    WindowCaptionState state_;
    std::shared_ptr<bool> disposed_ = std::make_shared<bool>(false);
};

// The 28-pixel title bar: the chrome surface with a divider below, the title (if any) centred (it
// takes no pointer input), dragging moves the window and a double click toggles maximised.
class WindowHeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    WindowHeaderBar(QString title, QWidget* parent = nullptr);

    void setBlur(std::optional<double> blur);
    std::function<void()> onPanStart;
    std::function<void()> onDoubleTap;
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString title_;
    std::optional<double> blur_;
    std::optional<QPointF> pressedAt_;
};

// In the mobile layout (from OS version 11 on) the page sits below the title bar; otherwise the
// page is shown unchanged.
class WindowHeaderContainer : public ManagerWidget {
    Q_OBJECT
public:
    WindowHeaderContainer(ProviderContainer& container, QWidget* parent,
                          DesktopWindow& window = desktopWindow());
    void setChild(QWidget* child) override;
    WindowHeaderBar* header() const { return header_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();

    DesktopWindow& window_;
    WindowHeaderBar* header_ = nullptr;
    WindowCaptionController* caption_ = nullptr;
};

} // namespace orbelle
