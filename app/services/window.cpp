/*
 * Carries out the main window's changes through the DesktopWindow facade. A show, hide or toggle
 * becomes a link in a chain: it waits for the link before it, runs its steps, then releases the
 * next, while a second completer hands any error to its own caller. The steps share the settle
 * timer and the pending-hide flag, so they run only from inside that chain. Window builds the
 * controller on first use; set-up, closing, effects and size capture go straight to the facade and
 * do not wait for queued visibility changes.
 */
#include "app/services/window.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/plugins/tray/tray.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace orbelle {

namespace {

constexpr QSizeF kFallbackWindowSize(1280, 880);
constexpr QSizeF kInitFailureWindowSize(680, 580);

class InitFailureWindowListener final : public WindowListener {
public:
    explicit InitFailureWindowListener(std::function<void()> exit) : exit_(std::move(exit)) {}
    void onWindowShouldTerminate() override {
        if (exit_) exit_();
    }

private:
    std::function<void()> exit_;
};

} // namespace

// Takes 90% of each side and caps the sides independently: a 1920 x 1040 screen gives 1280 x 880,
// since 0.9 x 1040 is 936, and a 1366 x 768 screen gives 1229.4 x 691.2.
QSizeF fittedWindowSize(QSizeF screen) {
    return QSizeF(std::min(1280.0, 0.9 * screen.width()), std::min(880.0, 0.9 * screen.height()));
}

// ---- visibility ----

WindowVisibilityController::WindowVisibilityController(Operations operations,
                                                       std::chrono::milliseconds dockSettleDelay)
    : ops_(std::move(operations)), dockSettleDelay_(dockSettleDelay),
      alive_(std::make_shared<WindowVisibilityController*>(this)) {}

WindowVisibilityController::~WindowVisibilityController() {
    cancelAppTimer(dockTimer_);
}

QCoro::Task<void> WindowVisibilityController::show() {
    Task task = [this] { return showSteps(); };
    co_await enqueue(std::move(task));
}

QCoro::Task<void> WindowVisibilityController::hide() {
    Task task = [this] { return hideSteps(); };
    co_await enqueue(std::move(task));
}

QCoro::Task<void> WindowVisibilityController::toggle() {
    Task task = [this] { return toggleSteps(); };
    co_await enqueue(std::move(task));
}

QCoro::Task<void> WindowVisibilityController::enqueue(Task task) {
    Completer<void> link; // the chain's own end: never fails
    Completer<void> done; // the caller's: carries the task's failure
    std::optional<SharedFuture<void>> previous = pending_;
    // Replaced before runLink() starts, so that a change asked for while this one is waiting or
    // running finds this link as the end of the chain and lines up behind it.
    pending_ = link.future();
    const std::uint64_t serial = ++serial_;
    detachFor(std::weak_ptr(alive_), runLink(std::move(previous), std::move(task), link, done, serial));
    co_await done.future();
}

QCoro::Task<void> WindowVisibilityController::runLink(std::optional<SharedFuture<void>> previous, Task task,
                                                      Completer<void> link, Completer<void> done,
                                                      std::uint64_t serial) {
    std::weak_ptr<WindowVisibilityController*> alive = alive_;
    if (previous) co_await *previous;
    std::exception_ptr error;
    // settle() turns a throw into a value, so the link below completes even after a failed task;
    // otherwise the changes behind it would wait forever. With the controller gone the task is
    // skipped, because it holds a raw `this`, and its caller sees a normal completion.
    if (!alive.expired()) error = (co_await settle(std::move(task))).error;
    // Only the newest link empties the chain. With a show (serial 1) and a hide (serial 2) queued,
    // the end of the show finds serial_ at 2 and leaves pending_ alone; the end of the hide clears
    // it. This comes before the completions, so code they resume already sees idle() as true.
    if (auto self = alive.lock(); self && (*self)->serial_ == serial) (*self)->pending_.reset();
    link.complete();
    if (error)
        done.completeError(error);
    else
        done.complete();
}

QCoro::Task<void> WindowVisibilityController::showSteps() {
    // Cleared first: the timer of an earlier show can still fire while the steps below are
    // awaited, and onSettled() must then leave the taskbar entry alone.
    hideDockPending_ = false;
    co_await ops_.showWindow();
    co_await ops_.setSkipTaskbar(false);
    cancelAppTimer(dockTimer_);
    std::weak_ptr<WindowVisibilityController*> alive = alive_;
    dockTimer_ = appClock().startTimer(dockSettleDelay_, [alive] {
        if (auto self = alive.lock()) (*self)->onSettled();
    });
}

