// What the Connect screen derives from the state: the status, mascot state and expression, the one
// action's label and press, the current line's name and the page geometry.
#include "app/common/errors.h"
#include "app/l10n/app_localizations.h"
#include "app/models/profile.h"
#include "app/pages/simple_connection_model.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_lines.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// The account state in containerFor names this id as its profile. The current profile gets the
// same id, 7, or the next one, 8, and that mismatch is how a test puts the screen on another
// profile.
constexpr std::int64_t kPlatformProfile = 7;
constexpr const char* kSubscriptionUrl = "https://sub.example/s/connect";

// C++ lets a derived class name a protected member through its own type, so &AccountAccess::token_
// compiles here. The resulting pointer to member belongs to PlatformAccount and can then be
// applied to an account that is not an AccountAccess.
struct AccountAccess : PlatformAccount {
    static void setToken(PlatformAccount& account, std::optional<std::string> token) {
        account.*(&AccountAccess::token_) = std::move(token);
    }
};

// Builds the plan that the cases start from and then alter in a copy. expiredAt is left unset,
// which the current-line test reads back as "Never expires". The LL suffix matters, because
// shifting a 32-bit int by 40 is undefined.
PlatformSubscription activePlan(bool free = false) {
    PlatformSubscription s;
    s.email = "a@example.com";
    s.planId = 1;
    s.planName = "Pro";
    s.isFree = free;
    s.transferEnable = 1LL << 40;
    s.subscribeUrl = kSubscriptionUrl;
    return s;
}

// One situation of the screen, in a container of its own.
struct Situation {
    // The defaults describe a signed-in user with an active plan, a linked core and nothing
    // running, so a case writes down just what differs. Designated initializers must follow
    // declaration order: moving a field here breaks cases such as {.mode = ..., .groups = ...}.
    bool signedIn = true;
    std::optional<PlatformSubscription> subscription = activePlan();
    bool restoring = false;
    bool busy = false;
    std::optional<PlatformSyncStep> step = std::nullopt;
    bool onPlatformProfile = true;
    bool running = false;
    bool suspended = false;
    CoreStatus core = CoreStatus::connected;
    // A data state is neither loading nor an error, so by default the action has no say in the
    // status.
    SimpleConnectionState action = SimpleConnectionState::data({});
    Mode mode = Mode::rule;
    std::vector<Group> groups = {};
};

class SimpleConnectionModelTest : public ::testing::Test {
protected:
    void SetUp() override { l10n = AppLocalizations::load("en"); }

    // Builds the container in two ways. Runtime facts such as running, core status and groups are
    // fixed by overrides, while the config, account, action and, later, the line catalogue go
    // through their real notifiers. A test can therefore change the latter after construction and
    // read the derived models again from the same container.
    std::unique_ptr<ProviderContainer> containerFor(const Situation& s) {
        Profile profile = Profile::normal("Service", kSubscriptionUrl);
        profile.id = s.onPlatformProfile ? kPlatformProfile : kPlatformProfile + 1;
        std::vector<Override> overrides = {
            isStartProvider.overrideWithValue(s.running),
            suspendProvider.overrideWithValue(s.suspended),
            coreStatusProvider.overrideWithValue(s.core),
            currentProfileIdProvider.overrideWithValue(profile.id),
            currentProfileProvider.overrideWithValue(profile),
            groupsProvider.overrideWithValue(GroupList(s.groups)),
        };
        auto c = std::make_unique<ProviderContainer>(std::move(overrides));
        // Updating through the notifier changes the mode alone and keeps the other config fields
        // at their defaults.
        c->notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
            p.mode = s.mode;
            return p;
        });
        auto& account = c->notifier(platformAccountProvider);
        // The token and the subscription are set independently. A signed-out case must also pass
        // .subscription = std::nullopt, since Situation fills in an active plan by default.
        if (s.signedIn) AccountAccess::setToken(account, "token");
        PlatformAccountState state;
        state.restoring = s.restoring;
        state.busy = s.busy;
        state.step = s.step;
        state.subscription = s.subscription;
        state.profileId = kPlatformProfile;
        account.setState(state);
        c->notifier(simpleConnectionActionProvider).setState(s.action);
        return c;
    }

    // The argument changes the selection only, not the single proxy in the group. A caller that
    // selects another name must replace g.all as well, or the selection points at a line the group
    // does not contain.
    static Group lines(std::optional<std::string> now = "Tokyo 01") {
        Group g;
        g.name = "Lines";
        g.type = GroupType::Selector;
        g.all = {
            Proxy{.name = "Tokyo 01", .type = "Vmess", .now = std::nullopt, .providerName = std::nullopt}};
        g.now = std::move(now);
        return g;
    }

    // As a fixture member the clock is constructed before the containers, which are locals of the
    // test bodies, and destroyed after them.
    test::FakeClock clock;
    AppLocalizations l10n = AppLocalizations::load("en");
};

