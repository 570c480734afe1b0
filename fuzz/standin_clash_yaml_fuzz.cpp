// A configuration file handed to the stand-in core: it is refused with "config_rejected" or
// accepted, never a crash.
#include "tools/orbelle-core/clash_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle::standin;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        validateClashConfig(parseYaml(text));
    } catch (const CoreError& e) {
        if (e.code() != "config_rejected") std::abort();
    }
    return 0;
}
