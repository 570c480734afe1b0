/*
 * Turns YAML text into JSON and refuses configurations with a broken structure. A file is read
 * whole, yaml-cpp builds a node tree, and toJson walks it recursively, giving unquoted scalars a
 * type by their spelling. The validator then works on the JSON alone, so its type checks depend on
 * how each scalar was classified. Parser errors and failed checks leave as a CoreError with one
 * shared code, while an unreadable file has its own.
 */
#include "tools/orbelle-core/clash_config.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace orbelle::standin {
namespace {

const char* kRejected = "config_rejected";

// Plain scalars are classified by hand: std::regex matches recursively and overflowed the stack on
// one long number-like scalar.
std::size_t digitRun(std::string_view s, std::size_t i, bool hex = false) {
    const std::size_t start = i;
    // The cast matters because std::isdigit is undefined for negative values, which bytes of UTF-8
    // text can be as plain char. An index at or past the end gives a run of 0, so callers need not
    // check first.
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) ||
                            (hex && std::isxdigit(static_cast<unsigned char>(s[i])))))
        ++i;
    return i - start;
}

std::size_t signLength(std::string_view s) {
    return !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
}

// [-+]?(0|[1-9][0-9]*) or 0x[0-9a-fA-F]+
bool isIntegerText(std::string_view s) {
    // The size test keeps a bare 0x from counting as a number. A sign is not accepted before hex,
    // so -0x10 stays text.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x') return digitRun(s, 2, true) == s.size() - 2;
    const std::size_t i = signLength(s);
    const std::size_t n = digitRun(s, i);
    // Leading zeros are refused because strtoll with base 0 would read 010 as octal 8. Such text
    // still passes isRealText, so 010 ends up as the floating-point value 10.
    return n > 0 && i + n == s.size() && (n == 1 || s[i] != '0');
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isRealText(std::string_view s) {
    std::size_t i = signLength(s);
    const std::size_t whole = digitRun(s, i);
    i += whole;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fraction = digitRun(s, i + 1);
        // Digits are needed on at least one side of the dot: 1. and .5 pass, a lone dot does not.
        if (whole == 0 && fraction == 0) return false;
        i += 1 + fraction;
    } else if (whole == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const std::size_t exponent = digitRun(s, i);
        if (exponent == 0) return false;
        i += exponent;
    }
    return i == s.size();
}

Json plainScalar(const std::string& s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    if (isIntegerText(s)) {
        // strtoll reports overflow only through errno and does not reset it on success, so a stale
        // value has to be cleared first. A decimal integer too large for long long falls through
        // and becomes a double; an oversized hex one matches neither form and stays text.
        errno = 0;
        const long long v = std::strtoll(s.c_str(), nullptr, 0);
        if (errno == 0) return v;
    }
    if (isRealText(s)) return std::strtod(s.c_str(), nullptr);
    return s;
}

// Converts depth first. An empty document is a Null node and so becomes JSON null, which
// validateClashConfig later refuses as not being a mapping.
Json toJson(const YAML::Node& node) {
    switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        return nullptr;
    case YAML::NodeType::Scalar:
        // yaml-cpp tags quoted scalars "!": they are text whatever they spell.
        return node.Tag() == "!" ? Json(node.Scalar()) : plainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node)
            out.push_back(toJson(item));
        return out;
    }
    case YAML::NodeType::Map: {
        // Keys become text whatever they look like, so a key 123 is stored as "123", and Json
        // keeps them in document order. If a key comes up twice, the later value replaces the
        // earlier one. A sequence or mapping used as a key makes as() throw, which parseYaml
        // reports as a rejection.
        Json out = Json::object();
        for (const auto& item : node)
            out[item.first.as<std::string>()] = toJson(item.second);
        return out;
    }
    }
    return nullptr;
}

// Does not return. The checks below rely on that: the code after a failed check assumes that the
// check held.
void reject(const std::string& message) {
    throw CoreError(kRejected, message);
}

// A value quoted in a refusal. The configuration is the user's bytes: a broken UTF-8 sequence must
// not turn the refusal into the JSON library's error.
std::string printed(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// These seed the set of taken names, so a group may list DIRECT without declaring it, and a proxy
// or group that calls itself DIRECT is refused as a duplicate.
const std::set<std::string> kBuiltInPolicyNames = {"DIRECT",     "REJECT", "REJECT-DROP",
                                                   "COMPATIBLE", "PASS",   "GLOBAL"};

} // namespace

