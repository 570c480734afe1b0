/*
 * Exercises the icon path from the in-memory byte caches through the file cache to the widgets
 * that show the result. The first tests call the byte cache and the SVG check directly. The others
 * use a fixture that puts its own file cache, on a temporary folder, behind the icon service and
 * serves pictures from a local HTTP server. Loading runs on the Qt event loop, so a test has to
 * pump events, or wait for a task, before it looks at the outcome. The in-memory caches outlive a
 * test, which is why they are emptied before and after.
 */
#include "app/common/icon_caches.h"
#include "app/common/service.h"
#include "app/widgets/icon_file_cache.h"
#include "app/widgets/target_icon.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

constexpr qsizetype MiB = 1024 * 1024;

QByteArray bytesOf(qsizetype n) {
    return QByteArray(n, 'x');
}

// Each block starts from an empty cache and pins one rule: the oversized value, the eviction by
// total size, and what counts as a use.
TEST(IconBytesCache, BoundedLeastRecentlyUsed) {
    {
        IconBytesCache cache;
        cache.write("a", bytesOf(100));
        cache.write("b", bytesOf(200));
        // A value too large for the whole cache is not stored, but the write still drops the old
        // entry under that key. Only the 200 bytes of "b" remain, so a reader can't get outdated
        // bytes for "a".
        cache.write("a", bytesOf(17 * MiB));
        EXPECT_FALSE(cache.contains("a"));
        EXPECT_EQ(cache.totalBytes(), 200);
    }
    {
        IconBytesCache cache;
        for (const char* key : {"1", "2", "3"})
            cache.write(key, bytesOf(6 * MiB));
        // Three values of 6 MiB would make 18 MiB, which is over the limit, so the oldest key goes
        // and 12 MiB stay.
        EXPECT_EQ(cache.keys(), (std::vector<std::string>{"2", "3"}));
        EXPECT_EQ(cache.totalBytes(), 12 * MiB);
    }
    {
        IconBytesCache cache;
        cache.write("a", bytesOf(1));
        // A nullopt is an entry of its own: it has a key and a place in the order but adds nothing
        // to the byte total.
        cache.write("b", std::nullopt);
        cache.write("c", bytesOf(1));
        EXPECT_TRUE(cache.contains("a"));
        // keys() runs from least to most recently used, and the contains() call above has not
        // moved "a".
        EXPECT_EQ(cache.keys(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(cache.read("a"), bytesOf(1));
        EXPECT_EQ(cache.read("b"), std::nullopt);
        // Each read moves its key to the end, the nullopt entry included: a,b,c becomes b,c,a
        // after reading "a" and c,a,b after reading "b".
        EXPECT_EQ(cache.keys(), (std::vector<std::string>{"c", "a", "b"}));
        cache.remove("c");
        EXPECT_EQ(cache.totalBytes(), 1);
    }
}

// The address or the media type can settle the answer even when the bytes say PNG. Otherwise the
// start of the bytes decides: a byte order mark, blanks, an XML declaration or a comment may come
// before the svg tag, but another root element may not.
TEST(IconSniffing, TellsSvgFromRaster) {
    // With the 21 characters of the XML declaration in front, this padding puts the svg tag at
    // offset 1121, too far in for the check to find it.
    const QByteArray pad(1100, ' ');
    struct Case {
        QByteArray bytes;
        std::string text;
        bool svg;
    } cases[] = {
        {"\x89PNG", "https://x.example/a/Cover.SVG?v=2", true},
        {"\x89PNG", "https://x.example/cover.svg", true},
        {"\xEF\xBB\xBF  \n<svg xmlns='http://www.w3.org/2000/svg'/>", "https://x.example/c", true},
        {"<?xml version='1.0'?>\n<svg/>", "https://x.example/c", true},
        {"<!-- made by hand -->\n<svg/>", "https://x.example/c", true},
        {"<?xml version='1.0'?>" + pad + "<svg/>", "https://x.example/c", false},
        {"<html><svg/></html>", "https://x.example/c", false},
        {"\x89PNG\r\n", "https://x.example/c.png", false},
        {"", "data:image/svg+xml;base64,AA==", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSvgIcon(c.bytes, c.text), c.svg) << c.text << " " << c.bytes.left(30).toStdString();
}

// Encodes in memory, so no picture files are needed. Two colours at the same size give two
// different byte strings, which the staleness test relies on.
QByteArray pngOf(int w, int h, QColor color = Qt::red) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

const QByteArray kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' "
    "fill='#3a7'/></svg>";

// Runs the event loop in slices of at most 5 ms until the condition holds or the time is up. The
// condition is tested before the first slice, so one that already holds processes no events, and
// once more at the end, so a change in the last slice still counts.
template <class Pred> bool pumpUntil(Pred pred, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// Entries are removed while the loop walks the list from keys(), so that list has to be a copy and
// not a view of the live cache.
void clearIconCaches() {
    for (const std::string& key : remoteIcons().keys())
        remoteIcons().remove(key);
    for (const std::string& key : decodedIcons().keys())
        decodedIcons().remove(key);
}

// Takes the folder by value so that the text lives in the coroutine's own frame and not in the
// caller's.
QCoro::Task<std::string> dirOf(std::string dir) {
    co_return dir;
}

// Keeps every value the stream yields, in order, so a test can tell a cached picture followed by a
// fresh one from a single result. The stream is a named local because it must outlive the
// iterator.
QCoro::Task<std::vector<QByteArray>> collect(std::string url) {
    std::vector<QByteArray> out;
    auto stream = loadRemoteIcon(url);
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
        out.push_back(*it);
    co_return out;
}

// Member order matters here: the cache needs the temporary folder, and the scope refers to the
// cache. Destruction runs the other way round, so the override is gone before the cache it points
// to.
struct IconCacheFixture : ::testing::Test {
    orbelle::test::TempDir temp;
    orbelle::test::FakeClock clock;
    orbelle::test::HttpTestServer server;
    std::unique_ptr<IconFileCache> cache = newCache();
    std::unique_ptr<ServiceScope> scope = std::make_unique<ServiceScope>(
        std::vector<ServiceOverride>{iconFileCacheService.overrideWith(*cache)});

    IconCacheFixture() { clearIconCaches(); }
    ~IconCacheFixture() override {
        scope.reset();
        clearIconCaches();
    }
    std::unique_ptr<IconFileCache> newCache() {
        const std::string dir = temp.path().string();
        return std::make_unique<IconFileCache>([dir] { return dirOf(dir); });
    }
    // As after a restart: a new cache object on the same folder.
    void restart() {
        // The override goes first, since it refers to the cache object about to be replaced.
        // Waiting for idle lets the old cache finish its work on the folder before the new one
        // takes over. Emptying the in-memory caches last forces the next load to go to the disk.
        scope.reset();
        cache->waitForIdle();
        cache = newCache();
        scope = std::make_unique<ServiceScope>(
            std::vector<ServiceOverride>{iconFileCacheService.overrideWith(*cache)});
        clearIconCaches();
    }
    std::filesystem::path filesDir() const { return temp.path() / "libCachedImageData"; }
    std::size_t fileCount() const {
        // The folder may not exist before a first download, and a directory iterator on a missing
        // folder throws.
        if (!std::filesystem::exists(filesDir())) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(filesDir()), {}));
    }
    // The target must match exactly; one that merely begins with the path is not counted.
    std::size_t requestsFor(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : server.requests)
            n += r.target == path;
        return n;
    }
    // A widget that has given up its subscription has finished, whether with a picture or with the
    // fallback. ASSERT_TRUE leaves only this helper, so after a timeout the calling test carries
    // on with its own checks.
    void waitDone(ImageCacheWidget& w) {
        // A generous limit: the 20 MiB refusal crosses loopback under the sanitizers on a loaded machine.
        ASSERT_TRUE(pumpUntil([&] { return !w.subscribed(); }, 30000));
    }
};

TEST_F(IconCacheFixture, DownloadsOnceAndFindsTheFileAfterARestart) {
    server.route("/a.png", {200, {}, pngOf(300, 300)});
    const std::string url = server.url("/a.png");
    {
        ImageCacheWidget w(url, targetIconFallback);
        // No events have been processed since the widget was made, so the download can't have
        // finished yet.
        EXPECT_EQ(w.shows(), ImageCacheWidget::Shows::loading);
        waitDone(w);
        EXPECT_EQ(w.shows(), ImageCacheWidget::Shows::picture);
        // Raster pictures are decoded to fit 96 × 192.
        EXPECT_EQ(iconImage(*w.bytes()).size(), QSize(96, 96));
    }
    EXPECT_EQ(requestsFor("/a.png"), 1u);
    EXPECT_EQ(fileCount(), 1u);
    // The file is named by the URL's digest, never by the URL text.
    EXPECT_EQ(std::filesystem::directory_iterator(filesDir())->path().filename().string().size(), 64u);

    restart();
    ImageCacheWidget again(url, targetIconFallback);
    waitDone(again);
    EXPECT_EQ(again.shows(), ImageCacheWidget::Shows::picture);
    // Still the one request from before the restart: memory was emptied, so the picture came from
    // the file.
    EXPECT_EQ(requestsFor("/a.png"), 1u);
}

TEST_F(IconCacheFixture, ADamagedIndexStartsEmpty) {
    server.route("/d.png", {200, {}, pngOf(3, 3)});
    const std::string url = server.url("/d.png");
    orbelle::test::waitTask(cache->downloadFile(url));
    restart();
    // The index is overwritten when the old cache is idle and gone and the new one has not been
    // asked for anything. The log capture starts later still, so the test depends on the index
    // being opened at first use.
    orbelle::test::writeFile(temp.file("libCachedImageData.sqlite"), std::string(4096, '\x5a'));
    orbelle::test::CaptureLog log;
    EXPECT_FALSE(orbelle::test::waitTask(cache->getFileFromCache(url)).has_value());
    EXPECT_TRUE(log.containsSubstring("icon cache index was damaged"));
    // The picture downloaded earlier is deleted along with the index that knew about it, so no
    // orphan stays in the folder.
    EXPECT_EQ(fileCount(), 0u);
    orbelle::test::waitTask(cache->downloadFile(url));
    EXPECT_TRUE(orbelle::test::waitTask(cache->getFileFromCache(url)).has_value());
}

TEST_F(IconCacheFixture, AStaleFileShowsFirstThenTheFreshOne) {
    const QByteArray first = pngOf(10, 10, Qt::red), second = pngOf(10, 10, Qt::blue);
    server.route("/s.png", {200, {}, first});
    const std::string url = server.url("/s.png");
    {
        ImageCacheWidget w(url, targetIconFallback);
        waitDone(w);
    }
    restart();
    // One minute past 30 days is enough for the stored file to count as stale.
    clock.advance(std::chrono::hours(24 * 30) + 1min);
    server.route("/s.png", {200, {}, second});
    const std::vector<QByteArray> seen = orbelle::test::waitTask(collect(url));
    EXPECT_EQ(seen, (std::vector<QByteArray>{first, second}));
    ImageCacheWidget w(url, targetIconFallback);
    waitDone(w);
    EXPECT_EQ(*w.bytes(), second);
    // One request came from the first widget and one from collect(). The last widget finds the
    // fresh picture without a third.
    EXPECT_EQ(requestsFor("/s.png"), 2u);
}

TEST_F(IconCacheFixture, IdenticalBytesKeepTheHeldObjectAndDoNotRebuild) {
    server.route("/same.png", {200, {}, pngOf(12, 12)});
    const std::string url = server.url("/same.png");
    ImageCacheWidget w(url, targetIconFallback);
    waitDone(w);
    // Comparing data pointers, not contents, shows that the very same buffer is kept; an equal
    // copy would fail the checks below.
    const char* data = w.bytes()->constData();
    const int builds = w.builds();
    clock.advance(std::chrono::hours(24 * 31)); // stale: cached file, then the same bytes again
    // Going through the empty address makes the widget let go of the URL and subscribe to it anew.
    w.setUrl("");
    w.setUrl(url);
    const int afterSwitch = w.builds();
    waitDone(w);
    EXPECT_EQ(requestsFor("/same.png"), 2u);
    EXPECT_EQ(w.bytes()->constData(), data);
    EXPECT_EQ(remoteIcons().read(url)->constData(), data);
    // The switch itself rebuilt the widget, but the stale file and the equal download that
    // followed did not.
    EXPECT_EQ(w.builds(), afterSwitch);
    EXPECT_GT(afterSwitch, builds);
}

TEST_F(IconCacheFixture, TheTwoHundredAndFirstFileEvictsTheLeastRecentlyUsed) {
    server.route("/p.png", {200, {}, pngOf(2, 2)});
    const std::string base = server.url("/p.png");
    // The differing queries make 201 separate cache entries out of one route. The clock moves a
    // second after each, so no two share a time of last use.
    for (int i = 0; i < 201; ++i) {
        orbelle::test::waitTask(cache->downloadFile(base + "?n=" + std::to_string(i)));
        clock.advance(1s);
        if (i == 0) continue;
        if (i == 150) {
            // Reading the first one makes the second the least recently used.
            ASSERT_TRUE(orbelle::test::waitTask(cache->getFileFromCache(base + "?n=0")).has_value());
        }
    }
    EXPECT_EQ(fileCount(), 200u);
    EXPECT_TRUE(orbelle::test::waitTask(cache->getFileFromCache(base + "?n=0")).has_value());
    EXPECT_FALSE(orbelle::test::waitTask(cache->getFileFromCache(base + "?n=1")).has_value());
    EXPECT_TRUE(orbelle::test::waitTask(cache->getFileFromCache(base + "?n=2")).has_value());
}

TEST_F(IconCacheFixture, FailuresShowTheFallbackWithNothingStored) {
    orbelle::test::CaptureLog log;
    server.route("/big.png", {200, {}, QByteArray(20 * MiB, 'x')});
    struct Case {
        std::string url;
        const char* path;
    } cases[] = {
        {server.url("/missing.png"), "/missing.png"},
        {server.url("/big.png"), "/big.png"},
        {"file:///etc/hostname", nullptr},
        {"qrc:/icons/x.png", nullptr},
    };
    for (const Case& c : cases) {
        ImageCacheWidget w(c.url, targetIconFallback);
        // A refused scheme may end the stream before the widget's first look; a download cannot.
        if (c.path) {
            EXPECT_EQ(w.shows(), ImageCacheWidget::Shows::loading) << c.url;
        }
        waitDone(w);
        EXPECT_EQ(w.shows(), ImageCacheWidget::Shows::fallback) << c.url;
        EXPECT_FALSE(remoteIcons().contains(c.url)) << c.url;
        if (c.path) {
            // Exactly one request also means that a failed download is not tried again.
            EXPECT_EQ(requestsFor(c.path), 1u) << c.url;
        }
    }
    EXPECT_EQ(fileCount(), 0u);
    EXPECT_TRUE(log.containsSubstring("larger than 16 MiB"));
    EXPECT_TRUE(log.containsSubstring("only http and https"));
}

TEST_F(IconCacheFixture, AnEmptyUrlGivesTheFallbackAtOnce) {
    ImageCacheWidget w("", targetIconFallback);
    EXPECT_EQ(w.shows(), ImageCacheWidget::Shows::fallback);
    // Checked without pumping events: the fallback is there from construction and nothing is being
    // loaded.
    EXPECT_FALSE(w.subscribed());
    CommonTargetIcon icon("", targetIconFallback);
    EXPECT_EQ(dynamic_cast<ImageCacheWidget*>(icon.content()), nullptr);
    EXPECT_EQ(dynamic_cast<BytesImage*>(icon.content()), nullptr);
}

TEST_F(IconCacheFixture, AnUndecodableDownloadDropsItsUrl) {
    server.route("/junk.png", {200, {}, "not a picture"});
    const std::string url = server.url("/junk.png");
    ImageCacheWidget w(url, targetIconFallback);
    waitDone(w);
    EXPECT_EQ(w.shows(), ImageCacheWidget::Shows::fallback);
    // The download itself succeeds with status 200; it is the failed decoding that takes the bytes
    // out of memory again.
    EXPECT_FALSE(remoteIcons().contains(url));
}

TEST_F(IconCacheFixture, InlineDataIsDecodedOnceAndShown) {
    const std::string svgText = "data:image/svg+xml;base64," + kSvg.toBase64().toStdString();
    CommonTargetIcon first(svgText, targetIconFallback);
    auto* image = dynamic_cast<BytesImage*>(first.content());
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isSvg());
    EXPECT_FALSE(image->showsFallback());
    CommonTargetIcon second(svgText, targetIconFallback);
    auto* again = dynamic_cast<BytesImage*>(second.content());
    ASSERT_NE(again, nullptr);
    // The same buffer: the text was not decoded again.
    EXPECT_EQ(again->bytes().constData(), image->bytes().constData());

    // The first text is not valid base64, while the second decodes to bytes that are no picture.
    // Either kind of content widget may handle them, as long as it ends on the fallback.
    for (const std::string& bad :
         std::vector<std::string>{"data:image/svg+xml;base64,!!!",
                                  "data:image/png;base64," + QByteArray("junk").toBase64().toStdString()}) {
        CommonTargetIcon icon(bad, targetIconFallback);
        auto* shown = dynamic_cast<BytesImage*>(icon.content());
        auto* widget = dynamic_cast<ImageCacheWidget*>(icon.content());
        if (shown) {
            EXPECT_TRUE(shown->showsFallback()) << bad;
        }
        if (widget) {
            waitDone(*widget);
            EXPECT_EQ(widget->shows(), ImageCacheWidget::Shows::fallback) << bad;
        }
        EXPECT_TRUE(shown || widget) << bad;
    }
    // Text that failed to decode keeps its entry, unlike a failed download, which leaves none in
    // remoteIcons().
    EXPECT_TRUE(decodedIcons().contains("data:image/svg+xml;base64,!!!"));
}

TEST_F(IconCacheFixture, PrecacheFetchesEachNewUrlOnce) {
    orbelle::test::CaptureLog log;
    server.route("/c.png", {200, {}, pngOf(4, 4)});
    server.route("/held.png", {200, {}, pngOf(4, 4)});
    const std::string url = server.url("/c.png"), held = server.url("/held.png");
    // Held in memory only, so the missing request below shows that precaching looks there first.
    remoteIcons().write(held, pngOf(4, 4));
    orbelle::test::waitTask(
        precacheTargetIcons({url, url, "", "data:image/png;base64," + pngOf(2, 2).toBase64().toStdString(),
                             held, server.url("/gone.png")}));
    EXPECT_EQ(requestsFor("/c.png"), 1u);
    EXPECT_EQ(requestsFor("/held.png"), 0u);
    EXPECT_TRUE(remoteIcons().contains(url));
    // An address that fails leaves no entry and does not stop the task from completing for the
    // others.
    EXPECT_FALSE(remoteIcons().contains(server.url("/gone.png")));
}

} // namespace
} // namespace orbelle
