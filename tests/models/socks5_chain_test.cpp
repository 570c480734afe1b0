/*
 * Checks the settings of a SOCKS5 exit and the rewriting of a proxy configuration so that its
 * nodes are used through that exit. The first half covers the settings alone: which problem is
 * reported first, the JSON form, and a printed form that hides the password. The second half
 * passes small configurations to applySocks5Chain, which edits them in place. An enabled chain
 * splits a node into a visible exit entry and a renamed original, a blocked chain turns nodes into
 * rejects, and a node list it cannot work with throws.
 */
#include "app/models/socks5_chain.h"

#include "app/common/errors.h"
#include "app/common/yaml.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

// Builds an enabled configuration. The defaults for port, user and password are valid, so a case
// that names only a host tests the host alone.
Socks5ChainConfig chain(std::string host, std::int64_t port = 1080, std::string user = "",
                        std::string pass = "") {
    return {true, std::move(host), port, std::move(user), std::move(pass)};
}

TEST(Socks5ChainConfig, IssueFindsTheFirstProblem) {
    struct Case {
        Socks5ChainConfig config;
        std::optional<Socks5ChainIssue> issue;
    };
    // One byte past the longest accepted credential. The SOCKS5 username and password exchange
    // stores each length in a single byte, so 255 passes and 256 does not.
    const std::string longName(256, 'u');
    // The empty host with port 0 is wrong twice and expects port, which fixes the order: port is
    // checked before host. Spaces around a host are tolerated but not inside it, and a colon is
    // accepted in an IPv6 address but not as a port suffix such as h:8080. User and password must
    // be given together or both left empty.
    const Case cases[] = {
        {chain("exit.example.com"), std::nullopt},
        {chain(" Exit-1.Example.com "), std::nullopt},
        {chain("203.0.113.5", 65535), std::nullopt},
        {chain("[2001:db8::1]"), std::nullopt},
        {chain("2001:db8::1"), std::nullopt},
        {chain("h", 1, "user", "pass"), std::nullopt},
        {chain("h", 1080, std::string(255, 'u'), "p"), std::nullopt},
        {chain("", 0), Socks5ChainIssue::port},
        {chain("h", 65536), Socks5ChainIssue::port},
        {chain("  "), Socks5ChainIssue::host},
        {chain("socks5://h"), Socks5ChainIssue::host},
        {chain("h/path"), Socks5ChainIssue::host},
        {chain("user@h"), Socks5ChainIssue::host},
        {chain("h?x"), Socks5ChainIssue::host},
        {chain("two words"), Socks5ChainIssue::host},
        {chain("h:8080"), Socks5ChainIssue::host},
        {chain("[not-an-ip]"), Socks5ChainIssue::host},
        // A bracket outside the one pair around the host would be dropped on the way to the core,
        // which would then dial another host than the one stored.
        {chain("[1.2.3.4"), Socks5ChainIssue::host},
        {chain("1.2[.3.4"), Socks5ChainIssue::host},
        {chain("[::1"), Socks5ChainIssue::host},
        {chain("::1]"), Socks5ChainIssue::host},
        {chain("[[::1]]"), Socks5ChainIssue::host},
        {chain("[]"), Socks5ChainIssue::host},
        {chain("bücher.example"), Socks5ChainIssue::host},
        {chain("h", 1080, "user", ""), Socks5ChainIssue::authentication},
        {chain("h", 1080, "", "pass"), Socks5ChainIssue::authentication},
        {chain("h", 1080, longName, "p"), Socks5ChainIssue::authentication},
        {chain("h", 1080, "u", longName), Socks5ChainIssue::authentication},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.config.issue(), c.issue) << toString(c.config);
}

TEST(Socks5ChainConfig, JsonFormAndHiddenPassword) {
    Socks5ChainConfig c = chain("h", 1081, "u", "secret");
    // Comparing the dumped text rather than the parsed values also pins the order of the keys. The
    // password is written in full here, unlike in toString.
    EXPECT_EQ(toJson(c).dump(),
              R"({"enabled":true,"host":"h","port":1081,"username":"u","password":"secret"})");
    EXPECT_EQ(fromJson<Socks5ChainConfig>(toJson(c)), c);
    EXPECT_EQ(toString(c),
              "Socks5ChainConfig(enabled: true, host: h, port: 1081, username: u, password: ***)");
    EXPECT_FALSE(c.withEnabled(false).enabled);

    EXPECT_EQ(fromJson<Socks5ChainConfig>(Json::object()), Socks5ChainConfig{});
    // Reading is lenient in places: a non-boolean enabled counts as false, a null host is
    // accepted, and a fractional port is cut, 2000.9 to 2000.
    auto read = fromJson<Socks5ChainConfig>(Json::parse(R"({"enabled":"yes","host":null,"port":2000.9})"));
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.port, 2000);
    // 1e30 does not fit a 64-bit integer. Reading it must not throw, and must leave a port that
    // issue() still rejects.
    EXPECT_EQ(fromJson<Socks5ChainConfig>(Json::parse(R"({"port":1e30})")).issue(), Socks5ChainIssue::port);
    // Leniency ends here: a host that is a number, or a port that is a string, is an error even if
    // its digits would make a valid port.
    EXPECT_THROW(fromJson<Socks5ChainConfig>(Json::parse(R"({"host":5})")), JsonReadError);
    EXPECT_THROW(fromJson<Socks5ChainConfig>(Json::parse(R"({"port":"1080"})")), JsonReadError);
}

