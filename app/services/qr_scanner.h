// The camera side of QR scanning, as the scan page uses it: start, pause and stop the camera, the
// torch, a preview picture, and the texts of the QR codes found in its frames. The page's tests
// give it a fake.
#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace orbelle {

enum class QrScannerErrorCode { permissionDenied, unsupported, genericError };
enum class TorchState { unavailable, off, on, automatic };

struct QrScannerError {
    QrScannerErrorCode code = QrScannerErrorCode::genericError;
    std::string message;
    bool operator==(const QrScannerError&) const = default;
};

// A start that failed; the scanner's state holds the same error.
class QrScannerException : public std::runtime_error {
public:
    explicit QrScannerException(QrScannerError error)
        : std::runtime_error(error.message), error_(std::move(error)) {}
    const QrScannerError& error() const { return error_; }

private:
    QrScannerError error_;
};

struct QrScannerState {
    bool starting = false;
    bool running = false;
    std::optional<QrScannerError> error;
    TorchState torch = TorchState::unavailable;
    bool operator==(const QrScannerState&) const = default;
};

class QrScanner {
public:
    // One detection: the raw texts of the codes in a frame (a code may have none).
    using Detection = std::vector<std::optional<std::string>>;

    virtual ~QrScanner() = default;

    const QrScannerState& state() const { return state_; }

    // Opens the camera; fails with QrScannerException (and the state holds the error).
    virtual QCoro::Task<> start() = 0;
    // Stops delivering frames and detections, keeping the last picture.
    virtual QCoro::Task<> pause() = 0;
    virtual void stop() = 0;
    virtual void toggleTorch() = 0;
    // The camera picture, scaled to cover its area; black before the first frame.
    virtual QWidget* createPreview(QWidget* parent) = 0;

    // Listeners (one each): state changes, detections (each text reported once while it stays in
    // view) and failures of the detection.
    std::function<void()> onStateChanged;
    std::function<void(const Detection&)> onDetection;
    std::function<void(const std::string&)> onDetectionError;

protected:
    void setState(QrScannerState state) {
        if (state == state_) return;
        state_ = std::move(state);
        if (onStateChanged) onStateChanged();
    }
    // Ends a start that failed: the state holds the error and the start throws it.
    [[noreturn]] void failStart(QrScannerError error) {
        QrScannerState s = state_;
        s.starting = false;
        s.running = false;
        s.error = error;
        setState(std::move(s));
        throw QrScannerException(std::move(error));
    }
    void report(const Detection& detection) {
        if (onDetection) onDetection(detection);
    }
    void reportError(const std::string& error) {
        if (onDetectionError) onDetectionError(error);
    }

private:
    QrScannerState state_;
};

} // namespace orbelle
