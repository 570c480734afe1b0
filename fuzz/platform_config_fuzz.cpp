// A platform configuration document (signed platform.json, a --platform-config file).
#include "fuzz/fuzz_input.h"
#include "testing/platform_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbelle::fuzz::fuzzPlatformConfig(orbelle::fuzz::textOf(data, size));
    return 0;
}
