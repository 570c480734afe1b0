// The body of a message a second start sends to the running instance.
#include "app/services/instance_hand_over.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    const auto links =
        decodeHandOverBody(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (links) (void)encodeHandOverMessage(*links);
    return 0;
}
