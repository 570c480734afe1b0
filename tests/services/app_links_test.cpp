/*
 * Follows a link from a command line, a QR code or a second start to the callback that handles it.
 * The rule tests call the classifying functions directly, and the message tests check a frame made
 * of a four-byte big-endian length and a JSON body. The fixture tests send such frames over a
 * local socket to a listener, which feeds the link stream, from which the link manager sorts links
 * into installs, activations and others. Those results arrive through callbacks, so a test has to
 * wait on the event loop before it checks the shared counters and lists.
 */
#include "app/services/app_links.h"
#include "app/services/instance_hand_over.h"
#include "app/services/link_manager.h"

#include "tests/support/capture_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStringList>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orbelle {
namespace {

// Runs the event loop until `done` holds (bounded; the socket traffic is local).
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before any events are processed, so one that already holds returns at
    // once.
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition that came true in the last pass still counts, while a
    // timeout gives false.
    return done();
}

TEST(AppLinkRules, HowEachLinkIsHandled) {
    struct Case {
        const char* link;
        AppLinkKind kind;
        // Empty both for a link that installs nothing and for an install link with a blank
        // address; the kind is the same for those two, so it cannot tell them apart.
        std::optional<std::string> installUrl;
    };
    const std::vector<Case> cases = {
        {"orbelle://activate", AppLinkKind::activation, std::nullopt},
        {"clash://activate", AppLinkKind::activation, std::nullopt},
        {"orbelle://activate?x=1", AppLinkKind::other, std::nullopt},
        {"orbelle://activate/now", AppLinkKind::other, std::nullopt},
        {"orbelle://activate:8080", AppLinkKind::other, std::nullopt},
        {"orbelle://activate#top", AppLinkKind::other, std::nullopt},
        {"orbelle://me@activate", AppLinkKind::other, std::nullopt},
        {"clash://install-config?url=%20https%3A%2F%2Fa.example%2Fsub%3Fk%3D1%20", AppLinkKind::other,
         "https://a.example/sub?k=1"},
        {"clashmeta://install-config?url=https://b.example/x", AppLinkKind::other, "https://b.example/x"},
        {"clash://install-config?url=", AppLinkKind::other, std::nullopt},
        {"clash://install-config?url=%20%20", AppLinkKind::other, std::nullopt},
        {"clash://install-config", AppLinkKind::other, std::nullopt},
        {"orbelle://invite?code=abc", AppLinkKind::other, std::nullopt},
        {"https://activate", AppLinkKind::ignored, std::nullopt},
        {"file:///etc/passwd", AppLinkKind::ignored, std::nullopt},
        {"not a link", AppLinkKind::ignored, std::nullopt},
        {"", AppLinkKind::ignored, std::nullopt},
    };
    for (const auto& c : cases) {
        const AppLinkAction action = classifyAppLink(c.link);
        EXPECT_EQ(action.kind, c.kind) << c.link;
        EXPECT_EQ(action.installUrl, c.installUrl) << c.link;
    }
}

TEST(AppLinkRules, ProfileUrlFromQrCodes) {
    using Texts = std::vector<std::optional<std::string>>;
    // The first code that yields an address wins, and null or blank codes are passed over. Plain
    // text is trimmed and kept whole, which also holds for a trojan address, while an install link
    // is replaced by the address inside it. An activation link, loose text and an install link
    // under an unknown scheme yield nothing.
    const std::vector<std::pair<Texts, std::optional<std::string>>> cases = {
        {{}, std::nullopt},
        {{std::nullopt, "  ", "https://sub.example/a"}, "https://sub.example/a"},
        {{"  https://sub.example/a  "}, "https://sub.example/a"},
        {{"trojan://secret@node.example:443"}, "trojan://secret@node.example:443"},
        {{"clash://install-config?url=https%3A%2F%2Fsub.example%2Fb"}, "https://sub.example/b"},
        // An install link whose address is not a web address is skipped for the next code.
        {{"clash://install-config?url=javascript%3Aalert(1)",
          "orbelle://install-config?url=http://c.example/"},
         "http://c.example/"},
        {{"orbelle://activate", "hello", "other://install-config?url=https://d.example/"}, std::nullopt},
    };
    // A failure prints the last text of the row; the empty row needs its own branch because back()
    // on an empty vector is undefined.
    for (const auto& [texts, expected] : cases)
        EXPECT_EQ(profileUrlFromQrCodes(texts), expected)
            << (texts.empty() ? "" : texts.back().value_or("null"));
}