// The server is derived from the name, so "HK 1" gets "HK 1.example" and an original node can
// still be recognised after it has been renamed.
Json node(const std::string& name) {
    return {{"name", name}, {"type", "trojan"}, {"server", name + ".example"}};
}

TEST(ApplySocks5Chain, ChainsEveryNodeThroughTheExit) {
    Json config = {
        {"proxies", Json::array({node("HK 1"), node("JP 2")})},
        {"proxy-groups", Json::array({{{"name", "Auto"}, {"proxies", Json::array({"HK 1", "JP 2"})}}})}};
    // The spaces and brackets around the host are accepted as input but must be gone from the
    // server value checked below.
    applySocks5Chain(config, chain(" [2001:db8::1] ", 1080, "user", "p\"w"), true);
    const auto& proxies = config["proxies"];
    // Two nodes become four entries: the exits at 0 and 1 under the visible names, then the
    // renamed originals at 2 and 3 in the same order. Because the exits keep the visible names,
    // the names listed in the Auto group still resolve.
    ASSERT_EQ(proxies.size(), 4u);
    const std::string hk = "__orbelle_chain_4380510d45653570fa8d19951ddc3c7e19f2fba30718d50335f5aaad5cc91dd8";
    EXPECT_EQ(
        proxies[0].dump(),
        R"({"name":"HK 1","type":"socks5","server":"2001:db8::1","port":1080,"udp":false,"username":"user",)"
        R"("password":"p\"w","dialer-proxy":")" +
            hk + "\"}");
    EXPECT_EQ(proxies[2]["name"], hk);
    EXPECT_EQ(proxies[1]["name"], "JP 2");
    // The link between exit and original is the hidden name, so both sides must carry exactly the
    // same string.
    EXPECT_EQ(proxies[1]["dialer-proxy"], proxies[3]["name"]);
    EXPECT_EQ(proxies[2]["server"], "HK 1.example");
    EXPECT_EQ(proxies[3]["server"], "JP 2.example");
    // The credentials reach the YAML through the writer, quoted and escaped.
    EXPECT_NE(writeYaml(config).find("password: \"p\\\"w\""), std::string::npos);
}

TEST(ApplySocks5Chain, HiddenNameAvoidsTakenNames) {
    // sha256("a") = ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb
    const std::string hidden =
        "__orbelle_chain_ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
    // The second node already bears the hidden name that the first one would get, which forces a
    // clash.
    Json config = {{"proxies", Json::array({node("a"), node(hidden)})}};
    applySocks5Chain(config, chain("h"), true);
    const auto& proxies = config["proxies"];
    // The clash is settled by appending an underscore, and the exit must point at the adjusted
    // name, or it would dial through the wrong node.
    EXPECT_EQ(proxies[0]["dialer-proxy"], hidden + "_");
    EXPECT_EQ(proxies[2]["name"], hidden + "_");
    EXPECT_FALSE(proxies[0].contains("username"));
    EXPECT_FALSE(proxies[0].contains("password"));
}

TEST(ApplySocks5Chain, BlockedChainRejectsEveryNode) {
    // Two ways to be blocked: a valid chain that is not allowed, and an allowed chain whose port 0
    // is invalid. Both must end in rejects, so that traffic does not leave through the nodes
    // without the exit.
    for (auto [config, allowed] : {std::pair{chain("h"), false}, std::pair{chain("h", 0), true}}) {
        Json c = {{"proxies", Json::array({node("a"), node("b"), node("c")})}};
        applySocks5Chain(c, config, allowed);
        EXPECT_EQ(
            c["proxies"].dump(),
            R"([{"name":"a","type":"reject"},{"name":"b","type":"reject"},{"name":"c","type":"reject"}])");
    }
}

TEST(ApplySocks5Chain, NeedsPlainNodeList) {
    // In order: no node list, an empty one, one that is not an array, a provider beside valid
    // nodes, and a node without a name.
    const Json bad[] = {Json::object(),
                        {{"proxies", Json::array()}},
                        {{"proxies", "x"}},
                        {{"proxies", Json::array({node("a")})}, {"proxy-providers", {{"p", Json::object()}}}},
                        {{"proxies", Json::array({{{"type", "ss"}}})}}};
    // Taken by value because applySocks5Chain edits its argument and the cases are const.
    for (Json c : bad) {
        try {
            applySocks5Chain(c, chain("h"), true);
            ADD_FAILURE() << c.dump();
        } catch (const FormatException& e) {
            EXPECT_STREQ(e.what(), "SOCKS5 chain requires platform node proxies");
        }
    }
    // A disabled chain touches nothing, whatever the configuration holds.
    Json c = {{"proxies", Json::array()}, {"proxy-providers", {{"p", Json::object()}}}};
    // This configuration has an empty list and a provider, so an enabled chain would throw on it.
    const Json before = c;
    applySocks5Chain(c, Socks5ChainConfig{}, true);
    EXPECT_EQ(c, before);
    // An empty provider map is no obstacle.
    Json empty = {{"proxies", Json::array({node("a")})}, {"proxy-providers", Json::object()}};
    applySocks5Chain(empty, chain("h"), true);
    EXPECT_EQ(empty["proxies"].size(), 2u);
}

} // namespace
} // namespace orbelle
