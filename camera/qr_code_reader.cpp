/*
 * Finds the QR codes in a picture by giving ZXing a grayscale copy; a null picture or one without
 * valid codes yields an empty list.
 */
#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 1 // texts as UTF-8, the form the rest of the program uses
#endif
#include "app/services/qr_code_reader.h"

#include <QImage>

#include <ZXing/ReadBarcode.h>

namespace orbelle {

std::vector<std::string> decodeQrCodes(const QImage& image) {
    if (image.isNull()) return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so gray must outlive the read. QImage pads rows to four bytes:
    // 171 pixels take 172, hence the explicit stride.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    std::vector<std::string> texts;
    for (const auto& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid()) texts.push_back(result.text());
    return texts;
}

} // namespace orbelle
