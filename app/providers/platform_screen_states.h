// The states of the account screens the Me page reads: the invitation here; the devices, the agent
// programme and the notifications in their own headers, included for the Me page's readers.
//
//   container.read(platformDevicesProvider).summary;          // none before the first load
#pragma once

#include "app/models/platform_invite.h"
#include "app/providers/platform_agent.h"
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

} // namespace orbelle
