// The operations on profiles: adding, downloading, refreshing (also automatically) and deleting
// them, and recording which proxy the user picked in a group of the current profile. The list
// changes only through `Profiles`; touching the current profile asks the setup action to re-apply
// or to stop.
//
//   auto& profiles = container.notifier(profilesActionProvider);
//   co_await profiles.updateProfile(Profile::normal(std::nullopt, url), /*showLoading=*/true);
//   co_await profiles.deleteProfile(id);   // the next profile becomes current, or proxying stops
#pragma once

#include "app/models/profile.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <string>

namespace orbelle {

class ProfilesAction final : public ActionNotifier {
public:
    // Stores the profile; it becomes current when no profile is.
    void putProfile(Profile profile);
    // Removes the profile (a failed write reaches the caller), forgets its file and its core data,
    // and picks the first remaining profile as current, or stops proxying when none is left.
    QCoro::Task<void> deleteProfile(std::int64_t id);
    // Deletes the profile's file and asks the core to forget the profile. Never fails: a failure is
    // logged at the level the kind of core failure calls for.
    QCoro::Task<void> clearEffect(std::int64_t id);
    // Downloads and validates the subscription; the profile with its new label, subscription
    // information and update time. A document the core refuses throws MessageException and keeps
    // the old file.
    QCoro::Task<Profile> downloadProfile(Profile profile);
    // Lists the profile, downloads it and stores what the download brought into the profile as it is
    // listed by then, so edits made meanwhile survive; a profile deleted meanwhile is not stored again.
    QCoro::Task<void> updateProfile(Profile profile, bool showLoading = false);
    // Refreshes the signed-in account's url profile when its own interval has passed; failures are
    // logged and never stop the run.
    QCoro::Task<void> autoUpdateProfiles();
    // Refreshes every url profile, one after another; the first failure ends the run.
    QCoro::Task<void> updateProfiles();
    // Stores the pick in the current profile's selections (nothing when there is no current profile
    // or the pick is already recorded) and remembers the service line behind it.
    void updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName);

private:
    QCoro::Task<void> storeDownloaded(Profile profile);
    std::optional<Profile> listed(std::int64_t id);
    // `step` on each profile listed now and still listed when its turn comes, while mounted.
    QCoro::Task<void> forEachListed(std::function<QCoro::Task<void>(const Profile&)> step);

    // The bodies of operations that run held (see Notifier::held).
    QCoro::Task<void> deleteProfileHeld(std::int64_t id);
    QCoro::Task<void> clearEffectHeld(std::int64_t id);
    QCoro::Task<void> updateProfileHeld(Profile profile, bool showLoading);
    QCoro::Task<void> autoUpdateProfilesHeld();
    QCoro::Task<void> updateProfilesHeld();
};

extern const NotifierProvider<ProfilesAction> profilesActionProvider;

} // namespace orbelle
