// Per-provider options of a custom profile: health check, name filters, per-proxy overrides.
#pragma once

#include "app/enum/enum.h"
#include "app/models/record.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle {

// With no field set, or only blank texts, the provider's Clash entry gets no health-check section.
struct ProviderHealthCheck {
    // If this is unset or blank while another field is set, the section gets
    // endpoints::kConnectivityCheckUrl.
    std::optional<std::string> url;
    std::optional<std::int64_t> interval;
    std::optional<std::int64_t> timeout;
    std::optional<bool> lazy;
    std::optional<std::string> expectedStatus;
    // definition() compares with a default value to decide whether the section is needed, so a new
    // member has to take part in this comparison.
    bool operator==(const ProviderHealthCheck&) const = default;
};
// A new member must be listed here too, or it would be missing from the stored JSON and the text
// form.
ORBELLE_RECORD(ProviderHealthCheck, ORBELLE_FIELD(url), ORBELLE_FIELD(interval), ORBELLE_FIELD(timeout),
               ORBELLE_FIELD(lazy), ORBELLE_FIELD(expectedStatus).key("expected-status"))

struct ProviderOverride {
    std::optional<std::string> additionalPrefix;
    std::optional<std::string> additionalSuffix;
    // Unset writes nothing to the entry, while false is written as an explicit false.
    std::optional<bool> udp;
    std::optional<bool> skipCertVerify;
    std::optional<IpVersion> ipVersion;
    bool operator==(const ProviderOverride&) const = default;
};
ORBELLE_RECORD(ProviderOverride, ORBELLE_FIELD(additionalPrefix).key("additional-prefix"),
               ORBELLE_FIELD(additionalSuffix).key("additional-suffix"), ORBELLE_FIELD(udp),
               ORBELLE_FIELD(skipCertVerify).key("skip-cert-verify"),
               ORBELLE_FIELD(ipVersion).key("ip-version"))

struct ProxyProviderOptions {
    ProviderHealthCheck healthCheck;
    std::optional<std::string> filter;
    std::optional<std::string> excludeFilter;
    ProviderOverride proxyOverride;
    std::optional<std::vector<std::string>> memberLayout; // for the editing screens only
    bool operator==(const ProxyProviderOptions&) const = default;

    // The additions to the provider's Clash entry.
    Json definition() const;
};
// These keys shape the stored JSON only; definition() spells out its own, so a renamed or added
// option needs a change in both places.
ORBELLE_RECORD(ProxyProviderOptions, ORBELLE_FIELD(healthCheck).key("health-check"), ORBELLE_FIELD(filter),
               ORBELLE_FIELD(excludeFilter).key("exclude-filter"),
               ORBELLE_FIELD(proxyOverride).key("override"), ORBELLE_FIELD(memberLayout))

} // namespace orbelle
