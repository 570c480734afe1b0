/*
 * Runs CoreRpcClient against a scripted peer that connects to its IPC socket from the same
 * process, with a clock that the tests move by hand. A typical test starts calls, waits until the
 * peer holds the requests, sends answers that name the request ids, and then waits for the calls
 * to finish. Ids count up from "1" for each client, so the literals in the answers depend on the
 * order in which a test makes its calls. Deadlines are reached through clock.advance(), while work
 * that crosses the socket is awaited with waitUntil. The spill tests reuse the same path, but the
 * answer names a file that holds the real result.
 */
#include "app/common/errors.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace orbelle {
namespace {

using test::Json;
using test::waitUntil;
using Call = std::shared_ptr<Settled<Json>>;

// Every use comes after a check that the call is done, because the error can be read only then.
CoreMethodException coreError(const Call& call) {
    return test::errorOfType(*call, CoreMethodException("", ""));
}

// Members are built in the order they stand: path needs home, transport needs path, binding needs
// transport and client needs binding. messages stands before client because the client's callback
// appends to it, so it also outlives the client.
struct RpcClientTest : ::testing::Test {
    test::FakeClock clock;
    test::CaptureLog log;
    test::TestHome home;
    std::string path = (home.root() / "TervaneSocket_3.sock").string();
    std::shared_ptr<IpcCoreTransport> transport = IpcCoreTransport::create(path);
    DesktopCoreTransportBinding binding{transport};
    std::vector<Json> messages;
    CoreRpcClient client{binding, [this](const Json& arguments) { messages.push_back(arguments); }};
    std::unique_ptr<test::FakePeer> peer = std::make_unique<test::FakePeer>();

    void SetUp() override {
        // The fake peer connects from this process, so the trusted pid is the test's own. It is
        // set before the peer connects.
        binding.trustPeer(::getpid());
        test::start(binding.open());
        ASSERT_TRUE(peer->connectTo(path));
        // Calls made before this state is reached would wait for a connection instead of being
        // sent at once.
        ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::connected; }));
    }
    // The client goes first, since it works through the binding.
    void TearDown() override {
        test::start(client.close());
        test::start(binding.close());
    }

    // Starts the call without waiting for it. An empty timeout leaves the limit to the client.
    Call call(CoreMethod method, Json arguments = nullptr,
              std::optional<std::chrono::milliseconds> timeout = {}) {
        return test::start(client.invoke(method, std::move(arguments), timeout));
    }
    // Waits until the peer saw `n` requests.
    void sent(std::size_t n) { ASSERT_TRUE(peer->waitForFrames(n)); }
    void answer(Json response) { peer->send(response); }
    bool finished(const Call& c) {
        return waitUntil([&] { return c->done(); });
    }
};

