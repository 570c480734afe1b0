// A core handler that forwards to the stand-in core and remembers the wire name of each call.
#pragma once

#include "core/core_handler.h"
#include "core/core_method.h"
#include "core/core_service.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::test {

class RecordedCore final : public CoreHandlerInterface {
public:
    explicit RecordedCore(CoreService& service) : service_(service) {}
    std::vector<std::string> calls;
    QCoro::Task<Json> invokeMethod(CoreMethod method, Json arguments,
                                   std::optional<std::chrono::milliseconds> timeout) override {
        calls.emplace_back(wireName(method));
        Json answer = co_await service_.invokeMethod(method, std::move(arguments), timeout);
        co_return answer;
    }
    std::size_t count(const std::string& wire) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), wire));
    }

private:
    CoreService& service_;
};

} // namespace orbelle::test
