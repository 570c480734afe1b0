/*
 * Reads and checks the settings of a SOCKS5 exit and rewrites a configuration's node list so that
 * traffic to each node name leaves through that exit. Reading tolerates odd port numbers and
 * leaves judging them to issue(), which reports the first problem it finds. applySocks5Chain
 * consults issue() itself: a usable chain yields an exit and a hidden node for each entry, an
 * unusable or disallowed one yields reject entries. The new list replaces the old one only at the
 * end, so a FormatException for an unsuitable configuration leaves it as it was.
 */
#include "app/models/socks5_chain.h"

#include "app/common/errors.h"
#include "app/common/string_utils.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

namespace orbelle {
namespace {

constexpr const char* kNeedsNodes = "SOCKS5 chain requires platform node proxies";

// The host without one pair of brackets around the whole of it; none when a bracket stands
// anywhere else, which no address or host name may hold ("[1.2.3.4", "1.2[.3.4", "[::1").
std::optional<std::string> unbracketed(std::string_view s) {
    // Only one pair is removed: "[::1]" becomes "::1", while "[[::1]]" still holds brackets
    // afterwards and gives none.
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
    if (s.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    return std::string(s);
}

// inet_pton returns 1 only for a complete, valid address; 16 bytes are enough for either family.
bool isIpAddress(const std::string& s) {
    unsigned char buf[16];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

// A URI host name: unreserved characters and sub-delimiters only. Anything else would be escaped or
// rejected by a URI parser, so the host would not survive as written.
bool isRegName(std::string_view s) {
    // Neither ":" nor "%" is listed, so "host:1080" and percent escapes are refused.
    static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=";
    for (char c : s) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && kAllowed.find(c) == std::string_view::npos) return false;
    }
    return !s.empty();
}

// The reference points into `entry` and is valid only while that value stays in place.
const std::string& entryName(const Json& entry) {
    if (!entry.is_object()) throw FormatException(kNeedsNodes);
    auto it = entry.find("name");
    if (it == entry.end() || !it->is_string()) throw FormatException(kNeedsNodes);
    return it->get_ref<const std::string&>();
}

std::string readString(const Json& in, const char* key) {
    auto it = in.find(key);
    if (it == in.end() || it->is_null()) return {};
    if (!it->is_string())
        throw JsonReadError(key, std::string("type '") + rec::jsonTypeName(*it) +
                                     "' is not a subtype of type 'String?'");
    return it->get<std::string>();
}

} // namespace

// Replaces the generated reader; write and text in the header still use the record's own
// functions.
void JsonCodec<Socks5ChainConfig>::read(const Json& in, Socks5ChainConfig& v) {
    if (!in.is_object()) rec::typeError(in, "Map");
    auto enabled = in.find("enabled");
    v.enabled = enabled != in.end() && enabled->is_boolean() && enabled->get<bool>();
    v.host = readString(in, "host");
    v.username = readString(in, "username");
    v.password = readString(in, "password");
    auto port = in.find("port");
    if (port == in.end() || port->is_null()) {
        v.port = 1080;
    } else if (port->is_number_float()) {
        // Out-of-range values stay out of range (and so fail the port check) without overflow.
        const double d = std::trunc(port->get<double>());
        constexpr double kLimit = 9.2e18;
        v.port = std::isnan(d) ? 0 : static_cast<std::int64_t>(std::clamp(d, -kLimit, kLimit));
    } else if (port->is_number_unsigned()) {
        v.port = static_cast<std::int64_t>(
            std::min<std::uint64_t>(port->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
    } else if (port->is_number_integer()) {
        v.port = port->get<std::int64_t>();
    } else {
        throw JsonReadError("port", std::string("type '") + rec::jsonTypeName(*port) +
                                        "' is not a subtype of type 'num?'");
    }
}

std::optional<Socks5ChainIssue> Socks5ChainConfig::issue() const {
    if (port < 1 || port > 65535) return Socks5ChainIssue::port;
    const std::string h = trim(host);
    // A colon is let through at this point because IPv6 addresses contain it; the address and name
    // checks below sort out the rest.
    if (h.empty() || h.find_first_of(" \t\n\v\f\r/@?#") != std::string::npos) return Socks5ChainIssue::host;
    const std::optional<std::string> bare = unbracketed(h);
    if (!bare) return Socks5ChainIssue::host;
    // The address test takes the bare form and the name test the bracketed one, so "[::1]" passes
    // while "[example.com]" fails on its brackets.
    if (!isIpAddress(*bare) && !isRegName(h)) return Socks5ChainIssue::host;
    // User name and password must be both set or both empty.
    if (username.empty() != password.empty()) return Socks5ChainIssue::authentication;
    // SOCKS5 user name and password authentication sends each length in a single byte, so 255
    // bytes, not characters, is the limit.
    if (username.size() > 255 || password.size() > 255) return Socks5ChainIssue::authentication;
    return std::nullopt;
}

void applySocks5Chain(Json& config, const Socks5ChainConfig& chain, bool allowed) {
    if (!chain.enabled) return;
    // These checks also apply to a chain that turns out to be blocked, so a configuration without
    // nodes throws in that case too.
    auto proxiesIt = config.find("proxies");
    if (proxiesIt == config.end() || !proxiesIt->is_array() || proxiesIt->empty())
        throw FormatException(kNeedsNodes);
    // Nodes that come from providers are not entries of "proxies", so the rewrite below would not
    // reach them.
    auto providers = config.find("proxy-providers");
    if (providers != config.end() && providers->is_object() && !providers->empty())
        throw FormatException(kNeedsNodes);

    const bool blocked = !allowed || chain.issue().has_value();
    const Json& proxies = *proxiesIt;
    // Holds node and group names alike, since a hidden name must not coincide with either. Filling
    // it also validates every entry before anything is built.
    std::set<std::string, std::less<>> names;
    for (const auto& entry : proxies)
        names.insert(entryName(entry));
    auto groups = config.find("proxy-groups");
    if (groups != config.end() && !groups->is_null()) {
        if (!groups->is_array()) throw FormatException(kNeedsNodes);
        for (const auto& entry : *groups)
            names.insert(entryName(entry));
    }

    // The empty fallback arises only for a host that issue() has refused, and then the chain is
    // blocked and `server` goes unused.
    const std::string server = unbracketed(trim(chain.host)).value_or(std::string());
    Json outbounds = Json::array();
    Json hiddenNodes = Json::array();
    for (const auto& entry : proxies) {
        const std::string& name = entryName(entry);
        // The name is kept, so groups that list the node still find it, but its traffic is
        // rejected instead of leaving without the exit.
        if (blocked) {
            outbounds.push_back({{"name", name}, {"type", "reject"}});
            continue;
        }
        std::string hidden = "__orbelle_chain_" + toSha256(name);
        // Two nodes with the same name have the same hash; the second finds the first one's hidden
        // name taken and gets an extra "_".
        while (names.contains(hidden))
            hidden += '_';
        names.insert(hidden);
        Json node = entry;
        node["name"] = hidden;
        hiddenNodes.push_back(std::move(node));

        // The exit takes over the visible name and dials through the hidden copy. A node "A" thus
        // becomes a socks5 entry "A" whose dialer-proxy names the original node.
        Json exit = Json::object();
        exit["name"] = name;
        exit["type"] = "socks5";
        exit["server"] = server;
        exit["port"] = chain.port;
        exit["udp"] = false;
        if (!chain.username.empty()) exit["username"] = chain.username;
        if (!chain.password.empty()) exit["password"] = chain.password;
        exit["dialer-proxy"] = hidden;
        outbounds.push_back(std::move(exit));
    }
    // Hidden nodes go after all visible entries, which keeps the original order at the front: n
    // nodes give 2n entries, or n when blocked.
    for (auto& node : hiddenNodes)
        outbounds.push_back(std::move(node));
    *proxiesIt = std::move(outbounds);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(Socks5ChainConfig)
} // namespace orbelle
