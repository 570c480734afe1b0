// The traffic poll, the mode cycle and the update dialogs of the common action, and the groups the
// one-button screens offer; the core is scripted, time is the fake clock's.
#include "app/common/async_utils.h"
#include "app/core/core_controller.h"
#include "app/core/core_protocol.h"
#include "app/l10n/app_localizations.h"
#include "app/models/group_building.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/services/forced_update_dialog.h"
#include "tests/support/capture_log.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recording_dialogs_host.h"
#include "tests/support/run_task.h"
#include "vessa_ui/controls/button.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/text/text.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <functional>
#include <map>

namespace orbelle {
namespace {

using namespace std::chrono_literals;

// Answers each method with its script; every call is counted.
class ScriptedCore final : public CoreHandlerInterface {
public:
    using Script = std::function<QCoro::Task<Json>(const Json&)>;
    // A method with no entry here answers with null JSON, so a test scripts just the methods it
    // cares about.
    std::map<CoreMethod, Script> scripts;
    std::map<CoreMethod, int> calls;

    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments,
                                   std::optional<std::chrono::milliseconds>) override {
        // Counted before the script runs, so calls that are unscripted, still waiting or about to
        // throw are in the totals too.
        ++calls[method];
        auto it = scripts.find(method);
        if (it == scripts.end()) co_return Json();
        // The copy keeps the closure alive in this frame. A lambda coroutine reads its captures
        // from the closure object, even after a suspension, so replacing the map entry during a
        // wait would otherwise leave it reading destroyed captures.
        Script script = it->second;
        co_return co_await script(arguments);
    }
};

// Member order matters: the controller is built on the core and the container's override holds the
// controller's address, so each must be declared after what it uses. Destruction runs in reverse,
// ending the subscription and the container first.
class CommonActionTest : public ::testing::Test {
protected:
    test::FakeClock clock;
    test::CaptureLog log;
    test::RecordingDialogsHost host;
    ScriptedCore core;
    CoreController controller{core};
    ProviderContainer container{{coreHandlerProvider.overrideWithValue(&controller)}};
    // An empty listener holds the provider that carries the mode in use for the whole test, from
    // before the body writes to it.
    Subscription keepPatch = container.listen(patchClashConfigProvider, [](const auto*, const auto&) {});

