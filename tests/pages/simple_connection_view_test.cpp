// The Connect screen as a user meets it: the speed card alone repaints on a traffic tick, and one
// press of the mascot connects through the stand-in core (a page comes through the mixed port),
// the round button disconnects, and the failures show their sentence until the next press.
#include "tests/support/connect_support.h"

#include "app/pages/simple_connection_card.h"
#include "app/pages/simple_connection_view.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/state/proxies_state.h"
#include "app/widgets/simple_view.h"
#include "app/widgets/wrenly_mascot.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/text/text.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    void watch(QWidget* w) {
        // Creates the entry before the filter is installed, so the loop in the test that resets
        // the counts covers the widget even if it has not painted yet.
        counts[w] = 0;
        w->installEventFilter(this);
    }
    // Keyed by QObject* because that is what eventFilter receives. Looking up a widget that was
    // not watched inserts a zero, so an "unpainted" check means something only after watch().
    std::map<QObject*, int> counts;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++counts[o];
        // Returning false lets the event go on to the widget, which then paints as usual.
        return false;
    }
};

// Changes the token and nothing else of the account. The failure test relies on this to end the
// session while the screen still shows the signed-in state.
struct SignedInAccess : PlatformAccount {
    static void sign(PlatformAccount& a, std::optional<std::string> token) {
        a.*(&SignedInAccess::token_) = std::move(token);
    }
};

// Fixes the running flag and the core status by override, so the view can appear connected without
// a core process.
std::vector<Override> connectedOverrides(bool running) {
    return {isStartProvider.overrideWithValue(running),
            coreStatusProvider.overrideWithValue(CoreStatus::connected)};
}

void signInActive(ProviderContainer& c) {
    PlatformSubscription s;
    s.email = "a@example.com";
    s.planId = 1;
    s.planName = "Pro";
    s.transferEnable = 1LL << 40;
    s.subscribeUrl = "https://sub.example/s/a";
    SignedInAccess::sign(c.notifier(platformAccountProvider), "token");
    PlatformAccountState state;
    state.subscription = s;
    c.notifier(platformAccountProvider).setState(state);
}

// The order matters: the view is shown and checked as connected, the watched widgets are drained
// of pending paints, and then a single traffic sample is sent. Zero counts for the other widgets
// prove something only because the speed card's own count rises in the same pass.
TEST(SimpleConnectionViewTest, ATrafficTickRepaintsTheSpeedCardOnly) {
    AppLocalizations::load("en");
    ::test::ScreenHost host({.size = QSize(1000, 800), .overrides = connectedOverrides(true)});
    ProviderContainer& c = *host.container();
    signInActive(c);
    auto* view = new SimpleConnectionView(c, host.host());
    host.setContent(view);
    host.show();
    host.render();
    ASSERT_TRUE(view->model().flags.connected);
    ASSERT_TRUE(view->speedCard()->connected());
    EXPECT_TRUE(view->geometry().wide);
    EXPECT_DOUBLE_EQ(view->mascot()->config().size, 240);

    PaintCounter paints;
    paints.watch(view->mascot());
    paints.watch(view->mascotToggle());
    paints.watch(view->lineCard());
    paints.watch(view->speedCard());
    // Whatever the first frames left pending is painted before counting.
    for (int round = 0; round < 10; ++round) {
        // Handling events can queue further updates, so the loop repeats and clears the counts
        // after each round; what a late first frame painted is not charged to the tick.
        QCoreApplication::processEvents();
        for (auto& [widget, count] : paints.counts)
            count = 0;
    }
    c.notifier(trafficsProvider).addTraffic({1536, 1024});
    // Qt posts repaints to the event loop, so without this call even the speed card would have no
    // paint to count.
    QCoreApplication::processEvents();
    EXPECT_GT(paints.counts[view->speedCard()], 0);
    EXPECT_EQ(paints.counts[view->mascot()], 0);
    EXPECT_EQ(paints.counts[view->mascotToggle()], 0);
    EXPECT_EQ(paints.counts[view->lineCard()], 0);
    EXPECT_EQ(view->speedCard()->rateText(0), "1.5 KB/s");
    EXPECT_EQ(view->speedCard()->rateText(1), "1 KB/s");
    // The texts are read without processing events, so the card must take over new values at once
    // and not when it paints. 1048575 again stays in KB as 1024.
    c.notifier(trafficsProvider).addTraffic({1023, 1048575});
    c.notifier(totalTrafficProvider).setState({3 * 1048576.0, 0});
    EXPECT_EQ(view->speedCard()->rateText(0), "1023 B/s");
    EXPECT_EQ(view->speedCard()->rateText(1), "1024 KB/s");
    EXPECT_EQ(view->speedCard()->totalText(0), "Total 3 MB");

    // Not connected: zeros, and the ticker's samples no longer reach the card.
    view->speedCard()->setConnected(false);
    // If the card still listened, these samples would read "4 KB/s" instead of zero.
    c.notifier(trafficsProvider).addTraffic({4096, 4096});
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(view->speedCard()->rateText(d), "0 B/s");
        EXPECT_EQ(view->speedCard()->totalText(d), "Total 0 B");
    }
}

