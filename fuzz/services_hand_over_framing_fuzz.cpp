// The bytes a second start sends over the hand-over socket, arriving in pieces: the first byte
// sets the piece size. Once a message is whole, more bytes change nothing; a whole message's body
// is exactly as long as its prefix says, and the links it holds frame and read back unchanged.
// libFuzzer: -max_len=140000
#include "app/services/instance_hand_over.h"
#include "fuzz/fuzz_input.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    fuzz::Input in(data, size);
    const std::size_t piece = 1 + in.byte() * 257u;
    const std::string sent = in.rest();
    const QByteArrayView all(sent.data(), static_cast<qsizetype>(sent.size()));

    HandOverFrame frame;
    qsizetype received = 0;
    while (frame.state == HandOverFrame::State::incomplete && received < all.size()) {
        received = std::min<qsizetype>(all.size(), received + static_cast<qsizetype>(piece));
        frame = handOverFrameOf(all.first(received));
    }
    const HandOverFrame whole = handOverFrameOf(all);
    fuzz::expect(whole.state == frame.state && whole.body == frame.body,
                 "more bytes change no whole message");
    if (frame.state != HandOverFrame::State::complete) return 0;
    fuzz::expect(frame.body.size() + kHandOverHeaderBytes <= static_cast<qsizetype>(kHandOverFrameLimit),
                 "a body stays within the limit");

    const auto links = decodeHandOverBody(frame.body);
    if (!links) return 0;
    const auto message = encodeHandOverMessage(*links);
    fuzz::expect(message.has_value(), "links that arrived can be sent again");
    const HandOverFrame again = handOverFrameOf(*message);
    fuzz::expect(again.state == HandOverFrame::State::complete &&
                     again.body.size() + kHandOverHeaderBytes == message->size(),
                 "a framed message is whole");
    fuzz::expect(decodeHandOverBody(again.body) == links, "links read back unchanged");
    return 0;
}
