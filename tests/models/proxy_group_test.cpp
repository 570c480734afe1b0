/*
 * Checks proxy groups and the small proxy records around them, mainly the difference between two
 * written forms. `toJson` stores every option, nulls included, so that `fromJson` can restore the
 * same group, while `definition` writes just the options that apply to the group's type and
 * values. The other tests cover strict reading, the computed provider positions, and text forms
 * that must not reveal a proxy's definition.
 */
#include "app/models/proxy_group.h"

#include "tests/models/json_keys.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::keysOf;

// The options stay unset, so a test sees just those it sets itself.
ProxyGroup makeProxyGroup(std::string name, GroupType type = GroupType::Selector) {
    ProxyGroup g;
    g.name = std::move(name);
    g.type = type;
    return g;
}

TEST(ProxyGroup, ReadsStoredOptionsAndWritesAllKeys) {
    // Fractions are cut as in the other records: 7.9 gives 7, and the position 1.5 gives 1.
    // Options absent from the text stay unset instead of taking a value, which is why `url` has
    // none afterwards.
    ProxyGroup group = ProxyGroup::fromJson(Json::parse(R"({
        "profileId": 7.9, "id": 12, "name": "Auto", "type": "url-test", "proxies": ["a", "b"],
        "use-position": {"p": 1.5}, "strategy": "sticky-sessions", "memberLayout": ["x"], "lazy": false})"));
    EXPECT_EQ(group.profileId, 7);
    EXPECT_EQ(group.id, 12);
    EXPECT_EQ(group.type, GroupType::URLTest);
    EXPECT_EQ(group.usePosition, (OrderedMap<std::int64_t>{{"p", 1}}));
    EXPECT_EQ(group.strategy, LoadBalanceStrategy::stickySessions);
    EXPECT_EQ(group.lazy, false);
    EXPECT_FALSE(group.url.has_value());

    Json j = group.toJson();
    // All keys are written in this fixed order, also the ones whose option is unset and becomes
    // null.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"profileId",
                                                   "id",
                                                   "name",
                                                   "type",
                                                   "proxies",
                                                   "use",
                                                   "use-position",
                                                   "interval",
                                                   "lazy",
                                                   "disable-udp",
                                                   "url",
                                                   "timeout",
                                                   "max-failed-times",
                                                   "filter",
                                                   "exclude-filter",
                                                   "exclude-type",
                                                   "expected-status",
                                                   "tolerance",
                                                   "strategy",
                                                   "hash-key",
                                                   "default-selected",
                                                   "empty-fallback",
                                                   "include-all-proxies",
                                                   "include-all-providers",
                                                   "hidden",
                                                   "icon",
                                                   "order",
                                                   "memberLayout"}));
    EXPECT_EQ(j["type"], "url-test");
    EXPECT_EQ(j["strategy"], "sticky-sessions");
    EXPECT_TRUE(j["url"].is_null());
    EXPECT_EQ(ProxyGroup::fromJson(j), group);
}

TEST(ProxyGroup, MissingIdGetsAFreshOne) {
    // Each read of a group without an id makes a new one, so reading the same JSON twice gives two
    // distinct groups. Code that needs a stable id must store the group after its first read.
    Json j = Json::parse(R"({"name": "G", "type": "select"})");
    ProxyGroup a = ProxyGroup::fromJson(j), b = ProxyGroup::fromJson(j);
    EXPECT_NE(a.id, 0);
    EXPECT_NE(a.id, b.id);
}

TEST(ProxyGroup, LegacyIncludeAllSetsBothFlags) {
    // A true `include-all` sets both newer flags and overrides even an explicit false. A false one
    // has no effect: the explicit true stays, and the flag that was not given remains unset rather
    // than false.
    ProxyGroup g = ProxyGroup::fromJson(
        Json::parse(R"({"name": "G", "type": "select", "include-all": true, "include-all-proxies": false})"));
    EXPECT_EQ(g.includeAllProxies, true);
    EXPECT_EQ(g.includeAllProviders, true);
    ProxyGroup h = ProxyGroup::fromJson(
        Json::parse(R"({"name": "G", "type": "select", "include-all": false, "include-all-proxies": true})"));
    EXPECT_EQ(h.includeAllProxies, true);
    EXPECT_FALSE(h.includeAllProviders.has_value());
}

TEST(ProxyGroup, RejectsMalformedOptions) {
    // Name and type are required, and enum values must match their stored spelling exactly, so
    // "Selector" fails where "select" works. Lists and maps are checked entry by entry: a single
    // number among the proxies refuses the group.
    for (const char* text : {
             R"({"type": "select"})",
             R"({"name": 1, "type": "select"})",
             R"({"name": "G"})",
             R"({"name": "G", "type": "Selector"})",
             R"({"name": "G", "type": "smart"})",
             R"({"name": "G", "type": "load-balance", "strategy": "random"})",
             R"({"name": "G", "type": "select", "proxies": ["a", 1]})",
             R"({"name": "G", "type": "select", "use-position": {"a": "1"}})",
             R"({"name": "G", "type": "select", "lazy": "yes"})",
         }) {
        EXPECT_THROW(ProxyGroup::fromJson(Json::parse(text)), JsonReadError) << text;
    }
}

