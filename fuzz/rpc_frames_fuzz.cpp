// The core's socket stream: random, truncated and oversized frames cut at random points, each
// whole frame then read as a message (a call from the core or a response to ours).
#include "app/core/core_protocol.h"
#include "app/plugins/kelp_api/ipc_server.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    // A small limit lets the fuzzer reach the oversized case with short inputs.
    IpcFrameReader reader(in.byte() < 128 ? 1024 : IpcServer::kMaxFrameBytes);
    std::size_t delivered = 0;
    std::size_t framed = 0;
    while (!in.empty()) {
        const std::string piece = in.bytes(1 + in.byte() % 64);
        reader.append(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
        delivered += piece.size();
        while (auto frame = reader.next()) {
            framed += 4 + static_cast<std::size_t>(frame->size());
            Json document = fuzz::boundedJsonOf(
                std::string_view(frame->constData(), static_cast<std::size_t>(frame->size())));
            if (document.is_discarded() || !document.is_object()) continue;
            try {
                if (isCoreCallback(document))
                    (void)CoreMethodCall::fromJson(std::move(document));
                else
                    (void)CoreMethodResponse::fromJson(std::move(document));
            } catch (const std::exception&) {
            }
        }
        if (!reader.error().empty()) break;
    }
    // Frames never claim more bytes than were delivered.
    if (framed > delivered) std::abort();
    return 0;
}