TEST_F(RpcClientTest, NumbersRequestsAndMatchesAnswersInAnyOrder) {
    auto first = call(CoreMethod::coreInitialized);
    auto second = call(CoreMethod::proxySelect, {{"group-name", "G"}, {"proxy-name", "P"}});
    sent(2);
    // The frames are compared as text, so the order id, method, arguments is fixed, and a call
    // without arguments still sends an explicit null.
    EXPECT_EQ(peer->frames[0].toStdString(), R"({"id":"1","method":"core.initialized","arguments":null})");
    EXPECT_EQ(peer->frames[1].toStdString(),
              R"({"id":"2","method":"proxy.select","arguments":{"group-name":"G","proxy-name":"P"}})");

    answer({{"id", "99"}, {"result", "stray"}}); // nobody waits for it
    // The answers come in the reverse order of the requests, so matching by arrival would give
    // each call the other's result.
    answer({{"id", "2"}, {"result", {{"changed", true}}}});
    answer({{"id", "1"}, {"result", true}});
    ASSERT_TRUE(finished(first) && finished(second));
    EXPECT_EQ(first->get(), Json(true));
    EXPECT_EQ(second->get(), Json({{"changed", true}}));
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(RpcClientTest, TheCoresErrorFailsTheCall) {
    auto failing = call(CoreMethod::configSetup, Json::object());
    auto lenient = call(CoreMethod::configValidate, {{"path", "/p"}});
    sent(2);
    // Both a result and an error are present. The error wins and the 5 is dropped.
    answer(Json::parse(
        R"({"id":"1","result":5,"error":{"code":"config_rejected","message":"bad","details":{"line":3}}})"));
    // An error that is not an object does not count as one, so the result "why" stands.
    answer(Json::parse(R"({"id":"2","result":"why","error":"not an object"})"));
    ASSERT_TRUE(finished(failing) && finished(lenient));
    auto e = coreError(failing);
    EXPECT_EQ(e.code(), "config_rejected");
    EXPECT_EQ(e.message(), "bad");
    EXPECT_EQ(e.details(), Json({{"line", 3}}));
    EXPECT_EQ(lenient->get(), Json("why"));
}

// 50,000 levels fit in about 100 KB; reading such an answer into the call once overflowed the stack.
QByteArray deepAnswer(const char* head, int depth) {
    // `head` must leave one object open, which the final brace closes. With the head
    // {"id":"1","result": and depth 2 this gives {"id":"1","result":[[]]}.
    return QByteArray(head) + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
}

TEST_F(RpcClientTest, UnreadableDocumentsAreLoggedAndTheCallEndsByItsDeadline) {
    auto c = call(CoreMethod::proxyTestDelay, Json::object(), 30s);
    sent(1);
    peer->sendRaw(deepAnswer("{\"id\":\"1\",\"result\":", 50000));
    peer->sendRaw(deepAnswer("{\"method\":\"message\",\"arguments\":", 50000));
    peer->sendRaw("[1,2]");
    peer->sendRaw("{\"id\":1,\"result\":true}");                         // id must be text
    peer->sendRaw("{\"id\":\"1\",\"error\":{\"code\":\"x\"}}");          // error without message
    peer->sendRaw("{\"method\":null}");                                  // a call with no method
    peer->sendRaw(QByteArray("{\"id\":\"1\",\"result\":\"\xff\"}", 24)); // not UTF-8
    ASSERT_TRUE(waitUntil([&] {
        int n = 0;
        // rfind with position 0 can match only at the start of the line, so this counts the lines
        // that begin with the prefix. The seven documents above must give one such line each.
        for (const auto& line : log.lines())
            n += line.rfind("[APP] Failed to parse transport data: ", 0) == 0;
        return n == 7;
    }));
    EXPECT_TRUE(log.contains("[APP] Failed to parse transport data: Core transport data is not an object"));
    // The first head is 19 bytes long and its object is level 1, so the bracket at byte 19 + k
    // opens level k + 1. Level 513 is the first one refused, at byte 19 + 512 = 531.
    EXPECT_TRUE(log.contains("[APP] Failed to parse transport data: [json.exception.parse_error.101] parse "
                             "error at byte 531: nested deeper than 512 levels"));
    EXPECT_TRUE(messages.empty());
    // Several of the bad documents carry id "1", yet none of them may settle the call. Only the
    // deadline ends it.
    EXPECT_FALSE(c->done());
    clock.advance(30s);
    // There is no waiting here: a call whose deadline has passed is finished by the time advance()
    // returns.
    ASSERT_TRUE(c->done());
    EXPECT_THROW(c->get(), TimeoutException);
}

TEST_F(RpcClientTest, TimesOutWithTheMethodNameAndDropsTheLateAnswer) {
    auto c = call(CoreMethod::proxyTestDelay, Json::object(), 30s);
    sent(1);
    // The deadline is exact: 29,999 ms leaves the call waiting and the next millisecond ends it.
    clock.advance(29999ms);
    EXPECT_FALSE(c->done());
    clock.advance(1ms);
    ASSERT_TRUE(c->done());
    try {
        c->get();
        FAIL();
    } catch (const TimeoutException& e) {
        EXPECT_STREQ(e.what(), "Core method proxy.testDelay timed out");
    }
    // A copy of the log, so that begin and end belong to one container and the iterator stays
    // valid.
    const auto entries = log.entries();
    auto it = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
        return e.first == "[APP] Core method proxy.testDelay timed out after 30000ms";
    });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->second, LogLevel::warning);
    EXPECT_EQ(client.pendingCount(), 0u);

    // A late answer naming a spill file only removes the file.
    std::filesystem::create_directories(home.responses());
    const auto spilled = home.responses() / "late.json";
    test::writeFile(spilled, "{}");
    answer({{"id", "1"}, {"result", nullptr}, {"file", spilled.string()}});
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(spilled); }));
}

