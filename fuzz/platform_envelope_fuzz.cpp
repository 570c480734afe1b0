// An answer of the service API as the envelope rules read it: "<status> token|anonymous", a line
// break, then the body.
#include "app/l10n/app_localizations.h"
#include "fuzz/fuzz_input.h"
#include "testing/platform_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    orbelle::AppLocalizations::load("en"); // the fallback text
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbelle::fuzz::fuzzPlatformEnvelope(orbelle::fuzz::textOf(data, size));
    return 0;
}
