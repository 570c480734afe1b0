// The page that reads another device's sign-in QR code with the camera, or from a picture file, and
// hands its payload back to the page that opened it. Always drawn in the dark theme.
#pragma once

#include "app/models/platform_qr.h"
#include "app/pages/scan_layout.h"
#include "app/pages/scan_page_controller.h"
#include "vessa_ui/controls/glyph.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vessa {
class ActivateBox;
class AnimationController;
class IconButton;
class LiquidGlassFade;
class PopGuard;
class TonalButtonTheme;
class RouteSettled;
class Text;
} // namespace vessa

namespace orbelle {

class ScanFrame;

// The torch glyph for a torch state: without rays when off or unavailable, with rays when on, the
// automatic-torch glyph for auto.
const vessa::GlyphPtr& scanTorchGlyph(TorchState state);

// The scanner error view: permission (with Settings), unsupported (nothing to do), other (Retry).
QWidget* createScannerErrorView(QrScannerErrorCode code, std::function<void()> retry,
                                std::function<void()> openSettings, QWidget* parent);

class ScanPage : public QWidget {
public:
    using ScannerFactory = std::function<std::unique_ptr<QrScanner>()>;
    // The camera scanner by default; tests put a fake here.
    static ScannerFactory makeScanner;

    explicit ScanPage(QWidget* parent = nullptr);
    ~ScanPage() override;

    ScanPageController& controller() const { return *controller_; }
    const ScanLayout& layout() const { return layout_; }
    ScanFrame* frame() const { return frame_; }
    vessa::Text* hint() const { return hint_; }
    QWidget* errorView() const { return errorView_; }
    vessa::IconButton* torchButton() const { return torch_; }
    vessa::ActivateBox* torchBox() const { return torchBox_; }
    QWidget* cover() const { return cover_; }
    // The cover's opacity now (it fades out as the camera starts).
    double coverOpacity() const;
    // The torch button's opacity now (it fades with the torch's availability).
    double torchOpacity() const;
    vessa::TonalButtonTheme* barButtons() const { return barButtons_; }
    // Set the effect's value directly (the gallery's still pictures).
    void setEffectValue(double t);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncState();
    void syncHint();
    void syncTorch();
    void syncEffect();
    void relayout();
    void syncCover();

    std::unique_ptr<ScanPageController> controller_;
    vessa::RouteSettled* routeSettled_ = nullptr;
    vessa::PopGuard* popGuard_ = nullptr;
    bool guarded_ = false;
    vessa::AnimationController* effect_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* cover_ = nullptr;
    vessa::AnimationController* coverFade_ = nullptr;
    std::optional<bool> coverTarget_;
    ScanFrame* frame_ = nullptr;
    vessa::Text* hint_ = nullptr;
    QWidget* errorView_ = nullptr;
    std::optional<QrScannerErrorCode> shownError_;
    QWidget* bar_ = nullptr;
    vessa::TonalButtonTheme* barButtons_ = nullptr;
    vessa::ActivateBox* torchBox_ = nullptr;
    vessa::TonalButtonTheme* torchTheme_ = nullptr;
    vessa::AnimationController* torchFade_ = nullptr;
    vessa::IconButton* torch_ = nullptr;
    std::optional<TorchState> shownTorch_;
    ScanLayout layout_;
};

// Pushes the scan page on the navigator of `context`; the payload read, or none when closed.
QCoro::Task<std::optional<PlatformQrPayload>> pushScanPage(QWidget* context);

} // namespace orbelle

Q_DECLARE_METATYPE(orbelle::PlatformQrPayload)
