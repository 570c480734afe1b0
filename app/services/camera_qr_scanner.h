// The computer's camera as the scan page's scanner: Qt Multimedia's first video input, its frames
// read for QR codes on a worker thread, one frame at a time.
#pragma once

#include "app/services/qr_scanner.h"

#include <memory>

namespace orbelle {

std::unique_ptr<QrScanner> makeCameraQrScanner();

} // namespace orbelle