    // The dialog checks compare English text, so the locale is fixed before each test.
    void SetUp() override { AppLocalizations::load("en"); }
    CommonAction& common() { return container.notifier(commonActionProvider); }
    // A traffic answer after `wait` on the fake clock.
    static ScriptedCore::Script slowTraffic(double down, std::chrono::milliseconds wait) {
        // Captured by value because the script runs after slowTraffic has returned; `down` is read
        // only once the wait is over.
        return [down, wait](const Json&) -> QCoro::Task<Json> {
            co_await delay(wait);
            co_return Json{{"up", 1.0}, {"down", down}};
        };
    }
};

// Both answers take 2s, yet the loop covers at most 3s. The first poll can therefore finish in
// time only if its two requests overlap; one after the other they would need 4s.
TEST_F(CommonActionTest, ASlowCoreMakesTheTickerSkipPollsInsteadOfQueuingThem) {
    core.scripts[CoreMethod::trafficCurrent] = slowTraffic(10, 2s);
    core.scripts[CoreMethod::trafficTotal] = slowTraffic(500, 2s);
    auto first = test::start(common().updateTraffic());
    for (int tick = 0; tick < 3; ++tick) { // the ticker's next polls, one second apart
        // Half-second steps put the extra polls at 0.5s and 1.5s, while the first is still
        // waiting, and its end at 2s falls on the second half of a tick.
        clock.advance(500ms);
        auto skipped = test::start(common().updateTraffic());
        // Done without the clock moving: the call returned early instead of waiting for the poll
        // in flight.
        EXPECT_TRUE(skipped->done()) << tick;
        clock.advance(500ms);
        // Leaving here matters: a further tick would find the flag free, start a real poll and
        // raise the call counts checked below.
        if (first->done()) break;
    }
    ASSERT_TRUE(first->done());
    EXPECT_EQ(core.calls[CoreMethod::trafficCurrent], 1);
    EXPECT_EQ(core.calls[CoreMethod::trafficTotal], 1);
    EXPECT_EQ(container.read(trafficsProvider).size(), 1u);
    EXPECT_EQ(container.read(totalTrafficProvider).down, 500);
    EXPECT_FALSE(common().trafficUpdating());

    auto next = test::start(common().updateTraffic()); // the flag is free again
    clock.advance(2s);
    EXPECT_TRUE(next->done());
    EXPECT_EQ(core.calls[CoreMethod::trafficCurrent], 2);
}

// Each row names the request that fails and what must remain: without the current traffic there is
// no sample but the total is 700; without the total there is one sample and the total stays 0.
TEST_F(CommonActionTest, OneFailedTrafficRequestKeepsTheOthersResult) {
    struct FailureCase {
        CoreMethod failing;
        std::size_t samples;
        double total;
    };
    for (const FailureCase& c :
         {FailureCase{CoreMethod::trafficCurrent, 0, 700}, FailureCase{CoreMethod::trafficTotal, 1, 0}}) {
        // A new container for each row, or the 700 stored by the first would still be there when
        // the second expects 0.
        ProviderContainer fresh{{coreHandlerProvider.overrideWithValue(&controller)}};
        // Both scripts are set again in each round before one is replaced, which also removes the
        // throwing script of the round before.
        core.scripts[CoreMethod::trafficCurrent] = slowTraffic(5, 0ms);
        core.scripts[CoreMethod::trafficTotal] = slowTraffic(700, 0ms);
        core.scripts[c.failing] = [](const Json&) -> QCoro::Task<Json> {
            throw CoreMethodException("core_unavailable", "the core is gone");
            // Never reached, but it makes the lambda a coroutine, so the exception is kept in the
            // returned task and surfaces where invokeMethod awaits it.
            co_return Json();
        };
        auto poll = test::start(fresh.notifier(commonActionProvider).updateTraffic());
        clock.advance(1ms);
        ASSERT_TRUE(poll->done());
        EXPECT_EQ(fresh.read(trafficsProvider).size(), c.samples);
        EXPECT_EQ(fresh.read(totalTrafficProvider).down, c.total);
        // The flag must be released after a failure too, or each later poll would be skipped.
        EXPECT_FALSE(fresh.notifier(commonActionProvider).trafficUpdating());
    }
    EXPECT_TRUE(log.containsSubstring("updateTraffic error: CoreMethodException(core_unavailable"));
}

// The rows cover a start from each of the three modes: rule and global swap, and direct leads back
// to rule.
TEST_F(CommonActionTest, TheModeCycleNeverEntersDirect) {
    for (auto [from, to] : std::vector<std::pair<Mode, Mode>>{
             {Mode::rule, Mode::global}, {Mode::global, Mode::rule}, {Mode::direct, Mode::rule}}) {
        container.notifier(patchClashConfigProvider).update([from](PatchClashConfig p) {
            p.mode = from;
            return p;
        });
        common().updateMode();
        EXPECT_EQ(container.read(patchClashConfigProvider).mode, to) << enumName(from);
    }
}

TEST_F(CommonActionTest, UpdateDialogsOfferTheReleaseAndRememberARefusal) {
    Subscription keepApp = container.listen(appSettingProvider, [](const auto*, const auto&) {});
    std::vector<QUrl> opened;
    dialogs().setUrlLauncher([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // With no `platform_update` entry this release takes the ordinary message dialog, unlike the
    // forced one in the next test.
    const Json release = {{"tag_name", "v2.0.0"}, {"body", "- Faster lines\n- Fewer prompts"}};

    test::runTask(common().checkUpdateResultHandle(std::nullopt, true)); // a manual check, nothing newer
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].message.toStdString(), "The app is already up to date");
    test::runTask(common().checkUpdateResultHandle(std::nullopt)); // the automatic check shows nothing
    // Still one message, so the release dialog below is the second, at index 1.
    EXPECT_EQ(host.messages.size(), 1u);

    // Queued before the call, because the task runs to its end inside runTask and needs its answer
    // there.
    host.answers.push_back(true);
    test::runTask(common().checkUpdateResultHandle(release, true));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.messages[1].message.contains("Faster lines"));
    ASSERT_EQ(opened.size(), 1u); // no self-update on this build: the release page
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_TRUE(opened[0].path().endsWith("/releases/latest"));

