// The desktop program's side of a method channel in tests: records every call and answers through
// a replaceable function (null by default; it may throw PlatformException).
//
//   test::ChannelRecorder window("window", messenger);
//   window.answer = [](const MethodCall& c) -> Json { return c.method == "isVisible" ? Json(true) : Json();
//   };
#pragma once

#include "app/plugins/channel/method_channel.h"

#include <functional>
#include <string>
#include <vector>

namespace orbelle::test {

class ChannelRecorder {
public:
    ChannelRecorder(std::string name, ChannelMessenger& messenger)
        : channel(std::move(name), ChannelSide::platform, messenger) {
        channel.setMethodCallHandler([this](MethodCall call) { return record(std::move(call)); });
    }
    ~ChannelRecorder() { channel.setMethodCallHandler({}); }

    // "method arguments" of every call, arguments in compact JSON ("null" without any).
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            out.push_back(c.method + " " + c.arguments.dump());
        return out;
    }

    MethodChannel channel;
    std::vector<MethodCall> calls;
    std::function<Json(const MethodCall&)> answer;

private:
    QCoro::Task<Json> record(MethodCall call) {
        calls.push_back(call);
        co_return answer ? answer(call) : Json();
    }
};

} // namespace orbelle::test
