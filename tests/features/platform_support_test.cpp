// The service pages: the web view's navigation policy, the support chat, tickets, the legal sheet and
// the support section, against the stand-in service with a recording web view in place of the engine.
#include "app/common/preferences.h"
#include "app/common/secure_store.h"
#include "app/features/platform_legal_sheet.h"
#include "app/features/platform_login_page.h"
#include "app/features/platform_support_page.h"
#include "app/features/platform_support_section.h"
#include "app/features/platform_web_view.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/services/dialogs.h"
#include "app/widgets/list_item.h"
#include "testing/screen_harness.h"
#include "tests/features/coreless_account.h"
#include "tests/support/capture_log.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/screen_turn.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Each row runs the policy once with the same base, varying only the address, the frame and
// whether outside links are allowed. No widget, clock or service is involved, so this test stands
// apart from the fixture used by the page tests below.
TEST(PlatformWebNavigationTable, DecidesEveryKindOfAddress) {
    using N = PlatformWebNavigation;
    // The base has no explicit port, so it stands for https on 443. That is why the rows with
    // ":443" and with an upper-case host are still allowed in the main frame, while plain http and
    // ":8443" count as other origins and are cancelled.
    const QUrl base("https://support.example.com/");
    struct Case {
        const char* url;
        bool mainFrame;
        bool allowExternal;
        N expected;
    };
    // A subframe may load http or https from any host, whatever the external flag says. In the
    // main frame a foreign origin is cancelled, or handed to the browser when external links are
    // allowed. Even then an address with a user name or password, without a host, or with a scheme
    // like mailto or javascript is cancelled.
    const Case cases[] = {
        {"about:blank", true, false, N::allow},
        {"about:srcdoc", false, false, N::allow},
        {"https://cdn.example.net/frame", false, false, N::allow},
        {"http://cdn.example.net/frame", false, true, N::allow},
        {"mailto:help@example.com", false, true, N::cancel},
        {"mailto:help@example.com", true, true, N::cancel},
        {"javascript:alert(1)", true, true, N::cancel},
        {"https://support.example.com/chat?x=1", true, false, N::allow},
        {"https://support.example.com:443/chat", true, false, N::allow},
        {"https://SUPPORT.example.com/", true, false, N::allow},
        {"http://support.example.com/", true, false, N::cancel},
        {"https://support.example.com:8443/", true, false, N::cancel},
        {"https://elsewhere.example.org/", true, false, N::cancel},
        {"https://elsewhere.example.org/", true, true, N::openExternalAndCancel},
        {"https://user:pw@elsewhere.example.org/", true, true, N::cancel},
        {"https://user@elsewhere.example.org/", true, true, N::cancel},
        {"http:///nohost", true, true, N::cancel},
        {"", true, true, N::cancel},
    };
    // EXPECT lets the loop go on after a bad row, so the message has to name the address and both
    // flags to show which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(platformWebNavigation(QUrl(c.url), c.mainFrame, base, c.allowExternal), c.expected)
            << c.url << " main " << c.mainFrame << " external " << c.allowExternal;
    // An explicit default port equals an omitted one: for http, ":80" matches no port, while
    // ":8080" makes a different origin.
    EXPECT_TRUE(platformSameOrigin(QUrl("http://a.example:80/x"), QUrl("http://a.example/")));
    EXPECT_FALSE(platformSameOrigin(QUrl("http://a.example:8080/"), QUrl("http://a.example/")));
}

// What the page asked of the web view, in place of the engine.
struct RecordedWebView {
    EmbeddedWebViewSource source;
    // Kept by value, so a test can fire these callbacks as the engine would, simply by calling
    // them.
    EmbeddedWebViewEvents events;
};

// Has no engine and raises no events by itself. A test sets the back flag by hand and then reports
// the change through the recorded events.
class RecordingWebView : public EmbeddedWebView {
public:
    using EmbeddedWebView::EmbeddedWebView;
    bool canGoBack() const override { return back; }
    // Clearing the flag models a history one entry deep, and lets a test see that a back press was
    // spent inside the page.
    void goBack() override { back = false; }
    void reload() override { ++reloads; }
    QUrl currentUrl() const override { return {}; }
    bool back = false;
    int reloads = 0;
};

