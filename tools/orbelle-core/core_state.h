// Everything the stand-in core remembers between calls: what core.init told it, the configuration
// it runs, proxy selections, run-time settings, listeners, log subscription, traffic, connections and
// providers. Methods (methods.cpp) read and change it; events leave through `push`.
#pragma once

#include "tools/orbelle-core/clash_config.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::standin {

struct ProviderInfo {
    std::string name;
    std::string type;        // "Proxy" or "Rule"
    std::string vehicleType; // "HTTP", "File" or "Inline"
    std::optional<std::string> path;
    long long count = 0;
    std::string updateAt; // ISO-8601
};

class ProxyEngine;

struct CoreState {
    CoreState();
    ~CoreState();
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;

    // core.init
    std::optional<std::string> homeDir;
    long long version = 0;

    // The configuration in force and what the proxy list shows of it.
    Json config;                         // null before the first setup
    std::vector<std::string> order;      // proxy-list order of every name
    std::map<std::string, Json> proxies; // name -> reported object; groups carry "now" and "all"
    Json options = Json::object();       // the CoreOptions of the last setup or update

    // config.update
    std::string mode = "rule";
    std::string logLevel = "info";
    long long mixedPort = 7890;
    Json runtime = Json::object(); // the other hot-update fields as sent, "allow-lan" among them

    bool logging = false;
    std::vector<ProviderInfo> providers;

    // The mixed port, its connections and their counters.
    std::unique_ptr<ProxyEngine> engine;

    // Sends one "message" call with these events (an array of {"type", "data"}).
    std::function<void(const Json& events)> push;

    bool initialized() const { return homeDir.has_value(); }

    // Replaces the running configuration (already validated) and rebuilds proxies and providers;
    // `selected` names the member each selector group should use where it can.
    void apply(Json configuration, const Json& selected);
    // Pushes a log event when logging was started and the level passes the configured one.
    void log(const std::string& level, const std::string& text);
    void event(const std::string& type, Json data);

    // The member a group uses now, following nothing; empty when none.
    std::string groupNow(const std::string& group) const;
};

std::string isoNow();

} // namespace orbelle::standin
