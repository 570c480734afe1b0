// The camera and the picture QR reader as a module the program loads on the first scan or picked
// image: a start that never scans never maps Qt Multimedia, its audio and codec libraries, or ZXing.
#include "app/services/camera_qr_scanner.h"
#include "app/services/qr_code_reader.h"

#include <QImage>
#include <QtGlobal>

extern "C" Q_DECL_EXPORT orbelle::QrScanner* orbelleCreateCameraQrScanner() {
    return orbelle::makeCameraQrScanner().release();
}

extern "C" Q_DECL_EXPORT void orbelleDecodeQrCodes(const QImage* image, std::vector<std::string>* texts) {
    *texts = orbelle::decodeQrCodes(*image);
}
