// The account's sync with the service (the subscription profile and the lines), its heartbeat and
// its polling.
#include "app/common/app_path.h"
#include "app/common/errors.h"
#include "app/common/file_ops.h"
#include "app/common/print.h"
#include "app/common/secure_store.h"
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/models/profile.h"
#include "app/models/profile_rejected.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_installation.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/database.h"
#include "app/providers/platform_account.h"

#include <algorithm>
#include <filesystem>

// States are written field by field with designated initializers; the fields left out are meant
// to be empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orbelle {

namespace {

// Compared for exact equality in dropCountryPoolProfiles, which deletes every listed profile
// carrying this URL.
constexpr const char* kRetiredCountryProfileUrl = "wrenly://platform-country-v1";
// Serves twice in importSubscription: as the update interval written into the profile, and as the
// age from which an unforced sync downloads an existing profile again.
constexpr auto kPlatformProfileInterval = std::chrono::hours{24};

// The stored form of the id lists: ids 3 and 7 become the JSON array [3,7], and no ids become an
// empty array.
std::string idList(const std::vector<std::int64_t>& ids) {
    Json out = Json::array();
    for (std::int64_t id : ids)
        out.push_back(id);
    return out.dump();
}

// Separates a failure that must sign the account out from one that is only reported or logged.
bool sessionEnded(const std::exception_ptr& error) {
    return errorIs<PlatformApiException>(error, [](const auto& e) { return e.sessionInvalid; });
}

bool cancelled(const std::exception_ptr& error) {
    return errorIs<RequestException>(error,
                                     [](const auto& e) { return e.kind() == RequestFailureKind::cancel; });
}

} // namespace

// Forced, so an active subscription's profile is imported again even when the current one already
// matches.
QCoro::Task<void> PlatformAccount::refresh() {
    return syncAccount(true);
}

// ---- joining syncs -------------------------------------------------------------------------------

QCoro::Task<void> PlatformAccount::syncAccount(bool force) {
    // Callers share one run. An unforced caller is content with whatever is running, and a forced
    // one with a forced run; a forced caller that meets an unforced run waits for it and then
    // syncs again, because that run may have skipped the import.
    if (syncInFlight_) {
        // A copy, because the run empties the field before its waiters resume.
        SharedFuture<void> running = *syncInFlight_;
        if (force && !syncForced_) {
            const int generation = generation_;
            std::weak_ptr<bool> alive = alive_;
            co_await running;
            // Goes through the joining logic again: of two forced callers waiting here, the first
            // to resume starts the forced run and the second joins it. A changed generation means
            // the session they asked about is gone, so nothing is started.
            if (!alive.expired() && current(generation)) co_await syncAccount(true);
            co_return;
        }
        co_await running;
        co_return;
    }
    const int generation = generation_;
    syncForced_ = force;
    std::weak_ptr<bool> alive = alive_;
    // Captures nothing and takes all it needs as parameters, which are copied into its own
    // coroutine frame; the detached run can therefore outlive this function.
    auto run = [](PlatformAccount* self, std::weak_ptr<bool> alive, int generation,
                  bool force) -> QCoro::Task<void> {
        co_await self->runSync(generation, force);
        // Cleared before the completer settles, so a waiter that syncs again does not join a
        // finished run. Under another generation the field may hold a newer run's future, which
        // must stay.
        if (!alive.expired() && self->generation_ == generation) self->syncInFlight_.reset();
    };
    Completer<void> done;
    // Set before the run starts: a run can finish without ever suspending, for instance with no
    // token, and would then clear the field first, leaving a finished future here for later
    // callers to join. The local copy below is awaited for the same reason, as the field may be
    // empty by then.
    syncInFlight_ = done.future();
    SharedFuture<void> sync = done.future();
    // The completer settles for every waiter even when the account goes first; the run checks
    // `alive` itself before touching it.
    detachFor(TaskGuard::process(), detail::completeFrom(run(this, alive, generation, force), done));
    co_await sync;
}

// ---- the sync ------------------------------------------------------------------------------------

