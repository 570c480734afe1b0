/*
 * These tests cover the settings document that Config reads and writes, from its small sections up
 * to the whole. A default or changed value is written to JSON and read back, and equality shows
 * that nothing was lost on the way. Older layouts are converted before or during reading, and a
 * newer key wins over the older one it replaces. The tolerant readers drop damaged values and log
 * one warning with their paths, while the strict ones throw JsonReadError. Text output must not
 * show passwords or the controller secret, and the last test bounds the time spent on deep
 * nesting.
 */
#include "app/models/app_setting.h"
#include "app/models/config.h"
#include "app/models/settings_sections.h"
#include "tests/support/capture_log.h"

#include "tests/models/json_keys.h"
#include "tests/support/json_literal.h"
#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::J;

using test::warnings;

using test::keysOf;

// ---- small sections -----------------------------------------------------------------------------

TEST(SettingsSections, EmptyMapsDecodeToTheDefaultsAndRoundTrip) {
    EXPECT_EQ(fromJson<WindowProps>(Json::object()), WindowProps{});
    EXPECT_EQ(fromJson<VpnProps>(Json::object()), VpnProps{});
    EXPECT_EQ(fromJson<NetworkProps>(Json::object()), NetworkProps{});
    EXPECT_EQ(fromJson<ProxiesStyleProps>(Json::object()), ProxiesStyleProps{});

    // The full literal pins the member names and the defaults of the nested access control section
    // together, so renaming a field shows up here.
    EXPECT_EQ(toJson(VpnProps{}),
              J(R"({"enable": true, "systemProxy": true, "ipv6": false, "allowBypass": true,
        "dnsHijacking": false, "accessControlProps": {"enable": false, "mode": "rejectSelected", "acceptList": [],
        "rejectList": [], "sort": "none", "isFilterSystemApp": true, "isFilterNonInternetApp": true}})"));
    // Unset positions are written as null and not left out, so the document has the same members
    // whether or not a window was placed.
    EXPECT_EQ(toJson(WindowProps{}),
              J(R"({"width": 0.0, "height": 0.0, "top": null, "left": null, "scale": null})"));
    EXPECT_EQ(
        keysOf(toJson(ThemeProps{})),
        (std::vector<std::string>{"primaryColor", "primaryColors", "themeMode", "colorStyle", "pureBlack",
                                  "sidebarBlur", "liquidGlass", "textScale", "systemFontFamily"}));

    NetworkProps network;
    network.bypassDomain = {"a.*"};
    // The password has to stay empty in this round trip. It is written as an empty string whatever
    // it holds, so a real one would come back empty and the comparison would fail.
    network.authentication = {true, "u", ""};
    network.appendSystemDns = true;
    EXPECT_EQ(fromJson<NetworkProps>(toJson(network)), network);
    ThemeProps theme;
    // The missing accent colour is cleared on purpose: it must come back as missing and not turn
    // into the default colour.
    theme.primaryColor.reset();
    theme.colorStyle = ColorStyle::tinted;
    theme.liquidGlass = LiquidGlassMode::ultra;
    theme.fontFamily = "Inter";
    theme.textScale = {true, 1.25};
    EXPECT_EQ(ThemeProps::fromJson(toJson(theme)), theme);
}

TEST(SettingsSections, DefaultBypassListAndPresetColours) {
    // Besides the length, single positions are pinned, so inserting or reordering entries fails
    // even when the count stays the same.
    const auto& bypass = defaultBypassDomain();
    ASSERT_EQ(bypass.size(), 17u);
    EXPECT_EQ(bypass[5], "localhost");
    EXPECT_EQ(bypass[13], "172.2*");
    EXPECT_EQ(bypass.back(), "192.168.*");
    ASSERT_EQ(defaultPrimaryColors().size(), 9u);
    // The default accent colour is the first preset, so reordering the presets also changes the
    // default theme.
    EXPECT_EQ(ThemeProps{}.primaryColor, defaultPrimaryColors().front());
}

