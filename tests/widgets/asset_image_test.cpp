// Pictures decoded on a worker enter the one cache on the GUI thread, exactly once.
#include "app/widgets/asset_image.h"
#include "app/widgets/brand_logo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace orbelle {
namespace {

// The event loop runs until `done` holds, for at most a few seconds of a worker's decode.
bool turnUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(AssetImageBackgroundTest, TheWorkersDecodeEntersTheCacheOnceAndLaterCallsShareIt) {
    clearAssetImageCache();
    QObject context;
    const int before = assetImageDecodeCount();
    std::optional<QImage> delivered;
    precacheAssetImageInBackground(kBrandLogoAsset, 40, &context,
                                   [&](const QImage& image) { delivered = image; });
    // Nothing reaches the cache from the worker itself.
    EXPECT_FALSE(isAssetImageCached(kBrandLogoAsset, 40));
    ASSERT_TRUE(turnUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered->width(), 40);
    EXPECT_TRUE(isAssetImageCached(kBrandLogoAsset, 40));
    EXPECT_EQ(assetImageDecodeCount(), before + 1);
    EXPECT_EQ(assetImage(kBrandLogoAsset, 40).cacheKey(), delivered->cacheKey());

    // Cached already: handed over at once, no decode.
    std::optional<QImage> again;
    precacheAssetImageInBackground(kBrandLogoAsset, 40, &context,
                                   [&](const QImage& image) { again = image; });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->cacheKey(), delivered->cacheKey());
    EXPECT_EQ(assetImageDecodeCount(), before + 1);

    // A missing asset comes back null (and is logged), like a synchronous decode.
    std::optional<QImage> missing;
    precacheAssetImageInBackground("assets/images/none.webp", 40, &context,
                                   [&](const QImage& image) { missing = image; });
    ASSERT_TRUE(turnUntil([&] { return missing.has_value(); }));
    EXPECT_TRUE(missing->isNull());
}

TEST(AssetImageBackgroundTest, AWidgetThatCouldNotWaitKeepsItsPictureAndAGoneContextGetsNothing) {
    clearAssetImageCache();
    QObject context;
    std::optional<QImage> delivered;
    precacheAssetImageInBackground(kBrandLogoAsset, 41, &context,
                                   [&](const QImage& image) { delivered = image; });
    const QImage now = assetImage(kBrandLogoAsset, 41);
    const int decodes = assetImageDecodeCount();
    ASSERT_TRUE(turnUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered->cacheKey(), now.cacheKey());
    EXPECT_EQ(assetImageDecodeCount(), decodes);

    // Every pool thread is held until the context is gone: a decode that finished before its
    // continuation was attached would deliver at once, while the context still lived.
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore held;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        pool->start([&held] { held.acquire(); });
    auto gone = std::make_unique<QObject>();
    bool called = false;
    precacheAssetImageInBackground(kBrandLogoAsset, 42, gone.get(), [&](const QImage&) { called = true; });
    gone.reset();
    held.release(threads);
    // The worker's decode done, whatever it queued for the GUI thread is delivered.
    pool->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace orbelle