QCoro::Task<void> PlatformAccount::runSync(int generation, bool force) {
    if (!token_) co_return;
    // Tells after an await whether the account still exists; members, the generation included, may
    // be read only once this has been checked.
    std::weak_ptr<bool> alive = alive_;
    // Shares ownership for the length of the coroutine, so the account is not destroyed between
    // two awaits while an owner can be found.
    std::shared_ptr<PlatformAccount> keep = weakFrom(this).lock();
    // True when the sync ran to its end; false when a newer sync or a sign-out took over.
    std::function<QCoro::Task<bool>()> syncing = [this, generation, force]() -> QCoro::Task<bool> {
        showSyncStep(PlatformSyncStep::account);
        // Each run gets its own cancel token. It is kept in the member too, where refreshLines
        // picks it up, so one cancellation reaches both requests.
        cancel_ = PlatformCancelToken();
        const PlatformCancelToken cancel = *cancel_;
        // Copied because token_ can change during the awaits; the subscription and the lines are
        // then asked for with the same session.
        const std::string token = *token_;
        PlatformSubscription subscription = co_await fetchSubscription(token, cancel);
        // Repeated after the awaits of this run: once the generation has moved on, the state
        // belongs to someone else and an older answer must not be written into it.
        if (!current(generation)) co_return false;
        // Publishes the subscription before its profile is ready. syncedAt is set here as well, so
        // it dates the fetch and stays even if the import or the lines fail afterwards. A message
        // or error code from earlier is dropped.
        setState({.busy = true,
                  .step = PlatformSyncStep::profile,
                  .subscription = subscription,
                  .profileId = state().profileId,
                  .syncedAt = appClock().now()});
        // Without an active plan proxying stops and the import is skipped, but the profile stays
        // and the lines are still refreshed.
        if (subscription.status() != "active") {
            co_await stopConnection();
            if (!current(generation)) co_return false;
        } else {
            const std::optional<std::int64_t> id = state().profileId;
            // An unforced sync skips the import only if the known profile is still listed, has the
            // subscription's URL and is the current one. With profile 5 known but profile 8
            // current, the import runs and selects 5 again.
            bool needed = force || !id;
            if (!needed) {
                const std::vector<Profile> profiles = ref().read(profilesProvider);
                auto it = std::find_if(profiles.begin(), profiles.end(),
                                       [&](const Profile& p) { return p.id == *id; });
                needed = it == profiles.end() || it->url != subscription.subscribeUrl ||
                         ref().read(currentProfileIdProvider) != id;
            }
            if (needed) {
                co_await importSubscription(subscription, generation, force);
                if (!current(generation)) co_return false;
            }
        }
        showSyncStep(PlatformSyncStep::lines);
        co_await refreshLines(token, generation);
        if (!current(generation)) co_return false;
        // Ends the busy state without a message; the failure path below does the same with one.
        showSyncStep(std::nullopt);
        co_return true;
    };
    const Settled<bool> synced = co_await settle(std::move(syncing));
    // A value of false means another run or a sign-out took over, so neither the state nor the
    // polling is touched. A failure leaves no value and goes on below.
    if (synced.value && !*synced.value) co_return;
    const std::exception_ptr failure = synced.error;
    // A failure that arrives after the generation has changed is dropped, as it concerns a session
    // no longer shown.
    if (failure && !alive.expired() && current(generation)) {
        if (sessionEnded(failure)) {
            std::optional<std::string> code;
            try {
                // The exception has to be rethrown to read the service's code, which decides the
                // reason shown after the sign-out.
                std::rethrow_exception(failure);
            } catch (const PlatformApiException& e) {
                code = e.code;
            }
            co_await sessionInvalid(code);
        } else {
            showSyncStep(std::nullopt, syncFailureText(failure));
        }
    }
    // Runs after failures too, so a failed sync is followed by later polls; after a sign-out
    // syncPolling finds no token and cancels the timer instead.
    if (!alive.expired() && mounted()) syncPolling();
}

// Carries over the subscription, profile id and fetch time; everything else starts afresh, so each
// new step clears the previous message, error code and pending device choice.
void PlatformAccount::showSyncStep(std::optional<PlatformSyncStep> step, std::optional<std::string> message) {
    const PlatformAccountState& s = state();
    setState({.busy = step.has_value(),
              .step = step,
              .subscription = s.subscription,
              .message = std::move(message),
              .profileId = s.profileId,
              .syncedAt = s.syncedAt});
}

std::string PlatformAccount::syncFailureText(const std::exception_ptr& error) const {
    // Only a profile the core refuses means the plan has no usable lines; a full disk or a lost
    // connection says so itself.
    if (errorIs<ProfileRejectedException>(error, [](const auto&) { return true; }))
        return currentOrEnglishAppLocalizations().platformConfigUnavailable();
    return userFacingErrorMessage(error, currentOrEnglishAppLocalizations());
}