TEST(SettingsSections, Accessors) {
    // A saved size needs usable values on both sides. A width of 0 makes the whole size count as
    // missing, although the height of 700 is fine.
    EXPECT_EQ(fromJson<WindowProps>(J(R"({"width": 0, "height": 700})")).savedSize(), std::nullopt);
    auto window = fromJson<WindowProps>(J(R"({"width": 1024, "height": 700, "top": 10})"));
    EXPECT_EQ(window.savedSize(), (WindowSize{1024, 700}));
    // The position values are optional one by one: a top of 10 stays although left is missing.
    EXPECT_EQ(window.top, 10.0);
    EXPECT_EQ(window.left, std::nullopt);
    EXPECT_EQ(window.scale, std::nullopt);

    // The colon is kept even without a password, giving "u:". A disabled section or an empty user
    // name gives an empty list, whatever the password is.
    EXPECT_EQ((AuthenticationProps{true, "u", ""}).credentials(), std::vector<std::string>{"u:"});
    EXPECT_EQ((AuthenticationProps{true, "u", "p"}).credentials(), std::vector<std::string>{"u:p"});
    EXPECT_TRUE((AuthenticationProps{false, "u", "p"}).credentials().empty());
    EXPECT_TRUE((AuthenticationProps{true, "", "p"}).credentials().empty());

    // The default mode is rejectSelected, so the reject list is the current one. Changing the mode
    // only switches which list is returned; the accept list is still empty at that point.
    AccessControlProps access;
    access.rejectList = {"a"};
    EXPECT_EQ(access.currentList(), std::vector<std::string>{"a"});
    access.mode = AccessControlMode::acceptSelected;
    EXPECT_TRUE(access.currentList().empty());
}

TEST(SettingsSections, AuthenticationPasswordStaysOutOfTextAndDocument) {
    auto auth =
        fromJson<AuthenticationProps>(J(R"({"enable": true, "username": "u", "password": "hunter2"})"));
    EXPECT_EQ(auth.password, "hunter2"); // an old document's password is still read
    EXPECT_EQ(toString(auth), "AuthenticationProps(enable: true, username: u, password: ***)");
    // The member stays in the document with an empty value, so a password found in an old document
    // is gone after the next write.
    EXPECT_EQ(toJson(auth)["password"], "");
    // The text form of the enclosing section has to mask the password as well, since it prints the
    // nested one.
    NetworkProps network;
    network.authentication = auth;
    EXPECT_EQ(toString(network).find("hunter2"), std::string::npos);
}

TEST(SettingsSections, ThemeReadsEarlierLayouts) {
    // Two older forms are covered. A boolean liquidGlass becomes standard or none. A schemeVariant
    // is mapped to a colour style: tonalSpot and neutral give soft, monochrome keeps its name and
    // fidelity gives vivid. When colorStyle is also present, as in the last case, it wins over the
    // older key.
    struct Case {
        const char* json;
        LiquidGlassMode glass;
        ColorStyle style;
    } cases[] = {
        {R"({"liquidGlass": true})", LiquidGlassMode::standard, ColorStyle::vivid},
        {R"({"liquidGlass": false})", LiquidGlassMode::none, ColorStyle::vivid},
        {R"({"liquidGlass": "ultra"})", LiquidGlassMode::ultra, ColorStyle::vivid},
        {R"({"schemeVariant": "tonalSpot"})", LiquidGlassMode::none, ColorStyle::soft},
        {R"({"schemeVariant": "neutral"})", LiquidGlassMode::none, ColorStyle::soft},
        {R"({"schemeVariant": "monochrome"})", LiquidGlassMode::none, ColorStyle::monochrome},
        {R"({"schemeVariant": "fidelity"})", LiquidGlassMode::none, ColorStyle::vivid},
        {R"({"schemeVariant": "tonalSpot", "colorStyle": "tinted"})", LiquidGlassMode::none,
         ColorStyle::tinted},
    };
    for (const auto& c : cases) {
        auto theme = ThemeProps::safeFromJson(J(c.json));
        EXPECT_EQ(theme.liquidGlass, c.glass) << c.json;
        EXPECT_EQ(theme.colorStyle, c.style) << c.json;
    }
    // A present section without an accent colour has none; a missing section has the default one.
    EXPECT_EQ(ThemeProps::safeFromJson(J(R"({"themeMode": "dark"})")).primaryColor, std::nullopt);
    // The default comes from the missing section as a whole: Config then keeps a default-built
    // ThemeProps and does not read an empty object as one.
    EXPECT_EQ(Config::realFromJson(Json::object()).themeProps.primaryColor, kDefaultPrimaryColor);
    // The fraction is cut off and not rounded, so .7 does not raise the number. The value is above
    // 2147483647, so a signed 32-bit field could not hold it.
    EXPECT_EQ(ThemeProps::safeFromJson(J(R"({"primaryColor": 4294198069.7})")).primaryColor, 4294198069);
}

