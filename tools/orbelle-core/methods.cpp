/*
 * Implements the calls the core answers, as a table from method name to handler. callMethod()
 * looks up the name, runs the handler on the shared CoreState and turns unexpected exceptions into
 * CoreError. Handlers check their arguments, then read or change the state, or pass the work to
 * its engine. core.init has to come before config.setup, which fills the proxy and provider lists
 * that the proxy and provider calls work on.
 */
#include "tools/orbelle-core/methods.h"

#include "tools/orbelle-core/proxy_engine.h"

#include <QCryptographicHash>

#include <filesystem>

namespace orbelle::standin {
namespace {

// Also rejects arguments that are not an object, so a handler that has called this may go on to
// use args.value().
std::string text(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
        throw CoreError("invalid_arguments", std::string("\"") + key + "\" must be text");
    return args[key].get<std::string>();
}

const Json& object(const Json& args) {
    if (!args.is_object()) throw CoreError("invalid_arguments", "arguments must be an object");
    return args;
}

// config.setup depends on this, since setupConfiguration() dereferences homeDir without a check of
// its own.
void requireInit(const CoreState& state) {
    if (!state.initialized()) throw CoreError("core_unavailable", "core.init has not run");
}

std::string sha256Hex(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Takes everything after the first comma: "MATCH,Proxy" gives "Proxy". A rule without a comma
// gives an empty string.
std::string ruleTarget(const std::string& rule) {
    const auto comma = rule.find(',');
    return comma == std::string::npos ? std::string() : rule.substr(comma + 1);
}

bool isMatchRule(const std::string& rule) {
    return rule.rfind("MATCH,", 0) == 0;
}

// The configuration config.setup asks for: the written file, or a profile with an overlay on top.
Json setupConfiguration(const CoreState& state, const Json& args) {
    // Without a base, the file is config.yaml in the home directory, and no overlay or rule
    // changes apply.
    if (!args.contains("base") || args["base"].is_null())
        return loadClashFile((std::filesystem::path(*state.homeDir) / "config.yaml").string());
    const Json& base = args["base"];
    Json config = parseYaml(readTextFile(text(base, "path")));
    if (!config.is_object()) throw CoreError("config_rejected", "the profile is not a mapping");
    const Json overlay = base.contains("overlay") && base["overlay"].is_string()
                             ? parseYaml(base["overlay"].get<std::string>())
                             : Json::object();
    // The overlay replaces whole top-level keys and does not merge inside them: an overlay with
    // "dns" drops the profile's entire "dns" section.
    if (overlay.is_object())
        for (const auto& [key, value] : overlay.items())
            config[key] = value;
    // The profile's MATCH rules are taken out, since a MATCH catches everything and rules appended
    // after it would never be reached. For example, rules [DOMAIN,a,X; MATCH,Y] with default rule
    // DOMAIN,b,X and fallback Z become [DOMAIN,a,X; DOMAIN,b,X; MATCH,Z]. Entries that are not
    // text are kept for validateClashConfig() to judge.
    Json rules = Json::array();
    if (config.contains("rules") && config["rules"].is_array())
        for (const Json& r : config["rules"])
            if (!r.is_string() || !isMatchRule(r.get<std::string>())) rules.push_back(r);
    if (base.contains("default-rules") && base["default-rules"].is_array())
        for (const Json& r : base["default-rules"])
            rules.push_back(r);
    // With no fallback target, the only MATCH left is one the default rules bring.
    const std::string fallback = base.value("fallback-target", "");
    if (!fallback.empty()) rules.push_back("MATCH," + fallback);
    config["rules"] = rules;
    // Validation runs on the merged result, because the overlay and the added rules can name
    // things the profile lacks.
    validateClashConfig(config);
    return config;
}

Json providerJson(const ProviderInfo& p) {
    return {{"name", p.name},
            {"type", p.type},
            {"path", p.path ? Json(*p.path) : Json()},
            {"count", p.count},
            {"subscription-info", nullptr},
            {"vehicle-type", p.vehicleType},
            {"update-at", p.updateAt}};
}

// The reference points into state.providers and is good only until apply() rebuilds that list.
// Proxy providers are listed first, so one of them wins over a rule provider of the same name.
ProviderInfo& findProvider(CoreState& state, const std::string& name) {
    for (auto& p : state.providers)
        if (p.name == name) return p;
    throw CoreError("provider_not_found", "No provider named " + name);
}

// Compiles nothing to disk: it reads a local YAML rule set and reports which behavior its entries
// call for.
Json ruleSetCompile(const Json& args) {
    std::string url = text(args, "url");
    // Dropping the 7 characters of the prefix leaves an absolute path. If a host name stood there,
    // the result lacks the leading slash and is refused below.
    if (url.rfind("file://", 0) == 0) url = url.substr(7);
    if (url.empty() || url[0] != '/')
        throw CoreError("rule_set_invalid", "the stand-in core compiles only local rule sets");
    Json doc = parseYaml(readTextFile(url));
    // A document without "payload" counts as an empty rule set and gets that error.
    Json payload = doc.is_object() && doc.contains("payload") ? doc["payload"] : Json::array();
    if (!payload.is_array() || payload.empty()) throw CoreError("rule_set_empty", "The rule set is empty");
    bool domain = false, cidr = false, classical = false;
    for (const Json& entry : payload) {
        const std::string line = entry.is_string() ? entry.get<std::string>() : entry.dump();
        // The comma is tested first because a full rule such as an IP-CIDR line holds both a comma
        // and a slash.
        if (line.find(',') != std::string::npos)
            classical = true;
        else if (line.find('/') != std::string::npos)
            cidr = true;
        else
            domain = true;
    }
    // The payload is not empty, so at least one flag is set; past this check exactly one is, and
    // the last case below can only be classical.
    if (int(domain) + int(cidr) + int(classical) > 1)
        throw CoreError("rule_set_mixed", "The rule set mixes domains, ranges and rules");
    return {{"behavior", domain ? "domain" : cidr ? "ipcidr" : "classical"}, {"format", "yaml"}};
}

// A handler returns its result, with null where there is nothing to tell, and reports failure by
// throwing CoreError.
std::map<std::string, MethodHandler> buildMethodTable() {
    std::map<std::string, MethodHandler> t;

    t["core.init"] = [](CoreState& s, const Json& args) -> Json {
        // Calling core.init again simply replaces the home directory and version; an existing
        // responses folder is accepted.
        s.homeDir = text(args, "home-dir");
        s.version = args.value("version", 0LL);
        const std::filesystem::path responses = std::filesystem::path(*s.homeDir) / "responses";
        std::filesystem::create_directories(responses);
        // Spilled answers are the user's data: the folder is the user's alone.
        std::filesystem::permissions(responses, std::filesystem::perms::owner_all);
        return nullptr;
    };
    t["core.initialized"] = [](CoreState& s, const Json&) -> Json { return s.initialized(); };
    t["core.gc"] = [](CoreState&, const Json&) -> Json { return nullptr; };
    t["core.memory"] = [](CoreState&, const Json&) -> Json { return 0; };

    t["config.setup"] = [](CoreState& s, const Json& args) -> Json {
        requireInit(s);
        object(args);
        // Everything that can reject the configuration happens here, before apply(), so a refused
        // setup leaves the running one in place.
        Json config = setupConfiguration(s, args);
        s.apply(std::move(config), args.contains("selected-map") ? args["selected-map"] : Json());
        if (args.contains("options") && args["options"].is_object()) s.options = args["options"];
        // The number includes the built-in policies and GLOBAL: one group and two proxies with
        // distinct names are logged as 9.
        s.log("info", "Configuration applied: " + std::to_string(s.proxies.size()) + " proxies and groups");
        // Runs last so that the engine sees the new configuration, port and options together.
        s.engine->reconfigure();
        return nullptr;
    };
    // Changes only the fields that were sent and works before any setup. A later config.setup
    // overrides the mode, log level and port if its configuration names them.
    t["config.update"] = [](CoreState& s, const Json& args) -> Json {
        object(args);
        if (args.contains("mode") && args["mode"].is_string()) s.mode = args["mode"].get<std::string>();
        if (args.contains("log-level") && args["log-level"].is_string())
            s.logLevel = args["log-level"].get<std::string>();
        if (args.contains("mixed-port") && args["mixed-port"].is_number_integer())
            s.mixedPort = args["mixed-port"].get<long long>();
        if (args.contains("options") && args["options"].is_object()) s.options = args["options"];
        // Remaining fields are stored unchecked and merged by key, so those of earlier updates
        // stay until sent again.
        for (const auto& [key, value] : args.items())
            if (key != "mode" && key != "log-level" && key != "mixed-port" && key != "options")
                s.runtime[key] = value;
        // The new log level already applies to this line: after a change to "error" it is not
        // sent.
        s.log("info", "Settings updated: mode " + s.mode);
        s.engine->reconfigure();
        return nullptr;
    };
    // A valid file answers null; an invalid one the reason.
    t["config.validate"] = [](CoreState&, const Json& args) -> Json {
        try {
            loadClashFile(text(args, "path"));
            return nullptr;
        } catch (const CoreError& e) {
            // Only a rejected configuration is an answer; other failures, such as a missing "path"
            // argument, remain errors of the call.
            if (e.code() != "config_rejected") throw;
            return e.what();
        }
    };
    // The real core answers its own reading of the file, which carries the rule lines under "rule"
    // (the application renames the key back); answering the YAML's "rules" lost every rule there.
    t["config.read"] = [](CoreState&, const Json& args) -> Json {
        Json config = parseYaml(readTextFile(text(args, "path")));
        if (!config.is_object()) throw CoreError("config_rejected", "the configuration is not a mapping");
        if (auto rules = config.find("rules"); rules != config.end()) {
            // The lines are moved out before erase() because erasing ends the iterator's life.
            Json lines = std::move(*rules);
            config.erase(rules);
            config["rule"] = std::move(lines);
        }
        return config;
    };
    t["config.decrypt"] = [](CoreState&, const Json& args) -> Json {
        const std::string content = readTextFile(text(args, "path"));
        // Only content that begins with this header is refused; other text is returned unchanged.
        if (content.rfind("-----BEGIN AGE ENCRYPTED FILE-----", 0) == 0)
            throw CoreError("decrypt_failed", "the stand-in core cannot open age-encrypted profiles");
        return content;
    };
    // Describes a profile so that a later config.setup can build on it: config.setup strips the
    // MATCH rules reported here and takes a fallback target to put in their place.
    t["profile.base"] = [](CoreState&, const Json& args) -> Json {
        const std::string content = readTextFile(text(args, "path"));
        Json config = parseYaml(content);
        validateClashConfig(config);
        Json matchRules = Json::array();
        std::string fallback;
        long long rules = 0;
        if (config.contains("rules") && config["rules"].is_array())
            for (const Json& r : config["rules"]) {
                // Counts all rules, the MATCH ones included.
                ++rules;
                if (isMatchRule(r.get<std::string>())) {
                    matchRules.push_back(r);
                    // Each MATCH overwrites the one before, so the last one's target is reported,
                    // and an empty text if there is none.
                    fallback = ruleTarget(r.get<std::string>());
                }
            }
        auto count = [&config](const char* key) -> long long {
            return config.contains(key) && config[key].is_array() ? static_cast<long long>(config[key].size())
                                                                  : 0;
        };
        return {{"config", config},
                {"digest", sha256Hex(content)},
                {"match-rules", matchRules},
                {"fallback-target", fallback},
                {"proxies", count("proxies")},
                {"proxy-groups", count("proxy-groups")},
                {"rules", rules}};
    };
    t["profile.clearEffect"] = [](CoreState&, const Json&) -> Json { return nullptr; };

    t["proxy.list"] = [](CoreState& s, const Json&) -> Json {
        Json proxies = Json::object();
        Json all = Json::array();
        for (const auto& name : s.order) {
            // at() relies on apply() filling `order` and `proxies` together. Before the first
            // setup both are empty, and even the built-in policies are absent.
            proxies[name] = s.proxies.at(name);
            all.push_back(name);
        }
        return {{"proxies", proxies}, {"all", all}};
    };
    // A refused choice is a normal answer with a message and "changed" false, not an error; only
    // missing or mistyped arguments throw.
    t["proxy.select"] = [](CoreState& s, const Json& args) -> Json {
        const std::string group = text(args, "group-name");
        const std::string proxy = text(args, "proxy-name");
        auto it = s.proxies.find(group);
        if (it == s.proxies.end() || !it->second.contains("all"))
            return {{"message", "Group " + group + " not found"}, {"changed", false}};
        if (it->second["type"] != "Selector")
            return {{"message", "Group " + group + " is not selectable"}, {"changed", false}};
        bool member = false;
        for (const Json& m : it->second["all"])
            member = member || m == proxy;
        if (!member) return {{"message", "Proxy " + proxy + " is not in group " + group}, {"changed", false}};
        // Compared before the assignment, so choosing the current member again succeeds with
        // "changed" false and logs nothing.
        const bool changed = it->second["now"] != proxy;
        it->second["now"] = proxy;
        if (changed) s.log("info", "Group " + group + " now uses " + proxy);
        return {{"message", ""}, {"changed", changed}};
    };
    t["proxy.convert"] = [](CoreState&, const Json& args) -> Json {
        Json doc = parseYaml(readTextFile(text(args, "path")));
        // Accepts a whole configuration as well as a bare list of proxies.
        if (doc.is_object() && doc.contains("proxies")) doc = doc["proxies"];
        if (!doc.is_array()) throw CoreError("config_rejected", "no proxies found");
        Json out = Json::array();
        for (const Json& p : doc)
            if (p.is_object()) out.push_back(p);
        return out;
    };

    t["provider.list"] = [](CoreState& s, const Json&) -> Json {
        Json out = Json::array();
        for (const auto& p : s.providers)
            out.push_back(providerJson(p));
        return out;
    };
    // An unknown name gives null here, whereas provider.update throws provider_not_found.
    t["provider.get"] = [](CoreState& s, const Json& args) -> Json {
        const std::string name = text(args, "name");
        for (const auto& p : s.providers)
            if (p.name == name) return providerJson(p);
        return nullptr;
    };
    // Fetches nothing: it renews the time stamp and sends a "loaded" event, which does not depend
    // on log.start.
    t["provider.update"] = [](CoreState& s, const Json& args) -> Json {
        ProviderInfo& p = findProvider(s, text(args, "name"));
        p.updateAt = isoNow();
        s.event("loaded", p.name);
        return nullptr;
    };
    t["ruleSet.compile"] = [](CoreState&, const Json& args) -> Json { return ruleSetCompile(args); };

    t["traffic.current"] = [](CoreState& s, const Json& args) -> Json {
        // The first argument separates the totals from the current figures. The object check comes
        // first because value() throws on anything else, and these calls may come without
        // arguments.
        return s.engine->traffic(false, args.is_object() && args.value("only-proxy", false));
    };
    t["traffic.total"] = [](CoreState& s, const Json& args) -> Json {
        return s.engine->traffic(true, args.is_object() && args.value("only-proxy", false));
    };
    t["traffic.reset"] = [](CoreState& s, const Json&) -> Json {
        s.engine->resetTraffic();
        return nullptr;
    };
    t["connection.list"] = [](CoreState& s, const Json&) -> Json { return s.engine->connectionList(); };
    t["connection.count"] = [](CoreState& s, const Json&) -> Json { return s.engine->connectionCount(); };
    t["connection.close"] = [](CoreState& s, const Json& args) -> Json {
        s.engine->closeConnection(text(args, "id"));
        return nullptr;
    };
    t["connection.closeAll"] = [](CoreState& s, const Json&) -> Json {
        s.engine->closeAll("closed by request");
        return nullptr;
    };
    t["connection.reset"] = [](CoreState& s, const Json&) -> Json {
        // Does the same as connection.closeAll, only with another reason given to the engine.
        s.engine->closeAll("reset");
        return nullptr;
    };
    t["dns.clearCache"] = [](CoreState&, const Json&) -> Json { return nullptr; };
    t["network.changed"] = [](CoreState& s, const Json&) -> Json {
        s.log("info", "Network changed");
        return nullptr;
    };

    t["log.start"] = [](CoreState& s, const Json&) -> Json {
        // Set before the log call, which would otherwise drop its own message. The line still has
        // to pass the configured level.
        s.logging = true;
        s.log("info", "Log stream started");
        return nullptr;
    };
    t["log.stop"] = [](CoreState& s, const Json&) -> Json {
        s.logging = false;
        return nullptr;
    };
    t["listener.start"] = [](CoreState& s, const Json&) -> Json {
        s.engine->start();
        return nullptr;
    };
    t["listener.stop"] = [](CoreState& s, const Json&) -> Json {
        s.engine->stop();
        return nullptr;
    };
    return t;
}

} // namespace

// The table is built on the first call and shared by all later ones.
const std::map<std::string, MethodHandler>& methodTable() {
    static const auto table = buildMethodTable();
    return table;
}

Json callMethod(CoreState& state, const std::string& method, const Json& arguments) {
    auto it = methodTable().find(method);
    if (it == methodTable().end())
        throw CoreError("unknown_method", "The stand-in core does not offer " + method);
    try {
        return it->second(state, arguments);
    } catch (const CoreError&) {
        // Passed on untouched so that the handler's own error code reaches the caller. Other
        // exceptions, such as a JSON value of the wrong type, become "core_error" below.
        throw;
    } catch (const std::exception& e) {
        throw CoreError("core_error", e.what());
    }
}

} // namespace orbelle::standin
