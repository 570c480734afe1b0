// The Locations screen's delay test against the stand-in core: the gauge in the bar tests every line
// of the group through real probes, each row shows its spinner until its own result arrives, the
// order holds still meanwhile, and the first build after the test orders by the new delays.
#include "tests/support/connect_support.h"

#include "app/pages/simple_lines_view.h"
#include "app/pages/tab_pages.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/state/proxies_state.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/shell/activity_indicator.h"
#include "vessa_ui/shell/app_bar.h"
#include "vessa_ui/text/text.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

namespace orbelle {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class SimpleLinesDelayTest : public test::StandInConnection {
protected:
    // "Up" answers, "Dead" is refused at once, "Slow" waits for the time-out.
    std::string linesProfile() {
        const auto socks = [](const std::string& name, quint16 port) {
            return "  - {name: " + name + ", type: socks5, server: 127.0.0.1, port: " + std::to_string(port) +
                   ", username: " + test::TestUpstream::kUser +
                   ", password: " + test::TestUpstream::kPassword + "}\n";
        };
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 closedPort = closed.serverPort();
        closed.close();
        return profileYaml(upstream.port(), socks("Dead", closedPort) + socks("Slow", slowUpstream.port()),
                           "[Up, Dead, Slow]");
    }
    void TearDown() override {
        screen.reset();
        StandInConnection::TearDown();
    }
    // The bar's gauge, found by its tooltip.
    vessa::AppBarActionButton* gauge() {
        for (auto* b : screen->host()->findChildren<vessa::AppBarActionButton*>())
            if (b->data().tooltip == "Delay test") return b;
        return nullptr;
    }
    // What a row's delay cell shows: "spinner" while its test waits or runs, else its text.
    std::string delayOf(const std::string& name) {
        QWidget* row = screen->host()->findChild<QWidget*>(QString::fromStdString(name));
        if (!row) return "no row";
        QWidget* cell = row->findChild<QWidget*>("simple-line-delay");
        if (!cell) return "no cell";
        auto* spinner = cell->findChild<vessa::ActivityIndicator*>();
        if (spinner && spinner->isVisibleTo(cell)) return "spinner";
        return cell->findChild<vessa::Text*>()->text().toStdString();
    }
    std::vector<std::string> order(SimpleLinesContent* content) {
        std::vector<std::string> out;
        for (const SimpleLineListRow& r : content->lastBuild().rows)
            for (const SimpleLineItem& i : r.items)
                out.push_back(i.name);
        return out;
    }
    // Waits while the fake clock keeps pace with the probes' real time, so that the results' flush
    // timer fires as they arrive and no call times out early.
    bool flushUntil(const std::function<bool()>& done, int ms = 15000) {
        QElapsedTimer real;
        real.start();
        qint64 shown = 0;
        return waitUntil(
            [&] {
                const qint64 now = real.elapsed();
                clock.advance(std::chrono::milliseconds(now - shown));
                shown = now;
                screen->render();
                return done();
            },
            ms);
    }

    test::SilentServer silent;
    test::TestUpstream slowUpstream{test::TestUpstream::Kind::socks5, silent.port()};
    std::unique_ptr<::test::ScreenHost> screen;
};

TEST_F(SimpleLinesDelayTest, SpinnersThenEachResultAsItArrivesWhileTheOrderHoldsUntilTheTestEnds) {
    prepare(linesProfile(), {{"Lines", "Up"}});
    container->notifier(appSettingProvider).update([](AppSettingProps p) {
        p.delayTestTimeout = 1000;
        return p;
    });
    // The upstreams take the destination by name and carry every request to the web server.
    const std::string url = "http://localhost/generate_204";
    container->notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
        p.testUrl = url;
        return p;
    });
    container->notifier(initProvider).setState(true);

    screen = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{.size = QSize(600, 800)});
    QWidget* page = createSimpleLinesView(*container, screen->host());
    screen->setContent(page);
    screen->show();
    screen->render();
    auto* content = page->findChild<SimpleLinesContent*>("simple-lines-content");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(gauge(), nullptr) << "no group before the core runs";

    finish(coreAction().startCore());
    ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    finish(container->notifier(setupActionProvider).initStatus());
    ASSERT_TRUE(waitUntil([&] { return !container->read(groupsProvider).empty(); }, 15000));
    // Loading the lines tests them once by itself; the press below is the user's own test.
    if (proxies().loadedLinesTest) finish(*proxies().loadedLinesTest);
    ASSERT_TRUE(flushUntil([&] { return content->canTestDelays(); }));
    // An older result that the new test overturns: Slow answered fastest.
    container->notifier(delayDataSourceProvider).setDelays({{"Slow", url, 1}});
    screen->render();
    const std::vector<std::string> before = order(content);
    ASSERT_EQ(before, (std::vector<std::string>{"Slow", "Up", "Dead"}));

    ASSERT_NE(gauge(), nullptr);
    QTest::mouseClick(gauge()->surface(), Qt::LeftButton);
    QCoreApplication::processEvents();
    screen->render();
    EXPECT_FALSE(content->canTestDelays()) << "one test of the group at a time";
    EXPECT_FALSE(gauge()->data().onPressed) << "the gauge is disabled while the test runs";
    for (const char* name : {"Up", "Dead", "Slow"})
        EXPECT_EQ(delayOf(name), "spinner") << name;

    // Up and Dead answer at once; Slow still waits for its time-out.
    ASSERT_TRUE(flushUntil([&] { return delayOf("Up") != "spinner" && delayOf("Dead") != "spinner"; }));
    EXPECT_TRUE(delayOf("Up").ends_with(" ms")) << delayOf("Up");
    EXPECT_EQ(delayOf("Dead"), "Timeout");
    EXPECT_EQ(delayOf("Slow"), "spinner");
    EXPECT_EQ(order(content), before) << "results arrive without moving the rows";

    ASSERT_TRUE(flushUntil([&] { return delayOf("Slow") != "spinner"; }));
    EXPECT_EQ(delayOf("Slow"), "Timeout");
    ASSERT_TRUE(flushUntil([&] { return content->canTestDelays(); }));
    EXPECT_EQ(order(content), (std::vector<std::string>{"Up", "Dead", "Slow"}))
        << "the first build after the test orders by the new delays";
    EXPECT_TRUE(gauge()->data().onPressed);
}

} // namespace
} // namespace orbelle