    // The answer has three outcomes: true opens the page, false turns the automatic check off, and
    // no answer changes nothing.
    host.answers.push_back(std::nullopt); // dismissed: the setting stays
    test::runTask(common().checkUpdateResultHandle(release));
    EXPECT_TRUE(container.read(appSettingProvider).autoCheckUpdate);
    host.answers.push_back(false); // "Don't remind me again"
    test::runTask(common().checkUpdateResultHandle(release));
    EXPECT_FALSE(container.read(appSettingProvider).autoCheckUpdate);
    // The launcher refers to the local `opened`, so it must be removed before the test returns.
    dialogs().setUrlLauncher(nullptr);
}

TEST_F(CommonActionTest, AForcedUpdateShowsTheUndismissableDialogWhoseButtonOpensTheDownload) {
    bool launched = true;
    std::vector<QUrl> opened;
    dialogs().setUrlLauncher([&](const QUrl& url) {
        opened.push_back(url);
        // Read through the reference at each launch, so changing `launched` later makes the same
        // launcher refuse.
        return launched;
    });
    const Json release = {{"tag_name", "v3.0.0"},
                          {"body", "A required fix."},
                          {"platform_update",
                           {{"version", "3.0.0"},
                            {"download_url", "https://dl.orbelle.test/orbelle-3.0.0.deb"},
                            {"force_update", true}}}};
    // Plain copies of what the dialog showed, so the checks after the tasks need no live widget.
    struct Seen {
        bool dismissible = true;
        QString label;
        QString notes;
        bool failed = false;
    };
    std::vector<Seen> seen;
    host.onFloatingDialog = [&](QWidget* widget, bool dismissible) {
        auto* dialog = qobject_cast<ForcedUpdateDialog*>(widget);
        // A failed assertion leaves only this callback; `seen` then stays short and the size check
        // below stops the test.
        ASSERT_NE(dialog, nullptr);
        // The label and notes are taken before the press, so they show the dialog as it was first
        // offered.
        Seen s{dismissible, qobject_cast<vessa::Text*>(dialog->button()->label())->text(),
               dialog->notes()->controller()->text()};
        dialog->pressUpdate(); // the browser answers at once
        s.failed = dialog->hasFailed();
        seen.push_back(s);
    };
    test::runTask(common().checkUpdateResultHandle(release));
    launched = false; // a refused link leaves the dialog offering the button again
    test::runTask(common().checkUpdateResultHandle(release));
    host.onFloatingDialog = nullptr;
    dialogs().setUrlLauncher(nullptr);

    EXPECT_TRUE(host.messages.empty()); // never the dismissible message dialog
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].dismissible);
    EXPECT_EQ(seen[0].label, "Download");
    // The heading comes from `tag_name`, with its "v", not from the platform entry's "3.0.0"; a
    // blank line separates it from the body.
    EXPECT_EQ(seen[0].notes, "v3.0.0\n\nA required fix.");
    EXPECT_FALSE(seen[0].failed);
    EXPECT_TRUE(seen[1].failed);
    // The refused attempt counts as well, since the launcher records the link before it answers.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), "https://dl.orbelle.test/orbelle-3.0.0.deb");
}

