/*
 * Runs the IPC transport over real Unix sockets in a temporary directory, with a FakePeer or a
 * bare QLocalSocket in the core's role. The fixture's bind callback counts binds and keeps the
 * server, and Recorder collects the events and frames a transport or binding sends out. Tests
 * start coroutines with test::start and use waitUntil for whatever depends on socket traffic.
 * Together they cover the way from starting through ready and connected to closed or failed, the
 * last two of which cannot be reopened.
 */
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/plugins/kelp_api/ipc_server.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::FakePeer;
using test::waitUntil;

struct Recorder {
    std::vector<DesktopTransportEvent> events;
    std::vector<QByteArray> frames;
    Subscription eventSub, frameSub;

    // Takes a transport or a binding, as both offer events() and frames(). The callbacks capture
    // this, so the recorder must not be copied or moved once it listens.
    template <class Source> void listen(Source& source) {
        eventSub = source.events().listen([this](const DesktopTransportEvent& e) { events.push_back(e); });
        frameSub = source.frames().listen([this](const QByteArray& f) { frames.push_back(f); });
    }
    template <class T> int count() const {
        int n = 0;
        for (const auto& e : events)
            n += std::holds_alternative<T>(e) ? 1 : 0;
        return n;
    }
};

struct IpcTransportTest : ::testing::Test {
    test::TempDir dir;
    // Lies inside dir, so dir must be declared first.
    std::string path = (dir.path() / "TervaneSocket_7.sock").string();
    test::CaptureLog log;
    int binds = 0;
    std::shared_ptr<IpcServer> server;

    // Counts binds and keeps the server; a plain coroutine, as lambda coroutines must not outlive their
    // closure.
    static QCoro::Task<std::shared_ptr<IpcServer>> countedBind(IpcTransportTest* self, std::string p) {
        // Counted before the await, so a bind that is still pending or later fails counts too.
        ++self->binds;
        // Keeping the server lets a test close it behind the transport's back.
        self->server = co_await IpcServer::bind(std::move(p));
        co_return std::shared_ptr<IpcServer>(self->server); // co_return of an lvalue would move it
    }
    std::shared_ptr<IpcCoreTransport> makeTransport() {
        return IpcCoreTransport::create(path,
                                        [this](std::string p) { return countedBind(this, std::move(p)); });
    }
};

TEST_F(IpcTransportTest, OpensOnceAndCarriesFramesOfNumberedConnections) {
    auto transport = makeTransport();
    // The peer lives in this same process, so its pid is the test's own.
    transport->trustPeer(::getpid());
    Recorder rec;
    rec.listen(*transport);
    auto first = test::start(transport->open());
    // The second open must share the first one's work, which the single bind and single ready
    // event confirm.
    auto second = test::start(transport->open());
    ASSERT_TRUE(first->done() && second->done());
    EXPECT_EQ(binds, 1);
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);
    EXPECT_TRUE(log.contains("[APP] IPC Ready"));
    EXPECT_EQ(rec.count<TransportReady>(), 1);

    FakePeer peer;
    ASSERT_TRUE(peer.connectTo(path));
    ASSERT_TRUE(waitUntil([&] { return transport->state() == DesktopTransportState::connected; }));
    // Connections are numbered from 1, and the number comes back in the matching disconnect event.
    EXPECT_EQ(std::get<TransportConnected>(rec.events.back()).generation, 1);
    EXPECT_TRUE(log.contains("[APP] IPC Connected: 1"));

    peer.sendRaw("{\"a\":1}");
    peer.sendRaw("{\"b\":2}");
    ASSERT_TRUE(waitUntil([&] { return rec.frames.size() == 2; }));
    EXPECT_EQ(rec.frames[0], "{\"a\":1}");
    EXPECT_EQ(rec.frames[1], "{\"b\":2}");

    transport->send("{\"reply\":true}");
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_EQ(peer.frames[0], "{\"reply\":true}");

    peer.disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.count<TransportDisconnected>() == 1; }));
    EXPECT_EQ(std::get<TransportDisconnected>(rec.events.back()).generation, 1);
    // A peer that simply leaves is no error, and the transport returns to ready.
    EXPECT_FALSE(std::get<TransportDisconnected>(rec.events.back()).error);
    EXPECT_EQ(transport->state(), DesktopTransportState::ready);
    EXPECT_TRUE(log.contains("[APP] IPC Disconnected"));

    FakePeer again;
    ASSERT_TRUE(again.connectTo(path));
    ASSERT_TRUE(waitUntil([&] { return transport->state() == DesktopTransportState::connected; }));
    // The same open transport takes the next peer under a new number.
    EXPECT_EQ(transport->connection()->generation, 2);

    test::start(transport->close());
    EXPECT_EQ(transport->state(), DesktopTransportState::closed);
    // Closing also removes the socket file, and afterwards both send and open are refused with
    // logic_error.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(transport->send("x"), std::logic_error);
    auto reopened = test::start(transport->open());
    EXPECT_THROW(reopened->get(), std::logic_error);
}