// Returns at once if the profile list is loaded, otherwise at the first event that is no longer
// loading.
QCoro::Task<void> PlatformAccount::awaitProfilesLoaded() {
    ProviderContainer& container = ref().container();
    if (!container.read(profilesStreamProvider).isLoading()) co_return;
    Completer<void> loaded;
    // Held in a local so that the listening lasts as long as the wait.
    Subscription open = container.listen(profilesStreamProvider,
                                         [loaded](const AsyncValue<std::vector<Profile>>*,
                                                  const AsyncValue<std::vector<Profile>>& next) mutable {
                                             if (!next.isLoading()) loaded.complete();
                                         });
    SharedFuture<void> first = loaded.future();
    co_await first;
}

QCoro::Task<void> PlatformAccount::importSubscription(PlatformSubscription subscription, int generation,
                                                      bool force) {
    // Searching a list that is still loading would miss a profile with the same URL and import it
    // a second time.
    co_await awaitProfilesLoaded();
    if (!current(generation)) co_return;
    // A local copy, so the iterator found in it stays valid across the awaits below.
    const std::vector<Profile> profiles = ref().read(profilesProvider);
    auto existing = std::find_if(profiles.begin(), profiles.end(),
                                 [&](const Profile& p) { return p.url == subscription.subscribeUrl; });
    auto& actions = ref().notifier(profilesActionProvider);
    if (existing != profiles.end()) {
        const std::int64_t id = existing->id;
        // A profile the user added by hand stays theirs: sign-out leaves it in place.
        if (!platformProfileIds_.contains(id) &&
            std::find(adoptedProfileIds_.begin(), adoptedProfileIds_.end(), id) == adoptedProfileIds_.end()) {
            // Has to come before rememberProfile adds the id: from then on the check above no
            // longer holds, and clearPlatformProfiles would delete the user's profile as an
            // import. The adopted list is also queued for storage first, so the stored ids never
            // name this profile without marking it adopted.
            adoptedProfileIds_.push_back(id);
            // The job writes the list as it is now, even if more ids are added before its turn.
            const std::vector<std::int64_t> adopted = adoptedProfileIds_;
            // Named first: GCC 12 destroys a capturing lambda inside a co_await twice.
            std::function<QCoro::Task<void>()> write = [this, adopted]() -> QCoro::Task<void> {
                co_await storage().write(storageKey() + ".adopted", idList(adopted));
            };
            co_await enqueue(std::move(write));
            if (!current(generation)) co_return;
        }
        co_await rememberProfile(id);
        if (!current(generation)) co_return;
        Profile copy = *existing;
        copy.autoUpdateDuration = kPlatformProfileInterval;
        // An unforced sync with a profile updated 23 hours ago only saves the new interval; at
        // exactly 24 hours, or with no update recorded, it downloads again.
        const bool due = force || !copy.lastUpdateDate ||
                         appClock().now() - *copy.lastUpdateDate >= kPlatformProfileInterval;
        if (due)
            co_await actions.updateProfile(copy);
        else
            actions.putProfile(copy);
        if (!current(generation)) co_return;
        selectPlatformProfile(id);
        co_await dropCountryPoolProfiles(id);
        co_return;
    }
    Profile fresh = Profile::normal(subscription.planName.value_or(std::string()), subscription.subscribeUrl);
    fresh.autoUpdateDuration = kPlatformProfileInterval;
    // Remembered before the download, so that a sign-out or a crash during it still leaves an id
    // by which clearPlatformProfiles can find the file.
    co_await rememberProfile(fresh.id);
    if (!current(generation)) co_return;
    const Profile downloaded = co_await actions.downloadProfile(fresh);
    // The account changed during the download: the profile is never listed or selected, and what
    // the download left behind is cleared while the container still stands.
    if (!current(generation)) {
        if (mounted()) co_await actions.clearEffect(downloaded.id);
        co_return;
    }
    // Listed before it is selected, so the current id does not point at an unknown profile.
    actions.putProfile(downloaded);
    selectPlatformProfile(downloaded.id);
    co_await dropCountryPoolProfiles(downloaded.id);
}

// Sets the application's current profile and the account's record of it together; canConnect and
// the next unforced sync depend on the two agreeing. The step and message are cleared while busy
// stays as it was.
void PlatformAccount::selectPlatformProfile(std::int64_t id) {
    ref().notifier(currentProfileIdProvider).setState(id);
    const PlatformAccountState& s = state();
    setState({.busy = s.busy, .subscription = s.subscription, .profileId = id, .syncedAt = s.syncedAt});
}

