/*
 * Asks the user for an image or a save location, then reads a profile link from the image or
 * writes bytes to the location. The Picker methods reach the dialogs through two static functions,
 * which start out as the dialog coroutines defined here. A dialog that ends without a choice gives
 * none, and the methods pass that on as a cancellation, not an error.
 */
#include "app/services/picker.h"

#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/l10n/app_localizations.h"
#include "app/services/link_manager.h"

#include <QFileDialog>
#include <QImage>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <filesystem>

namespace orbelle {

namespace {

QCoro::Task<std::optional<QString>> pickImageWithDialog() {
    // The dialog deletes itself on close, so it is held by a QPointer, which turns null once it is
    // gone; the check after the wait counts that as a cancellation.
    QPointer<QFileDialog> dialog = new QFileDialog(
        nullptr, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // open() returns at once; the coroutine resumes on finished, so the event loop is never
    // blocked.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog->selectedFiles().front();
}

QCoro::Task<std::optional<QUrl>> pickSaveLocationWithDialog(QString suggestedPath) {
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that does not exist yet.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedPath);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedUrls().isEmpty()) co_return std::nullopt;
    co_return dialog->selectedUrls().front();
}

} // namespace

// Shared by every Picker, so a replacement changes the dialogs for all callers.
Picker::PickImage Picker::pickImage = pickImageWithDialog;
Picker::PickSaveLocation Picker::pickSaveLocation = pickSaveLocationWithDialog;

QCoro::Task<std::optional<std::string>> Picker::pickerConfigQRCode() {
    const std::optional<QString> path = co_await pickImage();
    if (!path) co_return std::nullopt;
    std::vector<std::optional<std::string>> texts;
    for (auto& text : decodeQrCodes(QImage(*path)))
        texts.emplace_back(std::move(text));
    auto url = profileUrlFromQrCodes(texts);
    // Picking nothing returned none above; an image that was picked but holds no usable link is an
    // error the user gets to see.
    if (!url) throw MessageException(std::string(currentAppLocalizations().pleaseUploadValidQrcode()));
    co_return url;
}

QCoro::Task<std::optional<QUrl>> Picker::saveFile(std::string fileName, QByteArray bytes) {
    const std::string downloads = co_await appPath().downloadDirPath();
    // Only the name's last part: the suggestion must not lead the dialog out of the folder.
    const std::string name = std::filesystem::path(fileName).filename().string();
    // A fileName of "../a/b.yaml" is suggested as "b.yaml" inside the downloads directory.
    const QString suggested = QString::fromStdString((std::filesystem::path(downloads) / name).string());
    std::optional<QUrl> location = co_await pickSaveLocation(suggested);
    if (!location) co_return std::nullopt;
    // The write is awaited, so a local file's location is returned only after writing has ended.
    if (location->isLocalFile())
        co_await safeWriteAsBytes(std::filesystem::path(location->toLocalFile().toStdString()),
                                  std::move(bytes));
    co_return location;
}

const Service<Picker> pickerService{"picker"};

Picker& picker() {
    return pickerService.get();
}

} // namespace orbelle
