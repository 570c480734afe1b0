// The scan page on a navigator, with a fake camera.
#include "app/l10n/app_localizations.h"
#include "app/pages/scan_frame.h"
#include "app/pages/scan_page.h"
#include "app/services/camera_qr_scanner.h"
#include "app/services/picker.h"
#include "app/widgets/qr_code_view.h"
#include "tests/pages/fake_qr_scanner.h"
#include "tests/support/navigator_testing.h"
#include "tests/support/temp_dir.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_region.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/scrolling/scroll_view.h"
#include "vessa_ui/shell/null_status.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/media_query.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Pushes a real ScanPage on a test navigator with a fake camera put in through the page's static
// factory. The former factory is kept and put back at the end, because the static outlives the
// test.
struct ScanPageHarness {
    ScanPageHarness() {
        AppLocalizations::load("en");
        saved = ScanPage::makeScanner;
        // The fields are read when the page asks for its scanner, not now. failWith, holdStart and
        // torch therefore have to be set before push, and later changes go through the scanner
        // pointer.
        ScanPage::makeScanner = [this] {
            auto fake = std::make_unique<test::FakeQrScanner>();
            fake->failWith = failWith;
            fake->holdStart = holdStart;
            fake->setTorch(torch);
            scanner = fake.get();
            return fake;
        };
    }
    ~ScanPageHarness() { ScanPage::makeScanner = saved; }

    ScanPage* push() {
        nav.pushCard([this](QWidget* parent) { return page = new ScanPage(parent); }, &future);
        // Settling ends the push, and the events after it let the camera's start run, so callers
        // find the page either running, held or failed.
        nav.settle();
        QCoreApplication::processEvents();
        return page;
    }

    ScanPage::ScannerFactory saved;
    ::test::NavigatorHarness nav;
    test::FakeQrScanner* scanner = nullptr;
    std::optional<QrScannerError> failWith;
    TorchState torch = TorchState::unavailable;
    bool holdStart = false;
    ScanPage* page = nullptr;
    // Receives the value the page is popped with, through which the tests see the scanned code.
    vessa::RouteFuture future;
};

TEST(ScanPageTest, StartsAfterThePushAndPopsWithTheFirstValidCode) {
    ScanPageHarness h;
    h.push();
    ASSERT_TRUE(h.scanner);
    EXPECT_EQ(h.scanner->starts, 1);
    EXPECT_TRUE(h.page->frame()->isVisible());
    EXPECT_FALSE(h.page->errorView());
    // The page is closed by the detection, so from here on the result is read from the future and
    // not from the page.
    h.scanner->detect({R"({"version":1,"qr_id":"q9","scan_secret":"x"})"});
    h.nav.settle();
    ASSERT_TRUE(h.future.value().canConvert<PlatformQrPayload>());
    EXPECT_EQ(h.future.value().value<PlatformQrPayload>().qrId, "q9");
}

TEST(ScanPageTest, ErrorViewsSitBelowTheBarAndScrollInALowWindow) {
    // The flag says whether the view offers a button. A refusal or a general failure leaves
    // something to try, while an unsupported camera does not.
    const std::pair<QrScannerErrorCode, bool> cases[] = {{QrScannerErrorCode::permissionDenied, true},
                                                         {QrScannerErrorCode::unsupported, false},
                                                         {QrScannerErrorCode::genericError, true}};
    for (const auto& [code, hasAction] : cases) {
        // A new harness for each case, as a scanner is given its failure at the moment it is made.
        ScanPageHarness h;
        h.failWith = QrScannerError{code, "x"};
        h.push();
        ASSERT_TRUE(h.page->errorView()) << int(code);
        EXPECT_FALSE(h.page->frame()->isVisible());
        EXPECT_EQ(h.page->errorView()->findChild<vessa::TonalButton*>() != nullptr, hasAction) << int(code);
    }
    // A window too low for the view: it scrolls, starting 72 below the top, so the button stays
    // reachable.
    ScanPageHarness h;
    h.failWith = QrScannerError{QrScannerErrorCode::permissionDenied, "x"};
    h.push();
    // The window and the navigator are both set to 260, so the page is laid out again at the low
    // height.
    h.nav.window.resize(400, 260);
    h.nav.navigator->setGeometry(0, 0, 400, 260);
    h.nav.settle();
    QCoreApplication::processEvents();
    QWidget* status = h.page->errorView();
    EXPECT_EQ(status->mapTo(h.page, QPoint(0, 0)).y(), 72);
    auto* scroll = status->findChild<vessa::ScrollView*>();
    ASSERT_TRUE(scroll && scroll->position());
    EXPECT_GT(scroll->position()->maxScrollExtent(), 0);
    scroll->position()->jumpTo(scroll->position()->maxScrollExtent());
    auto* settings = status->findChild<vessa::TonalButton*>();
    // The point is the button's lower edge in page coordinates. At the end of the scroll it has to
    // lie within the 260 px of the page.
    EXPECT_LE(settings->mapTo(h.page, QPoint(0, settings->height())).y(), 260);
}