// Not a coroutine itself: the id is in the set as soon as this is called, whether or not the
// returned write is awaited. The whole set is written each time, not just the new id.
QCoro::Task<void> PlatformAccount::rememberProfile(std::int64_t id) {
    platformProfileIds_.insert(id);
    const std::vector<std::int64_t> ids(platformProfileIds_.begin(), platformProfileIds_.end());
    return enqueue([this, ids]() -> QCoro::Task<void> {
        co_await storage().write(storageKey() + ".profiles", idList(ids));
    });
}

QCoro::Task<void> PlatformAccount::dropCountryPoolProfiles(std::int64_t keep) {
    std::vector<std::int64_t> retired;
    for (const Profile& p : ref().read(profilesProvider))
        if (p.url == kRetiredCountryProfileUrl) retired.push_back(p.id);
    if (retired.empty()) co_return;
    const std::optional<std::int64_t> currentId = ref().read(currentProfileIdProvider);
    // The selection moves to the kept profile before any deletion, so the current id never names a
    // deleted one.
    if (currentId && std::find(retired.begin(), retired.end(), *currentId) != retired.end())
        ref().notifier(currentProfileIdProvider).setState(keep);
    auto& actions = ref().notifier(profilesActionProvider);
    for (std::int64_t id : retired)
        co_await actions.deleteProfile(id);
}

// Deletes the imported profiles and forgets their records. With ids 3, 7 and 9, of which 7 is
// adopted and only 3 and 7 are listed, 3 is deleted as a profile, 7 is left alone, and 9 loses at
// most its file.
QCoro::Task<void> PlatformAccount::clearPlatformProfiles() {
    // Both lists are taken and emptied before the first await, so an id remembered while the
    // deletion runs lands in a fresh set and is not swept up here.
    const std::vector<std::int64_t> ids(platformProfileIds_.begin(), platformProfileIds_.end());
    const std::vector<std::int64_t> adopted = std::move(adoptedProfileIds_);
    platformProfileIds_.clear();
    // A moved-from vector has unspecified contents, so it is cleared explicitly.
    adoptedProfileIds_.clear();
    // Capturing the locals by reference is fine only because the task is awaited to its end inside
    // this function.
    std::function<QCoro::Task<void>()> deleting = [this, &ids, &adopted]() -> QCoro::Task<void> {
        // Proxying stops first, so no profile is deleted while a connection uses it.
        co_await stopConnection();
        // With the list still loading, every id would look unlisted and only the files would be
        // removed, leaving the profiles behind.
        co_await awaitProfilesLoaded();
        auto& actions = ref().notifier(profilesActionProvider);
        const std::vector<Profile> listed = ref().read(profilesProvider);
        for (std::int64_t id : ids) {
            if (std::find(adopted.begin(), adopted.end(), id) != adopted.end()) continue;
            const bool known =
                std::any_of(listed.begin(), listed.end(), [id](const Profile& p) { return p.id == id; });
            if (known) {
                co_await actions.deleteProfile(id);
                continue;
            }
            // Never listed (an import cut short): at most its file is left. Deleting it as a profile
            // would ask the core to clear an effect it never had, a call that waits for the core
            // when none runs.
            const std::filesystem::path file = co_await appPath().getProfilePath(std::to_string(id));
            if (std::filesystem::exists(file)) co_await safeDelete(file);
        }
    };
    // A failed deletion is held back until the line keys and the stored records are cleared too,
    // and is rethrown at the end.
    const Settled<void> deleted = co_await settle(std::move(deleting));
    if (mounted()) ref().notifier(platformLineKeysProvider).setValue({});
    std::function<QCoro::Task<void>()> forget = [this]() -> QCoro::Task<void> {
        const std::string key = storageKey();
        co_await storage().remove(key + ".profiles");
        co_await storage().remove(key + ".lines");
        co_await storage().remove(key + ".adopted");
    };
    // Goes through the storage queue so that it runs after writes already waiting there; otherwise
    // a late write of the ids would bring a removed key back.
    co_await enqueue(std::move(forget));
    if (deleted.error) std::rethrow_exception(deleted.error);
}

QCoro::Task<void> PlatformAccount::stopConnection() {
    co_await ref().notifier(setupActionProvider).setRunning(false);
}

