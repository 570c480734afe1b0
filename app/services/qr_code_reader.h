// The QR codes in a picture. The reader and the camera live in a module the program loads on first
// use (see camera/), so a start that never scans maps neither.
#pragma once

#include <string>
#include <vector>

class QImage;

namespace orbelle {

// The texts of the QR codes in the image (no other symbology), in reading order.
std::vector<std::string> decodeQrCodes(const QImage& image);

} // namespace orbelle
