// Outside endpoints among the defaults, in one place so every user of a default sees the same value.
#pragma once

#include <string>
#include <vector>

namespace orbelle::endpoints {

// A public endpoint that answers HTTP 204: delay tests and provider health checks.
inline constexpr const char* kConnectivityCheckUrl = "https://www.gstatic.com/generate_204";

// Geo data the core downloads (IP database, ASN database, geoip and geosite rule data).
inline constexpr const char* kGeoMmdbUrl =
    "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb";
inline constexpr const char* kGeoAsnUrl =
    "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb";
inline constexpr const char* kGeoIpUrl =
    "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat";
inline constexpr const char* kGeoSiteUrl =
    "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat";

inline constexpr const char* kNtpServer = "time.cloudflare.com";

// Plain resolvers used to reach the encrypted ones.
inline const std::vector<std::string>& defaultNameservers() {
    static const std::vector<std::string> v{"223.5.5.5", "119.29.29.29", "1.1.1.1", "8.8.8.8"};
    return v;
}
// A DNS-over-HTTPS URL, then a DNS-over-TLS address on port 853.
inline const std::vector<std::string>& nameservers() {
    static const std::vector<std::string> v{"https://doh.pub/dns-query", "tls://1.1.1.1:853"};
    return v;
}
// Operating-system connectivity-check hosts kept out of fake-IP answers.
inline const std::vector<std::string>& fakeIpFilter() {
    static const std::vector<std::string> v{"+.msftconnecttest.com", "+.msftncsi.com",
                                            "connectivitycheck.gstatic.com"};
    return v;
}

} // namespace orbelle::endpoints