TEST_F(IpcTransportTest, AnOversizedMessageEndsTheConnectionWithAReason) {
    auto transport = makeTransport();
    transport->trustPeer(::getpid());
    Recorder rec;
    rec.listen(*transport);
    test::start(transport->open());
    // A bare socket is used so that raw bytes can be written in place of a well-formed frame.
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(peer.waitForConnected(2000));
    // Four 0xff bytes read as the length 4294967295 in either byte order. No body follows, so the
    // limit has to act on the length alone.
    peer.write("\xff\xff\xff\xff", 4);
    peer.flush();
    ASSERT_TRUE(waitUntil([&] { return rec.count<TransportDisconnected>() == 1; }));
    const auto& ended = std::get<TransportDisconnected>(rec.events.back());
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(compactError(ended.error), "IPC error: message of 4294967295 bytes exceeds the limit");
    EXPECT_TRUE(log.contains("[APP] IPC Disconnected: message of 4294967295 bytes exceeds the limit"));
    EXPECT_TRUE(rec.frames.empty());
    test::start(transport->close());
}

TEST_F(IpcTransportTest, OnlyTheTrustedPeerIsAccepted) {
    auto transport = makeTransport();
    Recorder rec;
    rec.listen(*transport);
    test::start(transport->open());

    // A peer that arrives before the core's pid is known waits, unread, and is then judged.
    FakePeer early;
    ASSERT_TRUE(early.connectTo(path));
    early.sendRaw("{\"early\":true}");
    // Gives the transport time to act on the peer; it must not announce a connection while no pid
    // is trusted.
    test::spinEvents(20);
    EXPECT_EQ(rec.count<TransportConnected>(), 0);
    transport->trustPeer(::getpid());
    ASSERT_TRUE(waitUntil([&] { return rec.frames.size() == 1; }));
    // The frame sent before trustPeer was held back, not lost.
    EXPECT_EQ(rec.frames[0], "{\"early\":true}");
    early.disconnect();
    ASSERT_TRUE(waitUntil([&] { return rec.count<TransportDisconnected>() == 1; }));

    // Anyone else is dropped and logged.
    transport->trustPeer(::getpid() + 100000);
    FakePeer stranger;
    ASSERT_TRUE(stranger.connectTo(path));
    // Connecting to the socket itself succeeds, so the refusal shows only as a dropped connection.
    ASSERT_TRUE(waitUntil([&] { return !stranger.connected(); }));
    // The one connection counted is the early peer's.
    EXPECT_EQ(rec.count<TransportConnected>(), 1);
    EXPECT_TRUE(log.containsSubstring("IPC peer refused: pid " + std::to_string(::getpid())));
    test::start(transport->close());
}

// Waits for the test's signal before binding, which holds a transport in the starting state. The
// parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<std::shared_ptr<IpcServer>> heldBind(Completer<void> release, std::string path) {
    co_await release.future();
    co_return co_await IpcServer::bind(std::move(path));
}

