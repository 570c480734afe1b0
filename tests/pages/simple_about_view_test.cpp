// The About page as a user meets it: the version and build of the package, the developer-mode
// gesture on the application clock, one update check per press while one runs, and the official
// channels with their links, of which only web links reach the browser.
#include "app/common/json.h"
#include "app/l10n/app_localizations.h"
#include "app/pages/simple_about_channels.h"
#include "app/pages/simple_about_view.h"
#include "app/pages/simple_advanced_glyphs.h"
#include "app/pages/simple_me_glyphs.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_public_config.h"
#include "app/widgets/list_item.h"
#include "app/widgets/scaffold.h"
#include "app/widgets/simple_view.h"
#include "testing/screen_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/request_test_support.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/controls/tonal_button.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using ChannelsValue = AsyncValue<std::vector<PlatformAboutChannel>>;

class SimpleAboutViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLocalizations::load("en");
        // The last two values are the version and the build number, which the page shows as
        // "v2.3.1" and "Build 45".
        globalState().setPackageInfo({"Orbelle VPN", "orbelle-vpn", "2.3.1", "45"});
        // Sends the update check to the local server. "o" and "r" become the owner and repository
        // parts of the path, as in /repos/o/r/releases/latest.
        request().setCodeHost({server.url(""), server.url(""), "o", "r"});
    }

    // Builds a new host, and with it a new container, on each call, so a test may open the page
    // several times. Pointers to widgets of the former page must not be used afterwards.
    AboutView* open(std::vector<Override> overrides = {}) {
        // No overrides means an empty channel list, not the real provider. A test that passes its
        // own overrides has to name the channels itself.
        if (overrides.empty())
            overrides.push_back(platformAboutChannelsProvider.overrideWithValue(ChannelsValue::data({})));
        host = std::make_unique<::test::ScreenHost>(
            ::test::ScreenHostOptions{.size = QSize(390, 844), .overrides = std::move(overrides)});
        auto* view = new AboutView(*host->container(), host->host());
        host->setContent(view);
        host->show();
        QCoreApplication::processEvents();
        // The settings stay loaded as the application's saving keeps them.
        keepSettings =
            container().listen(appSettingProvider, [](const AppSettingProps*, const AppSettingProps&) {});
        return view;
    }
    ProviderContainer& container() { return *host->container(); }
    // Looks through the whole host by object name and gives null when nothing matches, so a test
    // can check for absence too.
    template <class W = QWidget> W* find(const char* key) const { return host->host()->findChild<W*>(key); }
    void tapMark() { QTest::mouseClick(find("about-mark"), Qt::LeftButton); }
    void press(const char* key) {
        // The click goes to the surface inside the button, as that is the widget that takes
        // presses.
        QWidget* surface = find<vessa::TonalButton>(key)->button()->surface();
        QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
        host->clock()->advance(300ms);
    }
    bool developerMode() { return container().read(appSettingProvider).developerMode; }
    int developerBanners() const {
        int n = 0;
        for (const auto& banner : dialogsHost.banners)
            n += banner.message == "Developer mode is enabled." && banner.level == BannerLevel::success;
        return n;
    }
    // Waits in real time, up to 5 s, for something the fake clock cannot bring about, such as a
    // request reaching the server. Each round also fires fake timers that are due. It returns
    // false when the time runs out, so callers assert the result.
    bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.advance(0ms);
        }
        return true;
    }

    test::FakeClock clock;
    // Gives each test a global state of its own. It is declared before the host, so it is in force
    // before a page is opened and is removed after the page is gone.
    ServiceScope state{{globalStateService.overrideWithNew()}};
    test::InstalledRequestReader reader;
    test::HttpTestServer server;
    test::RecordingDialogsHost dialogsHost;
    std::unique_ptr<::test::ScreenHost> host;
    // Declared after the host and so released before it, while the container it listens to still
    // exists.
    Subscription keepSettings;
};

TEST_F(SimpleAboutViewTest, ShowsTheVersionPillAndTheBuildOfThePackage) {
    open();
    auto* pill = find("about-version-pill");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), "v2.3.1");
    EXPECT_EQ(find<vessa::Text>("about-build")->text(), "Build 45");
    EXPECT_EQ(find<vessa::Text>("about-name")->text(), "Orbelle VPN");
}

