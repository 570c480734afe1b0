/*
 * Picks the outbound for a host by mode or by the first rule that matches, then follows group
 * selections down to the proxy that carries the connection. routeFor() splits each rule, lets
 * matchKind() test it and hands its target to resolveTarget(), which also records the path taken.
 * The state is only read, so a changed selection shows in the next call.
 */
#include "tools/orbelle-core/router.h"

#include <QHostAddress>
#include <QString>

#include <algorithm>
#include <set>
#include <sstream>

namespace orbelle::standin {
namespace {

// Trims spaces around each field: "DOMAIN, a.com ,Lines" gives three clean fields. An empty rule
// gives none.
std::vector<std::string> splitFields(const std::string& rule) {
    std::vector<std::string> fields;
    std::stringstream in(rule);
    std::string field;
    while (std::getline(in, field, ',')) {
        const auto first = field.find_first_not_of(' ');
        const auto last = field.find_last_not_of(' ');
        fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
    }
    return fields;
}

std::string lower(std::string text) {
    // Taken as unsigned char, because tolower() is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool ipInRange(const std::string& host, const std::string& cidr) {
    const QHostAddress address(QString::fromStdString(host));
    if (address.isNull()) return false;
    const auto subnet = QHostAddress::parseSubnet(QString::fromStdString(cidr));
    // parseSubnet() reports malformed text with a length of -1, which must not match.
    return subnet.second >= 0 && address.isInSubnet(subnet);
}

// The rule's kind as connection records name it, or empty when the rule does not match `host`.
std::string matchKind(const std::vector<std::string>& f, const std::string& host) {
    // Needs at least one field; the caller skips empty rules.
    const std::string& kind = f[0];
    if (kind == "MATCH") return "Match";
    // This check also lets routeFor() read f[2] once a kind other than "Match" comes back.
    if (f.size() < 3) return {};
    const std::string payload = lower(f[1]);
    if (kind == "DOMAIN") return host == payload ? "Domain" : "";
    // The added dot keeps to whole labels: "example.com" matches "a.example.com" but not
    // "notexample.com".
    if (kind == "DOMAIN-SUFFIX")
        return host == payload || (host.size() > payload.size() && host.ends_with("." + payload))
                   ? "DomainSuffix"
                   : "";
    if (kind == "DOMAIN-KEYWORD") return host.find(payload) != std::string::npos ? "DomainKeyword" : "";
    if (kind == "IP-CIDR" || kind == "IP-CIDR6") return ipInRange(host, payload) ? "IPCIDR" : "";
    return {};
}

} // namespace

Route resolveTarget(const CoreState& state, const std::string& name) {
    std::vector<std::string> path;
    std::set<std::string> seen;
    std::string current = name;
    // A repeated name ends the walk, so groups that select each other cannot loop: A to B to A
    // stops with B as the outbound.
    while (seen.insert(current).second) {
        path.push_back(current);
        const auto it = state.proxies.find(current);
        if (it != state.proxies.end() && it->second.value("type", "") == "Relay") break; // carried as a whole
        const std::string next = state.groupNow(current);
        if (next.empty()) break;
        current = next;
    }
    Route route;
    route.outbound = path.back();
    // Reversed, so a path of Lines then Demo is stored as {Demo, Lines}.
    route.chains.assign(path.rbegin(), path.rend());
    return route;
}

Route routeFor(const CoreState& state, const std::string& rawHost) {
    if (state.mode == "direct") return resolveTarget(state, "DIRECT");
    if (state.mode == "global") return resolveTarget(state, "GLOBAL");
    // matchKind() lowers only the rule's payload, so the host must be lowered here.
    const std::string host = lower(rawHost);
    if (state.config.is_object() && state.config.contains("rules") && state.config["rules"].is_array())
        for (const Json& line : state.config["rules"]) {
            if (!line.is_string()) continue;
            const auto f = splitFields(line.get<std::string>());
            if (f.empty()) continue;
            const std::string kind = matchKind(f, host);
            if (kind.empty()) continue;
            // A MATCH rule has no payload, so its target is the second field instead of the third.
            const std::string target = kind == "Match" ? (f.size() > 1 ? f[1] : "") : f[2];
            if (target == "PASS") continue; // hands the connection on to the next rule
            Route route = resolveTarget(state, target);
            route.rule = kind;
            route.rulePayload = kind == "Match" ? "" : f[1];
            return route;
        }
    return resolveTarget(state, "DIRECT"); // no rule matched
}

} // namespace orbelle::standin