TEST_F(IpcTransportTest, CloseDuringTheBindClosesTheNewServer) {
    Completer<void> release;
    auto transport =
        IpcCoreTransport::create(path, [release](std::string p) { return heldBind(release, std::move(p)); });
    auto opening = test::start(transport->open());
    EXPECT_EQ(transport->state(), DesktopTransportState::starting);
    EXPECT_THROW(transport->send("x"), std::logic_error); // not open yet
    // Close is requested while the bind is still held. Once released, the bind yields a server
    // nobody wants, which must be closed again: open ends with the closed error and no socket file
    // remains.
    auto closing = test::start(transport->close());
    release.complete();
    ASSERT_TRUE(opening->done() && closing->done());
    try {
        opening->get();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "IPC transport is closed");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(IpcTransportTest, FailsForGoodWhenTheServerStopsOrCannotBind) {
    auto transport = makeTransport();
    Recorder rec;
    rec.listen(*transport);
    test::start(transport->open());
    test::start(server->close()); // the native stream ends under an open transport
    EXPECT_EQ(transport->state(), DesktopTransportState::failed);
    ASSERT_EQ(rec.count<TransportFailed>(), 1);
    EXPECT_EQ(compactError(std::get<TransportFailed>(rec.events.back()).error),
              "IPC server stopped unexpectedly");
    // Failure is final: open is refused, and waiting ends with logic_error instead of running into
    // its timeout.
    auto reopen = test::start(transport->open());
    EXPECT_THROW(reopen->get(), std::logic_error);
    auto wait = test::start(transport->waitUntilConnected(1s));
    EXPECT_THROW(wait->get(), std::logic_error);

    // The parent directories do not exist, so the bind fails and open passes on its error.
    auto broken = IpcCoreTransport::create((dir.path() / "missing" / "dir" / "x.sock").string());
    auto failedOpen = test::start(broken->open());
    EXPECT_THROW(failedOpen->get(), std::runtime_error);
    EXPECT_EQ(broken->state(), DesktopTransportState::failed);
}

TEST_F(IpcTransportTest, WaitingForTheConnectionEndsWithItOrWithTheTimeout) {
    // Timeouts run on this clock, so the test moves time by hand instead of sleeping.
    test::FakeClock clock;
    auto transport = makeTransport();
    transport->trustPeer(::getpid());
    test::start(transport->open());
    auto timedOut = test::start(transport->waitUntilConnected(10s));
    // 9999 ms is one short of the 10 s limit; the next millisecond reaches it.
    clock.advance(9999ms);
    EXPECT_FALSE(timedOut->done());
    clock.advance(1ms);
    EXPECT_THROW(timedOut->get(), TimeoutException);

    auto waiting = test::start(transport->waitUntilConnected(10s));
    FakePeer peer;
    ASSERT_TRUE(peer.connectTo(path));
    ASSERT_TRUE(waitUntil([&] { return waiting->done(); }));
    EXPECT_EQ(waiting->get().generation, 1);
    // Already connected, so this completes without the clock moving.
    auto immediate = test::start(transport->waitUntilConnected(1ms));
    EXPECT_TRUE(immediate->done());
    test::start(transport->close());
    // The wait that ended with a connection must have cancelled its 10 s timer.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(IpcTransportTest, BindingKeepsItsListenersAcrossReplacement) {
    auto first = makeTransport();
    first->trustPeer(::getpid());
    DesktopCoreTransportBinding binding(first);
    Recorder rec;
    // Listens once, to the binding, and is not attached again after the replacement.
    rec.listen(binding);
    test::start(binding.open());
    FakePeer peer;
    ASSERT_TRUE(peer.connectTo(path));
    ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::connected; }));

    const auto before = rec.events.size();
    auto replaced = test::start(binding.replace(makeTransport()));
    ASSERT_TRUE(replaced->done());
    replaced->get();
    // One failure for the replaced connection, nothing of the old transport's own close.
    ASSERT_EQ(rec.events.size(), before + 1);
    EXPECT_EQ(compactError(std::get<TransportFailed>(rec.events.back()).error),
              "Connected IPC transport was replaced");
    EXPECT_EQ(first->state(), DesktopTransportState::closed);

    // The replacement knows no trusted pid and is not open yet, so both steps are repeated. It
    // binds the same path, which the old transport has given up by closing.
    binding.trustPeer(::getpid());
    test::start(binding.open());
    FakePeer next;
    ASSERT_TRUE(next.connectTo(path));
    // One connection came from each transport, both through the same subscription.
    ASSERT_TRUE(waitUntil([&] { return rec.count<TransportConnected>() == 2; }));
    next.sendRaw("{}");
    ASSERT_TRUE(waitUntil([&] { return rec.frames.size() == 1; }));

    test::start(binding.close());
    EXPECT_EQ(binding.state(), DesktopTransportState::closed);
    // A closed binding takes no new transport.
    auto late = test::start(binding.replace(makeTransport()));
    EXPECT_THROW(late->get(), std::logic_error);
}

} // namespace
} // namespace orbelle
