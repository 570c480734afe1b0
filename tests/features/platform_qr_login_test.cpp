/*
 * Plays the QR sign-in through creating, polling, exchanging and cancelling, with the service
 * replaced by scripted answers and time by a fake clock. A test sets its script before the step
 * that reads it: interval and lifetime before start(), a status before the tick that polls, an
 * exchange answer before the poll that approves. The clock moves by exact steps, so the polls that
 * come due can be counted. Two gates hold a create or an exchange open, which lets a second start
 * or a cancel fall into the middle of it.
 */
#include "app/common/async_utils.h"
#include "app/features/platform_qr_login.h"
#include "app/platform/platform_api.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <deque>

namespace orbelle {
namespace {

// The text is built before the code is moved, because a moved-from string has no known content.
// The code selects the phase and the text ends up as the state's message, "refused: OTHER" for
// OTHER.
PlatformApiException qrRefusal(std::string code) {
    PlatformApiException e("refused: " + code);
    e.code = std::move(code);
    return e;
}

// The service as the QR sign-in sees it: answers are queued by the test, calls are counted.
class ScriptedQrLogin : public PlatformQrLogin {
public:
    // Read when a code is made, so a change reaches the next start() and not the code already
    // showing.
    std::int64_t pollSeconds = 2;
    // Seconds from making the code to its expiry. 300 is more than a code lives through in these
    // tests, so expiry by the clock needs a lower value.
    std::int64_t lifetime = 300;
    int created = 0;
    std::vector<std::string> cancelled; // qr ids
    int polls = 0;
    int exchanges = 0;
    // Both lists hold auth data, not qr ids. They tell which way an exchanged session went: given
    // back at the service, or kept.
    std::vector<std::string> signedOut;
    std::vector<std::string> adopted;
    // Each poll takes the next answer; an empty queue answers "pending".
    std::deque<std::function<PlatformQrStatus()>> statuses;
    // Unlike statuses, this is not used up: it answers each exchange until a test replaces it, and
    // it refuses by throwing.
    std::function<PlatformAuthSession()> exchangeAnswer = [] { return PlatformAuthSession{"Bearer qr"}; };
    std::optional<Completer<void>> exchangeGate;
    std::optional<Completer<void>> createGate;

protected:
    QCoro::Task<Json> installationFields() override { co_return Json::object(); }
    QCoro::Task<PlatformQrCode> createCode(Json, PlatformCancelToken) override {
        // Numbered before the gate, so a held first call stays qr1 even if a later call has
        // finished as qr2 by then.
        const int n = ++created;
        if (createGate) {
            // The future lives in the coroutine, since the test empties createGate while this call
            // still waits.
            SharedFuture<void> open = createGate->future();
            co_await open;
        }
        PlatformQrCode code;
        code.qrId = "qr" + std::to_string(n);
        code.scanSecret = "scan";
        code.pollSecret = "poll";
        code.pollSeconds = pollSeconds;
        // Read after the gate and cut to whole seconds: made at 100.9 s with a lifetime of 3, the
        // code expires at 103, 2.1 s later.
        code.expiresAt =
            std::chrono::duration_cast<std::chrono::seconds>(appClock().now().time_since_epoch()).count() +
            lifetime;
        co_return code;
    }
    QCoro::Task<PlatformQrStatus> status(PlatformQrCode) override {
        ++polls;
        if (statuses.empty()) co_return PlatformQrStatus{};
        // Taken off the queue before it runs, so an answer that throws is used up too and the next
        // poll gets the one behind it.
        auto next = statuses.front();
        statuses.pop_front();
        co_return next();
    }
    QCoro::Task<void> cancelCode(PlatformQrCode code) override {
        cancelled.push_back(code.qrId);
        co_return;
    }
    QCoro::Task<PlatformAuthSession> exchange(PlatformQrCode) override {
        // Counted before the gate, so a held exchange already shows in the count.
        ++exchanges;
        if (exchangeGate) {
            SharedFuture<void> open = exchangeGate->future();
            co_await open;
        }
        co_return exchangeAnswer();
    }
    QCoro::Task<void> signOut(std::string authData) override {
        signedOut.push_back(authData);
        co_return;
    }
    QCoro::Task<void> adopt(PlatformAuthSession session) override {
        adopted.push_back(session.authData);
        co_return;
    }
};

class PlatformQrLoginTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration: clock and factory override stand before
    // the container makes the notifier. The cast holds because that factory makes nothing but a
    // ScriptedQrLogin.
    PlatformQrLoginTest()
        : factory_({platformQrLoginFactoryService.overrideWithValue(
              [] { return std::shared_ptr<PlatformQrLogin>(std::make_shared<ScriptedQrLogin>()); })}),
          qr_(static_cast<ScriptedQrLogin&>(container_.notifier(platformQrLoginProvider))) {}

