// What the scan page does, apart from its widgets: starting the camera once the page has settled,
// reading detections and picked pictures for a sign-in code, the invalid-code hint, leaving once,
// and the camera's life with the application's. The page supplies its route through `Hooks`.
#pragma once

#include "app/common/clock.h"
#include "app/models/platform_qr.h"
#include "app/services/qr_scanner.h"

#include <QObject>

#include <functional>
#include <optional>

namespace orbelle {

inline constexpr std::chrono::milliseconds kScanInvalidHintDuration{2000};

class ScanPageController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The page's route has settled (the camera never starts while the page slides in).
        std::function<bool()> routeSettled;
        // The page's route is the topmost one, or there is none.
        std::function<bool()> isTopmost;
        // Pops the page with the result (none: closed).
        std::function<void(std::optional<PlatformQrPayload>)> pop;
        // Asks the desktop to open its camera privacy settings.
        std::function<void()> openSystemSettings;
    };

    ScanPageController(std::unique_ptr<QrScanner> scanner, Hooks hooks, QObject* parent = nullptr);
    ~ScanPageController() override;

    QrScanner& scanner() const { return *scanner_; }
    bool invalidHint() const { return invalidHint_; }
    bool leaving() const { return leaving_; }
    bool keepPreview() const { return keepPreview_; }
    bool picking() const { return picking_; }
    bool openedSettings() const { return openedSettings_; }
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    // The frame effect runs: the camera runs, animations are allowed and the page is not leaving.
    bool effectRunning() const { return effectRunning_; }

    // The route has settled: the first start.
    void didSettleRoute() { startLater(); }
    QCoro::Task<> start();
    void startLater();
    void handleCapture(const QrScanner::Detection& detection);
    // Leaves once: releases the camera, then pops with the result while the page is on top.
    QCoro::Task<> leave(std::optional<PlatformQrPayload> result = std::nullopt);
    QCoro::Task<> release();
    // A back request while the camera starts or runs: false once leaving has begun.
    QCoro::Task<bool> handlePop();
    QCoro::Task<> pickFromAlbum();
    void openAppSettings();
    void applicationStateChanged(Qt::ApplicationState state);

Q_SIGNALS:
    void invalidHintChanged();
    void effectRunningChanged();
    void stateChanged();
    void startSettled();

private:
    void showInvalidHint();
    void syncEffect();

    std::unique_ptr<QrScanner> scanner_;
    Hooks hooks_;
    bool invalidHint_ = false;
    Clock::TimerId hintTimer_ = 0;
    bool pendingStart_ = false;
    bool reduceMotion_ = false;
    bool leaving_ = false;
    bool keepPreview_ = false;
    bool picking_ = false;
    bool openedSettings_ = false;
    bool detections_ = true;
    bool effectRunning_ = false;
};

// Opens the desktop's camera privacy panel where GNOME's settings exist.
void openCameraPrivacySettings();

} // namespace orbelle
