// The stored settings document: the tolerant reader must never fail or hang on a damaged file,
// and every section's salvaging reader must cope with anything a section key may hold.
#include "app/models/config.h"
#include "app/models/dns.h"
#include "app/models/ntp_sniffer_mitm.h"
#include "app/models/settings_sections.h"
#include "app/models/tolerant_decode.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

template <class T> void salvageSection(const orbelle::Json& json) {
    try {
        (void)orbelle::decodeSalvaging<T>("fuzz section", json);
    } catch (const std::exception&) {
        // A section with a missing required key may still be refused; it must not crash.
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const Json json = fuzz::jsonOf(data, size);
    if (json.is_discarded()) return 0;
    const Config config = Config::realFromJson(json);
    // What the tolerant reader returns is always a document the strict reader takes back.
    (void)Config::strictFromJson(config.toJson());
    try {
        (void)Config::strictFromJson(json);
    } catch (const std::exception&) {
    }
    (void)AppSettingProps::safeFromJson(json);
    (void)ThemeProps::safeFromJson(json);
    (void)Dns::safeDnsFromJson(json);
    (void)Ntp::safeNtpFromJson(json);
    salvageSection<NetworkProps>(json);
    salvageSection<VpnProps>(json);
    salvageSection<WindowProps>(json);
    salvageSection<ProxiesStyleProps>(json);
    return 0;
}