QCoro::Task<void> WindowVisibilityController::hideSteps() {
    // A window on screen with no tray to come back from is minimised; one not shown yet (a silent
    // start) stays hidden, as a second start brings it.
    const bool noTray = ops_.trayAvailable && !ops_.trayAvailable() && ops_.minimizeWindow;
    if (noTray && co_await ops_.isVisible()) {
        commonPrint().log("No tray to bring the window back from: minimised instead of hidden",
                          LogLevel::info);
        // A request left by an earlier hide must not take the taskbar entry from the minimised
        // window when the timer fires.
        hideDockPending_ = false;
        co_await ops_.minimizeWindow();
        co_return;
    }
    co_await ops_.hideWindow();
    // A timer still set means the last show has not settled, so the entry is left to onSettled().
    // With the default delay, a hide 300 ms after a show hides the window now and the entry about
    // 700 ms later; a hide after 2 s does both here.
    if (dockTimer_) {
        hideDockPending_ = true;
        co_return;
    }
    co_await ops_.setSkipTaskbar(true);
}

QCoro::Task<void> WindowVisibilityController::toggleSteps() {
    bool visible = co_await ops_.isVisible();
    // A minimised window is still visible to Qt; toggling brings it back.
    if (visible && ops_.isMinimized) visible = !(co_await ops_.isMinimized());
    // The steps are called directly. hide() or show() would queue behind this toggle while the
    // toggle waited for them, and neither would ever end.
    if (visible)
        co_await hideSteps();
    else
        co_await showSteps();
}

// Runs from the timer, outside the chain, so it queues the taskbar change instead of making it
// here. Resetting the timer lets later hides remove the entry themselves.
void WindowVisibilityController::onSettled() {
    dockTimer_.reset();
    if (!hideDockPending_) return;
    auto hideDock = [this]() -> QCoro::Task<void> {
        // Tested again when its turn comes: a show queued ahead of this task may have cleared the
        // flag, and the entry must then stay.
        if (!hideDockPending_) co_return;
        hideDockPending_ = false;
        co_await ops_.setSkipTaskbar(true);
    };
    Task task = std::move(hideDock);
    detachFor(std::weak_ptr(alive_), enqueue(std::move(task)));
}

// ---- window ----

Window::Window(DesktopWindow& facade, const DisplayGeometry& displays, std::function<bool()> trayAvailable)
    : facade_(facade), displays_(displays),
      trayAvailable_(trayAvailable ? std::move(trayAvailable) : std::function<bool()>(&trayHostAvailable)) {}

// The facade was given a raw pointer to the listener, which is destroyed with this object.
Window::~Window() {
    if (initFailureListener_) facade_.removeListener(initFailureListener_.get());
}

QSizeF Window::defaultSize() const {
    DisplayInfo primary;
    try {
        primary = displays_.primaryDisplay();
    } catch (const std::exception& e) {
        commonPrint().log("primary display unavailable: " + compactError(e), LogLevel::warning);
        return kFallbackWindowSize;
    }
    const QSizeF screen = primary.visibleSize.value_or(primary.size);
    // The negated comparisons also catch a NaN side, which `<= 0` would let through.
    if (!(screen.width() > 0) || !(screen.height() > 0)) return kFallbackWindowSize;
    return fittedWindowSize(screen);
}

QCoro::Task<void> Window::init(int macOSMajorVersion, WindowProps props) {
    co_await facade_.ensureInitialized();
    if (macOSMajorVersion > 10) co_await facade_.setTitleBarStyle(TitleBarStyle::hidden);
    QSizeF size;
    // A saved size is used as it is; only the default is fitted to the screen.
    if (auto saved = props.savedSize())
        size = QSizeF(saved->width, saved->height);
    else
        size = defaultSize();
    co_await facade_.setBounds(std::nullopt, size);
    co_await facade_.setMinimumSize(kMinimumWindowSize);
    co_await facade_.setPreventClose(true);
}