TEST(SettingsSections, ThemeSalvagesOnItsOwn) {
    test::CaptureLog log;
    // Only the unknown theme mode is damaged. The colour 5 is an integer and is accepted as it is,
    // without a range check, so the warning names themeMode alone.
    auto theme =
        ThemeProps::safeFromJson(J(R"({"themeMode": "sepia", "pureBlack": true, "primaryColor": 5})"));
    EXPECT_EQ(theme.themeMode, ThemeMode::system);
    EXPECT_TRUE(theme.pureBlack);
    EXPECT_EQ(theme.primaryColor, 5);
    auto w = warnings(log);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("[APP] Discarded damaged theme settings values themeMode: ")) << w[0];
    // The strict reader throws for the same value, so callers that need a result in any case must
    // use the safe one.
    EXPECT_THROW(ThemeProps::fromJson(J(R"({"themeMode": "sepia"})")), JsonReadError);
}

TEST(SettingsSections, ProxiesPageStylesNeverFail) {
    // Each value goes through both readers, so a name that only one of them knows also tests the
    // fallback of the other: standard for cards and filled for icons. Several names are aliases:
    // expand means loose, shrink means standard, min means compact, icon means plain and none
    // means hidden. The number 3 checks that a wrong type also falls back.
    struct Case {
        Json value;
        ProxyCardType card;
        ProxiesIconStyle icon;
    } cases[] = {
        {"loose", ProxyCardType::loose, ProxiesIconStyle::filled},
        {"expand", ProxyCardType::loose, ProxiesIconStyle::filled},
        {"shrink", ProxyCardType::standard, ProxiesIconStyle::filled},
        {"min", ProxyCardType::compact, ProxiesIconStyle::filled},
        {"compact", ProxyCardType::compact, ProxiesIconStyle::filled},
        {3, ProxyCardType::standard, ProxiesIconStyle::filled},
        {"icon", ProxyCardType::standard, ProxiesIconStyle::plain},
        {"plain", ProxyCardType::standard, ProxiesIconStyle::plain},
        {"none", ProxyCardType::standard, ProxiesIconStyle::hidden},
        {"hidden", ProxyCardType::standard, ProxiesIconStyle::hidden},
        {"standard", ProxyCardType::standard, ProxiesIconStyle::filled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proxyCardTypeSafeFromJson(c.value), c.card) << c.value.dump();
        EXPECT_EQ(proxiesIconStyleSafeFromJson(c.value), c.icon) << c.value.dump();
    }
    // Reading the whole section uses the same tolerant readers, so even an object as iconStyle
    // gives filled. The layout below has no such fallback and throws.
    auto style = fromJson<ProxiesStyleProps>(J(R"({"cardType": "expand", "iconStyle": {"x": 1}})"));
    EXPECT_EQ(style.cardType, ProxyCardType::loose);
    EXPECT_EQ(style.iconStyle, ProxiesIconStyle::filled);
    EXPECT_THROW(fromJson<ProxiesStyleProps>(J(R"({"layout": "wide"})")), JsonReadError);
}

TEST(SettingsSections, FilterNeedsBothTexts) {
    EXPECT_EQ(fromJson<Filter>(J(R"({"label": "A", "regex": "a"})")), (Filter{"A", "a"}));
    // Neither text has a default. A filter with one of them missing is an error and not a filter
    // with an empty part.
    EXPECT_THROW(fromJson<Filter>(J(R"({"label": "A"})")), JsonReadError);
    EXPECT_THROW(fromJson<Filter>(J(R"({"regex": "a"})")), JsonReadError);
}

// ---- app settings -------------------------------------------------------------------------------

TEST(AppSettings, DefaultsAndPresets) {
    AppSettingProps defaults;
    // Null and an empty object must give the same defaults, although they come through different
    // readers here.
    EXPECT_EQ(AppSettingProps::safeFromJson(nullptr), defaults);
    EXPECT_EQ(AppSettingProps::fromJson(Json::object()), defaults);
    Json written = toJson(defaults);
    EXPECT_EQ(written.size(), 34u);
    // An unset locale is written as null, which is a member of its own and counts among the 34.
    EXPECT_EQ(written["locale"], nullptr);
    EXPECT_EQ(written["requestFeed"], "live");
    EXPECT_EQ(written["tabAnimation"], "fade");
    EXPECT_EQ(written["dashboardWidgets"][5], "intranetIp");
    // The last key is pinned to catch a member added after it, which a check by name would not
    // notice.
    EXPECT_EQ(keysOf(written).back(), "inviteBannerDismissed");

    const auto& filters = defaultFilters();
    ASSERT_EQ(filters.size(), 11u);
    EXPECT_EQ(filters[0].label, "Hong Kong");
    // The lookarounds accept "hk" only where no letter touches it, so "HK01" matches and "hkt"
    // does not. The leading (?i) makes the match ignore case.
    EXPECT_EQ(filters[0].regex, "(?i)\U0001F1ED\U0001F1F0|\u6E2F|(?<![a-z])hk(?![a-z])|hong\\s*kong");
    // The colon class holds both the ASCII colon and its full-width form, so either one can follow
    // the word.
    EXPECT_EQ(filters[7].regex,
              "(?i)\u5269\u4F59|\u5269\u9918|\u5DF2\u7528|\u6D41\u91CF\\s*[:\uFF1A]|traffic|remaining");
    EXPECT_EQ(filters[10].label, "Website & Notices");
}