class SupportPagesTest : public ::testing::Test {
protected:
    SupportPagesTest()
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(db_.secrets),
                  dialogsService.overrideWith(dialogs_),
                  embeddedWebViewFactoryService.overrideWithValue(
                      [this](EmbeddedWebViewSource source, EmbeddedWebViewEvents events, QWidget* parent) {
                          // One entry is added for each view built, so the size of views_ counts
                          // the views and an index gives their order of creation.
                          views_.push_back({std::move(source), std::move(events)});
                          return new RecordingWebView(parent);
                      }),
                  platformAccountFactoryService.overrideWithValue([] {
                      return std::shared_ptr<PlatformAccount>(std::make_shared<test::CorelessAccount>());
                  })}) {
        AppLocalizations::load("en");
        // Launched addresses are recorded and reported as opened, so a test can check them without
        // starting a browser.
        dialogs_.setUrlLauncher([this](const QUrl& url) {
            launched_.push_back(url);
            return true;
        });
        // These are the credentials that signIn() sends; the two must stay the same.
        service_.addAccount("user@orbelle.test", "password1");
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
    }
    // The navigator goes while the host, its clock and the services still exist, and the turns
    // that follow let work queued by the closing pages run out. This has to happen in the body,
    // because settle() needs host_, which is destroyed only afterwards.
    ~SupportPagesTest() override {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        delete navigator_;
        settle();
    }

    // Each flag fills in one kind of origin; a kind left out stays unset, which is how tests reach
    // the unconfigured paths. The console origin is set in every case.
    std::shared_ptr<PlatformApi> makeApi(bool support, bool origins, bool website) {
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform_.platformId();
        if (origins) config->apiOrigins = service_.origins();
        if (website) config->websiteOrigin = state().websiteOrigin();
        if (support) config->supportOrigin = state().supportOrigin();
        config->consoleOrigins = {state().consoleOrigin()};
        PlatformApiOptions options;
        options.config = config;
        options.http = PlatformHttpOptions{platform_.caCertificates(), service_.testHosts()};
        return std::make_shared<PlatformApi>(std::move(options));
    }
    // May be called again within a test to change the configuration or the size. The new host is
    // built before the old one is released, and container() and account() then refer to the new
    // one.
    void start(std::shared_ptr<PlatformApi> api, QSize size = QSize(1100, 800)) {
        api_ = std::move(api);
        host_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .size = size,
            .overrides = std::vector<Override>{platformApiProvider.overrideWithValue(api_),
                                               platformStorageProvider.overrideWithValue(&db_.secrets)}});
        // The home route's builder stores home_, the widget from which tests open pages and
        // sections. The turns at the end of start() give the route time to be built before home_
        // is used.
        navigator_ = new vessa::Navigator(host_->host());
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(navigator_);
        host_->show();
        settle();
    }

    standin::StandInPlatformState& state() { return service_.state(); }
    ProviderContainer& container() { return *host_->container(); }
    PlatformAccount& account() { return container().notifier(platformAccountProvider); }
    // A turn lasts at least the application time it adds: the client's time-outs run on the
    // application clock and must never beat a real handshake on a loaded machine.
    void step() { test::screenTurn(*host_->clock(), clock_, 2ms, 2ms); }
    // Each turn adds 2 ms of application time, so the default 30 turns cover 60 ms and settle(100)
    // covers 200 ms. It waits for no particular event; use until() for anything that depends on a
    // network answer.
    void settle(int turns = 30) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    // Bounded by real time: the answers come over real sockets, slower on a busy machine.
    bool until(const std::function<bool()>& done, int seconds = 20) {
        // Measured in real time, not with the fake clock, which moves only as fast as the turns
        // push it.
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < seconds * 1000)
            step();
        // Asked once more after the loop, so a condition met by the very last turn still counts.
        // The predicate runs many times and should therefore have no side effects.
        return done();
    }
    // Goes straight to the account and bypasses the login page. A failed ASSERT here leaves only
    // this helper, so the calling test carries on and its later checks may fail as well.
    void signIn() {
        auto settled = startSettled(account().login("user@orbelle.test", "password1"));
        ASSERT_TRUE(until([&] { return settled->done(); }));
        ASSERT_TRUE(account().token());
        settle();
    }
    void signOut() {
        auto settled = startSettled(account().logout(false));
        ASSERT_TRUE(until([&] { return settled->done(); }));
        settle();
    }
    // Searched afresh on each call, so it gives null once the page is gone instead of a stale
    // pointer.
    PlatformSupportPage* chat() { return host_->host()->findChild<PlatformSupportPage*>(); }
    // The kind is "guest" or "user" and becomes part of the path, as in
    // /api/v1/guest/support/session. The count runs over the whole test and does not restart with
    // a new chat.
    std::size_t sessions(const char* kind) {
        return state().supportServer().requestCount(std::string("/api/v1/") + kind + "/support/session");
    }
    // Needs at least one request on record, as back() on an empty list is undefined. Call it
    // straight after the session request of interest.
    std::string lastSessionBody() { return state().supportServer().requests().back().body; }
    // Takes either a wrapper around a styled button or the button itself: findChild looks only at
    // descendants, hence the cast as a second try. Only one turn follows, so slower effects need
    // settle() or until().
    void press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        auto* styled = button->findChild<vessa::StyledButton*>();
        if (!styled) styled = qobject_cast<vessa::StyledButton*>(button);
        ASSERT_NE(styled, nullptr);
        styled->surface()->activate();
        step();
    }
    // Several widgets may share an object name, for instance on a covered page, so hidden ones are
    // passed over.
    template <class W> W* visible(const char* name) {
        for (W* w : host_->host()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }

    test::FakeClock clock_;
    test::TestHome testHome_;
    Preferences prefs_;
    test::DatabaseFixture db_;
    Dialogs dialogs_;
    std::vector<RecordedWebView> views_;
    std::vector<QUrl> launched_;
    // Declared after the preferences, the database, the dialogs and views_, because its overrides
    // refer to them. Members are destroyed in reverse order, so the scope ends before they do.
    ServiceScope scope_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 1};
    std::shared_ptr<PlatformApi> api_;
    // Declared after the service and the client, so the widgets and the provider container are
    // torn down first.
    std::unique_ptr<::test::ScreenHost> host_;
    // A raw pointer that the fixture's destructor deletes. A test that deletes the navigator
    // itself must reset this to null.
    vessa::Navigator* navigator_ = nullptr;
    QWidget* home_ = nullptr;
};