QCoro::Task<void> Window::showInitFailure(std::function<void()> exitOnTerminate) {
    try {
        // Registered before the first awaited call, so the exit function is in place even if a
        // later step throws. A repeated call keeps the first listener and its exit function.
        if (!initFailureListener_) {
            initFailureListener_ = std::make_unique<InitFailureWindowListener>(std::move(exitOnTerminate));
            facade_.addListener(initFailureListener_.get());
        }
        co_await facade_.ensureInitialized();
        co_await facade_.setPreventClose(true);
        co_await facade_.setTitleBarStyle(TitleBarStyle::normal);
        const bool visible = co_await facade_.isVisible();
        // A window already on screen keeps its size and place; only its close handling and title
        // bar have changed.
        if (visible) co_return;
        co_await facade_.setBounds(std::nullopt, kInitFailureWindowSize);
        co_await facade_.setAlignment();
        co_await facade_.show();
        co_await facade_.focus();
    } catch (const std::exception& e) {
        commonPrint().log("show init failure window failed " + compactError(e), LogLevel::warning);
    }
}

// The operations capture a raw `this`. That holds because this object owns the controller and
// declares it after the members they use, so it is destroyed before them.
WindowVisibilityController& Window::visibility() {
    if (!visibility_) {
        WindowVisibilityController::Operations ops;
        ops.showWindow = [this]() -> QCoro::Task<void> {
            co_await facade_.show();
            co_await facade_.focus();
        };
        ops.hideWindow = [this] { return facade_.hide(); };
        ops.isVisible = [this] { return facade_.isVisible(); };
        ops.setSkipTaskbar = [this](bool skip) { return facade_.setSkipTaskbar(skip); };
        ops.minimizeWindow = [this] { return facade_.minimize(); };
        ops.isMinimized = [this] { return facade_.isMinimized(); };
        ops.trayAvailable = trayAvailable_;
        visibility_ = std::make_unique<WindowVisibilityController>(std::move(ops));
    }
    return *visibility_;
}

QCoro::Task<void> Window::show() {
    co_await visibility().show();
}

QCoro::Task<void> Window::hide() {
    co_await visibility().hide();
}

QCoro::Task<void> Window::toggle() {
    co_await visibility().toggle();
}

QCoro::Task<void> Window::close() {
    co_await facade_.close();
}

QCoro::Task<std::optional<double>> Window::setBlur(WindowBrightness brightness, bool enabled) {
    WindowEffect effect = WindowEffect::none;
    if (enabled) {
        // Glass is tried before blur, and only a supported effect is remembered. If neither is
        // supported, blurEffect_ stays empty and the next call with `enabled` asks again.
        if (blurEffect_) {
            effect = *blurEffect_;
        } else {
            for (WindowEffect candidate : {WindowEffect::glass, WindowEffect::blur}) {
                const bool supported = co_await facade_.isEffectSupported(candidate);
                if (supported) {
                    blurEffect_ = candidate;
                    effect = candidate;
                    break;
                }
            }
        }
    }
    co_await facade_.setEffect(effect, brightness);
    if (effect == WindowEffect::none) co_return std::nullopt;
    co_return 0.5;
}

QCoro::Task<std::optional<WindowProps>> Window::captureNormalGeometry(WindowProps props) {
    // Asked together: each query starts before the first is awaited.
    QCoro::Task<bool> maximized = facade_.isMaximized();
    QCoro::Task<bool> fullScreen = facade_.isFullScreen();
    QCoro::Task<bool> minimized = facade_.isMinimized();
    const bool isMaximized = co_await std::move(maximized);
    const bool isFullScreen = co_await std::move(fullScreen);
    const bool isMinimized = co_await std::move(minimized);
    if (isMaximized || isFullScreen || isMinimized) co_return std::nullopt;
    const QRectF bounds = co_await facade_.getBounds();
    const double width = bounds.right() - bounds.left();
    const double height = bounds.bottom() - bounds.top();
    // An infinite side would pass the `> 0` tests, so finiteness is tested separately. Bounds from
    // (100, 50) to (1380, 930) pass and give 1280 x 880.
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        co_return std::nullopt;
    // Only the size is replaced; the other values in `props` go back as they came.
    props.width = width;
    props.height = height;
    co_return props;
}

const Service<Window> windowService{"window"};

Window& window() {
    return windowService.get();
}

} // namespace orbelle
