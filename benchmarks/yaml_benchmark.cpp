// Writes one large generated core configuration with our writer and with yaml-cpp's general emitter,
// both from the same tree, and reports throughput as MB (10^6 bytes) of YAML produced per second.
#include "common/yaml.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using orbelle::Json;

constexpr int kProxies = 5000;
constexpr int kGroups = 300;
constexpr int kRules = 30000;

std::string proxyName(int i) {
    static const char* regions[] = {"香港", "Japan", "Singapore", "United States", "Deutschland"};
    return std::string(regions[i % 5]) + " " + std::to_string(i / 5 + 1) + (i % 7 == 0 ? " | x2.0" : "");
}

Json makeConfig() {
    Json c = Json::object();
    c["mixed-port"] = 7890;
    c["allow-lan"] = false;
    c["mode"] = "rule";
    c["log-level"] = "info";
    c["external-controller"] = "127.0.0.1:9090";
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
    rules.push_back("MATCH,Group 0");
    c["rules"] = std::move(rules);
    c["script"] = {{"code", "def main(ctx, metadata):\n    return \"DIRECT\"\n"}};
    return c;
}

const Json& config() {
    static const Json c = makeConfig();
    return c;
}

// The same shapes our writer produces: block collections, strings double-quoted or literal.
void emit(YAML::Emitter& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::object:
        if (v.empty()) {
            out << YAML::Flow << YAML::BeginMap << YAML::EndMap;
            return;
        }
        out << YAML::BeginMap;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out << YAML::Key << it.key() << YAML::Value;
            emit(out, *it);
        }
        out << YAML::EndMap;
        return;
    case Json::value_t::array:
        if (v.empty()) {
            out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
            return;
        }
        out << YAML::BeginSeq;
        for (const auto& e : v)
            emit(out, e);
        out << YAML::EndSeq;
        return;
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        if (s.find('\n') != std::string::npos)
            out << YAML::Literal << s;
        else
            out << YAML::DoubleQuoted << s;
        return;
    }
    case Json::value_t::boolean:
        out << v.get<bool>();
        return;
    case Json::value_t::number_integer:
        out << v.get<std::int64_t>();
        return;
    case Json::value_t::number_unsigned:
        out << v.get<std::uint64_t>();
        return;
    case Json::value_t::number_float:
        out << v.get<double>();
        return;
    default:
        out << YAML::Null;
        return;
    }
}

void setThroughput(benchmark::State& state, std::size_t bytes) {
    state.counters["MB"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_OrbelleWriter(benchmark::State& state) {
    const Json& c = config();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = orbelle::writeYaml(c);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    setThroughput(state, bytes);
}
BENCHMARK(BM_OrbelleWriter)->Unit(benchmark::kMillisecond);

void BM_YamlCppEmitter(benchmark::State& state) {
    const Json& c = config();
    std::size_t bytes = 0;
    for (auto _ : state) {
        YAML::Emitter out;
        emit(out, c);
        bytes = out.size();
        benchmark::DoNotOptimize(out.c_str());
    }
    setThroughput(state, bytes);
}
BENCHMARK(BM_YamlCppEmitter)->Unit(benchmark::kMillisecond);

// Both texts must read back as the same document, or the comparison means nothing.
bool sameDocument(const YAML::Node& a, const YAML::Node& b) {
    if (a.Type() != b.Type()) return false;
    switch (a.Type()) {
    case YAML::NodeType::Scalar:
        return a.Scalar() == b.Scalar();
    case YAML::NodeType::Sequence:
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameDocument(a[i], b[i])) return false;
        return true;
    case YAML::NodeType::Map: {
        if (a.size() != b.size()) return false;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib)
            if (!sameDocument(ia->first, ib->first) || !sameDocument(ia->second, ib->second)) return false;
        return true;
    }
    default:
        return true;
    }
}

} // namespace

int main(int argc, char** argv) {
    YAML::Emitter reference;
    emit(reference, config());
    if (!sameDocument(YAML::Load(orbelle::writeYaml(config())), YAML::Load(reference.c_str()))) {
        std::fprintf(stderr, "the two writers disagree on the generated document\n");
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
