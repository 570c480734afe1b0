/*
 * Checks how the tray's icon, tool tip, menu and title follow a snapshot of the application state.
 * buildSpec turns that state and a set of actions into a description without sending anything, so
 * most tests inspect its result directly. The last test goes through update, which passes the
 * description and the title to a tray that merely records them. Menus are compared as English
 * text, so the localisation has to be loaded before a description is built.
 */
#include "app/services/app_tray.h"

#include "app/l10n/app_localizations.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orbelle {
namespace {

// Keeps every tray description and title it is given instead of sending them.
class RecordingTray final : public Tray {
public:
    explicit RecordingTray(ChannelMessenger& messenger) : Tray(messenger) {}
    // Both lists grow by one entry per call, so their sizes also tell how often the tray was
    // addressed.
    std::vector<TraySpec> shown;
    std::vector<std::string> titles;

    QCoro::Task<bool> show(TraySpec spec) override {
        shown.push_back(std::move(spec));
        co_return true;
    }
    QCoro::Task<void> setTitle(std::string text) override {
        titles.push_back(std::move(text));
        // Nothing is awaited here, but without a co_return the function would not be a coroutine
        // and would have to build its task by hand.
        co_return;
    }
};

// "label" for actions, "[x] label" / "[ ] label" for checkboxes, "---" for separators; the detail
// after a tab.
std::vector<std::string> menuTexts(const TraySpec& spec) {
    std::vector<std::string> out;
    for (const TrayMenuItem& item : spec.menu) {
        std::string text;
        std::optional<std::string> detail;
        if (std::holds_alternative<TrayMenuSeparator>(item)) {
            text = "---";
        } else if (const auto* action = std::get_if<TrayMenuAction>(&item)) {
            text = action->label;
            detail = action->detail;
        } else {
            // std::get throws for any other alternative, so a new kind of menu entry would fail
            // the tests instead of being rendered wrongly.
            const auto& box = std::get<TrayMenuCheckbox>(item);
            // A choice of one shows as an option, a switch as a box.
            if (box.group != 0)
                text = std::string(box.checked ? "(o) " : "( ) ") + box.label;
            else
                text = std::string(box.checked ? "[x] " : "[ ] ") + box.label;
            detail = box.detail;
        }
        // The tab appears only when there is a detail, so an entry without a hot key differs from
        // one whose detail is empty.
        if (detail) text += "\t" + *detail;
        out.push_back(text);
    }
    return out;
}

// A state with the given fields set, e.g. trayState([](TrayState& s) { s.isStart = true; }).
TrayState trayState(const std::function<void(TrayState&)>& set) {
    // Starts from the default values, so a test names only the fields it is about.
    TrayState state;
    set(state);
    return state;
}

class AppTrayTest : public ::testing::Test {
protected:
    void SetUp() override { AppLocalizations::load("en"); }

