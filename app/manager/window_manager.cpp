/*
 * Connects the desktop window to the state container and draws the caption bar of the mobile
 * layout. WindowManager passes close, exit and activation to the start-up hooks, stores the
 * window's normal geometry after a delay, and applies blur requests. Its asynchronous results are
 * written back only if the manager still lives and no newer generation has been started.
 * WindowCaptionController mirrors the window's maximized, full-screen and on-top flags.
 * WindowHeaderContainer creates that controller together with a WindowHeaderBar when the header is
 * wanted, and lays out the page beneath it.
 */
#include "app/manager/window_manager.h"

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/common/debouncer.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/termination_signals.h"
#include "app/manager/startup_hooks.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/provider.h"
#include "app/services/window.h"
#include "vessa_ui/controls/surface.h"
#include "vessa_ui/theme/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace orbelle {

// ---- window manager ----

WindowManager::WindowManager(ProviderContainer& container, TerminationSignals& signals, DesktopWindow& window)
    : container_(container), window_(window) {
    subscriptions_.add(container_.listen(
        select(appSettingProvider, &AppSettingProps::autoLaunch), [](const bool*, const bool& enabled) {
            if (!startupHooks()[launch::hasAutoLaunch]()) return;
            // Calls under one key are debounced, so a quick on, off, on should end in one update
            // with the last value; enabled is captured by value for that later call.
            debouncer().call(TaskKey(FunctionTag::autoLaunch),
                             [enabled] { return startupHooks()[launch::updateAutoLaunch](enabled); });
        }));
    subscriptions_.add(container_.listen(
        windowBlurRequestProvider,
        [this](const WindowBlurRequest*, const WindowBlurRequest& request) {
            // The request is remembered before it is applied, so an equal one is skipped even
            // while the first is still running or after it failed.
            if (lastBlurRequest_ && *lastBlurRequest_ == request) return;
            lastBlurRequest_ = request;
            detachFor(life_, applyBlur(request));
        },
        true));
    window_.addListener(this);
    // Ended by the destructor: the manager is no QObject the connection could follow.
    terminated_ =
        QObject::connect(&signals, &TerminationSignals::terminated, [this] { onWindowShouldTerminate(); });
}

WindowManager::~WindowManager() {
    // This connection has no receiver object, so Qt would not drop it when the manager dies; its
    // lambda holds a raw this.
    QObject::disconnect(terminated_);
    // Cancels the timer while the members it uses still exist. Tasks already suspended find their
    // guard ended instead.
    invalidateGeometryCapture();
    window_.removeListener(this);
}

WindowPort* WindowManager::port() const {
    return container_.read(systemActionServicesProvider)->window;
}

void WindowManager::onWindowClose() {
    detachFor(life_, startupHooks()[launch::handleClose](true));
}

void WindowManager::onWindowShouldTerminate() {
    detachFor(life_, startupHooks()[launch::handleExit](true));
}

void WindowManager::onWindowActivate() {
    // Without a window port there is nothing to show, and the step is not called.
    if (port()) detachFor(life_, startupHooks()[launch::showWindow]());
}

void WindowManager::onWindowMaximize() {
    // A capture queued just before must not store a geometry once the window has left its normal
    // state.
    invalidateGeometryCapture();
}

void WindowManager::onWindowUnmaximize() {
    scheduleGeometryCapture();
}

void WindowManager::onWindowMinimize() {
    invalidateGeometryCapture();
    container_.notifier(storeActionProvider).savePreferencesDebounce();
}

void WindowManager::onWindowRestore() {
    scheduleGeometryCapture();
}

void WindowManager::onWindowGeometryChanged() {
    scheduleGeometryCapture();
}

void WindowManager::onWindowEnterFullScreen() {
    invalidateGeometryCapture();
}

void WindowManager::onWindowLeaveFullScreen() {
    scheduleGeometryCapture();
}

void WindowManager::scheduleGeometryCapture() {
    // Each event takes a new number and restarts the delay. If a drag raises it to 5, 6 and 7,
    // only the capture carrying 7 may still write its result.
    const std::uint64_t generation = ++captureGeneration_;
    if (geometryTimer_) appClock().cancelTimer(*geometryTimer_);
    // The callback checks the guard before it touches this, as it may be called after the manager
    // is gone.
    geometryTimer_ = appClock().startTimer(kGeometryDelay, [this, owner = TaskGuard(life_), generation] {
        if (!owner.alive()) return;
        // The timer has fired, so its handle is dropped and a later schedule does not try to
        // cancel it.
        geometryTimer_.reset();
        detachFor(TaskGuard(life_).reportingTo([](const std::exception_ptr& error) {
            commonPrint().log("Window geometry capture failed: " + compactError(error), LogLevel::warning);
        }),
                  captureGeometry(generation));
    });
}

void WindowManager::invalidateGeometryCapture() {
    // Cancelling the timer stops a capture that has not begun; the new number makes one already
    // waiting in captureGeometry discard its result.
    ++captureGeneration_;
    if (geometryTimer_) appClock().cancelTimer(*geometryTimer_);
    geometryTimer_.reset();
}

