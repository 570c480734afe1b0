// QR codes and the scan page: the sign-in code with the brand logo (216 px), an invitation-sized
// code (84 px), a text too long for a code, the scan frame with its beam a quarter through its
// cycle (torch off and on), and the scanner's three error views.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/l10n/app_localizations.h"
#include "app/pages/scan_page.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/qr_code_view.h"
#include "testing/screen_harness.h"
#include "vessa_ui/foundation/frame_clock.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <chrono>

namespace {

using namespace orbelle;

// A camera that is running (or fails with the given error) without any device.
class GalleryScanner : public QrScanner {
public:
    // An empty `fail` gives a scanner that starts. A set one makes start() fail with that code,
    // and then `torch` is not used.
    GalleryScanner(std::optional<QrScannerErrorCode> fail, TorchState torch) : fail_(fail), torch_(torch) {}
    // The error goes into the state before the throw, so code watching the state and code awaiting
    // the task both learn of it. Because the body is a coroutine, the exception reaches whoever
    // awaits the task, not the plain call.
    QCoro::Task<> start() override {
        QrScannerState s = state();
        if (fail_) {
            s.error = QrScannerError{*fail_, "gallery"};
            setState(s);
            throw QrScannerException(*s.error);
        }
        s.running = true;
        s.torch = torch_;
        setState(s);
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    void stop() override {}
    void toggleTorch() override {}
    QWidget* createPreview(QWidget* parent) override {
        // A stand-in for the camera picture: a dim gradient.
        auto* w = new QWidget(parent);
        // Without this flag a plain child widget does not paint its own palette background, and
        // the gradient would not show.
        w->setAutoFillBackground(true);
        QPalette palette = w->palette();
        // The end point 844 is the window height used in scanShot; change both together, or the
        // gradient no longer spans the window.
        QLinearGradient g(0, 0, 0, 844);
        g.setColorAt(0, QColor(0x30, 0x38, 0x40));
        g.setColorAt(1, QColor(0x10, 0x12, 0x16));
        palette.setBrush(QPalette::Window, g);
        w->setPalette(palette);
        return w;
    }

private:
    std::optional<QrScannerErrorCode> fail_;
    TorchState torch_;
};

// Pumps frames until the clock has neither tickers nor post-frame callbacks left. The cap of 200
// frames ends the loop even when an animation never stops.
void scanScreensSettle(test::ScreenHost& host) {
    for (int i = 0; i < 200 && (host.clock()->hasTickers() || host.clock()->postFrameCallbackCount()); ++i) {
        // Objects released with deleteLater() are only destroyed here, since no event loop is
        // running that would do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.clock()->pump();
    }
    // Delivers posted events that are still waiting, such as layout requests, so that the caller
    // renders the finished layout.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// Centres one code in a window larger than the code: a side of 216 in a 260 window leaves 22 on
// each side. This method loads no localizations itself; renderScanScreens does so before calling
// it.
QImage qrShot(vessa::Brightness brightness, QSize size, const QString& data, double side, bool logo) {
    test::ScreenHost host({.brightness = brightness, .size = size});
    auto* box = new QWidget(host.host());
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new QrCodeView(data, side, logo ? new BrandLogo(26) : nullptr, box), 0,
                      Qt::AlignCenter);
    host.setContent(box);
    host.show();
    scanScreensSettle(host);
    return host.render();
}

// Swaps the page's static scanner factory for one that makes a GalleryScanner, and puts the old
// one back after rendering. The swap must come before the page is built, so that the page cannot
// pick up the real factory.
QImage scanShot(vessa::Brightness brightness, std::optional<QrScannerErrorCode> fail,
                TorchState torch = TorchState::off) {
    AppLocalizations::load("en");
    const auto saved = ScanPage::makeScanner;
    ScanPage::makeScanner = [fail, torch] { return std::make_unique<GalleryScanner>(fail, torch); };
    test::ScreenHost host({.brightness = brightness, .size = QSize(390, 844), .disableAnimations = true});
    auto* page = new ScanPage(host.host());
    host.setContent(page);
    host.show();
    // The page is set as plain content and not opened through a route, so the notice that its
    // route has settled is given by hand.
    page->controller().didSettleRoute();
    QCoreApplication::processEvents();
    page->setEffectValue(0.25);
    scanScreensSettle(host);
    // Set a second time because the frames pumped while settling may have moved the beam; the
    // picture must show it at exactly 0.25.
    page->setEffectValue(0.25);
    QImage image = host.render();
    ScanPage::makeScanner = saved;
    return image;
}

QImage renderScanScreens(vessa::Brightness brightness) {
    AppLocalizations::load("en");
    const QString signIn = QStringLiteral(R"({"version":1,"qr_id":"qr_5Yc2","scan_secret":"gallery-only"})");
    std::vector<screens::SheetRow> rows;
    // The 1300 lowercase letters exceed the 1273 bytes a QR code holds at its highest error
    // correction level. Lower levels have room for more, so the length matters for this picture.
    rows.push_back(
        {"QR codes",
         {{"sign-in code, 216 with logo", qrShot(brightness, QSize(260, 260), signIn, 216, true)},
          {"invitation, 84",
           qrShot(brightness, QSize(120, 120), "https://orbelle.example/i/K7QX", 84, false)},
          {"too long for a code", qrShot(brightness, QSize(260, 260), QString(1300, 'a'), 216, true)}}});
    rows.push_back({"scan page",
                    {{"scanning, t = 0.25", scanShot(brightness, std::nullopt)},
                     {"torch on", scanShot(brightness, std::nullopt, TorchState::on)},
                     {"camera refused", scanShot(brightness, QrScannerErrorCode::permissionDenied)},
                     {"no camera", scanShot(brightness, QrScannerErrorCode::unsupported)},
                     {"camera failed", scanShot(brightness, QrScannerErrorCode::genericError)}}});
    return screens::renderSheet("QR codes and scanning", brightness, rows);
}

// Constructed during static initialization, which puts the sheet in the registry before main()
// looks at it.
const screens::RegisterScreen kScanScreens("qr-and-scan", renderScanScreens);

} // namespace
