/*
 * Answers the launch_at_startup channel by passing its two methods on to the AutoLaunch service.
 * The constructor registers handle() and the destructor takes it out again; launch_ is only a
 * reference, so the service must outlive this object. handle() is a coroutine, so its exceptions
 * reach whoever awaits the returned task.
 */
#include "runner/launch_at_startup.h"

#include "app/services/auto_launch.h"

namespace orbelle {

LaunchAtStartupHandler::LaunchAtStartupHandler(ChannelMessenger& messenger, AutoLaunch& launch)
    : channel_("launch_at_startup", ChannelSide::platform, messenger), launch_(launch) {
    channel_.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

LaunchAtStartupHandler::~LaunchAtStartupHandler() {
    // The registered lambda holds this, so it is removed before the members go.
    channel_.setMethodCallHandler({});
}

QCoro::Task<Json> LaunchAtStartupHandler::handle(MethodCall call) {
    if (call.method == "launchAtStartupIsEnabled") {
        const bool enabled = co_await launch_.isEnable();
        co_return Json(enabled);
    }
    if (call.method == "launchAtStartupSetEnabled") {
        const Json& args = call.arguments;
        if (!args.is_object()) co_return Json();
        // Checked before the service is touched, so a malformed call changes nothing.
        auto value = args.find("setEnabledValue");
        if (value == args.end() || !value->is_boolean())
            throw PlatformException("bad_args", std::string("launchAtStartupSetEnabled: setEnabledValue"));
        // The service logs its own failures; the caller reads the state back when it needs it.
        if (value->get<bool>())
            co_await launch_.enable();
        else
            co_await launch_.disable();
        co_return Json();
    }
    throw MissingPluginException("No implementation found for method " + call.method +
                                 " on channel launch_at_startup");
}

} // namespace orbelle
