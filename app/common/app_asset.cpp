/*
 * Opens the file a key names below the executable's directory and returns its whole content in one
 * read.
 */
#include "app/common/app_asset.h"

#include "app/common/app_path.h"

#include <QFile>

#include <filesystem>

namespace orbelle {

QCoro::Task<QByteArray> loadAppAsset(std::string key) {
    const std::filesystem::path file = std::filesystem::path(appPath().executableDirPath()) / key;
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        const std::string message = "Unable to read asset " + key + ": " + in.errorString().toStdString();
        // Only an absent file gets the narrower type; one that exists but cannot be opened ends as
        // a plain runtime_error.
        if (!in.exists()) throw AssetNotFoundException(message);
        throw std::runtime_error(message);
    }
    co_return in.readAll();
}

} // namespace orbelle
