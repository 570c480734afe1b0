// The desktop program's side of the "launch_at_startup" channel: whether the program starts at
// login, kept as the XDG autostart entry of the launch-at-login service.
//
//   "launchAtStartupIsEnabled"                           -> true / false
//   "launchAtStartupSetEnabled" {"setEnabledValue": b}   -> null (no arguments: null, unchanged;
//                                                           no boolean value: an error, unchanged)
#pragma once

#include "app/plugins/channel/method_channel.h"

namespace orbelle {

class AutoLaunch;

class LaunchAtStartupHandler {
public:
    LaunchAtStartupHandler(ChannelMessenger& messenger, AutoLaunch& launch);
    ~LaunchAtStartupHandler();
    LaunchAtStartupHandler(const LaunchAtStartupHandler&) = delete;
    LaunchAtStartupHandler& operator=(const LaunchAtStartupHandler&) = delete;

private:
    QCoro::Task<Json> handle(MethodCall call);

    MethodChannel channel_;
    AutoLaunch& launch_;
};

} // namespace orbelle