// ---- lines ---------------------------------------------------------------------------------------

QCoro::Task<void> PlatformAccount::refreshLines(std::string token, int generation) {
    std::function<QCoro::Task<void>()> refreshing = [this, token = std::move(token),
                                                     generation]() mutable -> QCoro::Task<void> {
        QCoro::Task<PlatformLineCatalog> fetching =
            fetchLineCatalog(std::move(token), cancel_.value_or(PlatformCancelToken()));
        PlatformLineCatalog catalog = co_await std::move(fetching);
        // A catalogue that arrives after a sign-out or a change of account is discarded.
        if (!current(generation)) co_return;
        // The new catalogue must be in place first, because the key sync below looks the
        // selections up in it.
        ref().notifier(platformLinesProvider).setState(std::move(catalog));
        auto& keys = ref().notifier(platformLineKeysProvider);
        const std::vector<Profile> profiles = ref().read(profilesProvider);
        // Only profiles known as the platform's are matched against the catalogue; the user's
        // other profiles are passed over.
        for (const Profile& p : profiles)
            if (platformProfileIds_.contains(p.id)) keys.sync(p);
        co_await ref().notifier(proxiesActionProvider).restoreRenamedLines();
    };
    const Settled<void> refreshed = co_await settle(std::move(refreshing));
    if (!refreshed.error) co_return;
    // An ended session or a cancelled sync goes on to the caller; any other failure keeps the old lines.
    if (sessionEnded(refreshed.error) || cancelled(refreshed.error)) std::rethrow_exception(refreshed.error);
    // For runSync this counts as success: the sync ends without a message and the failure appears
    // only in the log.
    commonPrint().log("line catalog: " + compactError(refreshed.error), LogLevel::warning);
}

QCoro::Task<void> PlatformAccount::loadLineKeys() {
    std::function<QCoro::Task<PlatformLineKeyMap>()> reading = [this]() -> QCoro::Task<PlatformLineKeyMap> {
        QCoro::Task<std::optional<std::string>> stored = storage().read(storageKey() + ".lines");
        const std::optional<std::string> text = co_await std::move(stored);
        // Nothing stored reads as an empty map rather than as a parse failure.
        co_return decodePlatformLineKeys(text.value_or("{}"));
    };
    Settled<PlatformLineKeyMap> read = co_await settle(std::move(reading));
    PlatformLineKeyMap loaded;
    if (read.error)
        commonPrint().log("line keys: " + compactError(read.error), LogLevel::warning);
    else
        loaded = std::move(*read.value);
    if (!mounted()) co_return;
    auto& keys = ref().notifier(platformLineKeysProvider);
    PlatformLineKeyMap merged = std::move(loaded);
    // Choices made while the read was running win, by whole profile: if storage has groups A and B
    // for profile 5 and memory has only A, the result for 5 is memory's A alone.
    for (const auto& [id, groups] : keys.value())
        merged[id] = groups;
    keys.setValue(std::move(merged));
    // Set after a failed read as well, but only once the merged map is in place.
    lineKeysLoaded_ = true;
}

void PlatformAccount::storeLineKeys(const PlatformLineKeyMap& keys) {
    // Encoded at the time of the call, so each queued job writes its own snapshot and, as jobs run
    // one at a time, the last call decides what is stored. An empty result removes the key.
    const std::optional<std::string> text = encodePlatformLineKeys(keys);
    detachFor(taskGuard(), enqueue([this, text]() -> QCoro::Task<void> {
                  const std::string key = storageKey() + ".lines";
                  if (text)
                      co_await storage().write(key, *text);
                  else
                      co_await storage().remove(key);
              }));
}

// ---- heartbeat and polling -----------------------------------------------------------------------

void PlatformAccount::cancelTimers() {
    cancelAppTimer(heartbeatTimer_);
    cancelAppTimer(pollTimer_);
}

// Any earlier timer is cancelled first, so a single chain of ticks runs. The first heartbeat goes
// out one period after this call, not immediately.
void PlatformAccount::startHeartbeat() {
    cancelAppTimer(heartbeatTimer_);
    if (!token_) return;
    armHeartbeat();
}

