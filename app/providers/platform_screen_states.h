// The states of the account screens the Me page reads: the devices, the invitation, the agent
// programme and the notifications. Each starts empty (no summary, no overview, nothing unread) until
// the account screens load them.
//
//   container.read(platformDevicesProvider).summary;          // none before the first load
//   co_await container.notifier(platformNotificationsProvider).requestSystemPermission();
#pragma once

#include "app/models/platform_agent.h"
#include "app/models/platform_invite.h"
#include "app/providers/platform_devices.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace orbelle {

struct PlatformInviteState {
    std::optional<PlatformInviteOverview> overview;
    bool operator==(const PlatformInviteState&) const = default;
};
class PlatformInvite final : public ValueNotifier<PlatformInviteState> {};
extern const NotifierProvider<PlatformInvite> platformInviteProvider;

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
