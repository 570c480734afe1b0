/*
 * Pins the JSON text and key order of the parameter records written for the core, and checks the
 * readers for the records that come back. Writers are compared through dump() or keysOf(), so a
 * renamed, reordered or missing key fails here. Readers get a good literal first and then damaged
 * ones, which must throw JsonReadError. toUpdateParams sits between settings and parameters: it
 * combines a PatchClashConfig with credentials and options, and the override-key set decides which
 * values go out as null. The tests share no state.
 */
#include "app/models/rpc_params.h"

#include "tests/models/json_keys.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::keysOf;

TEST(RpcParams, WriteExactlyTheCoreKeys) {
    EXPECT_EQ(toJson(InitParams{"/home/u/.local/share/orbelle", 3}).dump(),
              R"({"home-dir":"/home/u/.local/share/orbelle","version":3})");
    EXPECT_EQ(toJson(ChangeProxyParams{"Proxy", "hk"}).dump(), R"({"group-name":"Proxy","proxy-name":"hk"})");
    EXPECT_EQ(toJson(TestDelayParams{"hk", "http://t", 5000}).dump(),
              R"({"proxy-name":"hk","test-url":"http://t","timeout":5000})");
    EXPECT_EQ(
        toJson(CoreOptions{"http://t", true, 3000, false}).dump(),
        R"({"test-url":"http://t","skip-cert-verify":true,"delay-test-timeout":3000,"mitm-capture":false})");

    // An unset base is left out of the object altogether instead of being written as null; once
    // set, it takes the first place, ahead of selected-map.
    SetupParams setup;
    setup.selectedMap = {{"Proxy", "hk"}};
    EXPECT_EQ(keysOf(toJson(setup)), (std::vector<std::string>{"selected-map", "options"}));
    setup.base = SetupBase{"/p/1.yaml", "mode: rule\n", "Proxy"};
    Json j = toJson(setup);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"base", "selected-map", "options"}));
    // SetupBase receives three values here, yet the JSON has a fourth key: default-rules is filled
    // in without the caller, and the order of its four rules is part of the expectation.
    EXPECT_EQ(
        j["base"].dump(),
        R"({"path":"/p/1.yaml","overlay":"mode: rule\n","fallback-target":"Proxy","default-rules":)"
        R"(["GEOSITE,private,DIRECT","GEOIP,LAN,DIRECT,no-resolve","GEOSITE,cn,DIRECT","GEOIP,CN,DIRECT"]})");
    // The overlay text travels in the JSON only; the readable form must not contain it.
    EXPECT_EQ(toString(*setup.base).find("mode: rule"), std::string::npos);
}

TEST(RpcParams, UpdateParamsFromThePatchSettings) {
    PatchClashConfig config;
    // With no override key in the set, the three optional settings below stay empty in the
    // parameters.
    config.generalOverrideKeys = {};
    config.secret = "s3cret";
    config.tun.enable = true;
    UpdateParams params = toUpdateParams(config, {"user:pass"}, CoreOptions{"http://t", false, 1000, true});
    EXPECT_FALSE(params.ipv6.has_value());
    EXPECT_FALSE(params.tcpConcurrent.has_value());
    EXPECT_FALSE(params.unifiedDelay.has_value());

    Json j = toJson(params);
    // The empty optionals keep their place in the key list and are written as null, unlike
    // SetupParams::base, which vanishes when unset.
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode",
                                        "log-level", "ipv6", "tcp-concurrent", "external-controller",
                                        "secret", "unified-delay", "authentication", "geo-auto-update",
                                        "geo-update-interval", "geox-url", "options"}));
    EXPECT_EQ(j["tun"], config.tun.coreJson());
    EXPECT_EQ(j["mixed-port"], 7890);
    EXPECT_EQ(j["find-process-mode"], "off");
    EXPECT_EQ(j["log-level"], "error");
    EXPECT_TRUE(j["ipv6"].is_null());
    EXPECT_TRUE(j["tcp-concurrent"].is_null());
    EXPECT_TRUE(j["unified-delay"].is_null());
    EXPECT_EQ(j["external-controller"], "");
    EXPECT_EQ(j["secret"], "s3cret");
    EXPECT_EQ(j["authentication"], Json::array({"user:pass"}));
    EXPECT_EQ(j["geox-url"], geoUrlRaw(config.geoXUrl));
    EXPECT_EQ(j["options"]["mitm-capture"], true);
    // The JSON above carries both the secret and the credentials, so the readable form has to
    // leave them out.
    const std::string text = toString(params);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("user:pass"), std::string::npos);

    // unifiedDelay is overridden with false, which must arrive as false and not as null. The key
    // for tcpConcurrent is still absent, so that setting stays null.
    config.generalOverrideKeys = {GeneralOverrideKey::ipv6, GeneralOverrideKey::unifiedDelay};
    config.ipv6 = true;
    config.unifiedDelay = false;
    config.externalController = ExternalControllerStatus::open;
    j = toJson(toUpdateParams(config, {}, {}));
    EXPECT_EQ(j["ipv6"], true);
    EXPECT_EQ(j["unified-delay"], false);
    EXPECT_TRUE(j["tcp-concurrent"].is_null());
    EXPECT_EQ(j["external-controller"], "127.0.0.1:9090");
}

