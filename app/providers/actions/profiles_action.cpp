/*
 * Adds, refreshes and deletes profiles while keeping the list, the current profile id, the files
 * and the core's data in step. A refresh goes from updateProfile through updateProfileHeld to
 * storeDownloaded, which lists the profile, awaits the download and merges the result into
 * whatever is listed by then. Both batch refreshes walk the list through forEachListed and call
 * updateProfile for the profiles they choose. The list, the current id and the mounted state can
 * change at a co_await, so they are read again afterwards instead of being carried across it.
 */
#include "app/providers/actions/profiles_action.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/scope_exit.h"
#include "app/common/settled_task.h"
#include "app/common/string_utils.h"
#include "app/core/core_protocol.h"
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/connection_control.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/database.h"
#include "app/providers/platform_account.h"
#include "app/providers/state/profile_state.h"
#include "app/services/request.h"

#include <filesystem>
#include <vector>

namespace orbelle {

void ProfilesAction::putProfile(Profile profile) {
    if (!mounted()) return;
    // Read before the move, so the code below never touches a moved-from profile.
    const std::int64_t id = profile.id;
    ref().notifier(profilesProvider).put(std::move(profile));
    if (!ref().read(currentProfileIdProvider)) ref().notifier(currentProfileIdProvider).setState(id);
}

// Looks the id up in the list as it is at the moment of the call; an empty result is how the
// callers notice a deletion during an await.
std::optional<Profile> ProfilesAction::listed(std::int64_t id) {
    return getProfile(ref().read(profilesProvider), id);
}

QCoro::Task<void> ProfilesAction::deleteProfile(std::int64_t id) {
    return held(&ProfilesAction::deleteProfileHeld, id);
}

QCoro::Task<void> ProfilesAction::deleteProfileHeld(std::int64_t id) {
    if (!mounted()) co_return;
    // The list entry goes first: if this throws, the file, the core data and the current id are
    // still untouched.
    co_await ref().notifier(profilesProvider).del(id);
    co_await clearEffect(id);
    // A deleted profile that was not current, or a current profile switched during the awaits,
    // leaves the selection alone.
    if (!mounted() || ref().read(currentProfileIdProvider) != id) co_return;
    // Read after the removal, so front() is a remaining profile: with 7 and 9 listed and 7
    // current, deleting 7 makes 9 current.
    const std::vector<Profile> profiles = ref().read(profilesProvider);
    if (!profiles.empty()) {
        ref().notifier(currentProfileIdProvider).setState(profiles.front().id);
        co_return;
    }
    ref().notifier(currentProfileIdProvider).setState(std::nullopt);
    co_await ref().read(connectionControlProvider)->setRunning(false);
}

QCoro::Task<void> ProfilesAction::clearEffect(std::int64_t id) {
    return held(&ProfilesAction::clearEffectHeld, id);
}

QCoro::Task<void> ProfilesAction::clearEffectHeld(std::int64_t id) {
    // A coroutine lambda reads its captures from the closure object, so the closure has to outlive
    // the await; as a local of this coroutine it does.
    auto clear = [this, id]() -> QCoro::Task<void> {
        const std::filesystem::path file = co_await appPath().getProfilePath(std::to_string(id));
        // A throw here skips the core call below and ends up in the logged result.
        if (std::filesystem::exists(file)) co_await safeDelete(file, /*recursive=*/true);
        // The file is removed even if the action was unmounted meanwhile; only the core call needs
        // ref().
        if (mounted()) co_await ref().read(coreHandlerProvider)->handler().clearEffect(id);
    };
    const Settled<void> cleared = co_await settled(clear());
    if (cleared.error)
        commonPrint().log("clearEffect(" + std::to_string(id) + ") failed: " + compactError(cleared.error),
                          coreFailureLogLevel(cleared.error));
}

QCoro::Task<Profile> ProfilesAction::downloadProfile(Profile profile) {
    CoreController* core = ref().read(coreHandlerProvider);
    FileDownload download = [](std::string url) { return request().getFileResponseForUrl(std::move(url)); };
    Profile updated = co_await profile.update(std::move(download), core->profileValidator());
    co_return updated;
}

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading) {
    return held(&ProfilesAction::updateProfileHeld, std::move(profile), showLoading);
}

QCoro::Task<void> ProfilesAction::updateProfileHeld(Profile profile, bool showLoading) {
    if (!mounted()) co_return;
    const std::string key = profile.updatingKey();
    // Stays empty without showLoading, and then the guard below has nothing to stop.
    std::optional<std::int64_t> token;
    if (showLoading) token = ref().notifier(updatingKeysProvider).start(key);
    // Runs on every way out, a failed download included. It is declared after the key and the
    // token because it refers to both and must be destroyed before them.
    ScopeExit stopUpdating([&] {
        if (token && mounted()) ref().notifier(updatingKeysProvider).stop(key, *token);
    });
    co_await storeDownloaded(std::move(profile));
}

