// The stand-in core as a child process, driven through the facade: a handler whose carrier is the
// RPC client, recording every call it carries.
#pragma once

#include "app/core/core_handler.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/core/desktop/rpc_client.h"
#include "tests/support/fake_clock.h"
#include "tests/support/stand_in_process.h"
#include "tests/support/wait_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::test {

struct CarriedCall {
    std::string wireName;
    Json arguments;
    std::optional<std::chrono::milliseconds> timeout;
    bool operator==(const CarriedCall&) const = default;
};

inline void PrintTo(const CarriedCall& call, std::ostream* os) {
    *os << call.wireName << " " << call.arguments.dump();
    if (call.timeout) *os << " " << call.timeout->count() << "ms";
}

class RpcCoreHandler final : public CoreHandlerInterface {
public:
    explicit RpcCoreHandler(CoreRpcChannel& rpc) : rpc_(rpc) {}
    std::vector<CarriedCall> calls;

    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments,
                                   std::optional<std::chrono::milliseconds> timeout) override {
        calls.push_back({std::string(wireName(method)), arguments, timeout});
        return rpc_.invoke(method, std::move(arguments), timeout);
    }

private:
    CoreRpcChannel& rpc_;
};

struct StandInSession : ::testing::Test {
    FakeClock clock; // the client's deadlines never run out on their own
    TestHome home;
    std::string socketPath = (home.root() / "TervaneSocket_7.sock").string();
    DesktopCoreTransportBinding binding{IpcCoreTransport::create(socketPath)};
    CoreRpcClient client{binding};
    RpcCoreHandler handler{client};
    CoreProcess core;

    void SetUp() override {
        waitTask(binding.open());
        core.start(socketPath);
        binding.trustPeer(core.pid());
        ASSERT_TRUE(waitUntil([&] { return binding.state() == DesktopTransportState::connected; }, 10000));
    }
    void TearDown() override {
        waitTask(client.close());
        waitTask(binding.close()); // the stand-in leaves when its socket closes
        core.exitedCleanly();      // waits for that; a core still running is killed with the session
    }
};

} // namespace orbelle::test