TEST(SimpleConnectionViewTest, NobodySignedInOffersTheSignInAndTheMascotNodeFollowsThePress) {
    AppLocalizations::load("en");
    ::test::ScreenHost host({.size = QSize(700, 800), .overrides = std::vector<Override>{}});
    int signIns = 0;
    // The hook is reached through a shared accessor and outlives this test, while the lambda
    // refers to the local signIns. It is therefore reset at the end, before that local goes out of
    // scope.
    connectionNavigation().openSignIn = [&](QWidget*) { ++signIns; };
    auto* view = new SimpleConnectionView(*host.container(), host.host());
    host.setContent(view);
    host.show();
    host.render();
    EXPECT_FALSE(view->geometry().wide);
    EXPECT_DOUBLE_EQ(view->mascot()->config().size, 171);
    EXPECT_EQ(view->statusBadge()->label(), "Sign in to connect");
    EXPECT_FALSE(view->statusBadge()->positive());
    EXPECT_EQ(view->mascot()->config().expression, WrenlyMascotExpression::guest);
    EXPECT_EQ(view->mascotToggle()->accessibleName(), "Sign in to connect");
    ASSERT_TRUE(view->mascotToggle()->isActive());
    view->mascotToggle()->activate();
    // Moves the fake clock on by 300 ms before counting, so a press that is handled with a delay
    // has run; the count must then be exactly one.
    host.clock()->advance(300ms);
    EXPECT_EQ(signIns, 1);
    connectionNavigation().openSignIn = nullptr;
}

class ConnectScreenEndToEndTest : public test::StandInConnection {
protected:
    // One line in one selector; the loopback web server is reached DIRECT.
    std::string screenProfile() const {
        std::string yaml = profileYaml(upstream.port());
        // The 7 is the length of "rules:\n". Clash rules are matched from the top, so the loopback
        // rule goes in first, ahead of those in the profile. If the marker were absent, find would
        // return npos and replace would throw.
        yaml.replace(yaml.find("rules:\n"), 7, "rules:\n  - IP-CIDR,127.0.0.1/32,DIRECT\n");
        return yaml;
    }
    // Brings the core up, marks the app as initialised, applies the status and then waits for
    // groups. The wait is needed because the groups arrive after the calls finish, and without
    // them there is no line to connect with.
    void startAndLoad() {
        finish(coreAction().startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        container->notifier(initProvider).setState(true);
        finish(container->notifier(setupActionProvider).initStatus());
        ASSERT_TRUE(waitUntil([&] { return !container->read(groupsProvider).empty(); }, 15000));
    }
    SimpleConnectionView* openScreen() {
        screen = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = QSize(700, 900)});
        // The view gets the fixture's container and not the host's own, so it watches the same
        // providers that the tests drive.
        auto* view = new SimpleConnectionView(*container, screen->host());
        screen->setContent(view);
        screen->show();
        screen->render();
        return view;
    }
    void click(QWidget* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        screen->clock()->advance(300ms);
    }
    QByteArray fetchThroughCore() {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", mixedPort));
        QNetworkReply* reply =
            manager.get(QNetworkRequest(QUrl("http://127.0.0.1:" + QString::number(web.port()) + "/page")));
        // The result of the wait is not checked. After a time-out or a refused proxy connection
        // the body is empty or incomplete, and the caller's comparison with the page fails.
        waitUntil([&] { return reply->isFinished(); }, 10000);
        QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
    void TearDown() override {
        // The view was built on the fixture's container, so the screen goes first and the base
        // class tears down the connection afterwards.
        screen.reset();
        StandInConnection::TearDown();
    }
    std::unique_ptr<::test::ScreenHost> screen;
};

