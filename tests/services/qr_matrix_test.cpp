// The QR encoder, checked against ZXing as the reference decoder.
#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 1
#endif
#include "app/common/qr_matrix.h"

#include <QImage>

#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <string>

namespace orbelle {
namespace {

QImage qrMatrixImage(const QrMatrix& m, int scale = 3) {
    const int side = (m.size() + 8) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < m.size(); ++y)
        for (int x = 0; x < m.size(); ++x)
            if (m.isDark(x, y))
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        image.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, qRgb(0, 0, 0));
    return image;
}

ZXing::Result qrMatrixDecode(const QrMatrix& m) {
    const QImage image = qrMatrixImage(m);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(image.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setIsPure(true);
    return ZXing::ReadBarcode(view, hints);
}

// The first `chars` code points of `unit` repeated.
std::string qrRepeatChars(const std::vector<std::string>& unit, std::size_t chars) {
    std::string out;
    for (std::size_t i = 0; i < chars; ++i)
        out += unit[i % unit.size()];
    return out;
}

TEST(QrMatrixTest, EveryVersionAtBothLevelsDecodesToTheExactText) {
    const std::vector<std::vector<std::string>> kinds = {
        {"o", "r", "b", "-", "1", "?", "Z", " "},
        {"c", "a", "f", "\xC3\xA9"},
        {"\xE4\xBA\x8C", "\xE7\xBB\xB4", "\xE7\xA0\x81", "\xF0\x9F\x98\x80", "x"},
    };
    for (const bool high : {false, true}) {
        for (int version = 1; version <= 40; ++version) {
            const auto& unit = kinds[static_cast<std::size_t>(version) % kinds.size()];
            // The longest text of this kind that still fits the version.
            const auto fits = [&](std::size_t chars) {
                const auto v = QrMatrix::versionFor(qrRepeatChars(unit, chars), high);
                return v && *v <= version;
            };
            std::size_t lo = 0, hi = 2400; // fits(lo), !fits(hi)
            while (hi - lo > 1) {
                const std::size_t mid = (lo + hi) / 2;
                (fits(mid) ? lo : hi) = mid;
            }
            const std::string text = qrRepeatChars(unit, lo);
            const auto matrix = QrMatrix::encode(text, high);
            ASSERT_TRUE(matrix);
            ASSERT_EQ(matrix->version(), version) << high;
            EXPECT_FALSE(fits(lo + 1)); // the longest text of its kind for this version
            ASSERT_EQ(matrix->size(), 4 * version + 17);
            for (const auto module : matrix->modules())
                ASSERT_TRUE(module == QrMatrix::dark || module == QrMatrix::light);
            const ZXing::Result result = qrMatrixDecode(*matrix);
            ASSERT_TRUE(result.isValid()) << "version " << version << " high " << high;
            EXPECT_EQ(result.text(), text) << "version " << version;
            EXPECT_EQ(result.ecLevel(), high ? "H" : "M");
        }
    }
}

TEST(QrMatrixTest, ShortTextsAndTheirHeader) {
    // "café" carries the UTF-8 designator, so it is not read as ISO-8859-1.
    for (const std::string text : {"", "caf\xC3\xA9", "plain ascii", "\xE4\xBA\x8C\xF0\x9F\x98\x80"})
        for (const bool high : {false, true}) {
            const auto matrix = QrMatrix::encode(text, high);
            ASSERT_TRUE(matrix);
            EXPECT_EQ(qrMatrixDecode(*matrix).text(), text);
        }
    EXPECT_EQ(QrMatrix::encode("")->size(), 21);
}

TEST(QrMatrixTest, CapacityEdges) {
    struct Case {
        std::size_t bytes;
        bool high;
        bool nonAscii; // adds the 12-bit designator
        int version;   // 0: does not fit
    };
    const Case cases[] = {
        {14, false, false, 1},   {15, false, false, 2},   {7, true, false, 1},      {8, true, false, 2},
        {180, false, false, 9},  {181, false, false, 10}, {2331, false, false, 40}, {2332, false, false, 0},
        {1273, true, false, 40}, {1274, true, false, 0},  {2330, false, true, 40},  {2331, false, true, 0},
        {1272, true, true, 40},  {1273, true, true, 0},   {13, false, true, 1},     {14, false, true, 2},
    };
    for (const Case& c : cases) {
        // Two-byte characters when the designator is wanted, so the byte count is exact.
        std::string text(c.bytes, 'a');
        if (c.nonAscii) {
            text.clear();
            while (text.size() + 2 <= c.bytes)
                text += "\xC3\xA9";
            if (text.size() < c.bytes) text += 'a';
        }
        const auto matrix = QrMatrix::encode(text, c.high);
        if (c.version == 0) {
            EXPECT_FALSE(matrix) << c.bytes;
            continue;
        }
        ASSERT_TRUE(matrix) << c.bytes;
        EXPECT_EQ(matrix->version(), c.version) << c.bytes << " high " << c.high;
        if (c.bytes == 181 || c.version == 40) {
            EXPECT_EQ(qrMatrixDecode(*matrix).text(), text) << c.bytes;
        }
    }
}

TEST(QrMatrixTest, SameTextAndLevelGiveTheSameMatrix) {
    const std::string text = "orbelle://sign-in?code=abc";
    EXPECT_EQ(*QrMatrix::encode(text), *QrMatrix::encode(text));
    EXPECT_EQ(*QrMatrix::encode(text, true), *QrMatrix::encode(text, true));
    EXPECT_NE(QrMatrix::encode(text)->modules(), QrMatrix::encode(text, true)->modules());
}

TEST(QrMatrixTest, PenaltyOnCraftedMatrices) {
    constexpr auto L = QrMatrix::light;
    constexpr auto D = QrMatrix::dark;
    // All light 3 × 3: the centre has 8 equal neighbours (+6), the four 2 × 2 squares (+12), no dark
    // modules (balance |0 − 50| / 5 × 10 = 100).
    EXPECT_DOUBLE_EQ(QrMatrix::penalty(3, std::vector<std::uint8_t>(9, L)), 6 + 12 + 100);
    // A checkerboard 3 × 3: no neighbour run, no block; 5 of 9 dark.
    EXPECT_NEAR(QrMatrix::penalty(3, {D, L, D, L, D, L, D, L, D}), std::abs(500.0 / 9 - 50) * 2, 1e-9);
    // 7 × 7, all light but one line reading the finder ratio edge to edge (no margin needed):
    // run 40, 24 light 2 × 2 blocks 72, neighbour terms 100 (counted by hand), 5 of 49 dark.
    const std::uint8_t ratio[] = {D, L, D, D, D, L, D};
    for (const bool vertical : {false, true}) {
        std::vector<std::uint8_t> m(49, L);
        for (int k = 0; k < 7; ++k)
            m[static_cast<std::size_t>(vertical ? k * 7 + 3 : 3 * 7 + k)] = ratio[k];
        EXPECT_NEAR(QrMatrix::penalty(7, m), 40 + 72 + 100 + (100 - 1000.0 / 49), 1e-9) << vertical;
    }
}

TEST(QrMatrixTest, EqualScoresKeepTheLowerMask) {
    // No data modules: every mask leaves the matrix as it is, so all score the same.
    const std::vector<std::uint8_t> placed(21 * 21, QrMatrix::light);
    EXPECT_EQ(QrMatrix::chooseMask(21, placed, placed), 0);
}

} // namespace
} // namespace orbelle
