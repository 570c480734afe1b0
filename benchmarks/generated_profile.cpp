/*
 * Builds one large profile as an ordered JSON object: general settings, then proxies, groups and
 * rules, and last a script. Every value is computed from loop indices or constants, so each call
 * gives the same document and timings can be compared between runs. Groups refer to proxies
 * through proxyName and rules refer to groups as "Group N", so the name formats and the three
 * counts have to stay in step or references will point at nothing.
 */
#include "benchmarks/generated_profile.h"
#include "app/common/json.h"

#include <string>

namespace orbelle::bench {
namespace {

constexpr int kProxies = 5000;
constexpr int kGroups = 300;
constexpr int kRules = 30000;

// Names are unique, since i % 5 picks the region and i / 5 + 1 the number within it. For i = 7
// that is "Singapore 2", and as 7 is a multiple of 7 it becomes "Singapore 2 | x2.0".
std::string proxyName(int i) {
    static const char* regions[] = {"香港", "Japan", "Singapore", "United States", "Deutschland"};
    return std::string(regions[i % 5]) + " " + std::to_string(i / 5 + 1) + (i % 7 == 0 ? " | x2.0" : "");
}

} // namespace

Json generatedProfile() {
    Json c = Json::object();
    c["mixed-port"] = 7890;
    c["allow-lan"] = false;
    c["mode"] = "rule";
    c["log-level"] = "info";
    c["external-controller"] = "127.0.0.1:9090";
    // The value holds a real quote and a real backslash, both of which a writer has to escape.
    c["secret"] = "a\"quoted\\secret";
    c["unified-delay"] = true;
    c["keep-alive-interval"] = 15.5;
    c["dns"] = {
        {"enable", true},
        {"ipv6", false},
        {"enhanced-mode", "fake-ip"},
        {"fake-ip-range", "198.18.0.1/16"},
        {"fake-ip-filter", Json::array({"*.lan", "+.local", "rule-set:private"})},
        {"nameserver", Json::array({"https://dns.example/dns-query", "tls://1.1.1.1"})},
        {"nameserver-policy", {{"geosite:cn", Json::array({"223.5.5.5"})}, {"+.corp", "10.0.0.1"}}},
        {"fallback-filter", {{"geoip", true}, {"ipcidr", Json::array()}, {"domain", Json::object()}}}};
    c["tun"] = {
        {"enable", false}, {"stack", "mixed"}, {"mtu", 9000}, {"route-exclude-address", Json::array()}};

    Json proxies = Json::array();
    for (int i = 0; i < kProxies; ++i) {
        Json p = Json::object();
        p["name"] = proxyName(i);
        p["type"] = i % 3 == 0 ? "vmess" : i % 3 == 1 ? "trojan" : "ss";
        p["server"] = "node" + std::to_string(i) + ".edge.example.net";
        p["port"] = 10000 + i % 50000;
        p["udp"] = true;
        if (i % 3 == 0) {
            p["uuid"] = "2f0e7c34-" + std::to_string(100000 + i) + "-4c2b-9c1e-6d2a1f3b5e7d";
            p["alterId"] = 0;
            p["cipher"] = "auto";
            p["network"] = "ws";
            p["ws-opts"] = {{"path", "/ray?ed=2048"},
                            {"headers", {{"Host", "cdn" + std::to_string(i) + ".example"}}}};
        } else if (i % 3 == 1) {
            p["password"] = "pw-" + std::to_string(i * 7919);
            p["sni"] = "sni.example.org";
            p["skip-cert-verify"] = false;
            p["alpn"] = Json::array({"h2", "http/1.1"});
        } else {
            p["cipher"] = "chacha20-ietf-poly1305";
            p["password"] = "ss:" + std::to_string(i);
            p["plugin-opts"] = {{"mode", "websocket"}, {"tls", true}};
        }
        proxies.push_back(std::move(p));
    }
    c["proxies"] = std::move(proxies);

    Json groups = Json::array();
    for (int g = 0; g < kGroups; ++g) {
        // The 40 members are distinct: steps of 13 reach only 507, well below kProxies. The modulo
        // wraps late groups, so group 294 starts at proxy 4998 and goes on with 11.
        Json members = Json::array();
        for (int m = 0; m < 40; ++m)
            members.push_back(proxyName((g * 17 + m * 13) % kProxies));
        if (g % 10 == 0) members.push_back("DIRECT");
        groups.push_back({{"name", "Group " + std::to_string(g)},
                          {"type", g % 4 == 0 ? "select" : "url-test"},
                          {"proxies", std::move(members)},
                          {"url", "https://www.gstatic.com/generate_204"},
                          {"interval", 300},
                          {"tolerance", 50},
                          {"lazy", true}});
    }
    c["proxy-groups"] = std::move(groups);

    Json rules = Json::array();
    static const char* kinds[] = {"DOMAIN-SUFFIX", "DOMAIN", "DOMAIN-KEYWORD", "IP-CIDR", "GEOIP"};
    for (int r = 0; r < kRules; ++r) {
        const char* kind = kinds[r % 5];
        std::string payload = r % 5 == 3   ? "10." + std::to_string(r % 256) + ".0.0/16"
                              : r % 5 == 4 ? "CN"
                                           : "site" + std::to_string(r) + ".example.com";
        std::string line = std::string(kind) + "," + payload + ",Group " + std::to_string(r % kGroups);
        if (r % 5 == 3) line += ",no-resolve";
        rules.push_back(std::move(line));
    }
    // Rules are matched from the top, so the catch-all comes last; it makes 30,001 entries.
    rules.push_back("MATCH,Group 0");
    c["rules"] = std::move(rules);
    c["script"] = {{"code", "def main(ctx, metadata):\n    return \"DIRECT\"\n"}};
    return c;
}

} // namespace orbelle::bench
