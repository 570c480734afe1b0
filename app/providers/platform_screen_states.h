// The states of the account screens the Me page reads: the devices, the invitation and the agent
// programme. Each starts empty (no summary, no overview) until the account screens load them. The
// notifications are in app/providers/platform_notifications.h.
//
//   container.read(platformDevicesProvider).summary;          // none before the first load
#pragma once

#include "app/models/platform_agent.h"
#include "app/models/platform_invite.h"
#include "app/providers/platform_devices.h"
#include "app/providers/provider.h"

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

} // namespace orbelle