// Several cases satisfy more than one rule at once, and the expected values show which wins. With
// running = true, a suspension, a loading action, a connecting or disconnected core and an expired
// plan each displace "Connected". A new rule needs a case that overlaps its neighbours, or its
// place in the order goes untested.
TEST_F(SimpleConnectionModelTest, StatusMascotAndExpressionFollowTheFirstRuleThatApplies) {
    const auto failure =
        SimpleConnectionState::error(std::make_exception_ptr(MessageException("Connection failed")));
    struct Case {
        const char* name;
        Situation s;
        std::string label;
        WrenlyMascotState state;
        WrenlyMascotExpression expression;
        // Compared with flags.connected, not with the mascot. Direct mode counts as connected
        // although its label differs, while a suspended run does not.
        bool positive;
    };
    const std::vector<Case> cases = {
        {"guest",
         {.signedIn = false, .subscription = std::nullopt},
         "Sign in to connect",
         WrenlyMascotState::disconnected,
         WrenlyMascotExpression::guest,
         false},
        {"idle on a free plan",
         {.subscription = activePlan(true)},
         "Disconnected",
         WrenlyMascotState::disconnected,
         WrenlyMascotExpression::free,
         false},
        {"connected in rule mode",
         {.running = true},
         "Connected",
         WrenlyMascotState::connected,
         WrenlyMascotExpression::connected,
         true},
        {"connected in direct mode",
         {.running = true, .mode = Mode::direct},
         "Running in direct mode",
         WrenlyMascotState::connected,
         WrenlyMascotExpression::connected,
         true},
        {"suspended on an excluded network",
         {.running = true, .suspended = true},
         l10n.suspended(),
         WrenlyMascotState::disconnected,
         WrenlyMascotExpression::disconnected,
         false},
        {"loading while connected",
         {.running = true, .action = SimpleConnectionState::loading()},
         "Connecting…",
         WrenlyMascotState::connecting,
         WrenlyMascotExpression::connecting,
         false},
        {"the core link connecting",
         {.running = true, .core = CoreStatus::connecting},
         "Connecting…",
         WrenlyMascotState::connecting,
         WrenlyMascotExpression::connecting,
         false},
        {"running, core disconnected",
         {.running = true, .core = CoreStatus::disconnected},
         "Connection failed",
         WrenlyMascotState::failed,
         WrenlyMascotExpression::failed,
         false},
        {"a failed press",
         {.action = failure},
         "Connection failed",
         WrenlyMascotState::failed,
         WrenlyMascotExpression::failed,
         false},
        {"an expired plan hides the connection",
         {.subscription =
              [] {
                  // The lambda is called on the spot because a designated initializer cannot
                  // change one field of the value that activePlan returns.
                  PlatformSubscription p = activePlan();
                  // With expiredAt = 1 the plan counts as expired. The case also sets running =
                  // true, so a label of "Expired" proves that expiry is decided before the
                  // connection.
                  p.expiredAt = 1;
                  return p;
              }(),
          .running = true},
         "Expired",
         WrenlyMascotState::disconnected,
         WrenlyMascotExpression::expired,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container for each case keeps the account, config and action state of one row
        // from leaking into the next.
        auto container = containerFor(c.s);
        const SimpleConnectionModel m = container->read(simpleConnectionModelProvider);
        EXPECT_EQ(m.statusLabel, c.label);
        EXPECT_EQ(m.mascotState, c.state);
        EXPECT_EQ(m.expression, c.expression);
        EXPECT_EQ(m.flags.connected, c.positive);
    }
}

TEST_F(SimpleConnectionModelTest, TheErrorLineShowsTheFailureUnlessConnecting) {
    const auto failure = SimpleConnectionState::error(
        std::make_exception_ptr(MessageException(l10n.platformConfigUnavailable())));
    auto container = containerFor({.action = failure});
    EXPECT_EQ(container->read(simpleConnectionModelProvider).errorText, l10n.platformConfigUnavailable());
    // The state changes on the container that has just shown the failure. The second read thus
    // proves that the model is derived again from the action and that loading hides the error
    // text.
    container->notifier(simpleConnectionActionProvider).setState(SimpleConnectionState::loading());
    EXPECT_EQ(container->read(simpleConnectionModelProvider).errorText, std::nullopt);
}

// In this table a busy row has the press none and an idle row has a real press, so label, busy and
// press must change together. "running" has no groups and still offers the toggle, since
// disconnecting needs no line, whereas connecting without a usable group turns into a refresh.
TEST_F(SimpleConnectionModelTest, TheControlOffersOnePressForEachSituation) {
    PlatformSubscription noPlan = activePlan();
    // Just the id is cleared; the name "Pro" and the subscription URL stay. The store press
    // therefore hangs on planId and not on the other plan fields.
    noPlan.planId.reset();
    struct Case {
        const char* name;
        Situation s;
        std::string label;
        bool busy;
        ConnectionPress press;
    };
    const std::vector<Case> cases = {
        {"signed out",
         {.signedIn = false, .subscription = std::nullopt},
         "Sign in to connect",
         false,
         ConnectionPress::signIn},
        {"active, but another profile is current",
         {.onPlatformProfile = false},
         "Retry",
         false,
         ConnectionPress::refresh},
        {"no plan", {.subscription = noPlan}, l10n.platformVisitStore(), false, ConnectionPress::store},
        {"restoring the session",
         {.subscription = std::nullopt, .restoring = true, .step = PlatformSyncStep::session},
         label(PlatformSyncStep::session),
         true,
         ConnectionPress::none},
        {"busy without a sync step",
         {.subscription = std::nullopt, .busy = true},
         "Loading…",
         true,
         ConnectionPress::none},
        {"may connect", {.groups = {lines()}}, l10n.simpleConnect(), false, ConnectionPress::toggle},
        {"may connect, pressed",
         {.action = SimpleConnectionState::loading(), .groups = {lines()}},
         "Connecting…",
         true,
         ConnectionPress::none},
        {"running", {.running = true}, l10n.simpleDisconnect(), false, ConnectionPress::toggle},
        {"running, core connecting",
         {.running = true, .core = CoreStatus::connecting},
         "Connecting…",
         true,
         ConnectionPress::none},
        // Groups exist but none is offered (direct mode offers none): no line to connect with.
        {"no usable group",
         {.mode = Mode::direct, .groups = {lines()}},
         "Retry",
         false,
         ConnectionPress::refresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = containerFor(c.s);
        const ConnectionControlDecision d = container->read(simpleConnectionControlProvider);
        EXPECT_EQ(d.label, c.label);
        EXPECT_EQ(d.busy, c.busy);
        EXPECT_EQ(d.press, c.press);
    }
}

TEST_F(SimpleConnectionModelTest, TheCurrentLineNeverFallsBackToABuiltInPolicy) {
    // Calls the naming function directly, without a container, so each expectation lists the
    // inputs that decide it and leaves the rest at their defaults.
    const auto name = [&](CurrentLineInputs in) { return currentLineName(in, l10n); };
    EXPECT_EQ(name({.onPlatformProfile = false}), l10n.simpleNoAvailableLine());
    EXPECT_EQ(name({.mode = Mode::direct, .onPlatformProfile = true}), l10n.simpleDirect());
    EXPECT_EQ(name({.onPlatformProfile = true, .selectedName = "Tokyo 01", .hasGroup = true}), "Tokyo 01");
    EXPECT_EQ(name({.onPlatformProfile = true, .fallbackName = "Osaka 02"}), "Osaka 02");
    // A built-in policy arriving as the fallback name must not be shown as a line. What replaces
    // it depends on groupsEmpty: by default the text says lines come after connecting, and with
    // groups present it says that none is available.
    for (const char* policy : {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE"}) {
        EXPECT_EQ(name({.onPlatformProfile = true, .fallbackName = policy}), l10n.simpleLinesAfterConnect());
        EXPECT_EQ(name({.onPlatformProfile = true, .groupsEmpty = false, .fallbackName = policy}),
                  l10n.simpleNoAvailableLine());
    }

    // Through the providers: another profile shows the account's summary under the title.
    auto other = containerFor({.onPlatformProfile = false});
    const CurrentLineModel off = other->read(currentLineProvider);
    EXPECT_EQ(off.title, "No available line");
    // activePlan sets no expiry, so the account summary reads "Never expires".
    EXPECT_EQ(off.subtitle, "Never expires");
    auto current = containerFor({.groups = {lines()}});
    const CurrentLineModel on = current->read(currentLineProvider);
    EXPECT_EQ(on.subtitle, "Smart routing");
}

TEST_F(SimpleConnectionModelTest, TheCurrentLineReadsAsItsRowWithTheFirstCatalogueLineOfItsName) {
    // The two escapes are the regional indicators J and P, which together form a flag. lines()
    // stores this name as the selection, and the next statement gives the group a proxy of the
    // same name so that the two match.
    Group group = lines("\U0001F1EF\U0001F1F5 Tokyo-01-vless");
    group.all = {Proxy{.name = "\U0001F1EF\U0001F1F5 Tokyo-01-vless",
                       .type = "Vless",
                       .now = std::nullopt,
                       .providerName = std::nullopt}};
    auto container = containerFor({.groups = {group}});
    // Without a catalogue the name alone gives the label and the flag.
    CurrentLineModel bare = container->read(currentLineProvider);
    // Traced from the raw name: the flag is taken off and becomes the country code "JP", the
    // ending "-vless" is dropped, and the remaining "Tokyo-01" is shown with a middle dot.
    EXPECT_EQ(bare.title, "Tokyo \u00B7 01");
    EXPECT_EQ(bare.countryCode, "JP");
    // Empty means unknown, which differs from false: without a catalogue nothing says whether the
    // line is relayed.
    EXPECT_EQ(bare.relay, std::nullopt);

    PlatformLineCatalog catalog;
    PlatformLine first;
    // The catalogue entry carries the proxy's full raw name, flag included, because that name
    // links it to the selected line.
    first.name = group.all[0].name;
    first.displayName = "Tokyo Premium";
    first.countryCode = "JP";
    first.relay = true;
    first.relayLabel = "HK";
    first.rate = 1.5;
    // The copy keeps the name and differs in display name and rate, so the expectations below
    // reveal which duplicate was used: "Tokyo Premium" at 1.5x, not "Tokyo Other" at 3.
    PlatformLine second = first;
    second.displayName = "Tokyo Other";
    second.rate = 3;
    catalog.lines = {first, second};
    container->notifier(platformLinesProvider).setState(catalog);
    const CurrentLineModel line = container->read(currentLineProvider);
    EXPECT_EQ(line.title, "Tokyo Premium");
    EXPECT_EQ(line.route, "HK");
    EXPECT_EQ(line.relay, true);
    EXPECT_EQ(line.rate, "1.5x");
    EXPECT_EQ(line.countryCode, "JP");
}

TEST_F(SimpleConnectionModelTest, RatesKeepOneDecimalAndMayReach1024) {
    EXPECT_EQ(speedValue(1536), (TrafficShow{"1.5", "KB"}));
    EXPECT_EQ(speedValue(1024), (TrafficShow{"1", "KB"}));
    EXPECT_EQ(speedValue(1023), (TrafficShow{"1023", "B"}));
    // 1048575 / 1024 is 1023.999, which rounds to 1024. The unit is chosen before rounding, so the
    // result stays "1024 KB" and does not become "1 MB". A whole number loses its decimal, as 1024
    // bytes give "1".
    EXPECT_EQ(speedValue(1048575), (TrafficShow{"1024", "KB"}));
    EXPECT_EQ(speedValue(0), (TrafficShow{"0", "B"}));
}

TEST(ConnectionGeometryTest, WideAndNarrowFramesMatchTheirFigures) {
    const ConnectionBodyGeometry wide = connectionBodyGeometry(QSizeF(1000, 800), 1.0, 72, 0);
    EXPECT_TRUE(wide.wide);
    EXPECT_DOUBLE_EQ(wide.layoutWidth, 936);
    EXPECT_DOUBLE_EQ(wide.mascotSize, 240);
    EXPECT_DOUBLE_EQ(wide.stageMinHeight, 280);
    // Works out to 800 - 90 - 24 = 686, the height that the wide layout has to fill.
    EXPECT_DOUBLE_EQ(wide.minHeight, 800 - (72 + 18) - 24);

    // layoutConnection takes three functions that return a height for a given width: the block on
    // top, the stage and the content, in that order. These stubs ignore the width, so the expected
    // positions follow from plain sums.
    const auto fixed = [](double h) { return [h](double) { return h; }; };
    const ConnectionLayoutResult row =
        layoutConnection(wide.layoutWidth, wide.minHeight, true, fixed(0), fixed(300), fixed(200));
    // The two columns and a gap of 24 use up the whole width: 527.17 + 24 = 551.17, and 551.17 +
    // 384.83 = 936.
    EXPECT_NEAR(row.stage.width(), 527.17, 0.005);
    EXPECT_NEAR(row.content.left(), 551.17, 0.005);
    EXPECT_NEAR(row.content.width(), 384.83, 0.005);
    // The layout fills the viewport and centres the row below the membership block.
    EXPECT_DOUBLE_EQ(row.height, wide.minHeight);
    // With 686 to fill, the top is 24 + (686 - 24 - 300) / 2 = 205, which puts the centre of both
    // columns at 355.
    EXPECT_DOUBLE_EQ(row.stage.top(), 24 + (wide.minHeight - 24 - 300) / 2);
    EXPECT_DOUBLE_EQ(row.content.center().y(), row.stage.center().y());
    // A short viewport: the row keeps its height and the page scrolls.
    EXPECT_DOUBLE_EQ(layoutConnection(936, 100, true, fixed(0), fixed(300), fixed(200)).height, 324);

    const ConnectionBodyGeometry narrow = connectionBodyGeometry(QSizeF(700, 800), 1.0, 72, 0);
    EXPECT_FALSE(narrow.wide);
    EXPECT_DOUBLE_EQ(narrow.horizontalPadding, 16);
    EXPECT_DOUBLE_EQ(narrow.mascotSize, 171);
    EXPECT_DOUBLE_EQ(narrow.minHeight, 0);
    const ConnectionLayoutResult stack =
        layoutConnection(narrow.layoutWidth, 0, false, fixed(0), fixed(250), fixed(300));
    EXPECT_DOUBLE_EQ(stack.stage.top(), 14);
    EXPECT_DOUBLE_EQ(stack.content.top(), 14 + 250 + 14);
    EXPECT_DOUBLE_EQ(stack.height, 14 + 250 + 14 + 300);
    // Asked to fill more, the stage takes the extra height.
    EXPECT_DOUBLE_EQ(layoutConnection(668, 1000, false, fixed(0), fixed(250), fixed(300)).stage.height(),
                     1000 - 300 - 14 - 14);

    // A tolerance is used because 134.4 has no exact binary form.
    EXPECT_NEAR(connectionBodyGeometry(QSizeF(200, 600), 1.0, 72, 0).mascotSize, 134.4, 1e-9);
    // The text scale takes part in the width test: 975 / 1.25 = 780.
    EXPECT_TRUE(connectionBodyGeometry(QSizeF(975, 600), 1.25, 72, 0).wide);
    // 974 / 1.25 is 779.2, just short of 780, so this pair of checks pins the limit and shows that
    // 780 itself counts as wide.
    EXPECT_FALSE(connectionBodyGeometry(QSizeF(974, 600), 1.25, 72, 0).wide);
}

} // namespace
} // namespace orbelle
