// The application-wide settings of the proxy core: one field per top-level Clash key the application
// controls, plus the override-key sets that say which values replace the profile's own.
#pragma once

#include "app/enum/enum.h"
#include "app/enum/override_key.h"
#include "app/models/dns.h"
#include "app/models/endpoints.h"
#include "app/models/key_set.h"
#include "app/models/ntp_sniffer_mitm.h"
#include "app/models/settings_sections.h"
#include "app/models/tun.h"

#include <optional>
#include <string>

namespace orbelle {

using GeoUrlMap = std::vector<std::pair<GeoResource, std::string>>;
// The reference is to a single shared map that lives until the program ends; the default of
// geoXUrl copies it.
const GeoUrlMap& defaultGeoXUrl();
// "mmdb", "asn", "geoip", "geosite" keyed form.
Json geoUrlRaw(const GeoUrlMap& map);

// GeoUrlMap is a plain vector of pairs: it keeps the order of its entries and does not itself
// prevent duplicates. read() removes them, and in writing the last url of a resource wins, since
// each goes to the same JSON key.
template <> struct JsonCodec<GeoUrlMap> {
    static void write(Json& out, const GeoUrlMap& v) { out = geoUrlRaw(v); }
    // Throws JsonReadError for an unknown resource key or a url that is not a string, naming the
    // key.
    static void read(const Json& in, GeoUrlMap& v);
    // Appends to out in the form "{resource: url, resource: url}", leaving what is already there.
    static void text(std::string& out, const GeoUrlMap& v);
};

// Tolerates unknown texts by falling back to the member's own default; only a value that is not a
// string throws. The next reader works the same way.
void readFindProcessMode(const Json& json, FindProcessMode& v);
void readInterfaceNameMode(const Json& json, InterfaceNameMode& v);

// A plain value: the derived forms below return changed copies, so callers must use the result.
// Default member values matter beyond a fresh install, because setupOnly resets fields to them.
struct PatchClashConfig {
    std::int64_t mixedPort = 7890;
    std::int64_t socksPort = 0;
    std::int64_t port = 0;
    std::int64_t redirPort = 0;
    std::int64_t tproxyPort = 0;
    Mode mode = Mode::rule;
    bool allowLan = false;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    InterfaceNameMode interfaceNameMode = InterfaceNameMode::clear;
    std::string interfaceName;
    std::int64_t keepAliveInterval = 30;
    std::int64_t keepAliveIdle = 15;
    bool disableKeepAlive = false;
    std::int64_t routingMark = 0;
    bool unifiedDelay = true;
    bool tcpConcurrent = true;
    Tun tun;
    Dns dns;
    KeySet<DnsOverrideKey> dnsOverrideKeys;
    // Held apart from tun, together with the set of keys selected from it.
    ProfileTun tunOverride;
    KeySet<TunOverrideKey> tunOverrideKeys;
    GeoUrlMap geoXUrl = defaultGeoXUrl();
    GeodataLoader geodataLoader = GeodataLoader::memconservative;
    std::optional<std::string> globalUa;
    // While this is close, ensureControllerSecret returns a copy with an empty secret.
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    // Kept in the secure store like the listener password: the JSON form always carries "".
    std::string secret;
    OrderedMap<std::string> hosts;
    bool geoAutoUpdate = true;
    std::int64_t geoUpdateInterval = 24;
    // The legacy step compares a stored URL with this same constant, so changing the constant also
    // changes which older settings count as customised.
    std::string testUrl = endpoints::kConnectivityCheckUrl;
    // A fresh config overrides just the unified delay. Stored maps without the key list do not get
    // this default: the legacy step gives them four or five keys first.
    KeySet<GeneralOverrideKey> generalOverrideKeys{GeneralOverrideKey::unifiedDelay};
    Mitm mitm;
    bool operator==(const PatchClashConfig&) const = default;

    // Reads with the legacy steps (DNS keys, TUN override, general keys) first.
    static PatchClashConfig fromJson(const Json& json);
    // Not a full round trip: a config read back from this JSON has no secret, which must be put
    // back from the secure store.
    Json toJson() const;
    // An open controller always has a secret; a closed one keeps none.
    PatchClashConfig ensureControllerSecret() const;
    // Hot-updatable fields reset, so their changes never trigger a full setup.
    PatchClashConfig setupOnly() const;
    // Holds the values of the selected keys except the test URL, which is left out even when
    // selected. Empty texts, lists and maps are left out as well.
    Json generalOverrideJson() const;
};

// Returns the map unchanged when it is not an object or already has the key list.
Json withLegacyGeneralOverrideKeys(const Json& map);

// Throws when the value is not a map; v is assigned just after the decode succeeds.
void readTunOverrideSection(const Json& json, ProfileTun& v);

// These wire names are also spelt out elsewhere: the legacy step looks up "test-url" and
// "general-override-keys", and the override selection finds values by the wire names of its key
// enumeration. A renamed key must change in those places too. Fields with readWith use their own
// reader in place of the usual one for their type.
ORBELLE_RECORD(
    PatchClashConfig, ORBELLE_FIELD(mixedPort).key("mixed-port"), ORBELLE_FIELD(socksPort).key("socks-port"),
    ORBELLE_FIELD(port), ORBELLE_FIELD(redirPort).key("redir-port"),
    ORBELLE_FIELD(tproxyPort).key("tproxy-port"), ORBELLE_FIELD(mode),
    ORBELLE_FIELD(allowLan).key("allow-lan"), ORBELLE_FIELD(logLevel).key("log-level"), ORBELLE_FIELD(ipv6),
    ORBELLE_FIELD(findProcessMode).key("find-process-mode").readWith(readFindProcessMode),
    ORBELLE_FIELD(interfaceNameMode).key("interface-name-mode").readWith(readInterfaceNameMode),
    ORBELLE_FIELD(interfaceName).key("interface-name"),
    ORBELLE_FIELD(keepAliveInterval).key("keep-alive-interval"),
    ORBELLE_FIELD(keepAliveIdle).key("keep-alive-idle"),
    ORBELLE_FIELD(disableKeepAlive).key("disable-keep-alive"), ORBELLE_FIELD(routingMark).key("routing-mark"),
    ORBELLE_FIELD(unifiedDelay).key("unified-delay"), ORBELLE_FIELD(tcpConcurrent).key("tcp-concurrent"),
    ORBELLE_FIELD(tun).readWith(rec::readMapWith<&Tun::safeFormJson>),
    ORBELLE_FIELD(dns).readWith(rec::readMapWith<&Dns::safeDnsFromJson>),
    ORBELLE_FIELD(dnsOverrideKeys).key("dns-override-keys"),
    ORBELLE_FIELD(tunOverride).key("tun-override").readWith(readTunOverrideSection),
    ORBELLE_FIELD(tunOverrideKeys).key("tun-override-keys"), ORBELLE_FIELD(geoXUrl).key("geox-url"),
    ORBELLE_FIELD(geodataLoader).key("geodata-loader"), ORBELLE_FIELD(globalUa).key("global-ua"),
    ORBELLE_FIELD(externalController).key("external-controller"),
    ORBELLE_FIELD(secret).secret().writeWith(writeWithoutPassword), ORBELLE_FIELD(hosts),
    ORBELLE_FIELD(geoAutoUpdate).key("geo-auto-update"),
    ORBELLE_FIELD(geoUpdateInterval).key("geo-update-interval"), ORBELLE_FIELD(testUrl).key("test-url"),
    ORBELLE_FIELD(generalOverrideKeys).key("general-override-keys"), ORBELLE_FIELD(mitm))

} // namespace orbelle