TEST(AppLinkStream, KeepsLinksUntilSomeoneListensAndTakesOnlyLinksFromArguments) {
    AppLinks stream;
    // Of these five arguments only the last two are links; the program path, the option and its
    // file path are left out. Nobody listens yet, so both links have to wait in the stream.
    stream.addLinks(linksFromArguments({"/usr/bin/orbelle", "--platform-config", "/etc/orbelle/platform.json",
                                        "clash://install-config?url=x", "orbelle://activate"}));
    EXPECT_EQ(stream.pendingCount(), 2u);
    std::vector<std::string> got;
    // The waiting links must reach the new listener ahead of the one added next, in the order they
    // came and without the event loop being run.
    Subscription s = stream.listen([&](const std::string& link) { got.push_back(link); });
    stream.addLink("orbelle://later");
    EXPECT_EQ(got, (std::vector<std::string>{"clash://install-config?url=x", "orbelle://activate",
                                             "orbelle://later"}));
    // Once cancelled, the stream goes back to keeping links. A pending count of one also shows
    // that the three delivered links were not kept as well.
    s.cancel();
    stream.addLink("orbelle://kept");
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(stream.pendingCount(), 1u);
}

TEST(InstanceHandOverMessage, RoundTripsAndRejectsWhatIsNotAHandOver) {
    // The quotes in the second link make the round trip depend on proper JSON escaping.
    const std::vector<std::string> links = {"orbelle://activate", "clash://install-config?url=\"q\""};
    const auto message = encodeHandOverMessage(links);
    ASSERT_TRUE(message);
    // The length counts the body alone, without the four header bytes: a message of 50 bytes would
    // carry the number 46.
    EXPECT_EQ(qFromBigEndian<quint32>(message->constData()), static_cast<quint32>(message->size() - 4));
    EXPECT_EQ(decodeHandOverBody(QByteArrayView(*message).sliced(4)), links);
    // An empty list is a valid message and decodes to an empty vector, which differs from the
    // nullopt of a failed decode.
    EXPECT_EQ(decodeHandOverBody(R"({"links":[]})"), std::vector<std::string>{});
    // These bodies fail on different demands: the text must parse, the top level must be an
    // object, "links" must be present and an array, and its entries must be strings.
    for (const char* bad : {"", "[]", "{}", R"({"links":"x"})", R"({"links":[1]})", "{\"links\":[", "null"})
        EXPECT_FALSE(decodeHandOverBody(bad)) << bad;
    // The link alone already fills the limit, so the JSON around it pushes the message over and
    // the encoder gives nothing.
    EXPECT_FALSE(encodeHandOverMessage({std::string(kHandOverMessageLimit, 'a')}));
}

TEST(InstanceHandOverMessage, AFrameIsWholeOnlyOnceItsBodyIsInAndTooLongOnceItsLengthIs) {
    const QByteArray message = *encodeHandOverMessage({"orbelle://activate"});
    // A stream socket may split a message anywhere, so each shorter prefix must count as
    // incomplete, from no bytes at all to one byte short of the end.
    for (qsizetype n = 0; n < message.size(); ++n)
        EXPECT_EQ(handOverFrameOf(message.first(n)).state, HandOverFrame::State::incomplete) << n;
    const HandOverFrame whole = handOverFrameOf(message + "what follows is ignored");
    EXPECT_EQ(whole.state, HandOverFrame::State::complete);
    EXPECT_EQ(whole.body, message.sliced(kHandOverHeaderBytes));

    // The header alone, announcing one byte more than the limit, settles the matter, so a receiver
    // need not collect the body first.
    QByteArray tooLong(kHandOverHeaderBytes, '\0');
    qToBigEndian(static_cast<quint32>(kHandOverMessageLimit + 1), tooLong.data());
    EXPECT_EQ(handOverFrameOf(tooLong).state, HandOverFrame::State::oversized);
    // A whole frame says nothing about its content: length zero is complete here, although the
    // decoder refuses an empty body.
    EXPECT_EQ(handOverFrameOf(QByteArray(4, '\0')).state, HandOverFrame::State::complete); // an empty body
}