Json parseYaml(const std::string& text) {
    try {
        return toJson(YAML::Load(text));
    } catch (const YAML::Exception& e) {
        reject(e.what());
    }
    // Not reached, since reject throws, but reject is not marked noreturn and the function needs a
    // return value on this path.
    return nullptr;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CoreError("file_unreadable", "Unable to read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void validateClashConfig(const Json& config) {
    if (!config.is_object()) reject("the configuration is not a mapping");
    // One set holds built-in, proxy and group names together, so a group cannot share its name
    // with a proxy.
    std::set<std::string> names = kBuiltInPolicyNames;
    // A key with nothing after it parses to null and is treated like an absent one.
    if (config.contains("proxies") && !config["proxies"].is_null()) {
        if (!config["proxies"].is_array()) reject("proxies: expected a sequence");
        for (std::size_t i = 0; i < config["proxies"].size(); ++i) {
            const Json& p = config["proxies"][i];
            const std::string where = "proxies[" + std::to_string(i) + "]";
            if (!p.is_object()) reject(where + ": expected a mapping");
            // The name must have stayed text through parsing: an unquoted 123 arrives as a number
            // and is refused here, while a quoted "123" passes.
            if (!p.contains("name") || !p["name"].is_string()) reject(where + ": missing name");
            if (!p.contains("type") || !p["type"].is_string()) reject(where + ": missing type");
            if (!names.insert(p["name"].get<std::string>()).second)
                reject(where + ": duplicate name " + p["name"].get<std::string>());
        }
    }
    std::set<std::string> providers;
    if (config.contains("proxy-providers") && config["proxy-providers"].is_object())
        for (const auto& [name, value] : config["proxy-providers"].items())
            providers.insert(name);
    const Json* groups = nullptr;
    if (config.contains("proxy-groups") && !config["proxy-groups"].is_null()) {
        groups = &config["proxy-groups"];
        if (!groups->is_array()) reject("proxy-groups: expected a sequence");
        // The first pass only checks each group's shape and collects its name. Members wait for
        // the second pass, so a group may list one that is declared further down.
        for (std::size_t i = 0; i < groups->size(); ++i) {
            const Json& g = (*groups)[i];
            const std::string where = "proxy-groups[" + std::to_string(i) + "]";
            if (!g.is_object()) reject(where + ": expected a mapping");
            if (!g.contains("name") || !g["name"].is_string()) reject(where + ": missing name");
            if (!g.contains("type") || !g["type"].is_string()) reject(where + ": missing type");
            if (!names.insert(g["name"].get<std::string>()).second)
                reject(where + ": duplicate name " + g["name"].get<std::string>());
        }
        for (std::size_t i = 0; i < groups->size(); ++i) {
            const Json& g = (*groups)[i];
            if (!g.contains("proxies") || g["proxies"].is_null()) continue;
            if (!g["proxies"].is_array())
                reject("proxy-groups[" + std::to_string(i) + "].proxies: expected a sequence");
            for (const Json& member : g["proxies"]) {
                if (!member.is_string() || !names.count(member.get<std::string>()))
                    reject("proxy group " + g["name"].get<std::string>() + ": unknown member " +
                           (member.is_string() ? member.get<std::string>() : printed(member)));
            }
            if (g.contains("use") && g["use"].is_array())
                for (const Json& use : g["use"])
                    if (!use.is_string() || !providers.count(use.get<std::string>()))
                        reject("proxy group " + g["name"].get<std::string>() + ": unknown provider " +
                               printed(use));
        }
    }
    if (config.contains("rules") && !config["rules"].is_null()) {
        if (!config["rules"].is_array()) reject("rules: expected a sequence");
        // Only the type is checked; what a rule says is not examined.
        for (std::size_t i = 0; i < config["rules"].size(); ++i)
            if (!config["rules"][i].is_string()) reject("rules[" + std::to_string(i) + "]: expected a text");
    }
    if (config.contains("mixed-port") && !config["mixed-port"].is_null()) {
        const Json& port = config["mixed-port"];
        // The integer test comes first because get would throw the JSON library's own error on
        // text. Both 0 and 65535 are accepted; a quoted "7890" is not.
        if (!port.is_number_integer() || port.get<long long>() < 0 || port.get<long long>() > 65535)
            reject("mixed-port: expected a port number");
    }
}

Json loadClashFile(const std::string& path) {
    Json config = parseYaml(readTextFile(path));
    validateClashConfig(config);
    return config;
}

} // namespace orbelle::standin
