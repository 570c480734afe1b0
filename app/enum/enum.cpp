/*
 * Turns configuration and core text into group types and geo resources, throwing on unknown text,
 * and builds a key string for each geo resource.
 */
#include "app/enum/enum.h"

#include <stdexcept>

namespace orbelle {

GroupType parseGroupType(std::string_view text) {
    std::string lower(text);
    // Folds ASCII letters only, whatever the locale, so "URLTest" becomes "urltest" and takes the
    // same branch as "url-test".
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "url-test" || lower == "urltest") return GroupType::URLTest;
    if (lower == "select" || lower == "selector") return GroupType::Selector;
    if (lower == "fallback") return GroupType::Fallback;
    if (lower == "load-balance" || lower == "loadbalance") return GroupType::LoadBalance;
    if (lower == "relay") return GroupType::Relay;
    throw std::invalid_argument("");
}

GeoResource geoResourceFromJson(std::string_view text) {
    // Matching is case-sensitive here, unlike for group types: "GeoIP" throws.
    if (text == "mmdb") return GeoResource::MMDB;
    if (text == "asn") return GeoResource::ASN;
    if (text == "geo-ip" || text == "geoip") return GeoResource::GEOIP;
    if (text == "geo-site" || text == "geosite") return GeoResource::GEOSITE;
    throw std::invalid_argument("Invalid argument (value): Invalid geo resource: " + std::string(text));
}

std::string updatingKey(GeoResource resource) {
    // Both "geoip" and "geo-ip" parse to one value and so share one key.
    return "geo_resource_" + std::string(enumName(resource));
}

} // namespace orbelle