TEST_F(SupportPagesTest, ChatFollowsTheAccountAndKeepsTheVisitor) {
    start(makeApi(true, true, true));
    detachFor(home_, showPlatformSupportPage(home_));
    settle();
    ASSERT_NE(chat(), nullptr);
    ASSERT_TRUE(until([&] { return chat()->webPage() != nullptr; }));
    EXPECT_EQ(sessions("guest"), 1u);
    ASSERT_EQ(views_.size(), 1u);
    // The chat arrives as inline HTML with the support origin as its base, not as an address to
    // load.
    EXPECT_EQ(views_[0].source.baseUrl, QUrl(QString::fromStdString(state().supportOrigin() + "/")));
    ASSERT_TRUE(views_[0].source.html);
    EXPECT_TRUE(views_[0].source.html->contains("Support"));
    ASSERT_EQ(state().visitorKeys().size(), 1u);
    // Copied now, to be looked for in the session request made after signing out.
    const std::string visitor = *state().visitorKeys().begin();

    // Signing in ends the guest chat; Retry opens the user's.
    signIn();
    // The change of account drops the page and leaves the failure panel; the user's session is
    // opened only once Retry is pressed.
    EXPECT_TRUE(chat()->failed());
    EXPECT_EQ(chat()->webPage(), nullptr);
    press(visible<QWidget>("platform-service-retry"));
    ASSERT_TRUE(until([&] { return chat()->webPage() != nullptr; }));
    EXPECT_EQ(sessions("user"), 1u);
    EXPECT_EQ(views_.size(), 2u);

    // Signing out ends it again; Retry is a guest session of the same visitor.
    signOut();
    EXPECT_TRUE(chat()->failed());
    press(visible<QWidget>("platform-service-retry"));
    ASSERT_TRUE(until([&] { return chat()->webPage() != nullptr; }));
    EXPECT_EQ(sessions("guest"), 2u);
    EXPECT_NE(lastSessionBody().find(visitor), std::string::npos) << lastSessionBody();
    // Still a single key after three sessions, so neither the user's session nor the second guest
    // session brought a new visitor.
    EXPECT_EQ(state().visitorKeys().size(), 1u);
}

