/*
 * Turns a validated configuration into the lists that clients are shown, and sends log lines and
 * events out. apply() rebuilds proxies, order and providers from scratch, while mode, log level,
 * mixed port and runtime settings change only where the new configuration names them. The helpers
 * at the top translate configuration type names into reported ones and rank log levels. Outgoing
 * events pass through event(), which hands them to `push`; log() filters by level before using it.
 */
#include "tools/orbelle-core/core_state.h"

#include "tools/orbelle-core/proxy_engine.h"

#include <QDateTime>

namespace orbelle::standin {
namespace {

// apply() writes these after the file's own proxies, so under an equal name the built-in entry is
// the one that stays.
const std::vector<std::pair<std::string, std::string>> kBuiltInPolicies = {{"DIRECT", "Direct"},
                                                                           {"REJECT", "Reject"},
                                                                           {"REJECT-DROP", "RejectDrop"},
                                                                           {"COMPATIBLE", "Compatible"},
                                                                           {"PASS", "Pass"}};

// An unknown type is reported as written. "Selector" matters beyond display: apply() and
// proxy.select let a member be chosen only for groups of that type.
std::string reportedGroupType(const std::string& type) {
    if (type == "select") return "Selector";
    if (type == "url-test") return "URLTest";
    if (type == "fallback") return "Fallback";
    if (type == "load-balance") return "LoadBalance";
    if (type == "relay") return "Relay";
    return type;
}

std::string reportedProxyType(const std::string& type) {
    static const std::map<std::string, std::string> names = {
        {"ss", "Shadowsocks"},    {"ssr", "ShadowsocksR"},    {"vmess", "Vmess"},
        {"vless", "Vless"},       {"trojan", "Trojan"},       {"socks5", "Socks5"},
        {"http", "Http"},         {"snell", "Snell"},         {"tuic", "Tuic"},
        {"hysteria", "Hysteria"}, {"hysteria2", "Hysteria2"}, {"wireguard", "WireGuard"},
        {"direct", "Direct"},     {"reject", "Reject"},       {"ssh", "Ssh"}};
    auto it = names.find(type);
    return it != names.end() ? it->second : type;
}

// A higher rank is more severe. Unknown names share rank 4 with "silent": as the configured level
// it stops every message, and as a message's level log() refuses it.
int levelRank(const std::string& level) {
    if (level == "debug") return 0;
    if (level == "info") return 1;
    if (level == "warning") return 2;
    if (level == "error") return 3;
    return 4; // silent
}

} // namespace

// The engine is built before `push`, which is declared after it, so the engine's constructor must
// not send events through this state.
CoreState::CoreState() : engine(std::make_unique<ProxyEngine>(*this)) {}

// The engine goes first: closing connections may still log through this state.
CoreState::~CoreState() {
    // Members are destroyed in reverse order of declaration, so without this reset `push` would be
    // gone before the engine shuts down.
    engine.reset();
}

std::string isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// The configuration must have been validated: a group or proxy without a text name or type throws
// here, after the old lists have been cleared.
void CoreState::apply(Json configuration, const Json& selected) {
    config = std::move(configuration);
    order.clear();
    proxies.clear();
    providers.clear();

    // Names are collected beside the map because std::map sorts its keys, while the proxy list has
    // to keep the order of the file.
    std::vector<std::string> groupNames, proxyNames;
    if (config.contains("proxy-groups") && config["proxy-groups"].is_array())
        for (const Json& g : config["proxy-groups"]) {
            const std::string name = g["name"].get<std::string>();
            Json members = g.contains("proxies") && g["proxies"].is_array() ? g["proxies"] : Json::array();
            // A group starts on its first member, or on an empty name if it has none; `selected`
            // may change that further down.
            Json object = {{"name", name},
                           {"type", reportedGroupType(g["type"].get<std::string>())},
                           {"now", members.empty() ? "" : members[0].get<std::string>()},
                           {"all", members},
                           {"hidden", g.value("hidden", false)},
                           {"icon", g.value("icon", "")}};
            if (g.contains("url") && g["url"].is_string()) object["testUrl"] = g["url"];
            proxies[name] = object;
            groupNames.push_back(name);
        }
    if (config.contains("proxies") && config["proxies"].is_array())
        for (const Json& p : config["proxies"]) {
            const std::string name = p["name"].get<std::string>();
            proxies[name] = {{"name", name},
                             {"type", reportedProxyType(p["type"].get<std::string>())},
                             {"udp", p.value("udp", false)},
                             {"history", Json::array()}};
            proxyNames.push_back(name);
        }
    for (const auto& [name, type] : kBuiltInPolicies) {
        proxies[name] = {{"name", name}, {"type", type}, {"udp", true}, {"history", Json::array()}};
        proxyNames.push_back(name);
    }
    // GLOBAL offers everything, as the mode "global" routes through it.
    Json global = Json::array();
    // With one group G and one proxy A, GLOBAL offers G, A and then the five built-in policies.
    // `order` has the same sequence with GLOBAL itself added at the end.
    for (const auto& name : groupNames)
        global.push_back(name);
    for (const auto& name : proxyNames)
        global.push_back(name);
    proxies["GLOBAL"] = {{"name", "GLOBAL"}, {"type", "Selector"}, {"now", "DIRECT"},
                         {"all", global},    {"hidden", false},    {"icon", ""}};
    order = groupNames;
    order.insert(order.end(), proxyNames.begin(), proxyNames.end());
    order.push_back("GLOBAL");

    // GLOBAL is already in the map, so a saved choice for it is restored too. Groups that no
    // longer exist or are not selectable are skipped.
    if (selected.is_object())
        for (const auto& [group, member] : selected.items()) {
            auto it = proxies.find(group);
            if (it == proxies.end() || it->second["type"] != "Selector" || !member.is_string()) continue;
            // A saved member that has left the group matches nothing, and the group keeps its
            // default.
            for (const Json& m : it->second["all"])
                if (m == member) it->second["now"] = member;
        }

    // Appends one entry for each provider under `key`. A missing section or one that is not a
    // mapping adds nothing.
    auto addProviders = [this](const char* key, const char* type) {
        if (!config.contains(key) || !config[key].is_object()) return;
        for (const auto& [name, def] : config[key].items()) {
            ProviderInfo info{name, type, "Inline", std::nullopt, 0, isoNow()};
            if (def.is_object()) {
                const std::string vehicle = def.value("type", "inline");
                info.vehicleType = vehicle == "http" ? "HTTP" : vehicle == "file" ? "File" : "Inline";
                if (def.contains("path") && def["path"].is_string())
                    info.path = def["path"].get<std::string>();
                // Only entries written inline in the configuration are counted; a provider without
                // a payload list reports 0.
                if (def.contains("payload") && def["payload"].is_array())
                    info.count = static_cast<long long>(def["payload"].size());
            }
            providers.push_back(info);
        }
    };
    addProviders("proxy-providers", "Proxy");
    addProviders("rule-providers", "Rule");

    // A key that is absent or of the wrong type leaves the present value alone, so a mode set by
    // config.update survives a configuration that names none.
    if (config.contains("mode") && config["mode"].is_string()) mode = config["mode"].get<std::string>();
    if (config.contains("log-level") && config["log-level"].is_string())
        logLevel = config["log-level"].get<std::string>();
    if (config.contains("mixed-port") && config["mixed-port"].is_number_integer())
        mixedPort = config["mixed-port"].get<long long>();
    // The file's settings of the mixed port replace those of an earlier update.
    for (const char* key : {"allow-lan", "authentication"})
        if (config.contains(key)) runtime[key] = config[key];
}

// With logLevel "info" (1), a "warning" (2) is sent and a "debug" (0) is dropped. Nothing is sent
// before log.start sets `logging`.
void CoreState::log(const std::string& level, const std::string& text) {
    if (!logging || levelRank(level) < levelRank(logLevel) || levelRank(level) >= 4) return;
    event("log", {{"LogLevel", level}, {"Payload", text}, {"dateTime", isoNow()}});
}

// Wraps the single event in an array, the form `push` expects. Without a `push` the event is
// dropped.
void CoreState::event(const std::string& type, Json data) {
    if (push) push(Json::array({{{"type", type}, {"data", std::move(data)}}}));
}

// Plain proxies carry no "now", so they give an empty string just as unknown names do.
std::string CoreState::groupNow(const std::string& group) const {
    auto it = proxies.find(group);
    if (it == proxies.end() || !it->second.contains("now")) return {};
    return it->second["now"].get<std::string>();
}

} // namespace orbelle::standin