// ---- the groups of the one-button screens ----

Proxy member(std::string name, std::string type = "Socks5") {
    // The default type stands for a usable line; the groups below pass "Direct", "Reject", "Pass"
    // or "Compatible" for the core's policies and "Selector" for a nested group.
    Proxy p;
    p.name = std::move(name);
    p.type = std::move(type);
    return p;
}

Group lineGroup(std::string name, std::vector<Proxy> all, GroupType type = GroupType::Selector,
                bool hidden = false) {
    Group g;
    g.name = std::move(name);
    g.all = std::move(all);
    g.type = type;
    g.hidden = hidden;
    return g;
}

TEST(SimpleGroups, TheModeAndTheUsableLinesDecideWhatIsOffered) {
    test::FakeClock clock;
    // Auto and Lines each hold a real line, and GLOBAL leads to one through Lines. Blocked has
    // policies only, Hidden is flagged hidden, and Empty leads just to Blocked and policies, so
    // none of these three is offered.
    const GroupList groups{lineGroup("Auto", {member("a")}, GroupType::URLTest),
                           // The core's own policies, PASS among them, are no lines.
                           lineGroup("Blocked", {member("DIRECT", "Direct"), member("REJECT", "Reject"),
                                                 member("PASS", "Pass")}),
                           lineGroup("Hidden", {member("h")}, GroupType::Selector, true),
                           lineGroup("Lines", {member("DIRECT", "Direct"), member("t")}),
                           lineGroup("GLOBAL", {member("Lines", "Selector")}),
                           // GLOBAL of a profile without lines holds only groups and policies.
                           lineGroup("Empty", {member("Blocked", "Selector"), member("PASS", "Pass"),
                                               member("COMPATIBLE", "Compatible")})};
    struct ModeCase {
        Mode mode;
        std::vector<std::string> offered;
        std::optional<std::string> current;
    };
    // In rule mode Lines is current although Auto comes first in the list: a selector is preferred
    // to a URL test group. Global mode offers GLOBAL alone, and direct offers nothing and has no
    // current group.
    for (const ModeCase& c :
         {ModeCase{Mode::rule, {"Auto", "Lines", "GLOBAL"}, "Lines"},
          ModeCase{Mode::global, {"GLOBAL"}, "GLOBAL"}, ModeCase{Mode::direct, {}, std::nullopt}}) {
        ProviderContainer container;
        Subscription keep = container.listen(patchClashConfigProvider, [](const auto*, const auto&) {});
        container.notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
            p.mode = c.mode;
            return p;
        });
        container.notifier(groupsProvider).setState(groups);
        std::vector<std::string> names;
        for (const Group& g : container.read(simpleGroupsProvider))
            names.push_back(g.name);
        EXPECT_EQ(names, c.offered) << enumName(c.mode);
        const std::optional<Group> current = container.read(simpleCurrentGroupProvider);
        // Reduced to an optional name so that direct mode, with no current group, compares equal
        // to nullopt instead of dereferencing an empty optional.
        EXPECT_EQ(current ? std::optional<std::string>(current->name) : std::nullopt, c.current);
    }
    // With the only selector unusable, another group carries the connection.
    ProviderContainer container;
    // Blocked, the one selector here, holds just REJECT, so the choice falls to Auto despite its
    // type.
    container.notifier(groupsProvider)
        .setState(GroupList{lineGroup("Auto", {member("a")}, GroupType::URLTest),
                            lineGroup("Blocked", {member("REJECT", "Reject")})});
    // Stops the test before the next line would dereference an empty optional.
    ASSERT_TRUE(container.read(simpleCurrentGroupProvider));
    EXPECT_EQ(container.read(simpleCurrentGroupProvider)->name, "Auto");
}

} // namespace
} // namespace orbelle
