// A rule line as the user or a profile writes it.
#include "app/models/rule.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto rule = orbelle::Rule::parse(orbelle::fuzz::textOf(data, size), 1);
        (void)orbelle::toJson(rule);
        // A rule read back from its own text gives the same text.
        const std::string text = rule.rawValue();
        if (orbelle::Rule::parse(text, 1).rawValue() != text) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