// The running instance's side: the listener feeding the link stream that the link manager sorts.
class InstanceHandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.file("instance.sock").string();
        // The socket must be listening before a test connects to it; if it cannot be opened, the
        // assertion ends the setup here.
        ASSERT_TRUE(test::waitTask(listener_.start(path_)));
        manager_.initAppLinksListen(
            [this](const std::string& url) { installs_.push_back(url); }, [this] { ++activations_; },
            [this](const QUrl& link) { others_.push_back(link.toString().toStdString()); });
    }

    // Sends as a second start does and waits until the running side has handled the message.
    void handOver(std::vector<std::string> links) {
        // Sending can finish before the listener has handled the message, so the count is taken
        // first and the loop runs until it rises. A dropped message would never raise it and would
        // use up the five seconds. A failed assertion leaves only this helper, not the calling
        // test.
        const int before = received_;
        ASSERT_TRUE(test::waitTask(forwardToRunningInstance(std::move(links), path_)));
        ASSERT_TRUE(spinUntil([&] { return received_ > before; }));
    }

    test::TempDir dir_;
    std::string path_;
    // Declared ahead of the listener and the manager, whose callbacks refer to it, so that it is
    // destroyed after both.
    AppLinks stream_;
    // Counts messages, not links: three links in one hand-over add one, and so does an empty
    // hand-over. Refused and malformed messages do not get this far, so a count of zero proves
    // that they were dropped.
    int received_ = 0;
    InstanceHandOverListener listener_{[this](std::vector<std::string> links) {
        ++received_;
        handOverToLinkStream(stream_, std::move(links));
    }};
    LinkManager manager_{
        [this](LinkManager::LinkCallback callback) { return stream_.listen(std::move(callback)); }};
    int activations_ = 0;
    std::vector<std::string> installs_;
    std::vector<std::string> others_;
};

TEST_F(InstanceHandOverTest, ActivationLinkOnlyActivatesAndADecoratedOneIsAnOrdinaryLink) {
    handOver({"orbelle://activate"});
    EXPECT_EQ(activations_, 1);
    EXPECT_TRUE(others_.empty());
    // All three arrive in one message and are sorted one by one; none may raise the activation
    // count.
    handOver({"orbelle://activate?from=menu", "orbelle://activate/x", "orbelle://activate:1"});
    EXPECT_EQ(activations_, 1);
    EXPECT_EQ(others_.size(), 3u);
    EXPECT_TRUE(installs_.empty());
}

TEST_F(InstanceHandOverTest, InstallLinksOtherSchemesAndABareReopen) {
    test::CaptureLog log;
    handOver({"clash://install-config?url=", "https://example.com/",
              "clashmeta://install-config?url=https%3A%2F%2Fs.example%2Fp"});
    EXPECT_EQ(installs_, std::vector<std::string>{"https://s.example/p"});
    // Both counted links are install links: the one with the blank address, and the one whose
    // address also went to the install callback.
    EXPECT_EQ(others_.size(), 2u); // the https link is ignored
    EXPECT_TRUE(log.contains("[APP] external app link received"));
    // The log may tell that a link came in, but no part of the install address may show up in it.
    EXPECT_FALSE(log.containsSubstring("s.example"));
    // With no link to sort, an empty hand-over has to count as an activation by itself.
    handOver({});
    EXPECT_EQ(activations_, 1);
}

