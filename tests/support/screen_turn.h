// One turn of a screen test that talks to a real loopback service: the events, the deferred
// deletions, a frame, then a little application time.
#pragma once

#include "tests/support/fake_clock.h"

#include <chrono>
#include <optional>

namespace vessa {
class ManualFrameClock;
}

namespace orbelle::test {

// `appTime` is how far `clock` moves each turn; `frameStep` how far `frames` moves (one frame
// interval when none). With a `realFloor`, a turn lasts at least that much real time, so the
// application time, on which the client's connection time-outs run, stays within a small multiple
// of the real time however quickly the turns come, and never beats a real handshake.
void screenTurn(vessa::ManualFrameClock& frames, FakeClock& clock, std::chrono::milliseconds appTime,
                std::chrono::milliseconds realFloor = {},
                std::optional<std::chrono::microseconds> frameStep = std::nullopt);

} // namespace orbelle::test
