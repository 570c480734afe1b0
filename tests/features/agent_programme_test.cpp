// The agent programme against the stand-in service: the agent state's loads, resets and guarded
// calls, and the centre, application, record, withdrawal pages and QR sheet driven as a user would.
#include "app/common/preferences.h"
#include "app/common/qr_matrix.h"
#include "app/common/secure_store.h"
#include "app/features/agent_apply_page.h"
#include "app/features/agent_center_page.h"
#include "app/features/agent_records_pages.h"
#include "app/features/agent_withdraw_page.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/platform_agent.h"
#include "app/services/picker.h"
#include "app/widgets/simple_view.h"
#include "testing/screen_harness.h"
#include "tests/support/database_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/screen_turn.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_home.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_replies.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/scrolling/scroll_position.h"
#include "vessa_ui/scrolling/vessa_list_view.h"
#include "vessa_ui/text/text.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// The address signIn uses by default, and the key under which tests store their
// agentOverviewPatches. signIn pairs it with "password1" and gives any other address "password2",
// so those two strings must match the addAccount calls in the fixture's constructor.
constexpr const char* kAgentEmail = "agent@orbelle.test";
// 34 characters with a valid checksum. The withdrawal test derives its bad inputs from it: the
// first 33 characters are an unfinished address, and those 33 plus "u" are a full-length one with
// a wrong checksum. A replacement must keep that length and must not end in "u".
constexpr const char* kTronAddress = "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t";

// The real account on the stand-in service without the core: nothing to stop, no heartbeat, and a
// plan that is not active, so no profile is imported. Its e-mail is the test's to choose.
class AgentTestAccount : public PlatformAccount {
public:
    // Static because the account is built by a factory that takes no arguments, so a test has no
    // instance to configure. It must be set before signIn, as the plan is fetched during the
    // login. The fixture's constructor puts it back to kAgentEmail, otherwise the empty e-mail of
    // one test would leak into the next in the same process.
    static inline std::string planEmail = kAgentEmail;

protected:
    QCoro::Task<void> stopConnection() override { co_return; }
    QCoro::Task<void> sendHeartbeat(std::string, std::optional<std::string>) override { co_return; }
    QCoro::Task<PlatformSubscription> fetchSubscription(std::string, PlatformCancelToken) override {
        PlatformSubscription plan;
        plan.email = planEmail;
        plan.planName = "Demo";
        co_return plan;
    }
};

class AgentProgrammeTest : public ::testing::Test {
protected:
    // The service overrides are in place before the constructor's body runs, so whatever asks for
    // preferences, secrets or the account factory later gets the test's versions. The initialiser
    // reads prefs_ and db_, which is why both are declared ahead of scope_.
    AgentProgrammeTest()
        : scope_({preferencesService.overrideWith(prefs_), secureStoreService.overrideWith(db_.secrets),
                  platformAccountFactoryService.overrideWithValue([] {
                      return std::shared_ptr<PlatformAccount>(std::make_shared<AgentTestAccount>());
                  })}) {
        AgentTestAccount::planEmail = kAgentEmail;
        AppLocalizations::load("en");
        auto config = std::make_shared<PlatformConfig>();
        config->platformId = platform_.platformId();
        config->apiOrigins = service_.origins();
        config->websiteOrigin = state().websiteOrigin();
        config->consoleOrigins = {state().consoleOrigin()};
        PlatformApiOptions options;
        options.config = config;
        // The client's HTTP layer receives the CA certificates of the same platform_ object that
        // service_ was built on, together with the service's test hosts. A certificate from
        // another instance would not fit the TLS handshake with this one.
        options.http = PlatformHttpOptions{platform_.caCertificates(), service_.testHosts()};
        api_ = std::make_shared<PlatformApi>(std::move(options));
        service_.addAccount(kAgentEmail, "password1");
        service_.addAccount("second@orbelle.test", "password2");
        // The overrides capture api_ by value and the secret store by address. api_ must therefore
        // exist before this line, and db_ has to outlive host_, which the order of the members
        // guarantees.
        host_ = std::make_unique<::test::ScreenHost>(::test::ScreenHostOptions{
            .size = QSize(420, 1000),
            .overrides = std::vector<Override>{platformApiProvider.overrideWithValue(api_),
                                               platformStorageProvider.overrideWithValue(&db_.secrets)}});
        globalState().setPackageInfo({"Orbelle VPN", "orbelle", "1.0.0", "1"});
        navigator_ = new vessa::Navigator(host_->host());
        // home_ is null until the route runs this builder. Tests push their pages from home_, so
        // the constructor ends with settle() and they can rely on the pointer from their first
        // line.
        navigator_->add(std::make_unique<vessa::HomeRoute>([this](QWidget* parent) {
            home_ = new QWidget(parent);
            return home_;
        }));
        host_->setContent(navigator_);
        host_->show();
        settle();
    }
    // A destructor's body runs before any member goes, so the clock, the host and the service are
    // still there while the pages come down. Focus is dropped first so that no text field is torn
    // down while it holds it. The closing settle() gives deferred deletions and late answers their
    // turns.
    ~AgentProgrammeTest() override {
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        delete navigator_;
        settle();
    }

