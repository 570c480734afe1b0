// The QR code view, read back by the decoder the album pick uses.
#include "app/models/platform_qr.h"
#include "app/services/picker.h"
#include "app/widgets/brand_logo.h"
#include "app/widgets/qr_code_view.h"
#include "testing/screen_harness.h"
#include "vessa_ui/editing/selectable_text.h"

#include <QCoreApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// The view alone on a host, rendered.
QImage qrViewRender(::test::ScreenHost& host, QrCodeView* view) {
    // The box fills the host and centres the view, which leaves a margin around the code for the
    // decoder to find it in.
    auto* box = new QWidget(host.host());
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(view, 0, Qt::AlignCenter);
    host.setContent(box);
    host.show();
    QCoreApplication::processEvents();
    return host.render();
}

TEST(QrCodeViewTest, RendersACodeThatDecodesBackWithAndWithoutALogo) {
    const std::string payload = R"({"version":1,"qr_id":"qr-7","scan_secret":"s3cr3t"})";
    const QString data = QString::fromStdString(payload);
    for (const bool withLogo : {false, true}) {
        ::test::ScreenHost host({.size = QSize(300, 300)});
        // A 300 px host has room for the full 216 px square, so both passes decode a code of the
        // same drawn size.
        auto* view = new QrCodeView(data, 216, withLogo ? new BrandLogo(26) : nullptr);
        const QImage image = qrViewRender(host, view);
        ASSERT_TRUE(view->matrix());
        EXPECT_EQ(view->square().width(), 216);
        const auto texts = decodeQrCodes(image);
        ASSERT_EQ(texts.size(), 1u) << withLogo;
        EXPECT_EQ(texts.front(), payload);
        // Decoding alone proves the bytes; parsing shows that the text is still a payload the app
        // accepts.
        EXPECT_TRUE(PlatformQrPayload::tryParse(texts.front()));
    }
}

TEST(QrCodeViewTest, ALogoAsksForTheHigherLevelAndALargerCode) {
    const QString data = QString(60, 'x');
    QrCodeView plain(data, 216);
    // The logo is a bare widget that draws nothing: its presence alone must raise the level. Data
    // and pixel size are the same, so the larger matrix comes from the added error correction.
    QrCodeView withLogo(data, 216, new QWidget);
    ASSERT_TRUE(plain.matrix() && withLogo.matrix());
    EXPECT_GT(withLogo.matrix()->size(), plain.matrix()->size());
    // 21 modules a side is the smallest standard QR symbol.
    EXPECT_EQ(QrCodeView(QString(), 84).matrix()->size(), 21);
}

TEST(QrCodeViewTest, TooLongShowsSelectableText) {
    // 1274 bytes fit level M but not H: only the view with a logo falls back to text.
    const QString data(1274, 'a');
    // Level H holds at most 1273 bytes, so 1274 is one too many.
    QrCodeView plain(data, 216);
    EXPECT_TRUE(plain.matrix());
    EXPECT_FALSE(plain.findChild<vessa::SelectableText*>());
    QrCodeView withLogo(data, 216, new QWidget);
    EXPECT_FALSE(withLogo.matrix());
    EXPECT_TRUE(withLogo.findChild<vessa::SelectableText*>());
}

TEST(QrCodeViewTest, TheSquareShrinksToANarrowerSpace) {
    QrCodeView view(QStringLiteral("x"), 216);
    view.resize(150, 400);
    // The side is the smaller of 216 and the space, here 150, and the rest is split evenly: (400 -
    // 150) / 2 = 125 above.
    EXPECT_EQ(view.square(), QRectF(0, 125, 150, 150));
    view.resize(500, 500);
    // Growing again restores the full size, so the earlier shrink leaves no trace.
    EXPECT_EQ(view.square().width(), 216);
}

} // namespace
} // namespace orbelle
