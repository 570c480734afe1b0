// The manifest shipped beside the core: only a digest of 64 lower-case hex digits is ever taken
// from it, whatever the file holds.
#include "app/core/launch_policy.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/task_loop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const std::string path = (fuzz::scratchDirectory() / "manifest.json").string();
    fuzz::writeWhole(path, fuzz::textOf(data, size));
    const auto digest = CoreManifest::readCoreSha256From(path);
    if (digest)
        fuzz::expect(fuzz::isLowerHexDigest(*digest), "the core's digest is 64 lower-case hex digits",
                     *digest);
    return 0;
}