// With no origins configured the chat is bound to fail, which brings up the panel that holds the
// button.
TEST_F(SupportPagesTest, OpenInBrowserIsOfferedOnTheDesktopOnly) {
    for (const QSize size : {QSize(1100, 800), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        start(makeApi(false, false, false), size);
        detachFor(home_, showPlatformSupportPage(home_));
        ASSERT_TRUE(until([&] { return chat() && chat()->failed(); }));
        settle();
        // 600 merely separates the two widths tried here: 1100 expects the button, 390 expects
        // none.
        EXPECT_EQ(visible<QWidget>("platform-service-open-browser") != nullptr, size.width() > 600);
        // Removes the first size's page before start() builds the next host; the null keeps the
        // destructor from deleting the navigator twice.
        delete navigator_;
        navigator_ = nullptr;
        settle();
    }
}

TEST(PlatformSupportBrowserUrl, TakesTheWebsiteElseTheApiOrigin) {
    // Builds a client from configuration alone; working out the address sends no request.
    auto apiWith = [](std::optional<std::string> website, std::vector<std::string> origins) {
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = "support-url";
        config->websiteOrigin = std::move(website);
        config->apiOrigins = std::move(origins);
        PlatformApiOptions options;
        options.config = config;
        return std::make_shared<PlatformApi>(std::move(options));
    };
    // The website wins when both are set, the API origin steps in when it is missing, and with
    // neither there is no address at all.
    EXPECT_EQ(platformSupportBrowserUrl(*apiWith("https://www.example.com", {"https://api.example.com"})),
              QUrl("https://www.example.com/zhs/?support=1"));
    EXPECT_EQ(platformSupportBrowserUrl(*apiWith(std::nullopt, {"https://api.example.com"})),
              QUrl("https://api.example.com/zhs/?support=1"));
    EXPECT_EQ(platformSupportBrowserUrl(*apiWith(std::nullopt, {})), std::nullopt);
}

TEST_F(SupportPagesTest, QuickRetriesKeepOneSession) {
    start(makeApi(true, true, true));
    detachFor(home_, showPlatformSupportPage(home_));
    settle();
    ASSERT_NE(chat(), nullptr);
    ASSERT_TRUE(until([&] { return chat()->webPage() != nullptr; }));
    const int generation = chat()->generation();
    // No turn runs between the two calls, so the second arrives while the first is still being
    // prepared.
    chat()->retry();
    chat()->retry();
    ASSERT_TRUE(until([&] { return chat()->webPage() != nullptr; }));
    // Leaves time for a late answer to the cancelled attempt, which could otherwise add a view or
    // a failure after the checks had passed.
    settle(100);
    // The first of the two was cancelled: one new session shown, no failure.
    EXPECT_EQ(chat()->generation(), generation + 1);
    EXPECT_FALSE(chat()->failed());
    // One view from opening the chat and one from the two retries together.
    EXPECT_EQ(views_.size(), 2u);
}

TEST_F(SupportPagesTest, WithoutAnOriginTheChatShowsThePanelAndLogs) {
    start(makeApi(false, false, false));
    // Capturing starts before the page opens, as the failure may be logged during its first turns.
    test::CaptureLog log;
    detachFor(home_, showPlatformSupportPage(home_));
    settle();
    ASSERT_NE(chat(), nullptr);
    ASSERT_TRUE(until([&] { return chat()->failed(); }));
    EXPECT_TRUE(log.containsSubstring("Support session preparation failed: "));
    EXPECT_NE(visible<QWidget>("platform-service-retry"), nullptr);
    // The panel says nothing of the failure's own text.
    for (vessa::Text* text : chat()->findChildren<vessa::Text*>())
        EXPECT_FALSE(text->text().contains("configured")) << text->text().toStdString();
    // Preparation failed before a web view was ever requested.
    EXPECT_TRUE(views_.empty());
}

TEST_F(SupportPagesTest, TicketsWhileSignedOutLeadThroughSignIn) {
    start(makeApi(true, true, true));
    auto* section = new PlatformSupportSection(std::nullopt, {}, nullptr, home_);
    // Qt keeps a child hidden when it is added to a parent already on screen, so it has to be
    // shown explicitly.
    section->show();
    settle();
    auto* row = section->findChild<ListItem*>("platform-support-tickets");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(section->findChild<ListItem*>("platform-live-support"), nullptr);
    // rowTap() returns the row's callback, which is then called directly without a simulated
    // click.
    row->rowTap()();
    settle();
    auto* login = host_->host()->findChild<PlatformLoginPage*>();
    ASSERT_NE(login, nullptr);
    signIn();
    // Signing in through the account does not close the login page here, so the test pops it with
    // true as its result; the waiting tap then goes on to launch the tickets address.
    navigator_->maybePop(true);
    ASSERT_TRUE(until([&] { return !launched_.empty(); }));
    // rfind with position 0 tests for a prefix: the address must begin with the console origin,
    // whatever path follows.
    EXPECT_EQ(launched_.front().toString().toStdString().rfind(state().consoleOrigin(), 0), 0u)
        << launched_.front().toString().toStdString();
}

// Live support needs only the support origin, so its row stays even though the client counts as
// unconfigured.
TEST_F(SupportPagesTest, TicketsWithoutAConfiguredClientAreNotOffered) {
    start(makeApi(true, false, false));
    ASSERT_FALSE(api_->configured());
    auto* about = new QWidget;
    about->setObjectName("extra-row");
    auto* section = new PlatformSupportSection(std::nullopt, {about}, nullptr, home_);
    EXPECT_NE(section->findChild<ListItem*>("platform-live-support"), nullptr);
    EXPECT_EQ(section->findChild<ListItem*>("platform-support-tickets"), nullptr);
    // The extra row was made without a parent; finding it below the section shows that the section
    // took it in.
    EXPECT_NE(section->findChild<QWidget*>("extra-row"), nullptr);
}

TEST_F(SupportPagesTest, LegalSheetTitlesAndItsPanel) {
    start(makeApi(true, true, true));
    // The key picks the title and also forms the address: "privacypolicy" leads to the website
    // origin followed by /zhs/privacypolicy/.
    PlatformLegalSheet terms(container(), "protocol");
    EXPECT_EQ(terms.title(), "Terms of service");
    PlatformLegalSheet privacy(container(), "privacypolicy");
    EXPECT_EQ(privacy.title(), "Privacy policy");
    ASSERT_TRUE(privacy.address());
    EXPECT_EQ(*privacy.address(),
              QUrl(QString::fromStdString(state().websiteOrigin() + "/zhs/privacypolicy/")));
    ASSERT_FALSE(views_.empty());
    // The privacy sheet was built last, so the newest recorded view is its own.
    EXPECT_EQ(views_.back().source.url, privacy.address());
    EXPECT_EQ(views_.back().source.baseUrl, QUrl(QString::fromStdString(state().websiteOrigin() + "/")));

    start(makeApi(true, false, false));
    PlatformLegalSheet missing(container(), "protocol");
    // With no website origin the sheet fails while it is being constructed, so no turns are needed
    // before checking.
    EXPECT_TRUE(missing.failed());
    EXPECT_FALSE(missing.address());
    EXPECT_NE(missing.findChild<QWidget*>("platform-service-retry"), nullptr);
}

TEST_F(SupportPagesTest, BackGoesBackInThePageBeforeItLeaves) {
    start(makeApi(true, true, true));
    PlatformWebViewParams params;
    params.title = "Page";
    params.baseUrl = QUrl("https://www.example.com/");
    params.url = QUrl("https://www.example.com/a/");
    PlatformWebView* page = nullptr;
    // The future completes when the route is gone, which tells a back press spent in the page from
    // one that closed it.
    vessa::RouteFuture closed = vessa::BaseNavigator::push(home_, [&](QWidget* parent) {
        page = new PlatformWebView(1, params, parent);
        return page;
    });
    settle();
    ASSERT_NE(page, nullptr);
    // The cast holds because the fixture's factory creates nothing but RecordingWebView.
    auto* view = static_cast<RecordingWebView*>(page->webView());
    EXPECT_FALSE(page->canGoBack());
    view->back = true;
    // Setting the flag tells the page nothing; this event stands in for the engine reporting a new
    // history entry.
    views_[0].events.historyUpdated(QUrl("https://www.example.com/b/"));
    settle();
    EXPECT_TRUE(page->canGoBack());
    // This pop is turned into goBack() on the view, so the route stays open and the stub's flag
    // drops.
    navigator_->maybePop();
    settle();
    EXPECT_FALSE(closed.isDone()) << "back went back in the page";
    EXPECT_FALSE(view->back);
    views_[0].events.historyUpdated(QUrl("https://www.example.com/a/"));
    settle();
    EXPECT_FALSE(page->canGoBack());
    // With no history left, the same call now closes the route.
    navigator_->maybePop();
    ASSERT_TRUE(until([&] { return closed.isDone(); }));
}

TEST_F(SupportPagesTest, WebViewFailuresAndRetry) {
    start(makeApi(true, true, true));
    PlatformWebViewParams params;
    params.title = "Page";
    params.baseUrl = QUrl("https://www.example.com/");
    params.url = QUrl("https://www.example.com/a/");
    params.allowExternal = true;
    // Built on the stack, outside any navigator; the constructor asks for its view at once and
    // starts out loading.
    PlatformWebView page(1, params);
    ASSERT_EQ(views_.size(), 1u);
    EXPECT_FALSE(page.failed());
    EXPECT_TRUE(page.loading());
    // A sub-resource's HTTP error changes nothing; the main document's does.
    views_[0].events.loadStopped();
    EXPECT_FALSE(page.loading());
    views_[0].events.mainFrameHttpError(404);
    EXPECT_TRUE(page.failed());
    // The code is the prefix WV_HTTP_ followed by the status, here 404. The failed view is
    // discarded along with it.
    EXPECT_EQ(page.errorCode(), "WV_HTTP_404");
    EXPECT_EQ(page.webView(), nullptr);
    // Retry on the panel builds a new view.
    press(page.findChild<QWidget*>("platform-service-retry"));
    settle();
    EXPECT_EQ(views_.size(), 2u);
    EXPECT_FALSE(page.failed());
    EXPECT_EQ(page.generation(), 2);
    views_[1].events.mainFrameLoadFailed("CONNECTION_REFUSED");
    // Load failures use another prefix, followed by the engine's own error name.
    EXPECT_EQ(page.errorCode(), "WV_LOAD_CONNECTION_REFUSED");
    // Refresh without a view prepares anew. An outside link goes to the browser; the page stays.
    page.reload();
    ASSERT_EQ(views_.size(), 3u);
    // False tells the engine not to load the address in the page; the link has gone to the
    // launcher instead.
    EXPECT_FALSE(views_[2].events.navigationRequested(QUrl("https://other.example.org/x"), true));
    EXPECT_EQ(launched_, std::vector<QUrl>{QUrl("https://other.example.org/x")});
    // A mailto link in a new window is dropped: nothing more is launched, and the page does not
    // fail.
    views_[2].events.newWindowRequested(QUrl("mailto:a@example.com"));
    EXPECT_EQ(launched_.size(), 1u);
    EXPECT_FALSE(page.failed());

    // Without a registered engine the page shows its panel with the failure's type.
    ServiceScope none({embeddedWebViewFactoryService.overrideWithValue(EmbeddedWebViewFactory())});
    test::CaptureLog log;
    PlatformWebView bare(1, params);
    EXPECT_TRUE(bare.failed());
    // Failures while creating the view carry WV_INIT_ and the name of the exception type.
    EXPECT_EQ(bare.errorCode(), "WV_INIT_WebViewUnavailableException");
    EXPECT_TRUE(log.containsSubstring("WebView preparation failed: "));
}

} // namespace
} // namespace orbelle
