// The methods that answer later: they wait for connections through the proxies.
#include "tools/orbelle-core/methods.h"
#include "tools/orbelle-core/proxy_engine.h"

namespace orbelle::standin {
namespace {

constexpr long long kDefaultDelayTimeoutMs = 5000;
constexpr long long kMaxDelayTimeoutMs = 30000; // the application gives up on the call after this

std::map<std::string, AsyncMethodHandler> buildAsyncTable() {
    std::map<std::string, AsyncMethodHandler> t;
    t["proxy.testDelay"] = [](CoreState& s, const Json& args, MethodReply reply) {
        // A throw here lands in startMethod, which turns it into an error reply.
        if (!args.is_object() || !args.contains("proxy-name") || !args["proxy-name"].is_string())
            throw CoreError("invalid_arguments", "\"proxy-name\" must be text");
        // A missing or non-numeric timeout takes the default, as does zero or less below, and the
        // rest is capped: 0 gives 5000, 1500 stays, 60000 becomes 30000.
        const long long timeout = args.contains("timeout") && args["timeout"].is_number()
                                      ? args["timeout"].get<long long>()
                                      : kDefaultDelayTimeoutMs;
        s.engine->testDelay(args["proxy-name"].get<std::string>(), args.value("test-url", ""),
                            static_cast<int>(std::clamp(timeout <= 0 ? kDefaultDelayTimeoutMs : timeout, 1LL,
                                                        kMaxDelayTimeoutMs)),
                            [reply](const Json& delay) { reply(delay, std::nullopt); });
    };
    return t;
}

} // namespace

const std::map<std::string, AsyncMethodHandler>& asyncMethodTable() {
    static const auto table = buildAsyncTable();
    return table;
}

// Looks in the asynchronous table first and hands other methods to callMethod, whose result is
// replied before this returns. The try covers the start alone: an exception thrown later, from a
// delayed callback, is not caught here.
void startMethod(CoreState& state, const std::string& method, const Json& arguments, MethodReply reply) {
    try {
        auto it = asyncMethodTable().find(method);
        if (it == asyncMethodTable().end()) return reply(callMethod(state, method, arguments), std::nullopt);
        // The reply is passed on without being moved, because the catch blocks below may still
        // need it.
        it->second(state, arguments, reply);
    } catch (const CoreError& e) {
        // CoreError derives from std::runtime_error, so it has to be caught first to keep its own
        // code.
        reply(nullptr, e);
    } catch (const std::exception& e) {
        reply(nullptr, CoreError("core_error", e.what()));
    }
}

} // namespace orbelle::standin
