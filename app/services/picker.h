// The pickers: a profile link read from a QR code in an image the user picks, and bytes saved where
// the user chooses. The dialogs sit behind replaceable functions, so tests pick without a window.
#pragma once

#include "app/common/service.h"
#include "app/services/qr_code_reader.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

class Picker {
public:
    // The chosen image's path; none when cancelled.
    using PickImage = std::function<QCoro::Task<std::optional<QString>>()>;
    // The chosen location for a file suggested at `suggestedPath`; none when cancelled.
    using PickSaveLocation = std::function<QCoro::Task<std::optional<QUrl>>(QString suggestedPath)>;

    // File dialogs by default.
    static PickImage pickImage;
    static PickSaveLocation pickSaveLocation;

    // The profile link of the picked image's QR codes; none when nothing was picked. An image
    // without a usable code fails with MessageException (pleaseUploadValidQrcode).
    QCoro::Task<std::optional<std::string>> pickerConfigQRCode();
    // Writes the bytes at the chosen file location, starting in the downloads directory; the
    // location, or none when cancelled.
    QCoro::Task<std::optional<QUrl>> saveFile(std::string fileName, QByteArray bytes);
};

extern const Service<Picker> pickerService;
Picker& picker();

} // namespace orbelle