TEST_F(ConnectScreenEndToEndTest, TheMascotConnectsAndTheRoundButtonDisconnects) {
    prepare(screenProfile(), {{"Lines", "Up"}});
    startAndLoad();
    SimpleConnectionView* view = openScreen();
    EXPECT_EQ(view->statusBadge()->label(), "Disconnected");
    auto* toggle = view->findChild<vessa::PressSurface*>("connection-mascot-toggle");
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(toggle->isActive());

    click(toggle);
    EXPECT_EQ(view->model().mascotState, WrenlyMascotState::connecting);
    EXPECT_EQ(view->statusBadge()->label(), "Connecting…");
    EXPECT_FALSE(toggle->isActive()); // nothing to press while it switches
    ASSERT_TRUE(waitUntil([&] { return view->model().flags.connected; }, 15000));
    EXPECT_EQ(view->statusBadge()->label(), "Connected");
    EXPECT_TRUE(view->statusBadge()->positive());
    EXPECT_TRUE(portListening(mixedPort));
    EXPECT_EQ(fetchThroughCore(), QByteArray(test::TestWebServer::kPage));
    EXPECT_EQ(view->lineCard()->titleText(), "Up");

    auto* round = view->findChild<vessa::FilledButton*>("simple-connect-button");
    ASSERT_NE(round, nullptr);
    ASSERT_TRUE(round->isActive());
    // The click goes to the button's inner press surface, the widget that handles the mouse.
    click(round->surface());
    // Both conditions are needed: the run flag can drop while the action is still switching, and
    // the badge would then still read "Connecting…".
    ASSERT_TRUE(waitUntil(
        [&] { return !container->read(isStartProvider) && !view->model().flags.connecting; }, 15000));
    EXPECT_EQ(view->statusBadge()->label(), "Disconnected");
    EXPECT_TRUE(view->errorText().isEmpty());
    EXPECT_FALSE(portListening(mixedPort));
}

// One view lives through three presses: without groups, with the session gone, and signed in
// again. It is opened before the core starts, so it must pick up the groups that arrive later.
TEST_F(ConnectScreenEndToEndTest, FailuresShowTheirSentenceUntilTheNextPress) {
    prepare(screenProfile(), {{"Lines", "Up"}});
    // Before the core delivered any group: no selected line.
    SimpleConnectionView* view = openScreen();
    auto* toggle = view->findChild<vessa::PressSurface*>("connection-mascot-toggle");
    click(toggle);
    ASSERT_TRUE(waitUntil([&] { return !view->errorText().isEmpty(); }, 5000));
    EXPECT_EQ(view->errorText().toStdString(), "No available lines. Update your plan or contact support.");
    EXPECT_EQ(view->statusBadge()->label(), "Connection failed");

    startAndLoad();
    // The session ended on the service's side while the screen still offered the press: the
    // start is refused.
    SignedInAccess::sign(container->notifier(platformAccountProvider), std::nullopt);
    click(toggle);
    // Waits for the exact sentence, since the text of the first failure could still satisfy a
    // check for any error.
    ASSERT_TRUE(waitUntil([&] { return view->errorText() == "Connection failed"; }, 15000));
    EXPECT_FALSE(portListening(mixedPort));

    // Signed in again: the screen offers the press once more.
    test::ConnectAccountAccess::signOut(container->notifier(platformAccountProvider));
    test::ConnectAccountAccess::signIn(container->notifier(platformAccountProvider), profileId);
    click(toggle);
    EXPECT_TRUE(view->errorText().isEmpty()); // the press cleared it at once
    ASSERT_TRUE(waitUntil([&] { return view->model().flags.connected; }, 15000));
    EXPECT_TRUE(view->errorText().isEmpty());
}

} // namespace
} // namespace orbelle