TEST_F(SimpleAboutViewTest, FiveQuickTapsOnTheMarkTurnDeveloperModeOn) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> gaps; // before each tap after the first
        int banners;
        int tapsLeft;
    };
    // The first tap has no gap, so n gaps make n + 1 taps. Gaps of 900 ms still count as one run.
    // In the second case the 1.2 s pause drops the first four taps and the next four stay counted.
    // In the third the fifth tap turns the mode on and sets the count to 0, and the sixth leaves
    // it at 1.
    const Case cases[] = {
        {"five taps 900 ms apart", {900ms, 900ms, 900ms, 900ms}, 1, 0},
        {"four, a pause of 1.2 s, four more", {100ms, 100ms, 100ms, 1200ms, 100ms, 100ms, 100ms}, 0, 4},
        {"six quick taps", {100ms, 100ms, 100ms, 100ms, 100ms}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialogs host is shared by the cases, so the banner of an earlier one would be
        // counted again.
        dialogsHost.banners.clear();
        AboutView* view = open();
        tapMark();
        for (std::chrono::milliseconds gap : c.gaps) {
            clock.advance(gap);
            tapMark();
        }
        EXPECT_EQ(developerBanners(), c.banners);
        // The mode is read from the container of this case. It starts switched off, which is why
        // the second case can expect false after the first has turned it on.
        EXPECT_EQ(developerMode(), c.banners > 0);
        EXPECT_EQ(view->tapCounter().taps(), c.tapsLeft);
        // A pause starts the count again.
        clock.advance(1000ms);
        EXPECT_EQ(view->tapCounter().taps(), 0);
    }
}

TEST_F(SimpleAboutViewTest, APressWhileACheckRunsStartsNoSecondCheck) {
    // The reply is held back until server.release further down, which keeps the check running for
    // as long as the test needs it.
    server.route("/repos/o/r/releases/latest", {200, {}, R"({"tag_name": "v1.2.3"})", false, true});
    AboutView* view = open();
    auto* button = find<vessa::TonalButton>("about-check-update");
    ASSERT_NE(button, nullptr);
    press("about-check-update");
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 1; }));
    EXPECT_TRUE(view->scaffold()->isLoading());
    // The button is disabled while the check runs, and the page asks the flag before starting.
    press("about-check-update");
    // Called directly to get past the disabled button, so the page's own loading flag is tested as
    // well as the button.
    view->checkUpdate();
    // A second request would need time to arrive. These rounds give it the chance, so that a count
    // of 1 means something.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(server.requests.size(), 1u);

    // The running version is current: the user is told so.
    server.release("/repos/o/r/releases/latest");
    ASSERT_TRUE(pumpUntil([&] { return !dialogsHost.messages.empty(); }));
    EXPECT_EQ(dialogsHost.messages.front().title, "Check for updates");
    clock.advance(1000ms);
    EXPECT_FALSE(container().read(loadingProvider(LoadingTag::checkUpdate)));
    EXPECT_FALSE(view->scaffold()->isLoading());
}

// Makes a channel with a title derived from its id. The title is built from c.id because the
// parameter has been moved from by then.
PlatformAboutChannel aboutChannel(std::string id, std::string url, std::string description,
                                  std::string icon) {
    PlatformAboutChannel c;
    c.id = std::move(id);
    c.title = "Title of " + c.id;
    c.url = std::move(url);
    c.description = std::move(description);
    c.icon = std::move(icon);
    return c;
}