TEST(AppSettings, RoundTripKeepsEveryChange) {
    // A key lost on writing or reading would bring back its default and break the equality:
    // requestFeed, for example, would fall from recent to live.
    AppSettingProps s;
    s.locale = "fr";
    s.dashboardWidgets = {DashboardWidget::memoryInfo, DashboardWidget::currentOutbound};
    s.requestFeed = RequestFeed::recent;
    s.delayTestTimeout = 2500;
    s.tabAnimation = TabAnimation::slide;
    s.restoreStrategy = RestoreStrategy::override;
    s.userAgents = {"x"};
    s.filters = {{"A", "a"}};
    s.editorFontSize = EditorFontSize::extraLarge;
    // One width has a fraction and the other is whole, so both kinds of number must survive in the
    // nested map.
    s.tableColumnWidths = {{"rules", {{"name", 120.5}, {"type", 80}}}};
    s.recordGroupings = {{"requests", "host"}};
    s.inviteBannerDismissed = true;
    EXPECT_EQ(AppSettingProps::fromJson(toJson(s)), s);
}

TEST(AppSettings, EarlierKeysAreMappedOnRead) {
    // The older keys are looked up by the tolerant reader used here. In each pair the newer key
    // wins when both are present, whatever the older one says.
    auto read = [](const char* json) { return AppSettingProps::safeFromJson(J(json)); };
    EXPECT_EQ(read(R"({"isAnimateToPage": true})").tabAnimation, TabAnimation::slide);
    EXPECT_EQ(read(R"({"isAnimateToPage": false})").tabAnimation, TabAnimation::fade);
    EXPECT_EQ(read(R"({"isAnimateToPage": true, "tabAnimation": "fade"})").tabAnimation, TabAnimation::fade);
    // The older showLabel maps straight to sidebarExpanded without inversion, so false gives a
    // collapsed sidebar.
    EXPECT_FALSE(read(R"({"showLabel": false})").sidebarExpanded);
    EXPECT_TRUE(read(R"({"showLabel": false, "sidebarExpanded": true})").sidebarExpanded);

    const std::vector<std::string> defaults = defaultUserAgents();
    // The expected list is the defaults with the custom entry at the end, since a converted custom
    // agent is added to the defaults and does not replace them.
    std::vector<std::string> withCustom = defaults;
    withCustom.push_back("Mine/1.0");
    // The text is trimmed before it is added. An agent that the defaults already contain is not
    // added twice, and one made of spaces is ignored.
    EXPECT_EQ(read(R"({"customUserAgent": "  Mine/1.0 "})").userAgents, withCustom);
    EXPECT_EQ(read(R"({"customUserAgent": "ClashforWindows/0.19.23"})").userAgents, defaults);
    EXPECT_EQ(read(R"({"customUserAgent": "   "})").userAgents, defaults);
    // A userAgents member that is present, even as null, turns the conversion off: null gives the
    // defaults and the custom agent is not used.
    EXPECT_EQ(read(R"({"userAgents": null, "customUserAgent": "Mine/1.0"})").userAgents, defaults);
    EXPECT_EQ(read(R"({"userAgents": ["a"], "customUserAgent": "Mine/1.0"})").userAgents,
              std::vector<std::string>{"a"});
    EXPECT_EQ(read(R"({"delayTestTimeout": 2500.9})").delayTestTimeout, 2500);
}