QCoro::Task<void> ProfilesAction::storeDownloaded(Profile profile) {
    // Listed at once, so a profile being added shows while it downloads. A blank label is listed
    // under a stand-in name; unless the user renames it meanwhile, the download's name replaces it.
    ref().notifier(profilesProvider).put(profile);
    std::optional<std::string> standInLabel;
    if (takeFirstValid(profile.label).empty())
        if (std::optional<Profile> now = listed(profile.id)) standInLabel = now->label;
    const Profile downloaded = co_await downloadProfile(profile);
    if (!mounted()) co_return;

    // Looked up again because the user may have renamed or deleted the profile during the
    // download.
    std::optional<Profile> current = listed(profile.id);
    if (!current) {
        // Deleted while downloading: the file just written goes too.
        co_await clearEffect(profile.id);
        co_return;
    }
    // The listed profile, not the argument: what the user changed meanwhile stays.
    Profile stored = *current;
    // A blank label listed as "A" becomes the downloaded "B" if it is still "A", but stays "C" if
    // the user typed "C" meanwhile. With a label given from the start standInLabel is empty, the
    // comparison fails, and the listed label wins unless it is blank.
    stored.label = current->label == standInLabel ? downloaded.label
                                                  : takeFirstValid(current->label, {downloaded.label});
    stored.lastUpdateDate = downloaded.lastUpdateDate;
    stored.subscriptionInfo = downloaded.subscriptionInfo;
    Profiles& profiles = ref().notifier(profilesProvider);
    // Must be worked out before the next line moves `stored` away.
    const std::string label = profiles.labeled(stored).realLabel();
    profiles.put(std::move(stored));

    // Only the current profile leads to a re-apply; for another one its label is passed on as a
    // proxy provider name.
    if (ref().read(currentProfileIdProvider) == profile.id) {
        ref().read(connectionControlProvider)->applyProfileDebounce();
        co_return;
    }
    ref().notifier(clashProvidersActionProvider).applyIfReferenced(ProviderKind::proxy, {label}, true);
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles() {
    return held(&ProfilesAction::autoUpdateProfilesHeld);
}

QCoro::Task<void> ProfilesAction::forEachListed(std::function<QCoro::Task<void>(const Profile&)> step) {
    if (!mounted()) co_return;
    // Only ids are collected, since the list may change while a step is awaited. With 1, 2 and 3
    // collected, deleting 2 during the first step skips it, and a profile added meanwhile is not
    // visited.
    std::vector<std::int64_t> ids;
    for (const Profile& p : ref().read(profilesProvider))
        ids.push_back(p.id);
    for (std::int64_t id : ids) {
        if (!mounted()) co_return;
        // `profile` lives until the step has finished, which the step relies on because it takes a
        // reference. An exception from the step ends the loop.
        if (const std::optional<Profile> profile = listed(id)) co_await step(*profile);
    }
}

QCoro::Task<void> ProfilesAction::autoUpdateProfilesHeld() {
    // A co_return in this lambda ends the step for one profile, not the whole run.
    co_await forEachListed([this](const Profile& profile) -> QCoro::Task<void> {
        if (!profile.autoUpdate) co_return;
        // Only the profile imported from the account's subscription refreshes on its own.
        if (ref().read(platformAccountProvider).profileId != profile.id) co_return;
        // A profile never updated is due at once. Otherwise the interval must have fully passed:
        // updated at 10:00 with one hour, it is not due at exactly 11:00 but just after.
        const bool due = !profile.lastUpdateDate ||
                         *profile.lastUpdateDate + profile.autoUpdateDuration < appClock().now();
        if (!due || profile.type != ProfileType::url) co_return;
        // Settling the failure here keeps it from ending the loop in forEachListed.
        const Settled<void> updated = co_await settled(updateProfile(profile));
        if (updated.error)
            commonPrint().log("auto update profile " + std::to_string(profile.id) + ": " +
                                  compactError(updated.error),
                              LogLevel::warning);
    });
}

QCoro::Task<void> ProfilesAction::updateProfiles() {
    return held(&ProfilesAction::updateProfilesHeld);
}

QCoro::Task<void> ProfilesAction::updateProfilesHeld() {
    co_await forEachListed([this](const Profile& profile) -> QCoro::Task<void> {
        // The failure is left to propagate, unlike in the automatic refresh.
        if (profile.type == ProfileType::url) co_await updateProfile(profile, true);
    });
}

void ProfilesAction::updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName) {
    if (!mounted()) return;
    // This is a copy; the change becomes visible only through put below.
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile) return;
    auto it = profile->selectedMap.find(groupName);
    if (it != profile->selectedMap.end() && it->second == proxyName) return;
    // Kept because the profile is moved into the list before the line is recorded.
    const std::int64_t id = profile->id;
    profile->selectedMap[groupName] = proxyName;
    ref().notifier(profilesProvider).put(std::move(*profile));
    ref().notifier(platformLineKeysProvider).record(id, groupName, proxyName);
}

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<ProfilesAction> profilesActionProvider{"profilesActionProvider", Lifetime::keepAlive};

} // namespace orbelle