TEST_F(RpcClientTest, AnswersToOtherCallsStretchTheDeadlineUpToTheHardLimit) {
    auto slow = call(CoreMethod::proxyTestDelay, Json::object(), 30s);
    auto quick = call(CoreMethod::trafficCurrent, Json::object(), 30s);
    sent(2);
    // The answer at 20 s moves the deadline of the slow call from 30 s to 20 + 30 = 50 s.
    clock.advance(20s);
    answer({{"id", "2"}, {"result", nullptr}});
    ASSERT_TRUE(finished(quick));
    clock.advance(29s); // 49 s: 30 s after the last answer is 50 s
    EXPECT_FALSE(slow->done());
    clock.advance(1s);
    EXPECT_TRUE(slow->done());

    // Answers every 10 s keep a call alive, but never past min(3t, t + 30 s) = 60 s.
    auto held = call(CoreMethod::proxyTestDelay, Json::object(), 30s);
    sent(3);
    // The three calls above took ids 1 to 3, so the helpers here get 4 to 8, answered at 10, 20,
    // 30, 40 and 50 s. The last answer alone would move the deadline to 80 s, but the hard limit
    // holds it at 60 s.
    for (int i = 0; i < 5; ++i) {
        clock.advance(10s);
        auto other = call(CoreMethod::trafficTotal, Json::object(), 30s);
        sent(4 + i);
        answer({{"id", std::to_string(4 + i)}, {"result", nullptr}});
        ASSERT_TRUE(finished(other));
    }
    EXPECT_FALSE(held->done()); // 50 s
    clock.advance(9999ms);
    EXPECT_FALSE(held->done());
    clock.advance(1ms);
    EXPECT_TRUE(held->done());
    EXPECT_THROW(held->get(), TimeoutException);
}

TEST_F(RpcClientTest, ADisconnectFailsEveryWaitingCall) {
    auto a = call(CoreMethod::coreInit, Json::object());
    auto b = call(CoreMethod::proxyList);
    auto c = call(CoreMethod::trafficTotal, Json::object());
    // All three requests must have reached the peer, so that the disconnect meets calls that wait
    // for an answer and not for a connection.
    sent(3);
    peer->disconnect();
    for (const auto& each : {a, b, c}) {
        ASSERT_TRUE(finished(each));
        auto e = coreError(each);
        EXPECT_EQ(e.code(), "transport_disconnected");
        EXPECT_EQ(e.message(), "Core transport disconnected");
    }

    // Later calls wait for a new connection, at most 10 s.
    auto waiting = call(CoreMethod::coreInitialized);
    // The timeout of a call also runs while it waits for a connection, so this one ends after 5 s
    // without being sent.
    auto timing = call(CoreMethod::coreInit, Json::object(), 5s);
    clock.advance(5s);
    ASSERT_TRUE(timing->done());
    EXPECT_THROW(timing->get(), TimeoutException);
    EXPECT_TRUE(log.contains("[APP] Core method core.init timed out after 5000ms"));
    // A new peer starts with no frames, so the counts begin again at 1. It has the same pid as the
    // old one and needs no new trustPeer().
    peer = std::make_unique<test::FakePeer>();
    ASSERT_TRUE(peer->connectTo(path));
    sent(1);
    // Ids 1 to 3 went to the failed calls. They are not sent again, and numbering goes on across
    // connections.
    EXPECT_EQ(peer->request(0)["id"], "4");
    answer({{"id", "4"}, {"result", false}});
    ASSERT_TRUE(finished(waiting));
    EXPECT_EQ(waiting->get(), Json(false));

    peer->disconnect();
    // Until the binding has noticed the disconnect, a new call could still be written to the old
    // connection.
    ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::ready; }));
    auto unconnected = call(CoreMethod::coreInitialized);
    clock.advance(10s);
    ASSERT_TRUE(unconnected->done());
    EXPECT_THROW(unconnected->get(), TimeoutException);
    EXPECT_TRUE(log.contains("[APP] Core method core.initialized timed out after 10000ms"));
}

