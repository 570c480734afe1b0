/*
 * Builds what a provider's options add to its Clash entry: a health-check section, name filters
 * and an override section, each left out when nothing is set for it. The codecs at the end serve
 * the stored JSON, which also carries memberLayout.
 */
#include "app/models/proxy_provider_options.h"

#include "app/models/endpoints.h"

namespace orbelle {
namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& v) {
    return v && !v->empty() ? v : std::nullopt;
}

} // namespace

Json ProxyProviderOptions::definition() const {
    // Blank texts become unset in copies, so the comparisons with a default value below see them
    // as untouched: an additionalPrefix of "" alone yields no override section.
    ProviderHealthCheck check = healthCheck;
    check.url = nonEmpty(check.url);
    check.expectedStatus = nonEmpty(check.expectedStatus);
    ProviderOverride over = proxyOverride;
    over.additionalPrefix = nonEmpty(over.additionalPrefix);
    over.additionalSuffix = nonEmpty(over.additionalSuffix);

    Json out = Json::object();
    // One set field is enough for a section: an interval of 300 alone gives enable true, the
    // default URL and interval 300.
    if (!(check == ProviderHealthCheck{})) {
        Json h = Json::object();
        h["enable"] = true;
        h["url"] = check.url.value_or(endpoints::kConnectivityCheckUrl);
        if (check.interval) h["interval"] = *check.interval;
        if (check.timeout) h["timeout"] = *check.timeout;
        if (check.lazy) h["lazy"] = *check.lazy;
        if (check.expectedStatus) h["expected-status"] = *check.expectedStatus;
        out["health-check"] = std::move(h);
    }
    if (filter) out["filter"] = *filter;
    if (excludeFilter) out["exclude-filter"] = *excludeFilter;
    if (!(over == ProviderOverride{})) {
        Json o = Json::object();
        if (over.additionalPrefix) o["additional-prefix"] = *over.additionalPrefix;
        if (over.additionalSuffix) o["additional-suffix"] = *over.additionalSuffix;
        if (over.udp) o["udp"] = *over.udp;
        if (over.skipCertVerify) o["skip-cert-verify"] = *over.skipCertVerify;
        if (over.ipVersion) o["ip-version"] = std::string(enumWire(*over.ipVersion));
        out["override"] = std::move(o);
    }
    return out;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(ProviderHealthCheck)
ORBELLE_RECORD_CODEC(ProviderOverride)
ORBELLE_RECORD_CODEC(ProxyProviderOptions)
} // namespace orbelle
