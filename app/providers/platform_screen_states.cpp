/*
 * Defines the keep-alive providers of three account screen states and passes the permission
 * question on to the local notification service.
 */
#include "app/providers/platform_screen_states.h"

#include "app/services/local_notification.h"

namespace orbelle {

const NotifierProvider<PlatformDevices> platformDevicesProvider{"platformDevicesProvider",
                                                                Lifetime::keepAlive};
const NotifierProvider<PlatformAgent> platformAgentProvider{"platformAgentProvider", Lifetime::keepAlive};
const NotifierProvider<PlatformNotifications> platformNotificationsProvider{"platformNotificationsProvider",
                                                                            Lifetime::keepAlive};

// Uses no member of the notifier, so nothing has to be checked again after the wait.
QCoro::Task<bool> PlatformNotifications::requestSystemPermission() {
    co_return co_await localNotificationService().requestPermission();
}

} // namespace orbelle