    standin::StandInPlatformState& state() { return service_.state(); }
    ProviderContainer& container() { return *host_->container(); }
    PlatformAccount& account() { return container().notifier(platformAccountProvider); }
    PlatformAgent& agent() { return container().notifier(platformAgentProvider); }
    // Returns a copy of the state at the moment of the call. A condition passed to until() has to
    // call it again on each turn; a copy kept from before the loop would show the old state for
    // ever.
    PlatformAgentState agentState() { return container().read(platformAgentProvider); }

    // One turn: events for at least 2 ms of real time (so that a first TLS handshake under the
    // sanitizers is not outrun by the client's time-outs on the fake clock), a frame, 10 ms.
    void step() { test::screenTurn(*host_->clock(), clock_, 10ms, 2ms); }
    // The default is 30 turns of 10 ms, thus 300 ms on the fake clock. Tests that care about a
    // delay pass their own count: settle(5) is 50 ms, settle(60) is 600 ms.
    void settle(int turns = 30) {
        for (int i = 0; i < turns; ++i)
            step();
    }
    // The condition is tried before the first turn, so one that already holds costs nothing, and
    // once more at the end for the result. It must therefore bear being called repeatedly, also
    // after it has become true. The limit of 8000 turns is 80 seconds on the fake clock, far
    // beyond what an answer from the local service needs.
    bool until(const std::function<bool()>& done, int turns = 8000) {
        for (int i = 0; i < turns && !done(); ++i)
            step();
        return done();
    }
    // Drives a coroutine from ordinary code: the task is started, turns are run until it has
    // settled, then its value is taken. take() rethrows what the task threw, so a call that is
    // expected to fail goes through failureOf instead.
    template <class T> T wait(QCoro::Task<T> task) {
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        return settled->take();
    }
    // The failure's message; empty when the task succeeded.
    template <class T> std::string failureOf(QCoro::Task<T> task) {
        // take() is where the failure surfaces, so it sits inside the try although its value is
        // not wanted. An exception of another type than PlatformApiException passes through and
        // fails the test.
        auto settled = startSettled(std::move(task));
        EXPECT_TRUE(until([&] { return settled->done(); }));
        try {
            settled->take();
        } catch (const PlatformApiException& e) {
            return e.message;
        }
        return {};
    }

    // Counts from the start of the service, so tests note the number first and compare against it.
    // The query is cut off before the comparison: "/api/v1/user/agent/slug/check?slug=abcde"
    // counts for "user/agent/slug/check". Without a '?', find gives npos and substr keeps the
    // whole path. The match is exact, so a longer path with the same beginning is not counted.
    std::size_t requestsTo(const std::string& route) {
        std::size_t count = 0;
        for (const auto& r : service_.requests(0))
            if (r.path.substr(0, r.path.find('?')) == "/api/v1/" + route) ++count;
        return count;
    }
    // Returns once the agent state holds an overview, which loads as a result of the login without
    // a call to refresh(). It returns void because the ASSERT macros need that. The wait for the
    // overview says something only if none was held before, so a second signIn in a test follows a
    // logout.
    void signIn(const std::string& email = kAgentEmail) {
        wait(account().login(email, email == kAgentEmail ? "password1" : "password2"));
        ASSERT_TRUE(account().token().has_value()) << account().state().message.value_or("");
        ASSERT_TRUE(until([&] { return agentState().overview.has_value(); }));
    }
    // The account becomes an active agent with the slug.
    void becomeAgent(const std::string& slug = "lucky") {
        wait(agent().apply("channel", "@me", slug));
        ASSERT_EQ(agentState().overview->stage(), PlatformAgentStage::active);
    }

