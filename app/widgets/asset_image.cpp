#include "app/widgets/asset_image.h"

#include "app/common/print.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <list>

namespace orbelle {

namespace {

// A handful of pictures at a few widths each; the oldest entry goes first past the limit.
constexpr int kAssetImageCacheEntries = 64;

struct AssetImageKey {
    QString asset;
    int width;
    bool operator==(const AssetImageKey&) const = default;
};

size_t qHash(const AssetImageKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.asset, key.width);
}

struct AssetImageCache {
    QHash<AssetImageKey, QImage> images;
    std::list<AssetImageKey> order;
    int decodes = 0;
};

AssetImageCache& assetImageCache() {
    static AssetImageCache cache;
    return cache;
}

struct DecodedAssetImage {
    QImage image;
    QString error; // why the image is null
};

// Thread-safe: the reader and the compiled-in resources are the decode's own.
DecodedAssetImage decodeAssetImage(const QString& asset, int width) {
    // Assets are compiled into the program under the resource root.
    QImageReader reader(QStringLiteral(":/") + asset);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0) {
        const int height = std::max(1, int(std::lround(double(width) * full.height() / full.width())));
        reader.setScaledSize(QSize(width, height));
    }
    QImage image = reader.read();
    if (image.isNull()) return {{}, reader.errorString()};
    return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), {}};
}

// On the GUI thread: counts the decode, logs a failure and keeps the result.
QImage storeAssetImage(const AssetImageKey& key, DecodedAssetImage decoded) {
    AssetImageCache& cache = assetImageCache();
    ++cache.decodes;
    if (decoded.image.isNull())
        commonPrint().log("Unable to decode asset " + key.asset.toStdString() + ": " +
                          decoded.error.toStdString());
    cache.images.insert(key, decoded.image);
    cache.order.push_back(key);
    while (int(cache.order.size()) > kAssetImageCacheEntries) {
        cache.images.remove(cache.order.front());
        cache.order.pop_front();
    }
    return decoded.image;
}

} // namespace

int assetDecodeWidth(double logicalWidth, double devicePixelRatio) {
    // A hair under an integer stays that integer: 0.76 × 156 × 2 is 237.12, but 24 × 2 must be 48.
    return std::max(1, int(std::ceil(logicalWidth * devicePixelRatio - 1e-9)));
}

QImage assetImage(const QString& asset, int width) {
    AssetImageCache& cache = assetImageCache();
    const AssetImageKey key{asset, width};
    if (auto it = cache.images.constFind(key); it != cache.images.constEnd()) return *it;
    return storeAssetImage(key, decodeAssetImage(asset, width));
}

void precacheAssetImage(const QString& asset, int width) {
    (void)assetImage(asset, width);
}

void precacheAssetImageInBackground(const QString& asset, int width, QObject* context,
                                    std::function<void(const QImage&)> done) {
    const AssetImageKey key{asset, width};
    AssetImageCache& cache = assetImageCache();
    if (auto it = cache.images.constFind(key); it != cache.images.constEnd()) {
        if (done) done(*it);
        return;
    }
    // Delivered through the application, which outlives every context (a continuation whose own
    // context is gone is not allowed); the context is checked there.
    QtConcurrent::run([asset, width] { return decodeAssetImage(asset, width); })
        .then(QCoreApplication::instance(),
              [key, guard = QPointer<QObject>(context), free = context == nullptr,
               done = std::move(done)](DecodedAssetImage decoded) {
                  // A widget that could not wait decoded it meanwhile: that picture stays.
                  AssetImageCache& cache = assetImageCache();
                  auto it = cache.images.constFind(key);
                  const QImage image =
                      it != cache.images.constEnd() ? *it : storeAssetImage(key, std::move(decoded));
                  if (done && (guard || free)) done(image);
              });
}

int assetImageDecodeCount() {
    return assetImageCache().decodes;
}

bool isAssetImageCached(const QString& asset, int width) {
    return assetImageCache().images.contains(AssetImageKey{asset, width});
}

void clearAssetImageCache() {
    AssetImageCache& cache = assetImageCache();
    cache.images.clear();
    cache.order.clear();
}

} // namespace orbelle
