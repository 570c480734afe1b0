/*
 * Runs the scanner for the page: it starts the camera, turns detections or a picked picture into a
 * payload, and releases the camera before asking the page to pop. Starting and releasing are
 * coroutines kept apart by pendingStart_ and the startSettled signal. leaving_ is set once by
 * release() and never cleared, and it shuts out later starts, detections and picks. After an
 * await, a QPointer tells whether the controller still exists before its members are used.
 */
#include "app/pages/scan_page_controller.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/providers/global_state.h"
#include "app/services/picker.h"

#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcorosignal.h>

namespace orbelle {

ScanPageController::ScanPageController(std::unique_ptr<QrScanner> scanner, Hooks hooks, QObject* parent)
    : QObject(parent), scanner_(std::move(scanner)), hooks_(std::move(hooks)) {
    scanner_->onStateChanged = [this] {
        // Comes before the signal, so listeners that read effectRunning() see the value for the
        // new state.
        syncEffect();
        Q_EMIT stateChanged();
    };
    scanner_->onDetection = [this](const QrScanner::Detection& detection) { handleCapture(detection); };
    // The error's text never carries a code's text, which may hold a scan secret.
    scanner_->onDetectionError = [](const std::string& error) {
        commonPrint().log("QR code detection failed: " + error, LogLevel::warning);
    };
}

ScanPageController::~ScanPageController() {
    if (hintTimer_) appClock().cancelTimer(hintTimer_);
    // scanner_ is destroyed after this body; a report it made on the way down would otherwise
    // reach a partly destroyed controller.
    scanner_->onStateChanged = nullptr;
    scanner_->onDetection = nullptr;
    scanner_->onDetectionError = nullptr;
}

void ScanPageController::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    syncEffect();
}

void ScanPageController::startLater() {
    detachFor(this, start());
}

QCoro::Task<> ScanPageController::start() {
    if (leaving_ || (hooks_.routeSettled && !hooks_.routeSettled())) co_return;
    // pendingStart_ also covers a start whose scanner has not yet reported `starting`.
    if (scanner_->state().starting || scanner_->state().running || pendingStart_) co_return;
    QPointer<ScanPageController> self(this);
    pendingStart_ = true;
    try {
        co_await scanner_->start();
    } catch (const QrScannerException& e) {
        if (self) commonPrint().log("Failed to start the scanner: " + compactError(e), LogLevel::warning);
    }
    if (!self) co_return;
    pendingStart_ = false;
    // Emitted after a caught QrScannerException too, so a release() waiting for the start can go
    // on.
    Q_EMIT startSettled();
}

void ScanPageController::handleCapture(const QrScanner::Detection& detection) {
    if (leaving_ || !detections_ || detection.empty()) return;
    std::optional<std::string> text;
    // The first code with text decides. For {none, "A", "B"} just "A" is parsed, and if it is no
    // payload the hint appears without trying "B".
    for (const auto& code : detection)
        if (code) {
            text = code;
            break;
        }
    const auto payload = text ? PlatformQrPayload::tryParse(*text) : std::nullopt;
    if (!payload) {
        showInvalidHint();
        return;
    }
    detachFor(this, leave(payload));
}

void ScanPageController::showInvalidHint() {
    // Each invalid code restarts the period: codes at 0 and 1500 ms keep the hint until 3500 ms,
    // with one signal when it appears and one when it goes.
    if (hintTimer_) appClock().cancelTimer(hintTimer_);
    QPointer<ScanPageController> self(this);
    hintTimer_ = appClock().startTimer(kScanInvalidHintDuration, [self] {
        if (!self) return;
        self->hintTimer_ = 0;
        self->invalidHint_ = false;
        Q_EMIT self->invalidHintChanged();
    });
    if (!std::exchange(invalidHint_, true)) Q_EMIT invalidHintChanged();
}

void ScanPageController::syncEffect() {
    // A start that settles while release() waits for it would otherwise switch the effect back on.
    if (leaving_) return;
    const bool run = !reduceMotion_ && scanner_->state().running;
    if (std::exchange(effectRunning_, run) != run) Q_EMIT effectRunningChanged();
}

QCoro::Task<> ScanPageController::leave(std::optional<PlatformQrPayload> result) {
    if (leaving_ || (hooks_.isTopmost && !hooks_.isTopmost())) co_return;
    QPointer<ScanPageController> self(this);
    co_await release();
    if (!self) co_return;
    // Asked again because another page may have opened during the release; popping then would
    // remove that page instead.
    if (!hooks_.isTopmost || hooks_.isTopmost()) hooks_.pop(std::move(result));
}

QCoro::Task<> ScanPageController::release() {
    // Set first, so that no new start can begin during the wait below and the page sees leaving
    // when the effect stops.
    leaving_ = true;
    if (std::exchange(effectRunning_, false)) Q_EMIT effectRunningChanged();
    detections_ = false;
    QPointer<ScanPageController> self(this);
    // A start and a pause never overlap.
    while (pendingStart_) {
        co_await qCoro(this, &ScanPageController::startSettled);
        if (!self) co_return;
    }
    // Read before the pause, which ends `running`.
    keepPreview_ = scanner_->state().running;
    try {
        co_await scanner_->pause();
    } catch (const std::exception& e) {
        if (self) commonPrint().log("Failed to pause the scanner: " + compactError(e), LogLevel::warning);
    }
}

QCoro::Task<bool> ScanPageController::handlePop() {
    // leave() or an earlier back request is already bringing the pop, so a second one is refused.
    if (leaving_) co_return false;
    co_await release();
    co_return true;
}

QCoro::Task<> ScanPageController::pickFromAlbum() {
    if (picking_ || leaving_) co_return;
    picking_ = true;
    QPointer<ScanPageController> self(this);
    // Outer none: the pick failed; inner none: nothing was picked; an empty text: no code.
    const std::optional<std::optional<std::string>> picked =
        co_await globalState().safeRun<std::optional<std::string>>(
            []() -> QCoro::Task<std::optional<std::string>> {
                const std::optional<QString> path = co_await Picker::pickImage();
                if (!path) co_return std::nullopt;
                for (const auto& text : decodeQrCodes(QImage(*path)))
                    co_return text;
                co_return std::string();
            });
    if (!self) co_return;
    picking_ = false;
    if (leaving_) co_return;
    if (picked && *picked) {
        if (const auto payload = PlatformQrPayload::tryParse(**picked)) {
            co_await leave(payload);
            co_return;
        }
        showInvalidHint();
    }
    // Going inactive stops the camera, and reactivation is ignored while picking, so the camera is
    // restarted here. start() does nothing if it still runs.
    co_await start();
}

void ScanPageController::openAppSettings() {
    openedSettings_ = true;
    if (hooks_.openSystemSettings) hooks_.openSystemSettings();
}

void ScanPageController::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationInactive) {
        scanner_->stop();
        return;
    }
    if (state != Qt::ApplicationActive || picking_) return;
    const auto& error = scanner_->state().error;
    // A refused permission is not retried on each activation, just once after openAppSettings()
    // has been used; the flag is then cleared.
    const bool refused = error && error->code == QrScannerErrorCode::permissionDenied;
    const bool shouldStart = !refused || openedSettings_;
    openedSettings_ = false;
    if (shouldStart) startLater();
}

void openCameraPrivacySettings() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    // Without the program the request is dropped silently. Otherwise it runs detached and outlives
    // this application.
    if (program.isEmpty()) return;
    QProcess::startDetached(program, {QStringLiteral("camera")});
}

} // namespace orbelle
