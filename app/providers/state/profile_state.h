// What the rest of the application asks about the profiles: the current one, one by id, the labels
// under which profiles serve as proxy providers of a custom profile, and a profile's setup input.
//
//   std::optional<Profile> current = container.read(currentProfileProvider);
//   SetupState input = co_await container.notifier(setupStateProvider(id)).future();
#pragma once

#include "app/models/derived_state_setup.h"
#include "app/models/profile.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace orbelle {

// The profile whose id is the current profile id, or none. Edits of other profiles do not rebuild it.
extern const Provider<std::optional<Profile>> currentProfileProvider;
// The profile with that id, or none; edits of other profiles do not rebuild it.
extern const ProviderFamily<std::optional<Profile>, std::int64_t> profileProvider;
// For every profile that is not custom, in list order: its label (or its default label when blank)
// to its id; of two equal labels the later profile wins.
extern const Provider<std::map<std::string, std::int64_t>> profileProvidersProvider;

// Everything a setup of the profile depends on; the database is read once per build, and the
// state builds again only when the profile, the profile labels or the settings it uses change.
class SetupStateNotifier final : public AsyncNotifier<SetupState> {
public:
    explicit SetupStateNotifier(std::optional<std::int64_t> profileId) : profileId_(profileId) {}

protected:
    QCoro::Task<SetupState> load() override;

private:
    std::optional<std::int64_t> profileId_;
};

extern const NotifierFamily<SetupStateNotifier, std::optional<std::int64_t>> setupStateProvider;

} // namespace orbelle