    PlatformQrPhase phase() { return qr_.state().phase; }
    // cancel() yields once to the event loop, which is the fake clock's next step.
    void cancelNow() {
        auto done = test::start(qr_.cancel());
        advance(std::chrono::milliseconds(0));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(done->done());
    }
    // Timers that come due run inside this call, with the coroutines they resume, so the state can
    // be checked on the next line.
    void advance(std::chrono::milliseconds by) { clock_.advance(by); }

    test::FakeClock clock_;
    ServiceScope factory_;
    ProviderContainer container_;
    ScriptedQrLogin& qr_;
};

TEST_F(PlatformQrLoginTest, PollsAtTheCodesIntervalOrTwoSeconds) {
    for (std::int64_t seconds : {5, 0, -3}) {
        SCOPED_TRACE(seconds);
        qr_.pollSeconds = seconds;
        test::runTask(qr_.start());
        ASSERT_EQ(phase(), PlatformQrPhase::waiting);
        // The count runs on over the three rounds, so each is measured from its own start.
        const int before = qr_.polls;
        // Zero and negative intervals fall back to 2 seconds: 5 stays 5, while 0 and -3 both give
        // 2.
        const std::int64_t interval = seconds > 0 ? seconds : 2;
        advance(std::chrono::seconds(interval) - std::chrono::milliseconds(1));
        EXPECT_EQ(qr_.polls, before) << "the first poll comes one interval after the code shows";
        advance(std::chrono::milliseconds(1));
        EXPECT_EQ(qr_.polls, before + 1);
        advance(std::chrono::seconds(interval));
        EXPECT_EQ(qr_.polls, before + 2);
    }
}

TEST_F(PlatformQrLoginTest, AnExpiredCodeSendsNothingAndCanBeRefreshed) {
    // Polls fall at 2 s and 4 s. The first finds the code valid and asks; the second is past the 3
    // seconds and only changes the phase.
    qr_.lifetime = 3;
    test::runTask(qr_.start());
    advance(std::chrono::seconds(2));
    EXPECT_EQ(qr_.polls, 1);
    advance(std::chrono::seconds(2)); // past the expiry before this tick
    EXPECT_EQ(phase(), PlatformQrPhase::expired);
    EXPECT_EQ(qr_.polls, 1);
    EXPECT_TRUE(qr_.state().code.has_value());
    EXPECT_TRUE(qr_.state().canRestart());
    // Time for ten more ticks at the 2 second interval.
    advance(std::chrono::seconds(20));
    EXPECT_EQ(qr_.polls, 1) << "no timer is left running";
}

TEST_F(PlatformQrLoginTest, StatusesMoveThePhase) {
    struct Case {
        const char* status;
        PlatformQrPhase phase;
        bool keepsPolling;
    };
    // A status the client does not know counts as waiting and polling goes on, while "consumed"
    // ends the attempt in the phase called unknown.
    for (const Case& c :
         {Case{"scanned", PlatformQrPhase::scanned, true}, Case{"pending", PlatformQrPhase::waiting, true},
          Case{"something new", PlatformQrPhase::waiting, true},
          Case{"cancelled", PlatformQrPhase::cancelled, false},
          Case{"invalidated", PlatformQrPhase::invalidated, false},
          Case{"consumed", PlatformQrPhase::unknown, false}}) {
        SCOPED_TRACE(c.status);
        test::runTask(qr_.start());
        qr_.statuses.push_back([s = std::string(c.status)] { return PlatformQrStatus{s, std::nullopt}; });
        advance(std::chrono::seconds(2));
        EXPECT_EQ(phase(), c.phase);
        // The queue is empty again, so a further tick would get "pending"; comparing the counts
        // shows whether there was one.
        const int polls = qr_.polls;
        advance(std::chrono::seconds(2));
        EXPECT_EQ(qr_.polls > polls, c.keepsPolling);
    }
}

TEST_F(PlatformQrLoginTest, PollFailuresKeepPolling) {
    test::runTask(qr_.start());
    qr_.statuses.push_back([]() -> PlatformQrStatus { throw qrRefusal("RATE_LIMITED"); });
    advance(std::chrono::seconds(2));
    EXPECT_EQ(phase(), PlatformQrPhase::waiting);
    EXPECT_EQ(qr_.state().message, "refused: RATE_LIMITED");
    // A failure without an answer of the service is logged, and the next tick asks again.
    test::CaptureLog log;
    qr_.statuses.push_back([]() -> PlatformQrStatus { throw std::runtime_error("connection reset"); });
    advance(std::chrono::seconds(2));
    EXPECT_EQ(phase(), PlatformQrPhase::waiting);
    EXPECT_TRUE(log.containsSubstring("connection reset"));
    advance(std::chrono::seconds(2));
    EXPECT_EQ(qr_.polls, 3);
    EXPECT_EQ(qr_.state().message, std::nullopt) << "a good poll clears the earlier failure";

    // These two codes do end the attempt. The start() between them is needed because an ended
    // attempt no longer polls.
    qr_.statuses.push_back([]() -> PlatformQrStatus { throw qrRefusal("QR_STATE_CONFLICT"); });
    advance(std::chrono::seconds(2));
    EXPECT_EQ(phase(), PlatformQrPhase::conflict);
    test::runTask(qr_.start());
    qr_.statuses.push_back([]() -> PlatformQrStatus { throw qrRefusal("GRANT_EXPIRED"); });
    advance(std::chrono::seconds(2));
    EXPECT_EQ(phase(), PlatformQrPhase::expired);
}

TEST_F(PlatformQrLoginTest, ApprovalExchangesOnceAndAdoptsTheSession) {
    test::runTask(qr_.start());
    // Without the gate the same tick would run through to success and the exchanging phase could
    // not be seen.
    qr_.exchangeGate.emplace();
    qr_.statuses.push_back([] { return PlatformQrStatus{"approved", std::nullopt}; });
    advance(std::chrono::seconds(2));
    EXPECT_EQ(phase(), PlatformQrPhase::exchanging);
    advance(std::chrono::seconds(10));
    EXPECT_EQ(qr_.exchanges, 1);
    // Completing resumes the waiting coroutine inside complete(), so the member is emptied first
    // and the completer kept in a local.
    auto gate = std::move(*qr_.exchangeGate);
    qr_.exchangeGate.reset();
    gate.complete();
    EXPECT_EQ(phase(), PlatformQrPhase::success);
    EXPECT_EQ(qr_.adopted, std::vector<std::string>{"Bearer qr"});
    // Nothing to give back once the code was used.
    cancelNow();
    EXPECT_EQ(phase(), PlatformQrPhase::idle);
    EXPECT_TRUE(qr_.cancelled.empty());
}

TEST_F(PlatformQrLoginTest, ExchangeFailuresEndTheAttempt) {
    struct Case {
        std::function<PlatformAuthSession()> answer;
        PlatformQrPhase phase;
        std::optional<std::string> message;
    };
    // Captures the pointer and not the text, which holds because the codes passed in are string
    // literals.
    const auto refuse = [](const char* code) {
        return [code]() -> PlatformAuthSession { throw qrRefusal(code); };
    };
    // Only conflict and failed carry a message; for the other phases the nullopt demands that
    // there is none.
    const std::vector<Case> cases = {
        {refuse("DEVICE_LIMIT_EXCEEDED"), PlatformQrPhase::needsPhoneConfirm, std::nullopt},
        {refuse("GRANT_EXPIRED"), PlatformQrPhase::expired, std::nullopt},
        {refuse("GRANT_USED"), PlatformQrPhase::unknown, std::nullopt},
        {refuse("QR_CREDENTIAL_INVALID"), PlatformQrPhase::conflict, "refused: QR_CREDENTIAL_INVALID"},
        {refuse("ACCOUNT_SUSPENDED"), PlatformQrPhase::invalidated, std::nullopt},
        {refuse("OTHER"), PlatformQrPhase::failed, "refused: OTHER"},
        // A failure that is no answer of the service must not leave the page waiting for good.
        {[]() -> PlatformAuthSession { throw std::runtime_error("socket closed"); }, PlatformQrPhase::failed,
         "socket closed"},
    };
    for (const Case& c : cases) {
        // The cases share one notifier, so each start() also proves that the failure before it can
        // be left behind.
        test::runTask(qr_.start());
        qr_.exchangeAnswer = c.answer;
        qr_.statuses.push_back([] { return PlatformQrStatus{"approved", std::nullopt}; });
        advance(std::chrono::seconds(2));
        EXPECT_EQ(phase(), c.phase);
        EXPECT_EQ(qr_.state().message, c.message);
        EXPECT_TRUE(qr_.state().code.has_value());
        EXPECT_TRUE(qr_.state().canRestart());
    }
}

TEST_F(PlatformQrLoginTest, CancelGivesTheCodeBackAndSignsOutALateSession) {
    test::runTask(qr_.start());
    qr_.exchangeGate.emplace();
    qr_.statuses.push_back([] { return PlatformQrStatus{"approved", std::nullopt}; });
    advance(std::chrono::seconds(2));
    ASSERT_EQ(phase(), PlatformQrPhase::exchanging);
    cancelNow();
    EXPECT_EQ(phase(), PlatformQrPhase::idle);
    // The exchange has not answered yet, so the code is still given back, unlike after a success.
    EXPECT_EQ(qr_.cancelled, std::vector<std::string>{"qr1"});
    auto gate = std::move(*qr_.exchangeGate);
    qr_.exchangeGate.reset();
    // The session arrives after the cancel. Nobody adopts it, so it has to be signed out or it
    // would stay open at the service.
    gate.complete();
    EXPECT_EQ(qr_.signedOut, std::vector<std::string>{"Bearer qr"});
    EXPECT_TRUE(qr_.adopted.empty());
    EXPECT_EQ(phase(), PlatformQrPhase::idle);
}

TEST_F(PlatformQrLoginTest, AStaleCodeIsCancelledAndOnlyTheNewAttemptCounts) {
    qr_.createGate.emplace();
    auto first = test::start(qr_.start());
    EXPECT_EQ(phase(), PlatformQrPhase::creating);
    auto gate = std::move(*qr_.createGate);
    // Emptied before the second start, so only the first createCode is held and the second goes
    // through at once.
    qr_.createGate.reset();
    auto second = test::start(qr_.start());
    EXPECT_EQ(phase(), PlatformQrPhase::waiting);
    EXPECT_EQ(qr_.state().code->qrId, "qr2");
    // qr1 arrives last, for an attempt that has been replaced: it is cancelled and the state keeps
    // qr2.
    gate.complete();
    EXPECT_EQ(qr_.cancelled, std::vector<std::string>{"qr1"});
    EXPECT_EQ(qr_.state().code->qrId, "qr2");
}

} // namespace
} // namespace orbelle
