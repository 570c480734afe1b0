// The core's time-synchronisation, sniffer and MITM sections.
#pragma once

#include "app/enum/enum.h"
#include "app/enum/override_key.h"
#include "app/models/endpoints.h"
#include "app/models/key_set.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// Wire names are the member names unless the record table below gives another with key(). An empty
// text here never reaches the override map, even when its key is selected, because ntpOverrideJson
// names no keys to keep when empty; false and 0 do pass.
struct Ntp {
    bool enable = false;
    std::string server = endpoints::kNtpServer;
    // 123 is the standard NTP port.
    std::int64_t port = 123;
    std::int64_t interval = 30;
    std::string dialerProxy;
    bool writeToSystem = false;
    bool operator==(const Ntp&) const = default;

    static Ntp safeNtpFromJson(const Json& json); // label "ntp config"
};
ORBELLE_RECORD(Ntp, ORBELLE_FIELD(enable), ORBELLE_FIELD(server), ORBELLE_FIELD(port),
               ORBELLE_FIELD(interval), ORBELLE_FIELD(dialerProxy).key("dialer-proxy"),
               ORBELLE_FIELD(writeToSystem).key("write-to-system"))

struct SnifferConfig {
    std::vector<std::string> ports; // numbers read as their text ("443")
    // Three states: true, false, or unset. Unset is left out of the JSON, so a default config says
    // nothing about the destination.
    std::optional<bool> overrideDest;
    bool operator==(const SnifferConfig&) const = default;
};
// Replaces the whole list. A value that is not a list throws before the old ports are cleared;
// elements are turned to text without checking that they are port numbers.
void readSnifferPorts(const Json& json, std::vector<std::string>& ports);
ORBELLE_RECORD(SnifferConfig, ORBELLE_FIELD(ports).readWith(readSnifferPorts),
               ORBELLE_FIELD(overrideDest).key("override-destination").omitNull())

using SnifferMap = OrderedMap<SnifferConfig>; // protocol name -> config

struct Sniffer {
    bool enable = false;
    // The setting for the section as a whole; each protocol's own config has an optional one with
    // the same wire name.
    bool overrideDest = true;
    bool forceDnsMapping = true;
    bool parsePureIp = true;
    // This list and the three after it vanish from the override map when empty, so selecting their
    // key cannot blank a profile's list.
    std::vector<std::string> forceDomain;
    std::vector<std::string> skipDomain;
    std::vector<std::string> skipSrcAddress;
    std::vector<std::string> skipDstAddress;
    // snifferOverrideJson looks up "HTTP", "TLS" and "QUIC" exactly as spelt; an entry stored as
    // "tls" is not found there and the default is written instead.
    SnifferMap sniff;
    bool operator==(const Sniffer&) const = default;

    static Sniffer safeSnifferFromJson(const Json& json); // label "sniffer config"
};
ORBELLE_RECORD(Sniffer, ORBELLE_FIELD(enable), ORBELLE_FIELD(overrideDest).key("override-destination"),
               ORBELLE_FIELD(forceDnsMapping).key("force-dns-mapping"),
               ORBELLE_FIELD(parsePureIp).key("parse-pure-ip"),
               ORBELLE_FIELD(forceDomain).key("force-domain"), ORBELLE_FIELD(skipDomain).key("skip-domain"),
               ORBELLE_FIELD(skipSrcAddress).key("skip-src-address"),
               ORBELLE_FIELD(skipDstAddress).key("skip-dst-address"), ORBELLE_FIELD(sniff))

struct Mitm {
    bool enable = false;
    // Does not reach the core block: mitmCoreJson removes it and writes the hostname list of
    // MitmRules under the same key.
    std::vector<std::string> hostname;
    bool skipServerCertVerify = false;
    bool autoQuicBlock = true;
    bool h2 = false;
    // Takes precedence over trustedFingerprint, which is then sent as an empty text.
    bool decryptUntrusted = false;
    // Having a value is enough to turn "decrypt-tls" on, even with decryptUntrusted off.
    std::optional<std::string> trustedFingerprint;
    // Stays out of the core block and is reset by PatchClashConfig::setupOnly.
    bool capture = false;
    // Sent inside "limits" rather than at the top level.
    std::optional<std::int64_t> captureEntries;
    bool operator==(const Mitm&) const = default;
};
ORBELLE_RECORD(Mitm, ORBELLE_FIELD(enable), ORBELLE_FIELD(hostname),
               ORBELLE_FIELD(skipServerCertVerify).key("skip-server-cert-verify"),
               ORBELLE_FIELD(autoQuicBlock).key("auto-quic-block"), ORBELLE_FIELD(h2),
               ORBELLE_FIELD(decryptUntrusted).key("decrypt-untrusted"),
               ORBELLE_FIELD(trustedFingerprint).key("trusted-fingerprint"), ORBELLE_FIELD(capture),
               ORBELLE_FIELD(captureEntries).key("capture-entries"))

// The six rule lists that go with the MITM block.
struct MitmRules {
    std::vector<std::string> hostname;
    std::vector<std::string> urlRewrite;
    std::vector<std::string> headerRewrite;
    std::vector<std::string> bodyRewrite;
    std::vector<std::string> mapLocal;
    std::vector<std::string> script;
    bool operator==(const MitmRules&) const = default;
    // The reference points into this record, so it must not outlive it. Writing through it changes
    // the matching member.
    std::vector<std::string>& list(MitmList which);
    const std::vector<std::string>& list(MitmList which) const;
};
// mitmCoreJson copies these keys to the top level of the core block, after the Mitm fields. A key
// shared with Mitm would therefore replace that field's value, as "hostname" does.
ORBELLE_RECORD(MitmRules, ORBELLE_FIELD(hostname), ORBELLE_FIELD(urlRewrite).key("url-rewrite"),
               ORBELLE_FIELD(headerRewrite).key("header-rewrite"),
               ORBELLE_FIELD(bodyRewrite).key("body-rewrite"), ORBELLE_FIELD(mapLocal).key("map-local"),
               ORBELLE_FIELD(script))

Json ntpOverrideJson(const Ntp& ntp, const KeySet<NtpOverrideKey>& keys);
// When "sniff" is selected, the result carries all three known protocols, not just those stored in
// the record.
Json snifferOverrideJson(const Sniffer& sniffer, const KeySet<SnifferOverrideKey>& keys);
// A profile's sniffer section with the override applied (protocols matched case-insensitively;
// the older "sniffing" list form of the base is understood).
Json mergeSnifferOverride(const Json& base, const Json& override);
// The core's "mitm" block.
Json mitmCoreJson(const Mitm& mitm, const MitmRules& rules);

} // namespace orbelle
