// A process function for the system commands: records each run as {executable, arguments...} and
// answers from `answer` (exit 0 and no output when none is given).
#pragma once

#include "app/plugins/proxy/proxy_command.h"

#include <functional>
#include <string>
#include <vector>

namespace orbelle::test {

struct SystemFakeProcess {
    using Call = std::vector<std::string>;
    std::vector<Call> calls;
    std::function<system_proxy::ProcessResult(const Call& call)> answer;

    system_proxy::ProxyCommandRunner::ProcessFunction function() {
        return [this](std::string executable,
                      std::vector<std::string> arguments) -> QCoro::Task<system_proxy::ProcessResult> {
            Call call = {executable};
            call.insert(call.end(), arguments.begin(), arguments.end());
            calls.push_back(call);
            co_return answer ? answer(call) : system_proxy::ProcessResult{};
        };
    }
};

} // namespace orbelle::test
