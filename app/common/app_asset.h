// The application's bundled assets, read from the folder of the executable (<executable
// dir>/assets/...). Keys are the program's own relative paths, never outside text.
#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <stdexcept>
#include <string>

namespace orbelle {

// The asset does not exist (other read failures are plain runtime errors).
class AssetNotFoundException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes of an asset ("assets/data/GEOIP.dat").
QCoro::Task<QByteArray> loadAppAsset(std::string key);

} // namespace orbelle