// A failure reaches the caller's guard, which logs it.
QCoro::Task<void> WindowManager::captureGeometry(std::uint64_t generation) {
    WindowPort* window = port();
    if (!window) co_return;
    const TaskGuard owner = life_;
    std::optional<WindowProps> captured =
        co_await window->captureNormalGeometry(container_.read(windowSettingProvider));
    // Liveness is tested first because captureGeneration_ belongs to the manager. An empty capture
    // leaves the stored geometry as it was.
    if (!owner.alive() || generation != captureGeneration_ || !captured) co_return;
    container_.notifier(windowSettingProvider).setState(*captured);
}

// The request is taken by value, since the listener's reference may end before the coroutine
// resumes.
QCoro::Task<void> WindowManager::applyBlur(WindowBlurRequest request) {
    WindowPort* window = port();
    if (!window) co_return;
    // Blur has its own counter, so geometry events do not cancel it. If request 1 answers after
    // request 2 has started, 1 no longer equals the counter and its result is dropped.
    const std::uint64_t generation = ++blurGeneration_;
    const TaskGuard owner = life_;
    const WindowBrightness brightness =
        request.brightness == vessa::Brightness::dark ? WindowBrightness::dark : WindowBrightness::light;
    auto setBlur = [window, brightness, sidebar = request.sidebarBlur] {
        return window->setBlur(brightness, sidebar);
    };
    Settled<std::optional<double>> outcome = co_await settle<std::optional<double>>(std::move(setBlur));
    std::optional<double> blur;
    if (outcome.error) {
        // A failed blur leaves the window without one.
        commonPrint().log("Window blur failed: " + compactError(outcome.error), LogLevel::warning);
    } else {
        blur = outcome.take();
    }
    // A failure also passes through here, and the empty blur is then published in place of the
    // earlier value.
    if (!owner.alive() || generation != blurGeneration_) co_return;
    container_.notifier(windowBlurProvider).setState(blur);
}

// ---- caption controller ----

WindowCaptionController::WindowCaptionController(DesktopWindow& window, QObject* parent)
    : QObject(parent), window_(window) {
    window_.addListener(this);
    // Guarded by the controller as a QObject, the task reports a failed query to the log instead
    // of throwing into the constructor.
    detachFor(TaskGuard(this).reportingTo([](const std::exception_ptr& error) {
        commonPrint().log("Window caption sync failed: " + compactError(error), LogLevel::warning);
    }),
              sync());
}

WindowCaptionController::~WindowCaptionController() {
    *disposed_ = true;
    // The window keeps a pointer to this listener, so it must be removed before the controller is
    // gone.
    window_.removeListener(this);
}

QCoro::Task<void> WindowCaptionController::sync() {
    // The frame shares ownership of the flag, so it can be read after the controller is destroyed.
    std::shared_ptr<bool> disposed = disposed_;
    // Asked together: each query starts before the first is awaited.
    QCoro::Task<bool> onTop = window_.isAlwaysOnTop();
    QCoro::Task<bool> maximized = window_.isMaximized();
    QCoro::Task<bool> fullScreen = window_.isFullScreen();
    WindowCaptionState state;
    // The queries already run side by side, so the order of these awaits does not add their times
    // together. Nothing is published if one of them throws.
    state.isAlwaysOnTop = co_await std::move(onTop);
    state.isMaximized = co_await std::move(maximized);
    state.isFullScreen = co_await std::move(fullScreen);
    if (*disposed) co_return;
    publish(state);
}

void WindowCaptionController::publish(WindowCaptionState state) {
    // An unchanged state sends no signal, so a repeated window event does not make listeners
    // update again.
    if (*disposed_ || state == state_) return;
    state_ = state;
    Q_EMIT stateChanged(state_);
}

void WindowCaptionController::onWindowMaximize() {
    // The copy carries the other flags over, so the event changes only its own.
    WindowCaptionState next = state_;
    next.isMaximized = true;
    publish(next);
}

void WindowCaptionController::onWindowUnmaximize() {
    WindowCaptionState next = state_;
    next.isMaximized = false;
    publish(next);
}

void WindowCaptionController::onWindowEnterFullScreen() {
    WindowCaptionState next = state_;
    next.isFullScreen = true;
    publish(next);
}

void WindowCaptionController::onWindowLeaveFullScreen() {
    WindowCaptionState next = state_;
    next.isFullScreen = false;
    publish(next);
}

QCoro::Task<void> WindowCaptionController::toggleMaximized() {
    // The local reference is used after each suspension in place of the member, so the coroutine
    // does not read the controller again.
    DesktopWindow& window = window_;
    // Full screen is tested first: a window both full screen and maximized only leaves full screen
    // on the first call, and is unmaximized by the next.
    if (co_await window.isFullScreen()) {
        co_await window.setFullScreen(false);
    } else if (co_await window.isMaximized()) {
        co_await window.unmaximize();
    } else {
        co_await window.maximize();
    }
}