TEST(AppSettings, DashboardMigration) {
    using W = DashboardWidget;
    // Several old widgets can share one successor: tunButton and systemProxyButton become a single
    // networkTakeover, requests and connections a single connectionStats. Others are renamed, as
    // trafficUsage becomes networkSpeed and networkDetection becomes intranetIp. Where
    // currentOutbound is missing from the converted list, it is put in front. The seven-entry list
    // in the third case is not converted entry by entry but gives the platform defaults.
    struct Case {
        const char* json;
        std::vector<DashboardWidget> expected;
    } cases[] = {
        {R"(["currentOutbound", "tunButton", "systemProxyButton", "nope"])",
         {W::currentOutbound, W::networkTakeover}},
        {R"(["trafficUsage", "networkDetection"])", {W::currentOutbound, W::networkSpeed, W::intranetIp}},
        {R"(["networkSpeed", "systemProxyButton", "tunButton", "outboundModeV2", "networkDetection",
             "trafficUsage", "intranetIp"])",
         platformDefaultDashboardWidgets()},
        {R"(["runTime"])", {W::currentOutbound}},
        {R"([])", {W::currentOutbound}},
        {R"(["runTime", "overrideNtpButton", "nope"])", platformDefaultDashboardWidgets()},
        {R"(["nope"])", platformDefaultDashboardWidgets()},
        {R"(["requests", "connections", "memoryInfo"])",
         {W::currentOutbound, W::connectionStats, W::memoryInfo}},
        {R"(null)", platformDefaultDashboardWidgets()},
    };
    // What happens when no entry survives depends on why. An empty list, or one with just the
    // retired runTime, gives currentOutbound alone. If an unknown name such as "nope" is among the
    // entries, the result is the platform default. Null also gives the default.
    for (const auto& c : cases)
        EXPECT_EQ(dashboardWidgetsFromJson(J(c.json)), c.expected) << c.json;
    EXPECT_EQ(platformDefaultDashboardWidgets().size(), 10u);
}

TEST(AppSettings, OneDamagedValueKeepsTheRest) {
    test::CaptureLog log;
    // The text "yes" is not accepted as a boolean, so hideIp takes its default of false while the
    // two valid neighbours keep their values.
    auto s =
        AppSettingProps::safeFromJson(J(R"({"hideIp": "yes", "autoLaunch": true, "requestFeed": "recent"})"));
    EXPECT_FALSE(s.hideIp);
    EXPECT_TRUE(s.autoLaunch);
    EXPECT_EQ(s.requestFeed, RequestFeed::recent);
    auto w = warnings(log);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("[APP] Discarded damaged app settings values hideIp: ")) << w[0];
    EXPECT_THROW(AppSettingProps::fromJson(J(R"({"editorFontSize": "huge"})")), JsonReadError);
}

// ---- the document -------------------------------------------------------------------------------

TEST(ConfigDocument, NullGivesDefaultHotKeysWhileAnEmptyDocumentHasNone) {
    // Null stands for no stored document at all, and that is the case that brings the five default
    // hot keys. An existing document without hotKeyActions has none, so a user's empty list is not
    // filled up again.
    Config fresh = Config::realFromJson(nullptr);
    ASSERT_EQ(fresh.hotKeyActions.size(), 5u);
    EXPECT_EQ(fresh.hotKeyActions[0].action, HotAction::view);
    EXPECT_EQ(fresh.hotKeyActions[0].key, 458777);
    EXPECT_EQ(fresh.hotKeyActions[4].action, HotAction::delayTest);
    EXPECT_EQ(fresh.hotKeyActions[4].key, 458759);
    EXPECT_EQ(fresh.hotKeyActions[2].modifiers,
              (KeySet<KeyboardModifier>{KeyboardModifier::alt, KeyboardModifier::control}));
    EXPECT_EQ(fresh.davProps, std::nullopt);
    EXPECT_EQ(fresh.currentProfileId, std::nullopt);

    Config empty = Config::realFromJson(Json::object());
    EXPECT_TRUE(empty.hotKeyActions.empty());
    Config expected;
    // Equality with a default-built Config also means that the hot keys are added by the reader
    // and not by the struct's own defaults.
    EXPECT_EQ(empty, expected);
    EXPECT_EQ(empty.patchClashConfig, PatchClashConfig{});
}

