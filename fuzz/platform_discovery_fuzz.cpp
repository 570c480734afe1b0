// A downloaded or cached discovery document: envelope, signature, decryption and payload.
#include "fuzz/fuzz_input.h"
#include "testing/platform_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbelle::fuzz::fuzzPlatformDiscovery(orbelle::fuzz::textOf(data, size));
    return 0;
}
