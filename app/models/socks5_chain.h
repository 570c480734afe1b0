// The user's own SOCKS5 exit behind the service's nodes: its settings and the rewrite of the
// configuration's proxy list that chains every node through it.
#pragma once

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orbelle {

// The first problem found in the settings, checked port first, then host, then authentication.
ORBELLE_ENUM_CLASS(Socks5ChainIssue, host, port, authentication)

struct Socks5ChainConfig {
    bool enabled = false;
    std::string host; // name or address, an IPv6 address possibly in brackets; no scheme, port or path
    std::int64_t port = 1080;
    std::string username; // empty together with the password: allow-list authentication
    std::string password;

    Socks5ChainConfig withEnabled(bool value) const {
        Socks5ChainConfig copy = *this;
        copy.enabled = value;
        return copy;
    }
    std::optional<Socks5ChainIssue> issue() const;

    bool operator==(const Socks5ChainConfig&) const = default;
};
ORBELLE_RECORD(Socks5ChainConfig, ORBELLE_FIELD(enabled), ORBELLE_FIELD(host), ORBELLE_FIELD(port),
               ORBELLE_FIELD(username), ORBELLE_FIELD(password).secret())

// "enabled" is true only for the boolean true; the other keys take their default when missing or
// null and fail with JsonReadError on another type.
template <> struct JsonCodec<Socks5ChainConfig> {
    static void write(Json& out, const Socks5ChainConfig& v) { orbelleRecordWrite(out, v); }
    static void read(const Json& in, Socks5ChainConfig& v);
    static void text(std::string& out, const Socks5ChainConfig& v) { orbelleRecordText(out, v); }
};

// Rewrites config["proxies"] so that each node name leads to the exit, dialled through the node
// under a hidden name. An enabled chain that is not allowed or not usable turns every node into a
// reject outbound. Throws FormatException when the configuration has no plain node list.
void applySocks5Chain(Json& config, const Socks5ChainConfig& chain, bool allowed);

} // namespace orbelle