TEST(ConfigDocument, WriteThenReadIsEqualWithTheElevenKeysInOrder) {
    // Starting from null puts the five hot keys into the document, so their round trip is covered
    // as well.
    Config c = Config::realFromJson(nullptr);
    c.currentProfileId = 42;
    // The non-ASCII letter checks that the text survives dumping and parsing. Unlike the proxy
    // authentication password, this one is written to the document, or the comparison below would
    // fail.
    c.davProps = DAVProps{"https://dav.example", "me", "pässword", "b.zip"};
    c.excludeSSIDs = {"Home"};
    c.windowProps.width = 800;
    c.vpnProps.accessControlProps.acceptList = {"app"};
    c.themeProps.themeMode = ThemeMode::dark;
    c.patchClashConfig.mixedPort = 7000;
    c.appSettingProps.hideIp = true;
    Json written = c.toJson();
    // The window section is stored as windowGeometry although the field is called windowProps, so
    // the stored name must not be derived from the field.
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"currentProfileId", "hotKeyActions", "appSettingProps", "davProps",
                                        "networkProps", "vpnProps", "themeProps", "proxiesStyleProps",
                                        "windowGeometry", "patchClashConfig", "excludeSSIDs"}));
    EXPECT_EQ(written["hotKeyActions"][0],
              J(R"({"action": "view", "key": 458777, "modifiers": ["control", "alt"]})"));
    EXPECT_EQ(written["patchClashConfig"]["mixed-port"], 7000);
    // Through text, as the preferences store keeps it.
    EXPECT_EQ(Config::realFromJson(Json::parse(written.dump())), c);
    // The app's own output must pass the strict reader too, without any salvage.
    EXPECT_EQ(Config::strictFromJson(written), c);
    EXPECT_EQ(Config{}.toJson()["davProps"], nullptr);
}

TEST(ConfigDocument, LegacyRouteMode) {
    // The old bypassPrivate mode becomes a flag, and the stored route addresses are dropped with
    // it, while the rest of tun, here enable, is kept.
    Config bypass = Config::realFromJson(J(R"({"networkProps": {"routeMode": "bypassPrivate"},
        "patchClashConfig": {"tun": {"route-address": ["10.0.0.0/8"], "enable": true}}})"));
    EXPECT_TRUE(bypass.networkProps.bypassPrivateRoute);
    EXPECT_TRUE(bypass.patchClashConfig.tun.routeAddress.empty());
    EXPECT_TRUE(bypass.patchClashConfig.tun.enable);

    // Any other mode leaves the addresses alone and gives a false flag. The addresses are only
    // cleared together with bypassPrivate.
    Json other = J(R"({"networkProps": {"routeMode": "config"},
        "patchClashConfig": {"tun": {"route-address": ["10.0.0.0/8"]}}})");
    EXPECT_EQ(withLegacyRouteMode(other)["patchClashConfig"], other["patchClashConfig"]);
    EXPECT_FALSE(Config::realFromJson(other).networkProps.bypassPrivateRoute);

    // A flag that is already present marks the document as converted. Even though it says false
    // and the old mode says otherwise, nothing is changed, so running the step again does no harm.
    Json both = J(R"({"networkProps": {"routeMode": "bypassPrivate", "bypassPrivateRoute": false},
        "patchClashConfig": {"tun": {"route-address": ["10.0.0.0/8"]}}})");
    EXPECT_EQ(withLegacyRouteMode(both), both);
    EXPECT_FALSE(Config::realFromJson(both).networkProps.bypassPrivateRoute);

    // The copy keeps key order: changed keys stay where they were, the new flag goes last.
    Json copied =
        withLegacyRouteMode(J(R"({"networkProps": {"routeMode": "x", "systemProxy": false}, "a": 1})"));
    EXPECT_EQ(keysOf(copied), (std::vector<std::string>{"networkProps", "a"}));
    EXPECT_EQ(keysOf(copied["networkProps"]),
              (std::vector<std::string>{"routeMode", "systemProxy", "bypassPrivateRoute"}));
}

