// What the build itself hands the platform's HTTP clients. A demo build (-DORBELLE_DEMO_DIR) trusts
// the demo's test CA and maps the stand-in platform's ".test" names to loopback; every other build
// trusts nothing beyond the system's roots.
#include "app/platform/platform_http.h"

#ifdef ORBELLE_DEMO_DATA
#include ORBELLE_DEMO_DATA // kDemoCaPem, kDemoHosts
#endif

namespace orbelle {

PlatformHttpOptions builtInPlatformHttpOptions() {
    PlatformHttpOptions options;
#ifdef ORBELLE_DEMO_DATA
    options.extraCaCertificates = QSslCertificate::fromData(QByteArray(kDemoCaPem), QSsl::Pem);
    for (const char* host : kDemoHosts)
        options.testHosts[host] = "127.0.0.1";
#endif
    return options;
}

} // namespace orbelle
