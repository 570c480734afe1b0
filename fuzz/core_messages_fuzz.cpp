// What the core sends: the message envelope (call or response) and the records inside events.
#include "app/core/core_protocol.h"
#include "app/models/core_records.h"
#include "app/models/rpc_params.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

namespace {

// The record is thrown away, since only the reading matters. Anything derived from std::exception
// counts as a refusal and is swallowed here, so one reader's refusal does not keep the document
// from the next.
template <class T> void decode(const orbelle::Json& json) {
    try {
        (void)orbelle::fromJson<T>(json);
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const Json json = fuzz::boundedJsonOf(fuzz::textOf(data, size));
    if (json.is_discarded()) return 0;
    try {
        // The object test comes first, so isCoreCallback is only asked about objects; an array,
        // string or number goes straight to the response reader.
        if (json.is_object() && isCoreCallback(json))
            (void)CoreMethodCall::fromJson(json);
        else
            (void)CoreMethodResponse::fromJson(json);
    } catch (const std::exception&) {
    }
    // Each record reader gets the whole document whatever the envelope read gave, so an input
    // shaped like a bare record reaches its reader without an envelope around it.
    decode<CoreEvent>(json);
    decode<Log>(json);
    decode<Traffic>(json);
    decode<TrackerInfo>(json);
    decode<DnsQuery>(json);
    decode<Group>(json);
    decode<Delay>(json);
    decode<ProxiesData>(json);
    decode<ExternalProvider>(json);
    try {
        (void)trackerInfosOf(json);
    } catch (const std::exception&) {
    }
    return 0;
}