TEST(RpcParams, ReadsExternalProviders) {
    // The sample has no path, Download or Expire, and its Upload is fractional, so one literal
    // covers the reader's lenient cases.
    constexpr const char* kProvider = R"({"name": "sub", "type": "Proxy", "count": 12, "vehicle-type": "HTTP",
        "update-at": "2024-03-01T10:00:00Z", "subscription-info": {"Upload": 1.9, "Total": 100}})";
    ExternalProvider p = fromJson<ExternalProvider>(Json::parse(kProvider));
    EXPECT_FALSE(p.path.has_value());
    EXPECT_EQ(p.count, 12);
    EXPECT_EQ(p.updateAt, parseIso8601("2024-03-01T10:00:00Z"));
    ASSERT_TRUE(p.subscriptionInfo.has_value());
    // 1.9 is cut to 1, not rounded to 2, and counters missing from the input read as 0.
    EXPECT_EQ(p.subscriptionInfo->upload, 1);
    EXPECT_EQ(p.subscriptionInfo->download, 0);
    EXPECT_EQ(p.subscriptionInfo->total, 100);
    EXPECT_EQ(p.subscriptionInfo->expire, 0);
    Json j = toJson(p);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"name", "type", "path", "count", "subscription-info",
                                                   "vehicle-type", "update-at"}));
    EXPECT_EQ(j["subscription-info"], toJson(*p.subscriptionInfo)); // the record's own form
    EXPECT_TRUE(j["path"].is_null());

    Json noInfo = Json::parse(kProvider);
    // An explicit null counts as no subscription info, whereas the wrong type, tried further down,
    // is an error.
    noInfo["subscription-info"] = nullptr;
    EXPECT_FALSE(fromJson<ExternalProvider>(noInfo).subscriptionInfo.has_value());
    EXPECT_FALSE(subscriptionInfoFormCore(Json()).has_value());
    // Each pass parses the sample afresh and erases one key, so a throw shows that this key alone
    // is required.
    for (const char* key : {"name", "type", "count", "vehicle-type", "update-at"}) {
        Json j2 = Json::parse(kProvider);
        j2.erase(key);
        EXPECT_THROW(fromJson<ExternalProvider>(j2), JsonReadError) << key;
    }
    Json badInfo = Json::parse(kProvider);
    badInfo["subscription-info"] = "1/2";
    EXPECT_THROW(fromJson<ExternalProvider>(badInfo), JsonReadError);
    Json badDate = Json::parse(kProvider);
    badDate["update-at"] = "later";
    EXPECT_THROW(fromJson<ExternalProvider>(badDate), JsonReadError);
}

TEST(RpcParams, VpnOptionsUseCamelCaseKeys) {
    VpnOptions options;
    options.stack = "mixed";
    Json j = toJson(options);
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"enable", "port", "ipv6", "dnsHijacking", "accessControlProps",
                                        "allowBypass", "systemProxy", "bypassDomain", "stack", "routeAddress",
                                        "mtu", "congestionController"}));
    // An untouched accessControlProps is written as a full default record, while the unset
    // congestionController becomes null.
    EXPECT_EQ(j["accessControlProps"], toJson(AccessControlProps{}));
    EXPECT_TRUE(j["congestionController"].is_null());
    EXPECT_EQ(j["stack"], "mixed");
}

TEST(RpcParams, ReadsResults) {
    EXPECT_EQ(fromJson<ChangeProxyResult>(Json::object()), (ChangeProxyResult{"", false}));
    EXPECT_EQ(fromJson<ChangeProxyResult>(Json::parse(R"({"message": "ok", "changed": true})")),
              (ChangeProxyResult{"ok", true}));

    // config and digest are enough for a ProfileBase; the other fields fall back to empty values
    // and zero counts.
    ProfileBase base = fromJson<ProfileBase>(Json::parse(R"({"config": {"mode": "rule"}, "digest": "abc"})"));
    EXPECT_EQ(base.config, Json::parse(R"({"mode": "rule"})"));
    EXPECT_TRUE(base.matchRules.empty());
    EXPECT_EQ(base.fallbackTarget, "");
    EXPECT_EQ(base.proxies + base.proxyGroups + base.rules, 0);
    base = fromJson<ProfileBase>(Json::parse(
        R"({"config": {}, "digest": "d", "match-rules": ["MATCH,Proxy"], "fallback-target": "Proxy",
            "proxies": 12.0, "proxy-groups": 3, "rules": 40})"));
    EXPECT_EQ(base.matchRules, std::vector<std::string>{"MATCH,Proxy"});
    // The input says 12.0: a whole number written as a float is accepted as a count.
    EXPECT_EQ(base.proxies, 12);
    EXPECT_EQ(fromJson<ProfileBase>(toJson(base)), base);
    // In turn: no digest, no config, a config that is an array, and a match rule that is not text.
    // The bad list element fails the whole read instead of being skipped.
    for (const char* text : {R"({"config": {}})", R"({"digest": "d"})", R"({"config": [], "digest": "d"})",
                             R"({"config": {}, "digest": "d", "match-rules": [1]})"})
        EXPECT_THROW(fromJson<ProfileBase>(Json::parse(text)), JsonReadError) << text;
}

} // namespace
} // namespace orbelle
