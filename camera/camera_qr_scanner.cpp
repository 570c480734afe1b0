/*
 * Runs the first video input and turns its frames into a live preview and reports of QR texts.
 * start() activates the camera, whose frames reach onFrame through the sink; each is shown, and
 * when no decode is running it is also handed to a worker thread. onDecoded then takes the texts
 * back through the watcher and reports those not seen in the previous result. The running flag in
 * the shared state gates both ends, so frames and results that arrive after stop() are dropped.
 */
#include "app/services/camera_qr_scanner.h"

#include "app/services/qr_code_reader.h"

#include <QCamera>
#include <QFutureWatcher>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <set>

namespace orbelle {

namespace {

// The last camera picture, scaled to cover the widget (cropped, not letterboxed); black before it.
class CameraPreview : public QWidget {
public:
    // The attribute tells Qt not to clear the background, so paintEvent has to cover every pixel
    // itself.
    explicit CameraPreview(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (image_.isNull()) return;
        // A 640x480 picture in a 300x300 widget scales to 400x300 and is drawn from x = -50, which
        // cuts 50 pixels off each side.
        QSizeF scaled = QSizeF(image_.size());
        scaled.scale(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image_);
    }

private:
    QImage image_;
};

// Sorts a camera error by its wording, ignoring case; a text without these words is reported as a
// generic error.
bool looksRefused(const QString& text) {
    return text.contains(QStringLiteral("ermission"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("denied"), Qt::CaseInsensitive) ||
           text.contains(QStringLiteral("access"), Qt::CaseInsensitive);
}

class CameraQrScanner : public QrScanner {
public:
    CameraQrScanner() { session_.setVideoSink(&sink_); }

    ~CameraQrScanner() override {
        // Expiring the flag first lets a start() that is still suspended see that the scanner is
        // gone. The wait then keeps a running decode from outliving it.
        alive_.reset();
        if (watcher_) watcher_->waitForFinished();
    }

    QCoro::Task<> start() override {
        QrScannerState s = state();
        s.error.reset();
        s.starting = true;
        setState(s);
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        // The code below relies on failStart not returning, since front() needs a non-empty list.
        if (inputs.isEmpty()) failStart({QrScannerErrorCode::unsupported, "no camera"});
        // Camera and connection are made once and reused by later starts; connecting again each
        // time would run onFrame several times per frame.
        if (!camera_) {
            camera_ = std::make_unique<QCamera>(inputs.front());
            session_.setCamera(camera_.get());
            QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &sink_,
                             [this](const QVideoFrame& frame) { onFrame(frame); });
        }
        // This copy lives in the coroutine, not in the scanner, so it can be checked after the
        // wait before any member is touched.
        const std::weak_ptr<bool> alive = alive_;
        camera_->start();
        // Waits only if the camera is neither active nor already in error; otherwise the signal
        // might never come and the full 10 seconds would pass.
        if (!camera_->isActive() && camera_->error() == QCamera::NoError)
            co_await qCoro(camera_.get(), &QCamera::activeChanged, std::chrono::seconds(10));
        if (alive.expired()) co_return;
        if (!camera_->isActive()) {
            const QString why = camera_->errorString();
            failStart(
                {looksRefused(why) ? QrScannerErrorCode::permissionDenied : QrScannerErrorCode::genericError,
                 why.isEmpty() ? std::string("the camera did not start") : why.toStdString()});
        }
        // Forgets the codes of the previous run, so one still in front of the camera is reported
        // again after a restart.
        inView_.clear();
        // The state is read afresh because it may have changed during the wait.
        s = state();
        s.starting = false;
        s.running = true;
        s.torch = camera_->isTorchModeSupported(QCamera::TorchOn)
                      ? (camera_->torchMode() == QCamera::TorchOn ? TorchState::on : TorchState::off)
                      : TorchState::unavailable;
        setState(s);
    }

    QCoro::Task<> pause() override {
        stop();
        co_return;
    }

    void stop() override {
        if (camera_) camera_->stop();
        QrScannerState s = state();
        s.running = false;
        s.starting = false;
        setState(s);
    }

    void toggleTorch() override {
        if (!camera_ || state().torch == TorchState::unavailable) return;
        const bool on = state().torch == TorchState::off;
        camera_->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        QrScannerState s = state();
        s.torch = on ? TorchState::on : TorchState::off;
        setState(s);
    }

    QWidget* createPreview(QWidget* parent) override {
        // The parent owns the widget; preview_ turns null when it is deleted. A second call sends
        // later pictures to the newer preview.
        auto* preview = new CameraPreview(parent);
        preview_ = preview;
        return preview;
    }

private:
    void onFrame(const QVideoFrame& frame) {
        if (!state().running) return;
        QImage image = frame.toImage();
        if (image.isNull()) return;
        if (preview_) preview_->setImage(image);
        // Never more than one frame in flight: frames that arrive meanwhile are shown, not read.
        if (watcher_ && watcher_->isRunning()) return;
        if (!watcher_) {
            watcher_ = std::make_unique<QFutureWatcher<std::vector<std::string>>>();
            QObject::connect(watcher_.get(), &QFutureWatcherBase::finished, watcher_.get(),
                             [this] { onDecoded(); });
        }
        watcher_->setFuture(QtConcurrent::run([image = std::move(image)] { return decodeQrCodes(image); }));
    }

    void onDecoded() {
        std::vector<std::string> texts;
        try {
            // result() rethrows here whatever the decode threw on the worker thread.
            texts = watcher_->result();
        } catch (const std::exception& e) {
            reportError(e.what());
            return;
        }
        if (!state().running) return;
        // The same text is reported once while it stays in view.
        std::set<std::string> now(texts.begin(), texts.end());
        Detection fresh;
        for (const auto& text : texts)
            if (!inView_.contains(text)) fresh.emplace_back(text);
        // Replaced even when nothing is new. If A is read, then A and B, only B is reported the
        // second time; a result without A makes A count as new again.
        inView_ = std::move(now);
        if (!fresh.empty()) report(fresh);
    }

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QMediaCaptureSession session_;
    QVideoSink sink_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QFutureWatcher<std::vector<std::string>>> watcher_;
    QPointer<CameraPreview> preview_;
    std::set<std::string> inView_;
};

} // namespace

std::unique_ptr<QrScanner> makeCameraQrScanner() {
    return std::make_unique<CameraQrScanner>();
}

} // namespace orbelle
