// A core handler that forwards to the stand-in core and remembers the wire name of each call; a call
// whose wire name the test put in `failWith` fails with that code instead of reaching the core, and
// the next call of a wire name in `holdBack` waits for that gate first.
#pragma once

#include "app/common/async_utils.h"
#include "app/core/core_handler.h"
#include "app/core/core_method.h"
#include "app/core/core_protocol.h"
#include "app/core/core_service.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::test {

class RecordedCore final : public CoreHandlerInterface {
public:
    explicit RecordedCore(CoreService& service) : service_(service) {}
    std::vector<std::string> calls;
    std::map<std::string, std::string> failWith; // wire name -> code
    std::map<std::string, Completer<void>> holdBack;
    std::size_t answered = 0; // calls the core has answered
    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments,
                                   std::optional<std::chrono::milliseconds> timeout) override {
        const std::string wire(wireName(method));
        calls.push_back(wire);
        if (auto planned = failWith.find(wire); planned != failWith.end())
            throw CoreMethodException(planned->second, "planned failure of " + wire);
        if (auto held = holdBack.find(wire); held != holdBack.end()) {
            SharedFuture<void> gate = held->second.future();
            holdBack.erase(held);
            co_await gate;
        }
        Json answer = co_await service_.invokeMethod(method, std::move(arguments), timeout);
        ++answered;
        co_return answer;
    }
    std::size_t count(const std::string& wire) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), wire));
    }

private:
    CoreService& service_;
};

} // namespace orbelle::test