TEST_F(SimpleAboutViewTest, ChannelsByTheStateOfTheirList) {
    {
        open({platformAboutChannelsProvider.overrideWithValue(ChannelsValue::data({}))});
        auto* channels = find<AboutOfficialChannels>("about-channels");
        EXPECT_EQ(channels->look(), AboutChannelsLook::empty);
        EXPECT_TRUE(channels->isHidden());
        // The heading above the list has to be gone too, so the texts of the whole page are
        // searched and not just the channels widget.
        const auto texts = host->host()->findChildren<vessa::Text*>();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](vessa::Text* t) { return t->text() == "Official channels"; }),
                  0);
    }
    {
        open({platformAboutChannelsProvider.overrideWithValue(ChannelsValue::loading())});
        EXPECT_EQ(find<AboutOfficialChannels>("about-channels")->look(), AboutChannelsLook::loading);
    }
    {
        open({platformAboutChannelsProvider.overrideWithValue(
            ChannelsValue::error(std::make_exception_ptr(std::runtime_error("offline"))))});
        auto* channels = find<AboutOfficialChannels>("about-channels");
        EXPECT_EQ(channels->look(), AboutChannelsLook::failed);
        // The count is taken before the press and compared with one more, so builds made while
        // opening the page do not matter.
        const auto builds = container().buildCount(platformAboutChannelsProvider);
        // The override holds a fixed error, so the retry cannot succeed here. What shows that it
        // worked is the one additional build.
        press("about-channels-retry");
        EXPECT_EQ(container().buildCount(platformAboutChannelsProvider), builds + 1);
    }
    {
        open({platformAboutChannelsProvider.overrideWithValue(
            ChannelsValue::data({aboutChannel("site", "https://orbelle.example", "Our site", "globe"),
                                 aboutChannel("news", "https://t.example/orbelle", "", "rss")}))});
        EXPECT_EQ(find<AboutOfficialChannels>("about-channels")->look(), AboutChannelsLook::rows);
        auto* site = find<ListItem>("site");
        auto* news = find<ListItem>("news");
        ASSERT_TRUE(site && news);
        EXPECT_EQ(site->findChildren<vessa::Text*>().size(), 2); // title and description
        EXPECT_EQ(news->findChildren<vessa::Text*>().size(), 1); // no subtitle for an empty one
        // An icon name of none of the five shows the chain link.
        EXPECT_EQ(news->findChild<SimpleIcon*>()->findChild<vessa::GlyphIcon*>()->glyph(),
                  AdvancedGlyphs::chainLink());
        EXPECT_EQ(site->findChild<SimpleIcon*>()->findChild<vessa::GlyphIcon*>()->glyph(),
                  MeGlyphs::channelGlyph("globe"));
    }
}

TEST_F(SimpleAboutViewTest, OnlyWebLinksOfAChannelReachTheBrowser) {
    std::vector<QUrl> launched;
    // Stands in for the browser and records the address. Returning true reports a successful
    // launch, so a banner can then come from a refused link alone.
    dialogs().setUrlLauncher([&launched](const QUrl& url) {
        launched.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool opens;
    };
    // The first two have a scheme that is not for the web. The third has the right scheme but no
    // host, because without the slashes the rest is read as a path.
    const Case cases[] = {{"file:///etc/passwd", false},
                          {"javascript:alert(1)", false},
                          {"https:no-host", false},
                          {"https://t.example/orbelle", true}};
    std::vector<PlatformAboutChannel> list;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        list.push_back(aboutChannel("c" + std::to_string(i), cases[i].url, "", "docs"));
    open({platformAboutChannelsProvider.overrideWithValue(ChannelsValue::data(list))});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].url);
        // The rows share one page, so what an earlier link left behind is cleared before the next
        // is tried.
        launched.clear();
        dialogsHost.banners.clear();
        auto* row = find<ListItem>(("c" + std::to_string(i)).c_str());
        ASSERT_NE(row, nullptr);
        // Calls the row's own handler without a click, so a row lying outside the 844 px window is
        // reached as well.
        row->rowTap()();
        // Asserted and not just expected, because front() below is undefined on an empty list.
        ASSERT_EQ(launched.size(), cases[i].opens ? 1u : 0u);
        ASSERT_EQ(dialogsHost.banners.size(), cases[i].opens ? 0u : 1u);
        if (cases[i].opens) {
            EXPECT_EQ(launched.front(), QUrl(cases[i].url));
        } else {
            EXPECT_EQ(dialogsHost.banners.front().message.toStdString(),
                      currentAppLocalizations().platformRequestFailed());
        }
    }
    // The launcher refers to the local vector and would outlive it, so it is taken out before the
    // test returns.
    dialogs().setUrlLauncher(nullptr);
}

} // namespace
} // namespace orbelle