TEST_F(RpcClientTest, CloseFailsWaitingAndLaterCalls) {
    auto a = call(CoreMethod::coreInit, Json::object());
    auto b = call(CoreMethod::proxyList);
    auto c = call(CoreMethod::listenerStart);
    sent(3);
    test::start(client.close());
    for (const auto& each : {a, b, c}) {
        // close() has failed the calls by the time it returns, so no waiting is needed.
        ASSERT_TRUE(each->done());
        EXPECT_EQ(coreError(each).message(), "Core RPC client is closed");
    }
    auto later = call(CoreMethod::coreGc);
    ASSERT_TRUE(later->done());
    EXPECT_EQ(coreError(later).code(), "transport_disconnected");
    // Gives a wrongly sent request the chance to reach the peer before the frames are counted.
    test::spinEvents();
    EXPECT_EQ(peer->frames.size(), 3u); // nothing sent after the close
}

TEST_F(RpcClientTest, TransportFailuresBecomeTransportErrors) {
    auto waiting = call(CoreMethod::proxyList);
    sent(1);
    // Replacing a connected transport reads as its failure.
    test::start(binding.replace(IpcCoreTransport::create(path)));
    ASSERT_TRUE(waiting->done());
    auto e = coreError(waiting);
    EXPECT_EQ(e.code(), "transport_error");
    EXPECT_EQ(e.message(), "Core transport failed");
    EXPECT_EQ(e.details(), Json("Connected IPC transport was replaced"));

    // Closes the transport beneath the binding while the client stays open. The next call then
    // fails at once with an error that names its method, instead of waiting for a connection.
    test::start(binding.transport()->close());
    auto refused = call(CoreMethod::coreInit, Json::object());
    ASSERT_TRUE(refused->done());
    EXPECT_EQ(coreError(refused).code(), "transport_error");
    EXPECT_EQ(coreError(refused).message(), "Unable to send core.init to Core");
    EXPECT_EQ(client.pendingCount(), 0u);
}

TEST_F(RpcClientTest, CallsFromTheCoreCarryMessagesAndNothingElse) {
    peer->send(Json::parse(R"({"method":"message","arguments":[{"type":"log","data":{}}]})"));
    // core.gc is a method the client knows, but the core may not call it, so it is logged apart
    // from the unknown name below.
    peer->send(Json::parse(R"({"id":"7","method":"core.gc","arguments":null})"));
    peer->send(Json::parse(R"({"method":"core.reboot"})"));
    // core.reboot is sent last, so its log line shows that the two documents before it have been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return log.containsSubstring("Unknown Core method"); }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Json::parse(R"([{"type":"log","data":{}}])"));
    EXPECT_TRUE(log.contains("[APP] Unknown core callback method: core.gc"));
    EXPECT_TRUE(peer->frames.empty()); // the core is never answered
}

// Adds answers whose result is null and whose "file" names the document with the real result.
struct SpillTest : RpcClientTest {
    std::filesystem::path spill(const std::string& name, const std::string& content) {
        const auto file = home.responses() / name;
        test::writeFile(file, content);
        return file;
    }
    Call spilledCall(CoreMethod method, const std::filesystem::path& file) {
        auto c = call(method);
        // The peer has not read the new request yet, so its present count plus one is the count
        // with that request.
        sent(peer->frames.size() + 1);
        // The id is taken from the newest request, so a test can make several spilled calls in a
        // row.
        answer({{"id", peer->request(peer->frames.size() - 1)["id"]},
                {"result", nullptr},
                {"file", file.string()}});
        EXPECT_TRUE(finished(c));
        return c;
    }
};

