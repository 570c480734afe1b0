// What a user changes in one profile's own Clash configuration: four override sections with their
// selected keys, and the options of the profile's proxy providers.
#pragma once

#include "app/models/dns.h"
#include "app/models/ntp_sniffer_mitm.h"
#include "app/models/proxy_provider_options.h"
#include "app/models/tun.h"

namespace orbelle {

struct ProfileOverrides {
    Dns dns;
    KeySet<DnsOverrideKey> dnsOverrideKeys;
    Ntp ntp;
    KeySet<NtpOverrideKey> ntpOverrideKeys;
    Sniffer sniffer;
    KeySet<SnifferOverrideKey> snifferOverrideKeys;
    ProfileTun tun;
    KeySet<TunOverrideKey> tunOverrideKeys;
    OrderedMap<ProxyProviderOptions> proxyProviders;
    bool operator==(const ProfileOverrides&) const = default;

    static ProfileOverrides fromJson(const Json& json);
    static ProfileOverrides safeFromJson(const Json& json); // label "profile overrides"
    Json toJson() const;
    // The application's TUN override folded in: the profile's pinned values win, keys are united.
    ProfileOverrides overAppTun(const ProfileTun& appTun, const KeySet<TunOverrideKey>& appKeys) const;
};
ORBELLE_RECORD(ProfileOverrides, ORBELLE_FIELD(dns).readWith(rec::readMapWith<&Dns::safeDnsFromJson>),
               ORBELLE_FIELD(dnsOverrideKeys).key("dns-override-keys"),
               ORBELLE_FIELD(ntp).readWith(rec::readMapWith<&Ntp::safeNtpFromJson>),
               ORBELLE_FIELD(ntpOverrideKeys).key("ntp-override-keys"),
               ORBELLE_FIELD(sniffer).readWith(rec::readMapWith<&Sniffer::safeSnifferFromJson>),
               ORBELLE_FIELD(snifferOverrideKeys).key("sniffer-override-keys"),
               ORBELLE_FIELD(tun).readWith(rec::readMapWith<&ProfileTun::safeFromJson>),
               ORBELLE_FIELD(tunOverrideKeys).key("tun-override-keys"),
               ORBELLE_FIELD(proxyProviders).key("proxy-providers"))

} // namespace orbelle
