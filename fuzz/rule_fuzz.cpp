// A rule line as the user or a profile writes it.
#include "app/models/rule.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto rule = orbelle::Rule::parse(orbelle::fuzz::textOf(data, size));
        (void)orbelle::toJson(rule);
    } catch (const std::exception&) {
    }
    return 0;
}
