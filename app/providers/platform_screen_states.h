// The states of the account screens the Me page reads: the devices, the agent programme and the
// notifications (the invitation state is app/providers/platform_invite.h). Each starts empty (no
// summary, no overview, nothing unread) until the account screens load them.
//
//   container.read(platformDevicesProvider).summary;          // none before the first load
//   co_await container.notifier(platformNotificationsProvider).requestSystemPermission();
#pragma once

#include "app/models/platform_agent.h"
#include "app/models/platform_device.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace orbelle {

struct PlatformDevicesState {
    std::optional<PlatformDeviceSummary> summary;
    bool operator==(const PlatformDevicesState&) const = default;
};
class PlatformDevices final : public ValueNotifier<PlatformDevicesState> {};
extern const NotifierProvider<PlatformDevices> platformDevicesProvider;

struct PlatformAgentState {
    std::optional<PlatformAgentOverview> overview;
    bool operator==(const PlatformAgentState&) const = default;
};
class PlatformAgent final : public ValueNotifier<PlatformAgentState> {};
extern const NotifierProvider<PlatformAgent> platformAgentProvider;

struct PlatformNotificationsState {
    std::int64_t unreadCount = 0;
    bool operator==(const PlatformNotificationsState&) const = default;
};
class PlatformNotifications final : public ValueNotifier<PlatformNotificationsState> {
public:
    // Whether the system shows local notifications: on this desktop, whether a notification server
    // answers. Never fails.
    QCoro::Task<bool> requestSystemPermission();
};
extern const NotifierProvider<PlatformNotifications> platformNotificationsProvider;

} // namespace orbelle
