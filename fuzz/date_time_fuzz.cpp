// Date-times from records, subscription headers and stored rows.
#include "app/common/date_time.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    if (const auto t = parseIso8601(fuzz::textOf(data, size))) {
        // The wire form of any parsed date reads back as the same instant.
        const std::string text = toIso8601(*t);
        const auto again = parseIso8601(text);
        if (!again || *again != *t) std::abort();
        (void)toDisplayText(*t);
    }
    fuzz::Input in(data, size);
    const auto seconds = static_cast<long long>(in.integer(8));
    (void)toIso8601(fromEpochSeconds(seconds));
    (void)toIso8601(fromEpochMilliseconds(seconds));
    return 0;
}
