/*
 * Checks that the default start-up hook for icon covers downloads them into the icon cache. A
 * local HTTP server offers one cover, the cache writes to a temporary directory, and the hook gets
 * the same address twice but may request it just once.
 */
#include "app/common/icon_caches.h"
#include "app/common/service.h"
#include "app/manager/startup_hooks.h"
#include "app/widgets/icon_file_cache.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

// The directory is a by-value parameter, so the coroutine keeps its own copy and does not depend
// on the lambda that called it.
QCoro::Task<std::string> hookCacheDir(std::string dir) {
    co_return dir;
}

// A change of the icon sets hands their covers to this hook; by default it fetches them.
TEST(PrecacheIconsHook, TheDefaultFetchesTheCovers) {
    orbelle::test::TempDir temp;
    orbelle::test::FakeClock clock;
    orbelle::test::HttpTestServer server;
    server.route("/cover.png", {200, {}, "cover bytes"});
    const std::string dir = temp.path().string();
    IconFileCache cache([dir] { return hookCacheDir(dir); });
    ServiceScope scope({iconFileCacheService.overrideWith(cache)});
    const std::string url = server.url("/cover.png");

    defaultStartupHooks()[launch::precacheIcons]({url, url});
    QElapsedTimer timer;
    timer.start();
    // The download runs over a real socket, so the limit of 5 s is in real time and the fake clock
    // plays no part.
    while (!remoteIcons().contains(url) && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Further turns give a wrongly repeated request time to reach the server before the requests
    // are counted.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    EXPECT_TRUE(remoteIcons().contains(url));
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].target, "/cover.png");
    // remoteIcons() outlives this test, so the entry is taken out again to keep it from later
    // tests.
    remoteIcons().remove(url);
}

} // namespace
} // namespace orbelle