// ---- title bar ----

WindowHeaderBar::WindowHeaderBar(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setObjectName("window-header");
    setFixedHeight(kHeight);
}

void WindowHeaderBar::setBlur(std::optional<double> blur) {
    // An equal value needs no repaint. An empty one means the bar is painted with the chrome
    // colour's own alpha.
    if (blur_ == blur) return;
    blur_ = blur;
    update();
}

void WindowHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const vessa::ColorScheme& scheme = vessa::Theme::of(this).colorScheme();
    QColor chrome = vessa::chromeSurface(scheme);
    // The blur value serves as the opacity and is held to the range that setAlphaF accepts: 1.4
    // becomes 1.0 and -0.2 becomes 0.0.
    if (blur_) chrome.setAlphaF(float(std::clamp(*blur_, 0.0, 1.0)));
    painter.fillRect(rect(), chrome);
    // A one-pixel line on the last row; in a bar 32 pixels high it lies at y = 31.
    painter.fillRect(QRect(0, height() - 1, width(), 1), scheme.outlineVariant);
    if (title_.isEmpty()) return;
    painter.setPen(scheme.onSurface);
    painter.drawText(rect(), Qt::AlignCenter, title_);
}

void WindowHeaderBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->position();
    // Any button is accepted, so the press does not travel on to the parent widget.
    event->accept();
}

void WindowHeaderBar::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
    // The distance is the sum of both axes: a move by (1, 1) gives 2 and is ignored, while (2, 1)
    // gives 3 and starts the drag.
    if ((event->position() - *pressedAt_).manhattanLength() < 3) return;
    // Cleared before the callback, so one press starts at most one drag.
    pressedAt_.reset();
    if (onPanStart) onPanStart();
}

void WindowHeaderBar::mouseReleaseEvent(QMouseEvent*) {
    pressedAt_.reset();
}

void WindowHeaderBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press as this event instead of a press, so with the position cleared,
    // moving on after a double click does not start a drag.
    pressedAt_.reset();
    if (event->button() == Qt::LeftButton && onDoubleTap) onDoubleTap();
}

// ---- header container ----

WindowHeaderContainer::WindowHeaderContainer(ProviderContainer& container, QWidget* parent,
                                             DesktopWindow& window)
    : ManagerWidget(container, parent), window_(window) {
    auto changed = [this](const auto*, const auto&) { refresh(); };
    subscriptions_.add(container_.listen(isMobileViewProvider, changed));
    subscriptions_.add(container_.listen(versionProvider, changed));
    // The first call sets up the header from the current values, whether or not the subscriptions
    // have reported anything.
    refresh();
}

void WindowHeaderContainer::refresh() {
    const bool wanted = container_.read(versionProvider) > 10 && container_.read(isMobileViewProvider);
    // Acts only on a change: if the header already matches what is wanted, neither branch runs and
    // the existing bar stays.
    if (wanted && !header_) {
        caption_ = new WindowCaptionController(window_, this);
        // Untitled: the page below names the program already, and twice reads as a fault.
        header_ = new WindowHeaderBar(QString(), this);
        DesktopWindow* window = &window_;
        WindowCaptionController* caption = caption_;
        header_->onPanStart = [this, window] { detachFor(this, window->startDragging()); };
        // The header holds a raw pointer to the caption controller, which must therefore outlive
        // it.
        header_->onDoubleTap = [caption] { detachFor(caption, caption->toggleMaximized()); };
        header_->show();
    } else if (!wanted && header_) {
        // The header goes first because its double-tap callback uses the caption controller. Both
        // pointers are cleared, as relayout and the next refresh test header_.
        delete header_;
        header_ = nullptr;
        delete caption_;
        caption_ = nullptr;
    }
    // The blur is not used in the mobile layout, which is the only one with the header.
    if (header_) header_->setBlur(std::nullopt);
    relayout();
}

void WindowHeaderContainer::setChild(QWidget* child) {
    ManagerWidget::setChild(child);
    // The base class makes the child fill the whole widget, so the page is moved below the header
    // again.
    relayout();
}

void WindowHeaderContainer::resizeEvent(QResizeEvent* event) {
    // ManagerWidget's handler is passed over on purpose: it would first stretch the page over the
    // full area, and relayout would then resize it a second time.
    QWidget::resizeEvent(event);
    relayout();
}

void WindowHeaderContainer::relayout() {
    const int top = header_ ? WindowHeaderBar::kHeight : 0;
    // The page gets what the header leaves: with a bar of 32 in a height of 640 it starts at 32
    // and is 608 high; without a bar it fills everything.
    if (QWidget* page = child()) page->setGeometry(0, top, width(), height() - top);
    if (header_) {
        header_->setGeometry(0, 0, width(), WindowHeaderBar::kHeight);
        // A page adopted after the header was made would otherwise be stacked above it.
        header_->raise();
    }
}

} // namespace orbelle
