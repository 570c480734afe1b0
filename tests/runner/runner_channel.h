// The application's end of one of the desktop program's channels in a test: calls with their
// answers or errors, and the events the program sends back.
#pragma once

#include "app/plugins/channel/method_channel.h"
#include "tests/support/wait_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace orbelle::test {

struct ChannelAnswer {
    Json value;
    std::string code;    // of an error answer
    std::string message; // of an error answer
    bool notImplemented = false;
    bool isError() const { return !code.empty(); }
};

class AppChannel {
public:
    AppChannel(const std::string& name, ChannelMessenger& messenger)
        : channel(name, ChannelSide::application, messenger) {
        channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<Json> {
            events.push_back(call);
            co_return Json();
        });
    }
    ~AppChannel() { channel.setMethodCallHandler({}); }

    ChannelAnswer call(const std::string& method, Json arguments = nullptr) {
        ChannelAnswer out;
        try {
            out.value = waitTask(channel.invokeMethod(method, std::move(arguments)));
        } catch (const PlatformException& e) {
            out.code = e.code();
            out.message = e.message().value_or("");
        } catch (const MissingPluginException&) {
            out.notImplemented = true;
        }
        return out;
    }

    // "onEvent" names, or the method names of other events.
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const MethodCall& e : events) {
            if (e.method == "onEvent" && e.arguments.is_object() && e.arguments.contains("name"))
                out.push_back(e.arguments["name"].get<std::string>());
            else
                out.push_back(e.method);
        }
        return out;
    }

    MethodChannel channel;
    std::vector<MethodCall> events;
};

// Lets queued channel traffic and posted work run.
inline void drainEvents(int rounds = 10) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace orbelle::test