TEST(ProxyGroup, DefinitionWritesOnlyWhatApplies) {
    struct Case {
        const char* name;
        ProxyGroup group;
        const char* expected;
    };
    // For a select group the tolerance does not apply and is left out, as are the empty address,
    // the empty proxy list and the false `includeAllProxies`. The false `lazy` is kept, so false
    // is not dropped in general.
    ProxyGroup select = makeProxyGroup("S", GroupType::Selector);
    select.tolerance = 150;
    select.defaultSelected = "a";
    select.url = "";
    select.proxies = std::vector<std::string>{};
    select.lazy = false;
    select.includeAllProxies = false;
    select.includeAllProviders = true;
    // Here the tolerance applies and is written even at 0, while the default selection, which the
    // select group keeps, is left out.
    ProxyGroup urlTest = makeProxyGroup("U", GroupType::URLTest);
    urlTest.tolerance = 0;
    urlTest.defaultSelected = "a";
    urlTest.hidden = false;
    // The hash key is dropped for round-robin alone. The two copies below differ just in their
    // strategy, and both keep the key.
    ProxyGroup roundRobin = makeProxyGroup("L", GroupType::LoadBalance);
    roundRobin.strategy = LoadBalanceStrategy::roundRobin;
    roundRobin.hashKey = "k";
    ProxyGroup sticky = roundRobin;
    sticky.strategy = LoadBalanceStrategy::stickySessions;
    ProxyGroup noStrategy = roundRobin;
    noStrategy.strategy.reset();
    ProxyGroup positions = makeProxyGroup("P", GroupType::Fallback);
    positions.proxies = std::vector<std::string>{"x", "y", "z"};
    positions.use = std::vector<std::string>{"A", "B"};
    // With three proxies the valid positions are 0 to 2. C is dropped because it is not in `use`,
    // A because 5 is out of range, and B is raised from -2 to 0, which leaves {"B":0}.
    positions.usePosition = OrderedMap<std::int64_t>{{"C", 0}, {"A", 5}, {"B", -2}};
    // These three are for the application's own bookkeeping and must not show up in the
    // definition.
    positions.profileId = 1;
    positions.order = "a0";
    positions.memberLayout = std::vector<std::string>{"x"};

    Case cases[] = {
        {"select", select,
         R"({"name":"S","type":"select","lazy":false,"include-all-providers":true,"default-selected":"a"})"},
        {"url-test", urlTest, R"({"name":"U","type":"url-test","hidden":false,"tolerance":0})"},
        {"round-robin", roundRobin, R"({"name":"L","type":"load-balance","strategy":"round-robin"})"},
        {"sticky", sticky,
         R"({"name":"L","type":"load-balance","strategy":"sticky-sessions","hash-key":"k"})"},
        {"no strategy", noStrategy, R"({"name":"L","type":"load-balance","hash-key":"k"})"},
        {"positions", positions,
         R"({"name":"P","type":"fallback","proxies":["x","y","z"],"use":["A","B"],"use-position":{"B":0}})"},
    };
    // Comparing the dumped text instead of the parsed values also pins the order of the keys.
    for (const auto& c : cases)
        EXPECT_EQ(c.group.definition().dump(), c.expected) << c.name;
}

TEST(ProxyGroup, EffectiveUsePosition) {
    ProxyGroup g = makeProxyGroup("G");
    EXPECT_FALSE(g.effectiveUsePosition());
    // A position needs its provider in `use` and at least one proxy to count against. Position 0
    // becomes valid once the single proxy "x" makes the range 0 to 0.
    g.use = std::vector<std::string>{"A"};
    g.usePosition = OrderedMap<std::int64_t>{{"A", 0}};
    EXPECT_FALSE(g.effectiveUsePosition()); // no proxies: position 0 is out of range
    g.proxies = std::vector<std::string>{"x"};
    EXPECT_EQ(g.effectiveUsePosition(), (OrderedMap<std::int64_t>{{"A", 0}}));
}

TEST(Proxy, ReadsTheCoreEntry) {
    // Unknown keys such as `udp` are ignored on reading and do not come back on writing. A missing
    // `now` is written as null, and the search fields cover name and type but not the provider.
    Proxy p =
        fromJson<Proxy>(Json::parse(R"({"name": "N", "type": "T", "provider-name": "P", "udp": true})"));
    EXPECT_EQ(p, (Proxy{"N", "T", std::nullopt, "P"}));
    EXPECT_EQ(toJson(p).dump(), R"({"name":"N","type":"T","now":null,"provider-name":"P"})");
    EXPECT_EQ(p.searchFields(), (std::vector<std::string>{"N", "T"}));
    EXPECT_THROW(fromJson<Proxy>(Json::parse(R"({"name": "N"})")), JsonReadError);
    EXPECT_THROW(fromJson<Proxy>(Json::parse(R"({"name": "N", "type": 3})")), JsonReadError);
}

TEST(CustomProxy, WritesEmptyOptionsByNameAndMasksTheEntry) {
    // The two empty options are written by their enumerator names and in the order they were
    // added. JSON keeps the password, since the definition has to be restored from it; the text
    // form must not contain it.
    CustomProxy proxy{5, Json::parse(R"({"name": "mine", "password": "hunter2"})"), "a1",
                      KeySet<ProxyField>{ProxyField::skipCertVerify, ProxyField::password}};
    EXPECT_EQ(toJson(proxy).dump(),
              R"({"id":5,"definition":{"name":"mine","password":"hunter2"},"order":"a1",)"
              R"("emptyOptions":["skipCertVerify","password"]})");
    EXPECT_EQ(toString(proxy).find("hunter2"), std::string::npos);
}

TEST(CustomIssue, TextForm) {
    // The issue is built from one of its alternatives, and the text form must name that
    // alternative along with its fields.
    CustomIssue issue = DialerLoopIssue{"a", "b"};
    EXPECT_EQ(toString(issue), "CustomIssue.dialerLoop(proxy: a, target: b)");
    EXPECT_EQ(toString(ProxyDialer{1, 2, "G"}), "ProxyDialer(profileId: 1, proxyId: 2, target: G)");
}

} // namespace
} // namespace orbelle
