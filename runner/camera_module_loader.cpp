// The program's camera scanner and picture QR reader: the camera module beside the program, loaded
// on the first scan or picked image. Without it the scan page shows its no-camera state and a picked
// picture reads as one without a code. The tests link the module's code directly instead.
#include "app/common/print.h"
#include "app/services/camera_qr_scanner.h"
#include "app/services/qr_code_reader.h"
#include "runner/program_module.h"

#include <QImage>
#include <QWidget>

namespace orbelle {

namespace {

struct CameraModule {
    QrScanner* (*create)() = nullptr;
    void (*decode)(const QImage*, std::vector<std::string>*) = nullptr;
};

const CameraModule& cameraModule() {
    static const CameraModule module = [] {
        CameraModule m;
        m.create = reinterpret_cast<QrScanner* (*)()>(
            programModuleFunction("orbelle-camera.so", "orbelleCreateCameraQrScanner", "camera"));
        if (m.create)
            m.decode = reinterpret_cast<void (*)(const QImage*, std::vector<std::string>*)>(
                programModuleFunction("orbelle-camera.so", "orbelleDecodeQrCodes", "camera"));
        return m;
    }();
    return module;
}

// The scanner while the module is missing: every start fails as on a computer without a camera.
class MissingCameraScanner : public QrScanner {
public:
    QCoro::Task<> start() override {
        failStart({QrScannerErrorCode::unsupported, "the camera module is not available"});
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    void stop() override {}
    void toggleTorch() override {}
    QWidget* createPreview(QWidget* parent) override {
        auto* preview = new QWidget(parent); // black, as the camera's before its first frame
        QPalette palette = preview->palette();
        palette.setColor(QPalette::Window, Qt::black);
        preview->setPalette(palette);
        preview->setAutoFillBackground(true);
        return preview;
    }
};

} // namespace

std::unique_ptr<QrScanner> makeCameraQrScanner() {
    if (const auto create = cameraModule().create) return std::unique_ptr<QrScanner>(create());
    return std::make_unique<MissingCameraScanner>();
}

std::vector<std::string> decodeQrCodes(const QImage& image) {
    std::vector<std::string> texts;
    if (const auto decode = cameraModule().decode) decode(&image, &texts);
    return texts;
}

} // namespace orbelle
