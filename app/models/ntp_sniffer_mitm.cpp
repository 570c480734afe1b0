/*
 * Converts the time, sniffer and MITM records to and from JSON. For an override, a record is first
 * written out whole and then cut down to the keys the user selected, so selection works on wire
 * names rather than members. mergeSnifferOverride lays such a partial map over a profile's
 * section, protocol by protocol inside "sniff" and key by key elsewhere. The MITM block is built
 * from the settings and the rule lists together, with some fields derived and fixed limits added.
 */
#include "app/models/ntp_sniffer_mitm.h"
#include "app/common/number_text.h"

#include "app/models/override_select.h"
#include "app/models/tolerant_decode.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace orbelle {
namespace {

// Strings come back without the quotes that dump() would put round them. Integers, booleans and
// null use their JSON text, so 443 gives "443".
std::string jsonScalarText(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) {
        std::string out;
        appendRecordDouble(out, v.get<double>());
        return out;
    }
    return v.dump();
}

std::string upper(const std::string& s) {
    return QString::fromStdString(s).toUpper().toStdString();
}

// A non-empty "sniff" map wins. Otherwise each name in the "sniffing" list becomes an upper-case
// key holding the whole port whitelist: ["tls"] with whitelist [443] gives {"TLS": {"ports":
// [443]}}.
Json rawSniff(const Json& base) {
    auto sniff = base.find("sniff");
    if (sniff != base.end() && sniff->is_object() && !sniff->empty()) return *sniff;
    auto sniffing = base.find("sniffing");
    if (sniffing == base.end() || !sniffing->is_array()) return Json::object();
    Json out = Json::object();
    auto whitelist = base.find("port-whitelist");
    for (const auto& protocol : *sniffing) {
        Json entry = Json::object();
        if (whitelist != base.end() && whitelist->is_array()) entry["ports"] = *whitelist;
        out[upper(jsonScalarText(protocol))] = std::move(entry);
    }
    return out;
}

} // namespace

void readSnifferPorts(const Json& json, std::vector<std::string>& ports) {
    if (!json.is_array()) rec::typeError(json, "List");
    ports.clear();
    for (const auto& p : json)
        ports.push_back(jsonScalarText(p));
}

Ntp Ntp::safeNtpFromJson(const Json& json) {
    return decodeSalvaging<Ntp>("ntp config", json);
}
Sniffer Sniffer::safeSnifferFromJson(const Json& json) {
    return decodeSalvaging<Sniffer>("sniffer config", json);
}

namespace {

// The lists in the order of MitmList.
constexpr std::vector<std::string> MitmRules::*kMitmLists[] = {
    &MitmRules::hostname,    &MitmRules::urlRewrite, &MitmRules::headerRewrite,
    &MitmRules::bodyRewrite, &MitmRules::mapLocal,   &MitmRules::script,
};
// Checks the count alone; the order must be kept in step by hand, because list() indexes by enum
// value.
static_assert(std::size(kMitmLists) == enumValues<MitmList>().size());

} // namespace

// A value outside the table falls back to hostname, so the reference always names a real member.
std::vector<std::string>& MitmRules::list(MitmList which) {
    const auto index = static_cast<std::size_t>(which);
    return this->*(index < std::size(kMitmLists) ? kMitmLists[index] : &MitmRules::hostname);
}

// Casting const away is fine here because the other overload just picks a member and writes
// nothing.
const std::vector<std::string>& MitmRules::list(MitmList which) const {
    return const_cast<MitmRules*>(this)->list(which);
}

Json ntpOverrideJson(const Ntp& ntp, const KeySet<NtpOverrideKey>& keys) {
    return overrideJsonFor(toJson(ntp), keys);
}

Json snifferOverrideJson(const Sniffer& sniffer, const KeySet<SnifferOverrideKey>& keys) {
    Json source = toJson(sniffer);
    Json sniff = Json::object();
    // Exactly these three protocols are written, matched by exact spelling. A missing one gets a
    // default config and other names are left out, so the map is never empty and overrideJson does
    // not drop it.
    for (const char* protocol : {"HTTP", "TLS", "QUIC"}) {
        auto it = std::find_if(sniffer.sniff.begin(), sniffer.sniff.end(),
                               [&](const auto& entry) { return entry.first == protocol; });
        sniff[protocol] = toJson(it == sniffer.sniff.end() ? SnifferConfig{} : it->second);
    }
    source["sniff"] = std::move(sniff);
    return overrideJsonFor(source, keys);
}

Json mergeSnifferOverride(const Json& base, const Json& override) {
    const Json original = base.is_object() ? base : Json::object();
    Json result = original;
    if (!override.is_object()) return result;
    for (const auto& [key, value] : override.items()) {
        if (key != "sniff" || !value.is_object()) {
            result[key] = value;
            continue;
        }
        // Names are compared in upper case: base "tls" gives way to override "TLS" instead of
        // standing beside it, while a base "HTTP" the override does not name stays.
        std::vector<std::string> named;
        for (const auto& [protocol, _] : value.items())
            named.push_back(upper(protocol));
        Json merged = Json::object();
        // Kept in a local because items() refers to the object it iterates.
        const Json baseProtocols = rawSniff(original);
        for (const auto& [protocol, config] : baseProtocols.items())
            if (std::find(named.begin(), named.end(), upper(protocol)) == named.end())
                merged[protocol] = config;
        for (const auto& [protocol, config] : value.items())
            merged[protocol] = config;
        result["sniff"] = std::move(merged);
    }
    return result;
}

Json mitmCoreJson(const Mitm& mitm, const MitmRules& rules) {
    Json out = toJson(mitm);
    // "hostname" returns from the rule lists below; the trust settings return as the two derived
    // fields, and "capture-entries" as a limit.
    for (const char* k :
         {"hostname", "decrypt-untrusted", "trusted-fingerprint", "capture", "capture-entries"})
        out.erase(k);
    const Json lists = toJson(rules);
    for (const auto& [k, v] : lists.items())
        out[k] = v;
    out["decrypt-tls"] = mitm.decryptUntrusted || mitm.trustedFingerprint.has_value();
    // Decrypting for untrusted clients blanks the fingerprint: with the flag on and "AB" stored,
    // "decrypt-tls" is true and "ca-fingerprint" is "".
    out["ca-fingerprint"] = mitm.decryptUntrusted ? std::string() : mitm.trustedFingerprint.value_or("");
    Json limits = Json::object();
    limits["max-body-size"] = 4194304;
    limits["body-buffer"] = 33554432;
    limits["certificate-cache"] = 1024;
    limits["script-concurrency"] = 4;
    limits["script-memory"] = 268435456;
    // The one limit that follows the settings; unset means 2000.
    limits["capture-entries"] = mitm.captureEntries.value_or(2000);
    limits["capture-bytes"] = 67108864;
    out["limits"] = std::move(limits);
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(Ntp)
ORBELLE_RECORD_CODEC(SnifferConfig)
ORBELLE_RECORD_CODEC(Sniffer)
ORBELLE_RECORD_CODEC(Mitm)
ORBELLE_RECORD_CODEC(MitmRules)
} // namespace orbelle