void PlatformAccount::armHeartbeat() {
    std::weak_ptr<bool> alive = alive_;
    heartbeatTimer_ = appClock().startTimer(kHeartbeatPeriod, [this, alive] {
        // An emptied timer field means the heartbeat was cancelled; without this check a late
        // callback would start the chain again.
        if (alive.expired() || !heartbeatTimer_) return;
        // Each timer fires once, so the next is armed before the beat is sent and a slow request
        // does not delay the ticks. If the beat at 3 seconds takes 7, the ticks at 6 and 9 find it
        // in flight and do nothing, and the next beat goes out at 12.
        armHeartbeat();
        detachFor(taskGuard(), heartbeat());
    });
}

QCoro::Task<void> PlatformAccount::heartbeat() {
    if (!token_ || heartbeatInFlight_) co_return;
    const std::string token = *token_;
    heartbeatInFlight_ = true;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<PlatformAccount> keep = weakFrom(this).lock();
    std::function<QCoro::Task<void>()> beating = [this, token]() -> QCoro::Task<void> {
        const PlatformInstallation identity = co_await installation();
        // The session changed while the installation was being read, so the old token is not sent
        // any more.
        if (token_ != token) {
            heartbeatInFlight_ = false;
            co_return;
        }
        // Named first: GCC 12 mishandles a conditional's temporary inside a co_await.
        std::optional<std::string> fingerprint;
        // The fingerprint goes along until one heartbeat with this token has succeeded: the mark
        // below is reached only if sending did not throw.
        if (fingerprintDeliveredFor_ != token) fingerprint = identity.fingerprint;
        co_await sendHeartbeat(token, std::move(fingerprint));
        fingerprintDeliveredFor_ = token;
    };
    const Settled<void> beat = co_await settle(std::move(beating));
    // Only an ended session of this token counts; after any other failure the next tick tries again.
    std::optional<std::string> code;
    const bool ended = errorIs<PlatformApiException>(beat.error, [&](const PlatformApiException& e) {
        // A refusal of an older token must not end the session that has replaced it.
        if (!e.sessionInvalid || token_ != token) return false;
        code = e.code;
        return true;
    });
    if (ended && !alive.expired()) co_await sessionInvalid(code);
    // Cleared only after a forced sign-out has finished, so ticks during it send nothing.
    if (!alive.expired()) heartbeatInFlight_ = false;
}

QCoro::Task<void> PlatformAccount::sessionInvalid(std::optional<std::string> code) {
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<PlatformAccount> keep = weakFrom(this).lock();
    // Signs out without revoking, since the service has already ended this session.
    std::function<QCoro::Task<void>()> signingOut = [this] { return logout(false); };
    const Settled<void> signedOut = co_await settle(std::move(signingOut));
    // A sign-out that fails is only logged; the reason below is still shown.
    if (signedOut.error) commonPrint().log("sign-out: " + compactError(signedOut.error), LogLevel::warning);
    if (alive.expired() || !mounted()) co_return;
    // Replaces the whole state, leaving just the reason. Any code other than ACCOUNT_SUSPENDED, or
    // none at all, becomes SESSION_INVALID.
    setState({.errorCode = code == "ACCOUNT_SUSPENDED" ? std::string("ACCOUNT_SUSPENDED")
                                                       : std::string("SESSION_INVALID")});
}

// Polls only while signed in and visible. A running timer is left alone, so frequent syncs do not
// keep pushing the next poll back.
void PlatformAccount::syncPolling() {
    if (!token_ || !ref().read(appVisibleProvider)) {
        cancelAppTimer(pollTimer_);
        return;
    }
    if (!pollTimer_) armPoll();
}

void PlatformAccount::armPoll() {
    std::weak_ptr<bool> alive = alive_;
    pollTimer_ = appClock().startTimer(std::chrono::duration_cast<std::chrono::milliseconds>(kPollPeriod),
                                       [this, alive] {
                                           if (alive.expired() || !pollTimer_) return;
                                           // Armed again before the check, so polling goes on
                                           // whether or not this tick syncs.
                                           armPoll();
                                           refreshAccountIfStale();
                                       });
}

void PlatformAccount::refreshAccountIfStale() {
    const std::optional<DateTime>& synced = state().syncedAt;
    // With a fetch 10 minutes into the period, the poll at 15 sees data 5 minutes old and skips,
    // and the one at 30 sees 20 minutes and syncs. An age of exactly 15 minutes counts as stale,
    // and so does never having fetched.
    if (synced && appClock().now() - *synced < kStaleAfter) return;
    // Unforced, so it joins a sync already running and does not import again a profile that still
    // matches.
    detachFor(taskGuard(), syncAccount(false));
}

} // namespace orbelle