TEST(ConfigDocument, LegacyTestUrl) {
    // The test address moved from the app settings to patchClashConfig. The next check shows that
    // this section is created when the document has none.
    EXPECT_EQ(
        Config::realFromJson(J(R"({"appSettingProps": {"testUrl": "http://t"}})")).patchClashConfig.testUrl,
        "http://t");
    EXPECT_EQ(withLegacyTestUrl(J(R"({"appSettingProps": {"testUrl": "http://t"}})"))["patchClashConfig"],
              J(R"({"test-url": "http://t"})"));
    // The new key counts as set by being present, so even an empty test-url is not overwritten by
    // the old value.
    Json kept = J(R"({"appSettingProps": {"testUrl": "http://t"}, "patchClashConfig": {"test-url": ""}})");
    EXPECT_EQ(withLegacyTestUrl(kept), kept);
    // An empty old address is not worth moving: the document stays as it is, and no
    // patchClashConfig section is created for it.
    Json empty = J(R"({"appSettingProps": {"testUrl": ""}})");
    EXPECT_EQ(withLegacyTestUrl(empty), empty);
    EXPECT_EQ(Config::realFromJson(empty).patchClashConfig, PatchClashConfig{});
    // If the target section is not an object, the step leaves it untouched instead of replacing
    // it, and the damage is left for the reader to handle.
    Json notAMap = J(R"({"appSettingProps": {"testUrl": "http://t"}, "patchClashConfig": 3})");
    EXPECT_EQ(withLegacyTestUrl(notAMap), notAMap);
}

TEST(ConfigDocument, LegacyOverrideDnsSwitch) {
    using K = DnsOverrideKey;
    // The helper runs the full tolerant read, so it shows the effect of the old switch on the
    // final key set and not just on the JSON.
    auto keysOfDoc = [](const char* json) {
        return Config::realFromJson(J(json)).patchClashConfig.dnsOverrideKeys;
    };
    // With the old switch on, the stored keys stay except enable, which is removed. Without the
    // switch, as a later check shows, enable is kept.
    EXPECT_EQ(
        keysOfDoc(
            R"({"overrideDns": true, "patchClashConfig": {"dns-override-keys": ["enable", "nameserver"]}})"),
        (KeySet<K>{K::nameserver}));
    EXPECT_TRUE(
        keysOfDoc(
            R"({"overrideDns": false, "patchClashConfig": {"dns-override-keys": ["enable", "nameserver"]}})")
            .empty());
    // Only a real true counts as on: the text "yes" clears the keys in the same way as false does.
    EXPECT_TRUE(
        keysOfDoc(R"({"overrideDns": "yes", "patchClashConfig": {"dns-override-keys": ["nameserver"]}})")
            .empty());
    EXPECT_EQ(keysOfDoc(R"({"patchClashConfig": {"dns-override-keys": ["enable", "nameserver"]}})"),
              (KeySet<K>{K::enable, K::nameserver}));
    // With the switch on and no stored list, nine keys are filled in, again without enable. This
    // replaces the 20 keys that a dns section alone would lead to.
    EXPECT_EQ(keysOfDoc(R"({"overrideDns": true, "patchClashConfig": {"dns": {"enable": true}}})").values(),
              (std::vector<K>{K::listen, K::ipv6, K::preferH3, K::enhancedMode, K::fakeIpFilter,
                              K::defaultNameserver, K::nameserver, K::fallback, K::proxyServerNameserver}));
}

TEST(ConfigDocument, DamagedValuesAreSalvagedWhereTheyLie) {
    {
        // The app section salvages on its own: the document itself stays intact.
        test::CaptureLog log;
        // The strict reader accepts this damaged value because the app section is read by its own
        // tolerant reader. The warning therefore speaks of app settings and gives the path without
        // a section name.
        Json doc = J(R"({"appSettingProps": {"hideIp": 1, "autoRun": true}})");
        EXPECT_TRUE(Config::strictFromJson(doc).appSettingProps.autoRun);
        auto w = warnings(log);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_TRUE(w[0].starts_with("[APP] Discarded damaged app settings values hideIp: ")) << w[0];
    }
    // The first log ended with the block above, so its warning is not counted here.
    test::CaptureLog log;
    Config c = Config::realFromJson(J(R"({"currentProfileId": 7.9, "vpnProps": {"enable": "no", "ipv6": true},
        "appSettingProps": {"hideIp": 1, "autoRun": true}, "excludeSSIDs": ["a", 5],
        "hotKeyActions": [{"action": "start"}, {"action": "fly"}]})"));
    // A fraction is not damage: 7.9 is cut to 7, and the warning below does not mention it.
    EXPECT_EQ(c.currentProfileId, 7);
    // The damaged flag falls back to its default, true. Dropping it must not affect ipv6 beside
    // it.
    EXPECT_TRUE(c.vpnProps.enable);
    EXPECT_TRUE(c.vpnProps.ipv6);
    EXPECT_TRUE(c.appSettingProps.autoRun);
    EXPECT_FALSE(c.appSettingProps.hideIp);
    EXPECT_EQ(c.excludeSSIDs, std::vector<std::string>{"a"});
    // The unknown action removes its whole entry, while the first one is kept although it has no
    // key.
    ASSERT_EQ(c.hotKeyActions.size(), 1u);
    EXPECT_EQ(c.hotKeyActions[0].action, HotAction::start);
    auto w = warnings(log);
    ASSERT_EQ(w.size(), 1u);
    // The paths come in one warning, with the section in front and list positions from the
    // original document. The damaged hideIp is not among them, as its section deals with it
    // separately.
    EXPECT_TRUE(w[0].starts_with(
        "[APP] Discarded damaged config values vpnProps.enable, excludeSSIDs[1], hotKeyActions[1]: "))
        << w[0];
    EXPECT_THROW(Config::strictFromJson(J(R"({"vpnProps": {"enable": "no"}})")), JsonReadError);
}

TEST(ConfigDocument, TextFormHidesSecrets) {
    Config c;
    // The file name is left out here, so the text below shows the default backup.zip.
    c.davProps = DAVProps{"https://dav", "me", "dav-secret"};
    c.networkProps.authentication = {true, "u", "auth-secret"};
    c.patchClashConfig.secret = "controller-secret";
    std::string text = toString(c);
    EXPECT_TRUE(text.starts_with(
        "Config(currentProfileId: null, hotKeyActions: [], appSettingProps: AppSettingProps("));
    // Each of the three secrets lies in a different nested section, so this also checks that the
    // text form of every one of those sections masks its own.
    for (const char* secret : {"dav-secret", "auth-secret", "controller-secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The masked field stays visible as ***, so the text still shows that the member exists, and
    // the user name is not hidden.
    EXPECT_NE(
        text.find("davProps: DAVProps(uri: https://dav, user: me, password: ***, fileName: backup.zip)"),
        std::string::npos);
}

} // namespace
} // namespace orbelle

namespace orbelle {
namespace {

// A depth of 3 gives "[[[]]]". The depth must be at least 1, because 0 gives an empty text, which
// is not valid JSON.
std::string nestedListsText(int depth) {
    std::string text;
    text.append(depth, '[');
    text.append(depth, ']');
    return text;
}

// Built in place: an object that grows copies its members, so the deep one goes into room made
// beforehand.
Json deepValueFirst(int depth) {
    Json doc = Json::object();
    // The 2 matches the two insertions below. With a third member the object would grow again and
    // copy the deep value, so the number must rise with the members.
    doc.get_ref<Json::object_t&>().reserve(2);
    doc["excludeSSIDs"] = Json::parse(nestedListsText(depth));
    doc["currentProfileId"] = 7;
    return doc;
}

// A damaged preferences file with one deeply nested value once held the start-up for minutes
// (the salvage grew with the cube of the depth). The store refuses a file nested past its bound;
// a document read elsewhere may nest any depth, and at 100,000 levels the strict reader's copy of
// it overflowed the stack.
TEST(SettingsSalvage, DeeplyNestedDamageIsDroppedQuickly) {
    // The depth of 300 lies within the bound and goes through the bounded parser; 100,000 lies far
    // beyond it and has to be built by hand.
    for (int depth : {300, 100000}) {
        // A fresh log for each depth keeps the count of exactly one warning valid in both passes.
        test::CaptureLog log;
        // The deep value comes before other members.
        const Json doc = depth < kJsonMaxDepth
                             ? parseBoundedJson(R"({"excludeSSIDs": )" + nestedListsText(depth) +
                                                R"(, "currentProfileId": 7})")
                             : deepValueFirst(depth);
        // The clock starts after the document is built, so only the tolerant read is measured. A
        // steady clock is not moved by changes to the system time.
        const auto started = std::chrono::steady_clock::now();
        const Config config = Config::realFromJson(doc);
        const auto took = std::chrono::steady_clock::now() - started;
        // The nested lists are not text, so nothing of them remains, and the member that follows
        // must still be read.
        EXPECT_TRUE(config.excludeSSIDs.empty());
        EXPECT_EQ(config.currentProfileId, 7);
        EXPECT_LT(took, std::chrono::seconds(2)) << depth;
        ASSERT_EQ(test::warnings(log).size(), 1u);
        EXPECT_NE(test::warnings(log)[0].find("Discarded damaged config values excludeSSIDs"),
                  std::string::npos)
            << test::warnings(log)[0];
        // The strict reader is tried only past the bound. It has to refuse the depth with an
        // ordinary exception before it copies the document, so that the caller can handle the
        // error.
        if (depth > kJsonMaxDepth) {
            try {
                (void)Config::strictFromJson(doc);
                ADD_FAILURE() << "a document nested 100,000 levels deep was read";
            } catch (const JsonReadError& e) {
                // The message names the limit as a number, so changing kJsonMaxDepth means
                // changing this text too.
                EXPECT_STREQ(e.what(), "nested deeper than 512 levels");
            }
        }
    }
}

} // namespace
} // namespace orbelle