TEST(ScanPageTest, TheCoverFadesOnceTheCameraRunsAndAtOnceWithReducedMotion) {
    using std::chrono::milliseconds;
    for (const bool reduce : {false, true}) {
        ScanPageHarness h;
        vessa::MediaQueryData media;
        media.disableAnimations = reduce;
        // Placed on the window before the push, so that the page finds the motion setting when it
        // is built.
        new vessa::MediaQuery(media, &h.nav.window);
        h.holdStart = true;
        h.push();
        ASSERT_TRUE(h.scanner->held);
        EXPECT_EQ(h.page->coverOpacity(), 1) << "black while the camera starts";
        h.scanner->finishStart();
        QCoreApplication::processEvents();
        if (reduce) {
            EXPECT_EQ(h.page->coverOpacity(), 0);
            continue;
        }
        // The first 40 % of the 600 ms hold the cover; then it eases out.
        h.nav.clock.advance(milliseconds(200));
        EXPECT_EQ(h.page->coverOpacity(), 1);
        h.nav.clock.advance(milliseconds(200));
        EXPECT_GT(h.page->coverOpacity(), 0);
        EXPECT_LT(h.page->coverOpacity(), 1);
        h.nav.clock.advance(milliseconds(250));
        EXPECT_EQ(h.page->coverOpacity(), 0);
    }
}

TEST(ScanPageTest, TorchButtonFadesWithTheTorchAndShowsItsState) {
    using std::chrono::milliseconds;
    ScanPageHarness h;
    h.push();
    // The harness leaves the torch unavailable by default, so the button starts out hidden and
    // cannot be pressed.
    EXPECT_FALSE(h.page->torchBox()->isActive());
    EXPECT_FALSE(h.page->torchBox()->isVisible());
    EXPECT_EQ(h.page->torchOpacity(), 0);
    h.scanner->setTorch(TorchState::automatic);
    EXPECT_TRUE(h.page->torchBox()->isActive());
    EXPECT_TRUE(h.page->torchBox()->isVisible());
    h.nav.clock.advance(milliseconds(100));
    // Halfway through the fade. The bounds are wide so that the shape of the easing curve does not
    // matter.
    EXPECT_GT(h.page->torchOpacity(), 0.2) << "a 200 ms fade";
    EXPECT_LT(h.page->torchOpacity(), 0.8);
    h.nav.clock.advance(milliseconds(150));
    EXPECT_EQ(h.page->torchOpacity(), 1);
    // Auto counts as on: the selected glyph, the automatic one, shows.
    EXPECT_EQ(h.page->torchButton()->shownGlyph(), scanTorchGlyph(TorchState::automatic));
    EXPECT_EQ(h.page->torchButton()->size(), QSize(64, 64));
    auto* glyph = h.page->torchButton()->findChild<vessa::GlyphIcon*>();
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->effectiveSize(), 32);
    h.scanner->setTorch(TorchState::off);
    EXPECT_EQ(h.page->torchButton()->shownGlyph(), scanTorchGlyph(TorchState::off));

    // Gone again: unpressable at once, faded out, then hidden.
    h.scanner->setTorch(TorchState::unavailable);
    // Checked before the clock moves: the button stops taking presses at the start of the fade,
    // not at its end.
    EXPECT_FALSE(h.page->torchBox()->isActive());
    h.nav.clock.advance(milliseconds(250));
    EXPECT_EQ(h.page->torchOpacity(), 0);
    EXPECT_FALSE(h.page->torchBox()->isVisible());
}

TEST(ScanPageTest, APictureOfOurOwnCodeIsReadEndToEnd) {
    const std::string payload = R"({"version":1,"qr_id":"qr-pic","scan_secret":"sec"})";
    test::TempDir dir;
    const QString path = dir.qpath() + "/code.png";
    {
        // The application's own code view draws the picture, so drawing, saving, reading and
        // decoding are all covered by this one test.
        QrCodeView view(QString::fromStdString(payload), 216);
        view.resize(216, 216);
        ASSERT_TRUE(view.grab().toImage().save(path));
    }
    const auto saved = Picker::pickImage;
    Picker::pickImage = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
    ScanPageHarness h;
    h.push();
    // The task is detached and not waited for, because a valid code closes the page that started
    // it.
    detachFor(TaskGuard::process(), h.page->controller().pickFromAlbum());
    h.nav.settle();
    QCoreApplication::processEvents();
    // The pick leads to a pop, whose transition needs a second settling before the future has its
    // value.
    h.nav.settle();
    // Put back before the assertions, since a failing ASSERT leaves the test at once and would
    // leave the replacement behind for others.
    Picker::pickImage = saved;
    ASSERT_TRUE(h.future.value().canConvert<PlatformQrPayload>());
    EXPECT_EQ(h.future.value().value<PlatformQrPayload>().qrId, "qr-pic");
}

TEST(ScanPageTest, WithoutACameraTheRealScannerGivesTheUnsupportedView) {
    if (QFile::exists(QStringLiteral("/dev/video0"))) GTEST_SKIP() << "this machine has a camera";
    const auto saved = ScanPage::makeScanner;
    // The real factory takes the place of the fake one, which is why this test uses the navigator
    // directly and not ScanPageHarness.
    ScanPage::makeScanner = makeCameraQrScanner;
    AppLocalizations::load("en");
    ::test::NavigatorHarness nav;
    ScanPage* page = nullptr;
    nav.pushCard([&](QWidget* parent) { return page = new ScanPage(parent); });
    nav.settle();
    QCoreApplication::processEvents();
    ScanPage::makeScanner = saved;
    ASSERT_TRUE(page->controller().scanner().state().error);
    EXPECT_EQ(page->controller().scanner().state().error->code, QrScannerErrorCode::unsupported);
    ASSERT_TRUE(page->errorView());
    EXPECT_FALSE(page->errorView()->findChild<vessa::TonalButton*>());
}

} // namespace
} // namespace orbelle