TEST_F(SpillTest, ASpilledAnswerIsReadDeletedAndConverted) {
    // The bare 7 in the list is not a connection and is skipped, which leaves one record. The call
    // returns the list itself, without the "connections" object around it.
    const auto file =
        spill("a.json", R"({"result":{"connections":[7,{"id":"c1","start":"2024-01-01T00:00:00.000Z",
        "metadata":{"host":"example.org"},"chains":["DIRECT"],"rule":"MATCH","rulePayload":""}]}})");
    auto c = spilledCall(CoreMethod::connectionList, file);
    const Json result = c->get();
    ASSERT_TRUE(result.is_array());
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["id"], "c1");
    EXPECT_EQ(result[0]["metadata"]["host"], "example.org");
    EXPECT_FALSE(std::filesystem::exists(file));

    // The answer to proxy.list is handed on as it stands in the file.
    const auto plain = spill("b.json", R"({"result":{"proxies":{},"all":[]}})");
    EXPECT_EQ(spilledCall(CoreMethod::proxyList, plain)->get(), Json::parse(R"({"proxies":{},"all":[]})"));
}

TEST_F(SpillTest, FilesOutsideTheFolderAreRefusedAndKept) {
    const auto outside = home.home() / "elsewhere.json";
    test::writeFile(outside, R"({"result":1})");
    const auto nested = spill("sub/n.json", R"({"result":1})");
    std::filesystem::create_directories(home.responses());
    const auto link = home.responses() / "link.json";
    // The link itself lies in the folder but leads out of it, so checking the folder of the name
    // alone would let it through.
    std::filesystem::create_symlink(outside, link);
    for (const auto& file : {outside, nested, link}) {
        auto e = coreError(spilledCall(CoreMethod::proxyList, file));
        EXPECT_EQ(e.code(), "spill_error");
        // The message quotes the path as the core sent it, so for the link it shows the link and
        // not its target.
        EXPECT_EQ(e.message(), "Core answered with a file outside its spill directory: " + file.string());
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(nested));
}

TEST_F(SpillTest, UnusableFilesFailTheCallAndAreStillDeleted) {
    const std::string deep = "{\"result\":" + std::string(50000, '[') + std::string(50000, ']') + "}";
    // In turn: JSON that is not an object, broken JSON, text that is not UTF-8, and nesting that
    // is too deep.
    for (const std::string& content :
         {std::string("[1]"), std::string("{broken"), std::string("{\"result\":\"\xff\"}"), deep}) {
        const auto file = spill("bad.json", content);
        auto e = coreError(spilledCall(CoreMethod::proxyList, file));
        EXPECT_EQ(e.code(), "spill_error") << content.substr(0, 20);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // A readable file may carry the core's own error, which keeps its code and does not become
    // spill_error.
    const auto withError =
        spill("err.json", R"({"result":null,"error":{"code":"no_response","message":"busy"}})");
    auto e = coreError(spilledCall(CoreMethod::connectionList, withError));
    EXPECT_EQ(e.code(), "no_response");
    EXPECT_EQ(e.message(), "busy");
}

TEST_F(SpillTest, AnUnmatchedAnswerDeletesTheFilesItNames) {
    const auto file = spill("x.json", "{}");
    const auto named = spill("y.json", "{}");
    const auto outside = home.home() / "keep.json";
    test::writeFile(outside, "{}");
    // Nobody waits for id 42. Both the file it names and a result text that is a path in the
    // folder are deleted.
    answer({{"id", "42"}, {"result", named.string()}, {"file", file.string()}});
    answer({{"id", "43"}, {"result", outside.string()}});
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(file) && !std::filesystem::exists(named); }));
    // The answer with id 43 was sent last and may still be on its way when the wait above ends.
    test::spinEvents();
    EXPECT_TRUE(std::filesystem::exists(outside));
}

} // namespace
} // namespace orbelle