    // Each of these three is built from the one above it, so their order has to stay.
    ChannelMessenger messenger;
    RecordingTray facade{messenger};
    AppTray tray{facade};
};

TEST_F(AppTrayTest, TheIconFollowsTheRunningStateTunMonochromeAndSafeMode) {
    struct Case {
        bool active, monochrome, safeMode, tun;
        const char* asset;
    };
    // Safe mode wins over everything and gives status_4. Otherwise an inactive state gives
    // status_1 whatever the tun flag says, and an active one gives status_3 with tun and status_2
    // without. Monochrome changes only the directory: active, monochrome and tun together give
    // macos/status_3.png.
    const Case cases[] = {
        {false, false, false, false, "assets/images/tray/unix/status_1.png"}, // not running / suspended
        {true, false, false, false, "assets/images/tray/unix/status_2.png"},
        {true, false, false, true, "assets/images/tray/unix/status_3.png"},
        // The monochrome form still tells the states apart.
        {true, true, false, true, "assets/images/tray/macos/status_3.png"},
        {true, true, false, false, "assets/images/tray/macos/status_2.png"},
        {false, true, false, true, "assets/images/tray/macos/status_1.png"},
        {false, false, true, false, "assets/images/tray/unix/status_4.png"},
        {true, true, true, true, "assets/images/tray/macos/status_4.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppTray::getTrayIcon(c.active, c.monochrome, c.safeMode, c.tun), c.asset) << c.asset;

    // Running but suspended is not active.
    TrayState suspended = trayState([](TrayState& s) { s.tunEnable = s.isStart = s.suspended = true; });
    // isStart and tunEnable are both set, which would give status_3, but suspended makes the state
    // inactive and leads to status_1.
    EXPECT_EQ(AppTray::buildSpec({}, suspended).icon.asset, "assets/images/tray/unix/status_1.png");
    TrayState mono = trayState([](TrayState& s) { s.tunEnable = s.isStart = s.monochromeTrayIcon = true; });
    const TraySpec spec = AppTray::buildSpec({}, mono);
    // The monochrome setting must mark the image as a template as well as pick another file.
    EXPECT_TRUE(spec.icon.isTemplate);
    EXPECT_EQ(spec.icon.size, 18);
    EXPECT_EQ(spec.toolTip, "Orbelle VPN");
    EXPECT_EQ(AppTray::buildSpec({}, trayState([](TrayState& s) { s.safeMode = true; })).toolTip,
              "Orbelle VPN (Safe mode)");
}

TEST_F(AppTrayTest, TheMenuShowsTheSwitchesOnlyWhileRunningWithTheBoundHotKeys) {
    TrayState state = trayState([](TrayState& s) {
        s.mode = Mode::global;
        s.autoLaunch = true;
    });
    state.hotKeys[HotAction::view] = HotKeyAction{HotAction::view, 0x70019, {KeyboardModifier::control}};
    // The modifiers are listed here with alt first but are shown as "Ctrl+Alt", so the text does
    // not follow the order written here.
    state.hotKeys[HotAction::start] =
        HotKeyAction{HotAction::start, 0x70016, {KeyboardModifier::alt, KeyboardModifier::control}};
    // A binding with modifiers but no key counts as unbound: the TUN entry in the second menu
    // shows no detail.
    state.hotKeys[HotAction::tun] = HotKeyAction{HotAction::tun, std::nullopt, {KeyboardModifier::control}};
    state.hotKeys[HotAction::exit] = HotKeyAction{HotAction::exit, 0x70028, {KeyboardModifier::control}};

    // While stopped, the whole section with the TUN and system proxy switches is missing, together
    // with its separator.
    EXPECT_EQ(menuTexts(AppTray::buildSpec({}, state)),
              (std::vector<std::string>{"Show\tCtrl+V", "[ ] Start\tCtrl+Alt+S", "---", "( ) Rule",
                                        "(o) Global", "---", "[x] Auto launch", "---", "Exit\tCtrl+Enter"}));

    state.isStart = true;
    state.tunEnable = true;
    // Running changes the label from Start to Stop, but the box stays unticked and the hot key
    // remains on the same entry. The section with the two switches now stands between the modes
    // and auto launch.
    EXPECT_EQ(menuTexts(AppTray::buildSpec({}, state)),
              (std::vector<std::string>{"Show\tCtrl+V", "[ ] Stop\tCtrl+Alt+S", "---", "( ) Rule",
                                        "(o) Global", "---", "[x] TUN mode", "[ ] System proxy", "---",
                                        "[x] Auto launch", "---", "Exit\tCtrl+Enter"}));
}

TEST_F(AppTrayTest, EntriesCallTheirActions) {
    std::vector<std::string> calls;
    TrayMenuActions actions;
    actions.show = [&] { calls.push_back("show"); };
    actions.toggleRunning = [&] { calls.push_back("toggle"); };
    actions.changeMode = [&](Mode mode) { calls.push_back("mode " + std::string(enumName(mode))); };
    actions.updateTun = [&] { calls.push_back("tun"); };
    actions.updateSystemProxy = [&] { calls.push_back("proxy"); };
    actions.updateAutoLaunch = [&] { calls.push_back("autoLaunch"); };
    actions.handleExit = [&] { calls.push_back("exit"); };
    // The state has to be running, or the TUN and proxy entries would be missing and their actions
    // could not be called.
    const TraySpec spec = AppTray::buildSpec(actions, trayState([](TrayState& s) { s.isStart = true; }));
    // Walking the menu from top to bottom makes the list of calls prove the order of the entries
    // as well as their wiring. Separators match neither branch.
    for (const TrayMenuItem& item : spec.menu) {
        if (const auto* action = std::get_if<TrayMenuAction>(&item)) action->onSelected();
        if (const auto* box = std::get_if<TrayMenuCheckbox>(&item)) box->onChanged();
    }
    // Both mode entries share one action, so each has to pass its own mode.
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "toggle", "mode rule", "mode global", "tun", "proxy",
                                               "autoLaunch", "exit"}));
    // Entries without an action do nothing.
    for (const TrayMenuItem& item :
         AppTray::buildSpec({}, trayState([](TrayState& s) { s.isStart = true; })).menu)
        if (const auto* box = std::get_if<TrayMenuCheckbox>(&item)) box->onChanged();
}

TEST_F(AppTrayTest, UpdateReadsTheActionsOnceSetsTheTitleAndNothingAfterShutdown) {
    int reads = 0;
    // Handed over as a function, so that update itself decides whether to read the actions; the
    // counter shows one read per update and none after shutdown.
    auto readActions = [&] {
        ++reads;
        return TrayMenuActions{};
    };
    const Traffic traffic{.up = 1024, .down = 2048};
    test::runTask(tray.update(readActions, traffic, trayState([](TrayState& s) { s.showTrayTitle = true; })));
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(facade.shown.size(), 1u);
    // Upload stands on the first line and download on the second; 1024 bytes come out as 1 KB/s
    // and 2048 as 2 KB/s.
    EXPECT_EQ(facade.titles, (std::vector<std::string>{"\u2191 1 KB/s\n\u2193 2 KB/s"}));

    test::runTask(
        tray.update(readActions, traffic, trayState([](TrayState& s) { s.showTrayTitle = false; })));
    // Hiding the title must send an empty text, because with no call at all the earlier text would
    // remain.
    EXPECT_EQ(facade.titles.back(), ""); // the icon stays, the title goes
    EXPECT_EQ(facade.shown.size(), 2u);

    // After shutdown both calls still run to completion but send nothing, so the counts stay at
    // two.
    test::runTask(tray.shutdown());
    test::runTask(tray.update(readActions, traffic, trayState([](TrayState& s) { s.showTrayTitle = true; })));
    test::runTask(tray.updateTitle(true, traffic));
    EXPECT_EQ(facade.shown.size(), 2u);
    EXPECT_EQ(facade.titles.size(), 2u);
    EXPECT_EQ(reads, 2);
}

} // namespace
} // namespace orbelle