TEST_F(InstanceHandOverTest, AnOversizedOrBrokenMessageIsDroppedAndTheListenerGoesOn) {
    test::CaptureLog log;
    // The first frame announces one byte more than the limit but sends only 1024, so it can be
    // judged by its header alone. The second is framed correctly with length 3, but its body "abc"
    // is not JSON, so it fails only in decoding.
    for (const QByteArray& raw : {[] {
                                      QByteArray header(4, '\0');
                                      qToBigEndian(static_cast<quint32>(kHandOverMessageLimit + 1),
                                                   header.data());
                                      return header + QByteArray(1024, 'x');
                                  }(),
                                  [] {
                                      QByteArray header(4, '\0');
                                      qToBigEndian(quint32(3), header.data());
                                      return header + "abc";
                                  }()}) {
        // A bare socket is needed here because the encoder refuses an oversized message and writes
        // only well-formed bodies.
        QLocalSocket client;
        client.connectToServer(QString::fromStdString(path_));
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(raw);
        client.flush();
        // The client does not close the connection itself, so reaching this state means the other
        // end hung up.
        EXPECT_TRUE(spinUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_TRUE(log.contains("[APP] A hand-over over the size limit was dropped"));
    EXPECT_TRUE(log.contains("[APP] A malformed hand-over was dropped"));
    EXPECT_EQ(received_, 0);
    handOver({"orbelle://activate"});
    EXPECT_EQ(activations_, 1);
}

TEST_F(InstanceHandOverTest, AHandOverFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "speaking as another user needs root";
    test::CaptureLog log;
    // Opened up so that the other user can reach the socket at all: only the peer check is left.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0777), 0);
    // Encoded before the fork, so the child only has to write finished bytes.
    const QByteArray message = *encodeHandOverMessage({"orbelle://activate"});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below takes the terminating zero along and so needs size() +
    // 1 bytes.
    ASSERT_LT(path_.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    const pid_t child = ::fork();
    // Locks held by other threads at the fork stay locked in the child, so library code could hang
    // there. Leaving through _exit also skips destructors and exit handlers that would act on
    // things the parent still uses.
    if (child == 0) { // only system calls from here on
        // The group goes first, since after setuid the process no longer has the right to change
        // it. The exit codes 2, 3 and 4 tell which step failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(3);
        if (::write(fd, message.constData(), std::size_t(message.size())) != message.size()) ::_exit(4);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Blocking here without running the event loop does not stall the child: the kernel completes
    // the connection from the listen queue and buffers the short message, so the child can exit
    // before the listener looks at it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(spinUntil([&] { return log.contains("[APP] A hand-over from another user was refused"); }));
    EXPECT_EQ(received_, 0);
    EXPECT_EQ(activations_, 0);
    handOver({"orbelle://activate"}); // this user's own start is still heard
    EXPECT_EQ(activations_, 1);
}

TEST(InstanceHandOver, NobodyListeningAnswersFalse) {
    test::TempDir dir;
    test::CaptureLog log;
    // A socket file that does not exist gives a plain false through the task, not an exception.
    EXPECT_FALSE(
        test::waitTask(forwardToRunningInstance({"orbelle://activate"}, dir.file("none.sock").string())));
}

TEST(InstanceHandOver, SocketPathDependsOnTheDataDirectory) {
    const std::string a = handOverSocketPathFor("/run/user/1/orbelle", "/home/a/.local/share/orbelle");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(a.rfind("/run/user/1/orbelle/instance-", 0), 0u);
    // Two data directories must not share a socket, yet the same directory must give the same path
    // each time, because two starts find each other only by working it out separately.
    EXPECT_NE(a, handOverSocketPathFor("/run/user/1/orbelle", "/home/b/.local/share/orbelle"));
    EXPECT_EQ(a, handOverSocketPathFor("/run/user/1/orbelle", "/home/a/.local/share/orbelle"));
}

} // namespace
} // namespace orbelle
