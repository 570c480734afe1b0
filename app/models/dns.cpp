/*
 * Decodes DNS settings and builds the partial "dns" map that overrides a profile. For an override
 * the whole record is serialized, its two policy maps are replaced by their split form, and only
 * then are the selected keys picked out. The selection is read from a stored key list, which older
 * settings receive from withLegacyDnsOverrideKeys.
 */
#include "app/models/dns.h"

#include "app/models/override_select.h"
#include "app/models/tolerant_decode.h"

#include <QRegularExpression>
#include <QString>

namespace orbelle {

Dns Dns::safeDnsFromJson(const Json& json) {
    return decodeSalvaging<Dns>("dns config", json);
}

Json splitPolicyServers(const OrderedTextMap& policy) {
    // A run of separators counts as one, so "a, b;c" gives a, b and c. Skipping empty parts keeps
    // a trailing separator from adding an empty server.
    static const QRegularExpression separators("[, ;]+");
    Json out = Json::object();
    for (const auto& [key, value] : policy) {
        const QStringList pieces = QString::fromStdString(value).split(separators, Qt::SkipEmptyParts);
        // With one piece or none the original text is written, so an empty value stays an empty
        // string and does not become an empty list.
        if (pieces.size() > 1) {
            Json list = Json::array();
            for (const auto& p : pieces)
                list.push_back(p.toStdString());
            out[key] = std::move(list);
        } else {
            out[key] = value;
        }
    }
    return out;
}

Json dnsOverrideJson(const Dns& dns, const KeySet<DnsOverrideKey>& keys, bool keepEmpty) {
    Json source = toJson(dns);
    // Must happen before overrideJsonFor, which takes its values from source.
    source["nameserver-policy"] = splitPolicyServers(dns.nameserverPolicy);
    source["proxy-server-nameserver-policy"] = splitPolicyServers(dns.proxyServerNameserverPolicy);
    KeySet<DnsOverrideKey> keep;
    if (keepEmpty) {
        keep = keys;
        // An empty nameserver list gets no exemption, even with keepEmpty.
        keep.erase(DnsOverrideKey::nameserver);
    }
    return overrideJsonFor(source, keys, keep);
}

KeySet<DnsOverrideKey> dnsOverrideKeysFromJson(const Json& list) {
    return keySetFromJson<DnsOverrideKey>(list);
}

Json withLegacyDnsOverrideKeys(const Json& map) {
    // Presence decides, not content: an existing empty key list counts as a choice and is left
    // alone. Running this on its own result therefore changes nothing.
    if (!map.is_object() || map.contains("dns-override-keys") || !map.contains("dns")) return map;
    Json out = map;
    // Deliberately narrower than Dns: fields such as fake-ip-ttl and direct-nameserver are absent,
    // so old settings do not start overriding them.
    out["dns-override-keys"] = Json::array({"enable",
                                            "listen",
                                            "use-hosts",
                                            "use-system-hosts",
                                            "ipv6",
                                            "respect-rules",
                                            "prefer-h3",
                                            "enhanced-mode",
                                            "fake-ip-range",
                                            "fake-ip-filter",
                                            "default-nameserver",
                                            "nameserver-policy",
                                            "nameserver",
                                            "fallback",
                                            "proxy-server-nameserver",
                                            "fallback-filter.geoip",
                                            "fallback-filter.geoip-code",
                                            "fallback-filter.geosite",
                                            "fallback-filter.ipcidr",
                                            "fallback-filter.domain"});
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(FallbackFilter)
ORBELLE_RECORD_CODEC(Dns)
} // namespace orbelle
