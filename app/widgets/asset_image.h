// Pictures among the application's assets, decoded at the width they are shown at. One cache for
// the process, keyed by (asset, width), so a warm-up decode and the widgets share one picture.
#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QObject;

namespace orbelle {

// The decoded width of a picture shown `logicalWidth` wide at `devicePixelRatio`.
int assetDecodeWidth(double logicalWidth, double devicePixelRatio);

// `asset` ("assets/images/orbelle-mark-3d.webp") decoded `width` pixels wide, its height keeping the
// aspect ratio; a null image when the asset is missing or does not decode. Decodes on first use.
QImage assetImage(const QString& asset, int width);

// Decodes ahead of time what a later assetImage call with the same key returns at once.
void precacheAssetImage(const QString& asset, int width);
// The same decode on a worker thread, off the GUI thread's path: the picture enters the cache on
// the GUI thread, where `done` then runs with it (unless the given `context` is gone by then; the
// cache still takes it). A cached picture goes to `done` at once.
void precacheAssetImageInBackground(const QString& asset, int width, QObject* context,
                                    std::function<void(const QImage&)> done = {});

// Decodes done so far (cache misses), and whether a key is cached.
int assetImageDecodeCount();
bool isAssetImageCached(const QString& asset, int width);
// Empties the cache (tests).
void clearAssetImageCache();

} // namespace orbelle
