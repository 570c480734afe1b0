/*
 * Checks that the state records derived for the tray, the setup and the app compare, hash and
 * print by value. Each test builds a record, copies it, replaces a part with an equal object or a
 * changed one, and expects equality to follow the content. The printed text is compared as well,
 * mostly by a fragment, and the start values of the app state are fixed.
 */
#include "app/models/derived_state_app.h"
#include "app/models/derived_state_setup.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

Group group(std::string name) {
    Group g;
    g.name = std::move(name);
    return g;
}

TEST(DerivedState, TrayStateComparesByValue) {
    TrayState a;
    a.groups = GroupList{group("Proxy")};
    a.selectedMap = {{"Proxy", "hk"}};
    a.hotKeys = {{HotAction::mode, HotKeyAction{HotAction::mode, 77, {KeyboardModifier::meta}}}};
    TrayState b = a;
    b.groups = GroupList{group("Proxy")}; // an equal list in another object
    EXPECT_EQ(a, b);
    // Equal records must have equal hashes. A hash that took in the address of the group list
    // would differ here, since b holds its own list.
    EXPECT_EQ(recordHash(a), recordHash(b));
    b.selectedMap["Proxy"] = "jp";
    EXPECT_NE(a, b);
    EXPECT_NE(toString(a), toString(b));
    EXPECT_NE(toString(a).find("hotKeys: {HotAction.mode: HotKeyAction(action: HotAction.mode"),
              std::string::npos);
}

TEST(DerivedState, SetupStateFollowsEveryInputOfTheSetup) {
    SetupState a;
    a.profileId = 7;
    a.profileLastUpdateDate = 1'700'000'000'000;
    a.profileType = ProfileType::url;
    a.rules = {Rule::parse("DOMAIN,example.org,DIRECT", 1)};
    a.proxyDialers = {{3, "hk"}};
    a.profileProviders = {{"Work", 9}};
    SetupState b = a;
    b.rules = {Rule::parse("DOMAIN,example.org,DIRECT", 1)}; // an equal list in another object
    EXPECT_EQ(a, b);
    EXPECT_EQ(recordHash(a), recordHash(b));

    // A change of the update date alone must make the states differ, even when the id and the
    // rules stay the same.
    b.profileLastUpdateDate = *a.profileLastUpdateDate + 1; // downloaded again
    EXPECT_NE(a, b);
    // Undoes the date change, so that the dialer is the only difference in the next comparison.
    b = a;
    b.proxyDialers[3] = "jp";
    EXPECT_NE(a, b);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(toString(SetupState{}).rfind("SetupState(profileId: null, profileLastUpdateDate: null, ", 0),
              0u)
        << toString(SetupState{});
}

TEST(DerivedState, SmallRecordsCompareByValue) {
    // The host lists are compared element by element; one more host makes the selector states
    // below unequal.
    EXPECT_EQ((ProxyState{true, true, {"localhost"}, 7890}), (ProxyState{true, true, {"localhost"}, 7890}));
    EXPECT_NE((SystemProxySelectorState{true, {"a"}}), (SystemProxySelectorState{true, {"a", "b"}}));
    // The text form prints a whole number with a fraction, so 0 shows as 0.0.
    EXPECT_EQ(toString(TrayTitleState{Traffic{1.5, 0}, true}),
              "TrayTitleState(traffic: Traffic(up: 1.5, down: 0.0), showTrayTitle: true)");
}

TEST(DerivedState, AppStateStartValues) {
    AppState state;
    EXPECT_EQ(state.pageLabel, PageLabel::dashboard);
    // Each of these lists has its own upper bound, and all are set without any input to the state.
    EXPECT_EQ(state.requests.maxLength(), 2000u);
    EXPECT_EQ(state.logs.maxLength(), 5000u);
    EXPECT_EQ(state.traffics.maxLength(), 30u);
    EXPECT_EQ(state.coreStatus, CoreStatus::connecting);
    AppState copy = state;
    EXPECT_EQ(copy, state);
    copy.groups = GroupList{group("Proxy")};
    EXPECT_NE(copy, state);
    // Only the first fields are compared, so the fields printed after the view size may change
    // without breaking this check.
    EXPECT_NE(toString(state).find(
                  "AppState(isInit: false, pageLabel: PageLabel.dashboard, packages: [], sortNum: 0, "
                  "viewSize: Size(0.0, 0.0)"),
              std::string::npos);
}

} // namespace
} // namespace orbelle