    // Names are not unique across the tree, since a page below the top one can still exist. Hidden
    // widgets are skipped and the first visible match is returned, or null when there is none.
    template <class W> W* find(const char* name) {
        for (W* w : host_->host()->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    bool shown(const char* name) { return find<QWidget>(name) != nullptr; }
    // Calls the press surface directly and sends no mouse event, so the position and size of the
    // button play no part. A disabled button is reported as a failure here, because activating it
    // could otherwise look like a press without effect.
    void press(QWidget* button) {
        ASSERT_NE(button, nullptr);
        auto* styled = qobject_cast<vessa::StyledButton*>(button);
        ASSERT_NE(styled, nullptr) << button->objectName().toStdString();
        ASSERT_TRUE(styled->isActive()) << button->objectName().toStdString() << " is disabled";
        styled->surface()->activate();
        step();
    }
    void press(const char* name) { press(find<QWidget>(name)); }
    // False for a button that cannot be found as well as for a disabled one.
    bool active(const char* name) {
        auto* styled = qobject_cast<vessa::StyledButton*>(find<QWidget>(name));
        return styled && styled->isActive();
    }
    // Returns the first page of the type in the whole tree. A page must therefore be popped and
    // settled before another of its type is opened, as the loops over several cases do; otherwise
    // the result could be the earlier one.
    template <class Page> Page* open() {
        vessa::BaseNavigator::push(home_, [](QWidget* parent) { return new Page(parent); });
        settle();
        return host_->host()->findChild<Page*>();
    }
    // Each character is added to what the field holds by then, not to what was sent, because a
    // formatter may have changed it. "Ab c" in the slug field goes "a", "ab", "ab" with the space
    // dropped, then "abc". Text already in the field stays, so a second call continues it.
    void type(vessa::TextField* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        for (const QChar c : text) {
            const QString before = field->controller()->text();
            // As a key press would: the edit goes through the field's formatters.
            vessa::TextEditingValue value{before + c,
                                          vessa::TextSelection::collapsed(int(before.size()) + 1)};
            field->autofill(value);
        }
    }
    // The prefix "agent-row-" has 10 characters, so "agent-row-7" yields "7". Only rows that exist
    // as widgets are seen; what the list has loaded without building is absent.
    std::vector<std::string> rowKeys(AgentPagedList* list) {
        std::vector<std::string> keys;
        for (QWidget* row : list->findChildren<QWidget*>())
            if (row->objectName().startsWith("agent-row-"))
                keys.push_back(row->objectName().mid(10).toStdString());
        return keys;
    }

    // Members are destroyed in reverse order, so this order carries meaning: host_ and its widgets
    // go first, then the API client, the service, the scope with its overrides, and last the
    // stores and the clock that the others refer to.
    test::FakeClock clock_;
    test::TestHome testHome_;
    Preferences prefs_;
    test::DatabaseFixture db_;
    test::RecordingDialogsHost dialogs_;
    ServiceScope scope_;
    standin::StandInPlatform platform_;
    standin::StandInPlatformService service_{platform_, 1};
    std::shared_ptr<PlatformApi> api_;
    std::unique_ptr<::test::ScreenHost> host_;
    // Deleted by hand in the destructor, ahead of host_. home_ belongs to the widget tree and must
    // not be deleted here.
    vessa::Navigator* navigator_ = nullptr;
    QWidget* home_ = nullptr;
};

// ---- the state -----------------------------------------------------------------------------------

TEST_F(AgentProgrammeTest, TwoRefreshesShareOneRequestAndASignOutDuringALoadLeavesTheInitialState) {
    signIn();
    // The sign-in has already loaded the overview, so the expectations are written against this
    // count and not against zero.
    const std::size_t before = requestsTo("user/agent/overview");
    // Both refreshes start before a turn has run, so the second finds the first still under way
    // and has to join it. Both tasks must complete although just one request goes out.
    auto first = startSettled(agent().refresh());
    auto second = startSettled(agent().refresh());
    EXPECT_TRUE(agentState().loading);
    EXPECT_TRUE(agentState().overview.has_value()); // the loaded overview stays while it is renewed
    ASSERT_TRUE(until([&] { return first->done() && second->done(); }));
    EXPECT_EQ(requestsTo("user/agent/overview"), before + 1);
    EXPECT_FALSE(agentState().loading);

    // The state is compared twice. The first check shows that the sign-out clears it at once; the
    // second, after the load has ended and more turns have passed, shows that its late answer does
    // not write an overview back for an account that has left.
    auto third = startSettled(agent().refresh());
    wait(account().logout(false));
    EXPECT_EQ(agentState(), PlatformAgentState{});
    ASSERT_TRUE(until([&] { return third->done(); }));
    settle();
    EXPECT_EQ(agentState(), PlatformAgentState{});
}

TEST_F(AgentProgrammeTest, AnAccountWithoutAnEmailLoadsAndTheNextAccountGetsItsOwnOverview) {
    // With no e-mail on either account, a state that recognised its owner by e-mail would take the
    // second account for the first. The first becomes an active agent so that a mix-up shows: the
    // second must read eligible, not active.
    AgentTestAccount::planEmail = "";
    signIn();
    becomeAgent();
    wait(account().logout(false));
    EXPECT_FALSE(agentState().overview.has_value());
    // Another account that has no e-mail either: the token tells them apart.
    signIn("second@orbelle.test");
    EXPECT_EQ(agentState().overview->stage(), PlatformAgentStage::eligible);
}

TEST_F(AgentProgrammeTest, ApplyDuringARefreshKeepsItsOverviewAndSignedOutEverythingSaysSignInFirst) {
    const std::string signInFirst = currentAppLocalizations().agentLoginRequired();
    EXPECT_EQ(failureOf(agent().checkSlug("lucky")), signInFirst);
    EXPECT_EQ(failureOf(agent().apply("", "@me", "lucky")), signInFirst);
    EXPECT_EQ(failureOf(agent().changeDomain("lucky")), signInFirst);
    EXPECT_EQ(failureOf(agent().commissions(1, std::nullopt)), signInFirst);
    EXPECT_EQ(failureOf(agent().invitees(1, std::nullopt)), signInFirst);
    EXPECT_EQ(failureOf(agent().withdrawals(1)), signInFirst);
    // The amount equals the minimum and the address is valid, so the signed-out state is the one
    // reason left for the refusal.
    EXPECT_EQ(failureOf(agent().withdraw(kTronAddress, 10000)), signInFirst);
    // Unlike the calls above, refresh() does not fail when signed out. It completes, leaves the
    // initial state and sends no overview request.
    wait(agent().refresh());
    EXPECT_EQ(agentState(), PlatformAgentState{});
    EXPECT_TRUE(service_.requests(0).empty() || requestsTo("user/agent/overview") == 0);

    signIn();
    // The refresh starts first and apply() overtakes it. Whichever answer arrives last, the
    // overview from the application must stay, as the older one would turn the new agent back into
    // an eligible account.
    auto refreshing = startSettled(agent().refresh()); // answered with the eligible overview
    wait(agent().apply("channel", "@me", "lucky"));
    ASSERT_TRUE(until([&] { return refreshing->done(); }));
    settle();
    EXPECT_EQ(agentState().overview->stage(), PlatformAgentStage::active);
    // The overtaken load must not leave a trace that makes later calls join it: a refresh made now
    // has to send its own request.
    const std::size_t before = requestsTo("user/agent/overview");
    wait(agent().refresh());
    EXPECT_EQ(requestsTo("user/agent/overview"), before + 1);
}

TEST_F(AgentProgrammeTest, AFailedReloadKeepsTheOverviewAndAnEndedSessionSignsOut) {
    signIn();
    // refresh() reports a refusal through the state's error and does not throw, or wait() would
    // rethrow it here. The overview from the sign-in stays, so a page has something to show beside
    // the error.
    state().answerWith("user/agent/overview",
                       standin::replies::refuse(422, "AGENT_BUSY", "The agent service is busy."));
    wait(agent().refresh());
    EXPECT_TRUE(agentState().overview.has_value());
    EXPECT_EQ(agentState().error, "The agent service is busy.");
    EXPECT_FALSE(agentState().loading);

    // A 401 on any agent call ends the session, here on the invitees list. The caller still
    // receives the message, while the token is gone and the agent state is back to its initial
    // value. That comparison also covers the "busy" error left by the step above.
    state().answerWith("user/agent/invitees",
                       standin::replies::refuse(401, "SESSION_INVALID", "Your session has expired."));
    EXPECT_EQ(failureOf(agent().invitees(1, std::nullopt)), "Your session has expired.");
    EXPECT_FALSE(account().token().has_value());
    EXPECT_EQ(agentState(), PlatformAgentState{});
}

// ---- the centre ----------------------------------------------------------------------------------

TEST_F(AgentProgrammeTest, EachStageShowsItsCentre) {
    signIn();
    // One row of the table: the fields laid over the service's overview, the stage the page must
    // then report, and the object names that must and must not be visible.
    struct StageCase {
        standin::StandInJson patch;
        PlatformAgentStage stage;
        std::vector<const char*> shownKeys;
        std::vector<const char*> hiddenKeys;
    };
    // Amounts are in cents. 300 is ¥3.00, which lies below the withdrawal minimum of ¥100.00.
    const standin::StandInJson balance = {
        {"available", 300}, {"withdrawing", 0}, {"pending_confirm", 0}, {"month", 0}};
    const std::vector<StageCase> cases{
        {{{"eligibility", {{"paid_invitees", 3}, {"eligible", false}}}},
         PlatformAgentStage::ineligible,
         {"agent-eligibility", "agent-header-rules"},
         {"agent-apply"}},
        {standin::StandInJson::object(), PlatformAgentStage::eligible, {"agent-eligible", "agent-apply"}, {}},
        {{{"status", "pending"}, {"application", {{"slug", "lucky"}, {"submitted_at", 1767225600}}}},
         PlatformAgentStage::pending,
         {"agent-status-card", "agent-contact-support"},
         {"agent-apply"}},
        {{{"status", "rejected"},
          {"application", {{"slug", "lucky"}, {"review_note", "  "}}},
          {"eligibility", {{"eligible", false}}}},
         PlatformAgentStage::rejected,
         {"agent-status-card", "agent-contact-support"},
         {"agent-reapply"}},
        {{{"status", "suspended"}, {"balance", balance}},
         PlatformAgentStage::suspended,
         {"agent-available", "agent-entry-commissions", "agent-header-commissions"},
         {"agent-entry-rules"}},
        {{{"status", "frozen"}},
         PlatformAgentStage::frozen,
         {"agent-contact-support"},
         {"agent-entry-commissions"}},
        {{{"status", "revoked"}, {"balance", balance}},
         PlatformAgentStage::revoked,
         {"agent-available"},
         {"agent-entry-commissions"}},
        {{{"status", "active"}, {"balance", nullptr}},
         PlatformAgentStage::active,
         {"agent-available", "agent-withdraw-minimum", "agent-entry-rules"},
         {"agent-domain"}},
    };
    for (const StageCase& c : cases) {
        // The assignment replaces the patch of the previous case as a whole, so nothing carries
        // over. It comes before open() because opening the page is what makes the overview load
        // again.
        state().agentOverviewPatches[kAgentEmail] = c.patch;
        auto* page = open<PlatformAgentCenterPage>();
        ASSERT_NE(page, nullptr);
        // An overview stays visible while it is renewed, so the page can still show the stage of
        // the previous case for some turns. Both the new stage and the end of the load are awaited
        // before the keys are looked up.
        ASSERT_TRUE(until([&] { return page->shownStage() == c.stage && !agentState().loading; }))
            << enumName(c.stage);
        settle();
        for (const char* key : c.shownKeys)
            EXPECT_TRUE(shown(key)) << enumName(c.stage) << ": " << key;
        for (const char* key : c.hiddenKeys)
            EXPECT_FALSE(shown(key)) << enumName(c.stage) << ": " << key;
        if (c.stage == PlatformAgentStage::rejected) {
            // A blank note reads "Unknown".
            bool reason = false;
            for (vessa::Text* text : page->findChildren<vessa::Text*>())
                reason = reason || text->text() == "Reason: Unknown";
            EXPECT_TRUE(reason);
        }
        navigator_->pop();
        settle();
    }
}

TEST_F(AgentProgrammeTest, TheMinimumItselfCanBeWithdrawnButOneCentLessCannot) {
    signIn();
    becomeAgent();
    // The minimum is 10000 cents, ¥100.00. At 10000 the button is active and the note is gone; at
    // 9999 it is the other way round. This fixes the comparison as "at least", not "more than".
    for (const std::int64_t available : {10000, 9999}) {
        state().agentOverviewPatches[kAgentEmail] = {{"balance", {{"available", available}}}};
        auto* page = open<PlatformAgentCenterPage>();
        // The stage is active in both rounds and says nothing about the reload, so the wait is for
        // the patched amount itself.
        ASSERT_TRUE(until([&] {
            return agentState().overview && agentState().overview->balance &&
                   agentState().overview->balance->available == available && !agentState().loading;
        }));
        settle();
        EXPECT_EQ(active("agent-withdraw"), available == 10000) << available;
        EXPECT_EQ(shown("agent-withdraw-minimum"), available != 10000) << available;
        EXPECT_TRUE(shown("agent-domain"));
        (void)page;
        navigator_->pop();
        settle();
    }
}

// ---- the application -----------------------------------------------------------------------------

TEST_F(AgentProgrammeTest, TypingFastChecksTheLastSlugOnceAndTheApplicationMakesAnAgent) {
    signIn();
    // open() builds pages from a parent alone, and this one needs a slug and a mode too, so it is
    // pushed by hand. No slug and false make it a first application.
    vessa::BaseNavigator::push(
        home_, [](QWidget* parent) { return new AgentApplyPage(std::nullopt, false, parent); });
    settle();
    auto* page = host_->host()->findChild<AgentApplyPage*>();
    ASSERT_NE(page, nullptr);
    auto* slug = find<vessa::TextField>("agent-slug");
    type(slug, "Ab c");
    EXPECT_EQ(slug->controller()->text(), "abc");
    // Moves the clock without running a turn. "abc" is now 100 ms old, and the next characters
    // must start its waiting time afresh. After the 50 ms that follow, no request may have gone
    // out, and the single one that comes later carries "abcde".
    clock_.advance(100ms);
    type(slug, "de");
    EXPECT_EQ(page->slugState().slug, "abcde");
    settle(5); // 50 ms: still waiting
    EXPECT_EQ(requestsTo("user/agent/slug/check"), 0u);
    ASSERT_TRUE(until([&] { return page->slugState().result.has_value(); }));
    ASSERT_EQ(requestsTo("user/agent/slug/check"), 1u);
    EXPECT_NE(service_.requests(0).back().path.find("slug=abcde"), std::string::npos);
    EXPECT_TRUE(page->slugState().available());
    type(slug, QString(20, 'x'));
    EXPECT_EQ(slug->controller()->text().size(), 20); // the 21st character is refused

    // setText replaces the whole text and skips the path through the formatters that type() takes,
    // so the value has to be well-formed already.
    slug->controller()->setText("lucky");
    ASSERT_TRUE(until([&] { return page->slugState().available(); }));
    settle();
    press("agent-apply-submit"); // no contact yet
    ASSERT_TRUE(until([&] { return page->tried(); }));
    EXPECT_EQ(find<vessa::TextField>("agent-contact")->decoration()->errorText,
              QString::fromStdString(currentAppLocalizations().agentContactRequired()));
    EXPECT_EQ(requestsTo("user/agent/apply"), 0u);
    find<vessa::TextField>("agent-contact")->controller()->setText(" @me ");
    settle();
    // On success the page closes and is destroyed, which sets the QPointer to null. That is the
    // sign awaited below, and from then on page must not be used.
    QPointer<AgentApplyPage> alive(page);
    press("agent-apply-submit");
    ASSERT_TRUE(until([&] { return !alive; }));
    EXPECT_EQ(agentState().overview->stage(), PlatformAgentStage::active);
    ASSERT_FALSE(dialogs_.banners.empty());
    EXPECT_EQ(dialogs_.banners.back().message,
              QString::fromStdString(currentAppLocalizations().agentApplied()));
}

TEST_F(AgentProgrammeTest, TheChangeModeChecksNothingUntilEdited) {
    signIn();
    becomeAgent();
    vessa::BaseNavigator::push(
        home_, [](QWidget* parent) { return new AgentApplyPage(std::string("lucky"), true, parent); });
    // 60 turns are 600 ms, enough for a check of the prefilled slug to start and be counted if the
    // page made one.
    settle(60);
    auto* page = host_->host()->findChild<AgentApplyPage*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(requestsTo("user/agent/slug/check"), 0u);
    // The button stays active with an unchanged slug; press() would fail otherwise. Pressing it
    // brings up the note and sends no change.
    press("agent-apply-submit");
    EXPECT_TRUE(shown("agent-slug-not-ready"));
    EXPECT_EQ(requestsTo("user/agent/domain/change"), 0u);
}

// ---- the records ---------------------------------------------------------------------------------

TEST_F(AgentProgrammeTest, FortyFiveRecordsLoadInThreePagesEachRowBuiltOnce) {
    // Set before the list is opened, so that all its requests see the same total of 45.
    state().agentRecordCount = 45;
    signIn();
    becomeAgent();
    auto* page = open<AgentInviteesPage>();
    ASSERT_NE(page, nullptr);
    AgentPagedList* list = page->list();
    // Scrolled to the end, the list loads the next page once less than 320 px are left.
    ASSERT_TRUE(until([&] {
        // There is no position or extent until the list has been laid out, hence the two guards.
        // The jump is repeated on each turn because the end moves further down with every page
        // that arrives.
        if (vessa::ScrollPosition* position = list->listView()->position())
            if (position->hasContentDimensions()) position->jumpTo(position->maxScrollExtent());
        return list->itemCount() == 45 && !list->loading();
    }));
    settle();
    EXPECT_EQ(list->total(), 45);
    // The repeated jumps ask for the end many times, yet a page under way or already loaded must
    // not be requested again: 45 records cost exactly three requests.
    EXPECT_EQ(requestsTo("user/agent/invitees"), 3u);
    EXPECT_TRUE(shown("agent-no-more"));
    // Every shown row was built once: a later page rebuilt none of the earlier ones.
    const std::vector<std::string> keys = rowKeys(list);
    // Two comparisons work together. As many distinct keys as rows means no record appears twice;
    // as many builds as rows means none was thrown away and built again. The lower bound of 21
    // keeps both from holding just because few rows exist.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(list->rowsBuilt(), int(keys.size()));
    EXPECT_GE(keys.size(), 21u);
}

TEST_F(AgentProgrammeTest, AFilterSwitchDuringALoadShowsOnlyTheNewFiltersItems) {
    signIn();
    becomeAgent();
    auto* page = open<AgentCommissionsPage>();
    ASSERT_NE(page, nullptr);
    AgentPagedList* list = page->list();
    ASSERT_TRUE(until([&] { return list->loaded() && !list->loading(); }));
    auto* filter = static_cast<SimpleSegmentedControlBase*>(find<QWidget>("agent-commission-filter"));
    ASSERT_NE(filter, nullptr);
    // No turn runs between the two activations, so the answer to the first filter cannot have
    // arrived when the second is chosen. It comes later and must be dropped.
    filter->segment(1)->activate(); // confirming: its request is on its way
    ASSERT_TRUE(list->loading());
    filter->segment(2)->activate(); // settled, before the answer came
    ASSERT_TRUE(until([&] { return list->loaded() && !list->loading(); }));
    settle();
    // Indices 0 to 24 hold 13 even and 12 odd numbers, so the count alone already tells the two
    // filters apart, and a mixture would exceed it.
    EXPECT_EQ(list->itemCount(), 12); // the even ones of 25 are confirming, the odd ones settled
    for (const std::string& key : rowKeys(list))
        EXPECT_EQ(std::stoi(key) % 2, 0) << key; // ids count from 1: odd indices have even ids
}

// ---- the withdrawal ------------------------------------------------------------------------------

TEST_F(AgentProgrammeTest, TheWithdrawalFormChecksAsYouTypeAndSubmits) {
    signIn();
    becomeAgent();
    auto* page = open<AgentWithdrawPage>();
    ASSERT_NE(page, nullptr);
    type(find<vessa::TextField>("agent-withdraw-amount"), "10.5");
    // "10.5" must be read as ¥10.50, 1050 cents, not as 105. The message about the minimum appears
    // while typing, whereas the address waits.
    EXPECT_EQ(page->amountCents(), 1050);
    EXPECT_EQ(page->amountError(), currentAppLocalizations().agentWithdrawMinimum("¥100.00"));
    auto* address = find<vessa::TextField>("agent-withdraw-address");
    type(address, QString::fromLatin1(kTronAddress).left(33));
    EXPECT_EQ(page->addressError(), std::nullopt);                                    // not until tried
    // The same 33 characters gave no error because the address was unfinished. At full length it
    // can be judged, so the wrong checksum shows at once, before any attempt to submit.
    address->controller()->setText(QString::fromLatin1(kTronAddress).left(33) + "u"); // a bad checksum
    EXPECT_EQ(page->addressError(), currentAppLocalizations().agentWithdrawAddressInvalid());
    address->controller()->setText(QString::fromLatin1(kTronAddress).left(33));
    // The attempt is allowed with both fields wrong. It marks the form as tried, after which the
    // short address is reported as well, and it sends nothing.
    press("agent-withdraw-submit");
    EXPECT_TRUE(page->tried());
    EXPECT_TRUE(page->addressError().has_value());
    EXPECT_EQ(requestsTo("user/agent/withdraw"), 0u);

    find<vessa::TextField>("agent-withdraw-amount")->controller()->setText("150");
    address->controller()->setText(kTronAddress);
    // Read straight after the amount is set, with no turn in between: the estimate has to follow
    // the field immediately.
    EXPECT_EQ(find<vessa::Text>("agent-estimate-gross")->text(), "20.83 USDT");
    const std::size_t loads = requestsTo("user/agent/overview");
    QPointer<AgentWithdrawPage> alive(page);
    press("agent-withdraw-submit");
    ASSERT_TRUE(until([&] { return !alive; }));
    EXPECT_EQ(requestsTo("user/agent/withdraw"), 1u);
    // The accepted withdrawal makes the overview load once more. Waiting for a higher count as
    // well as for the end of loading keeps the check below from reading the overview from before.
    // ¥150.00 then stands as 15000 under withdrawing.
    ASSERT_TRUE(until([&] { return requestsTo("user/agent/overview") > loads && !agentState().loading; }));
    EXPECT_EQ(agentState().overview->balance->withdrawing, 15000);
    EXPECT_EQ(dialogs_.banners.back().message,
              QString::fromStdString(currentAppLocalizations().agentWithdrawSubmitted()));
}

// ---- the QR sheet --------------------------------------------------------------------------------

TEST_F(AgentProgrammeTest, TheQrImageSavesUnderACleanedNameAndShareCopiesTheLink) {
    test::TempDir dir;
    QString suggested;
    // The hook is static and shared by the process, and the replacement captures locals of this
    // test by reference. It is put back below once the save has ended, before those locals go.
    const Picker::PickSaveLocation saved = Picker::pickSaveLocation;
    Picker::pickSaveLocation = [&](QString path) -> QCoro::Task<std::optional<QUrl>> {
        suggested = path;
        co_return QUrl::fromLocalFile(QString::fromStdString(dir.path().string()) + "/saved.png");
    };
    auto* sheet = new AgentQrSheet("https://lucky.agent.orbelle.test", "../lucky/..", home_);
    sheet->resize(400, 800);
    sheet->show();
    settle();
    press("agent-qr-save");
    ASSERT_TRUE(until([&] { return !sheet->saving(); }));
    settle();
    Picker::pickSaveLocation = saved;
    // The two slashes of "../lucky/.." become underscores and the leading dots go, leaving
    // "_lucky_.."; the extension then makes "_lucky_...png". The slash in front shows that no dots
    // are left at the start of the name.
    EXPECT_TRUE(suggested.endsWith("/_lucky_...png")) << suggested.toStdString();
    QImage image(QString::fromStdString(dir.path().string()) + "/saved.png");
    // The image has 12 pixels per module and a margin of 4 modules on each side, the quiet zone of
    // a QR code. A code of 25 modules, for example, would measure (25 + 8) * 12 = 396 pixels. The
    // matrix is encoded again here so that the size follows the link.
    const int n = QrMatrix::encode("https://lucky.agent.orbelle.test")->size();
    EXPECT_EQ(image.size(), QSize((n + 8) * 12, (n + 8) * 12));
    EXPECT_EQ(dialogs_.banners.back().message,
              QString::fromStdString(currentAppLocalizations().agentQrSaved()));

    press("agent-qr-share");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://lucky.agent.orbelle.test");
    EXPECT_EQ(dialogs_.banners.back().message,
              QString::fromStdString(currentAppLocalizations().agentShareCopied()));
    delete sheet;
}

} // namespace
} // namespace orbelle
