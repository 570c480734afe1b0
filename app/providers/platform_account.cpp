/*
 * Manages the platform account's session: it restores a stored token, signs in or registers,
 * replaces devices when the limit is reached, and signs out, publishing each stage as a
 * PlatformAccountState. Overlapping runs are told apart by generation_: restore, sign-out and
 * disposal raise it, and a run compares its own number after an await before it changes anything
 * more. Sign-in and adoption first call logout, then keepSession, which stores the token before
 * token_ is set and the heartbeat starts. Writes to the secure store pass through one queue, so
 * they take effect in the order they were requested.
 */
#include "app/providers/platform_account.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/secure_store.h"
#include "app/common/settled_task.h"
#include "app/common/utf8.h"
#include "app/l10n/app_localizations.h"
#include "app/models/profile.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_credentials.h"
#include "app/platform/platform_installation.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_stores.h"
#include "app/providers/state/profile_state.h"

#include <algorithm>

// The API origin of releases that kept the session under the origin's hash; a deployment setting.
#ifndef ORBELLE_PLATFORM_LEGACY_ORIGIN
#define ORBELLE_PLATFORM_LEGACY_ORIGIN "https://api.orbelle.example/"
#endif

// States are written field by field with designated initializers; the fields left out are meant
// to be empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orbelle {

namespace {

// The whole numbers of a stored JSON list; an unreadable one is logged under `what` and holds none.
std::vector<std::int64_t> storedIds(const std::string& text, const std::string& what) {
    std::vector<std::int64_t> out;
    try {
        // Entries that are not whole numbers are skipped: [3, "x", 4.5, 7] gives 3 and 7. Valid
        // JSON that is not a list gives an empty result without a log line; only text that fails
        // to parse is logged.
        const Json ids = Json::parse(text);
        if (ids.is_array())
            for (const Json& id : ids)
                if (id.is_number_integer()) out.push_back(id.get<std::int64_t>());
    } catch (const Json::exception& e) {
        commonPrint().log(what + ": " + compactError(e), LogLevel::warning);
    }
    return out;
}

// Runs a task detached and returns a future that can be awaited from several places: enqueue
// awaits it while the next job in the queue waits on the same one.
SharedFuture<void> shareTask(QCoro::Task<void> task) {
    Completer<void> done;
    SharedFuture<void> future = done.future();
    // Settles the completer for every waiter, whoever started the task.
    detachFor(TaskGuard::process(), detail::completeFrom(std::move(task), done));
    return future;
}

QCoro::Task<void> afterPrevious(SharedFuture<void> previous, std::function<QCoro::Task<void>()> job) {
    // An earlier job's failure belongs to its own caller.
    const Settled<void> earlier = co_await settled(std::move(previous));
    (void)earlier;
    co_await job();
}

} // namespace

std::optional<std::string> PlatformAccountState::error() const {
    // These two codes are translated when the error is read, so the text follows the language in
    // force then. Any other code, or none, gives the stored message, which may be empty.
    if (errorCode == "SESSION_INVALID") return currentOrEnglishAppLocalizations().platformSessionInvalid();
    if (errorCode == "ACCOUNT_SUSPENDED")
        return currentOrEnglishAppLocalizations().platformAccountSuspended();
    return message;
}

PlatformAccount::~PlatformAccount() {
    *alive_ = false;
}

PlatformAccountState PlatformAccount::build() {
    Ref& r = ref();
    r.onDispose([this] {
        // Raised before the cancellation, so a run resumed by it already finds its number out of
        // date and leaves the state alone.
        ++generation_;
        if (cancel_) cancel_->cancel();
        cancelTimers();
    });
    r.listen(appVisibleProvider, [this](const bool*, const bool& visible) {
        syncPolling();
        if (visible && token_) refreshAccountIfStale();
    });
    r.listen(currentPageLabelProvider, [this](const PageLabel*, const PageLabel& page) {
        if (!token_ || !ref().read(appVisibleProvider)) return;
        if (page == PageLabel::simpleConnection || page == PageLabel::simpleMe) refreshAccountIfStale();
    });
    r.listen(platformLineKeysProvider, [this](const PlatformLineKeyMap*, const PlatformLineKeyMap& keys) {
        // Until the stored keys have been loaded, changes are not written back; an early write
        // could replace stored keys that have not been read yet.
        if (lineKeysLoaded_) storeLineKeys(keys);
    });
    return {};
}

bool PlatformAccount::canConnect() {
    try {
        if (!token_) return false;
        const PlatformAccountState& s = state();
        if (!s.subscription || !s.subscription->active() || !s.profileId) return false;
        Ref& r = ref();
        // The selected profile must be the account's own and still carry the subscription's
        // address. With profileId 7, selecting profile 9 gives false, and so does profile 7 with a
        // different URL. An exception on the way also counts as not connectable.
        if (r.read(currentProfileIdProvider) != s.profileId) return false;
        const std::optional<Profile> current = r.read(currentProfileProvider);
        return current && current->url == s.subscription->subscribeUrl;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<PlatformApi> PlatformAccount::api() {
    return ref().read(platformApiProvider);
}

SecureStore& PlatformAccount::storage() {
    return *ref().read(platformStorageProvider);
}

std::string PlatformAccount::storageKey() {
    const std::shared_ptr<PlatformApi> client = mounted() ? api() : std::shared_ptr<PlatformApi>();
    // With a platform id the key depends on the id alone, so it stays the same when the API origin
    // changes. Otherwise the key is built from the legacy origin, in the same form restoreHeld
    // uses for the origins it migrates.
    if (client && client->config() && !client->config()->platformId.empty())
        return platformCredentialKey("session", client->config()->platformId);
    return platformCredentialKey("session", ORBELLE_PLATFORM_LEGACY_ORIGIN, 1);
}

// ---- the storage queue ---------------------------------------------------------------------------

QCoro::Task<void> PlatformAccount::enqueue(std::function<QCoro::Task<void>()> job) {
    SharedFuture<void> next = shareTask(afterPrevious(storageQueue_, std::move(job)));
    // The tail is replaced before anything is awaited here, so a second call made meanwhile lines
    // up behind this job. Awaiting `next` passes this job's own failure to its caller.
    storageQueue_ = next;
    co_await next;
}

QCoro::Task<void> PlatformAccount::store(std::optional<std::string> value) {
    // The job is moved into the frame of afterPrevious, which keeps the captured value alive until
    // its turn comes. The key is worked out at that point, not when the job is queued; no value
    // means the entry is removed.
    return enqueue([this, value = std::move(value)]() -> QCoro::Task<void> {
        const std::string key = storageKey();
        if (value)
            co_await storage().write(key, *value);
        else
            co_await storage().remove(key);
    });
}

// ---- restore, adoption, sign-out -----------------------------------------------------------------

QCoro::Task<void> PlatformAccount::restore() {
    return held(&PlatformAccount::restoreHeld);
}

QCoro::Task<void> PlatformAccount::restoreHeld() {
    const int generation = ++generation_;
    setState({.busy = true, .restoring = true, .step = PlatformSyncStep::session});
    std::function<QCoro::Task<void>()> restoring = [this, generation]() -> QCoro::Task<void> {
        // Once this is set, no later stage does its work: a run overtaken by a sign-out neither
        // brings its token back nor starts the heartbeat.
        bool superseded = false;
        const std::shared_ptr<PlatformApi> client = api();
        if (client && client->config() && !client->config()->platformId.empty()) {
            std::vector<std::string> legacy;
            for (const std::string& origin : client->config()->legacyOrigins)
                legacy.push_back(platformCredentialKey("session", origin, 1));
            // Named first: GCC 12 destroys a capturing lambda inside a co_await twice.
            std::function<QCoro::Task<void>()> migrate = [this, legacy]() -> QCoro::Task<void> {
                std::vector<std::string> suffixes{".profiles"};
                co_await migratePlatformCredential(storage(), storageKey(), legacy, std::move(suffixes));
            };
            // Migration goes through the queue and is awaited before the read below, so a session
            // stored under a legacy origin can be found under the current key.
            co_await enqueue(std::move(migrate));
            if (!current(generation)) superseded = true;
        }
        std::optional<std::string> stored;
        if (!superseded) {
            stored = co_await storage().read(storageKey());
            if (!current(generation)) superseded = true;
        }
        if (!superseded) {
            token_ = stored;
            const std::optional<std::string> profiles = co_await storage().read(storageKey() + ".profiles");
            if (!current(generation)) superseded = true;
            if (!superseded && profiles) {
                // An unreadable list must not leave the session unchecked: the sync goes on.
                for (std::int64_t id : storedIds(*profiles, "platform profiles"))
                    platformProfileIds_.insert(id);
            }
            std::optional<std::string> adopted;
            if (!superseded) adopted = co_await storage().read(storageKey() + ".adopted");
            // A sign-out meanwhile has emptied the lists: nothing read now belongs in them.
            if (adopted && current(generation)) {
                // Unreadable, the adopted profiles count as the account's own: sign-out deletes them.
                for (std::int64_t id : storedIds(*adopted, "platform adopted profiles"))
                    adoptedProfileIds_.push_back(id);
            }
        }
        if (!superseded && !current(generation)) superseded = true;
        if (!superseded && !lineKeysLoaded_) {
            co_await loadLineKeys();
            if (!current(generation)) superseded = true;
        }
        if (!superseded) {
            // Without a stored token there is no account to sync, so profiles left from an earlier
            // session are removed instead.
            if (token_) {
                startHeartbeat();
                co_await syncAccount(false);
            } else {
                co_await clearPlatformProfiles();
            }
        }
    };
    const Settled<void> restored = co_await settle(std::move(restoring));
    if (restored.error && current(generation))
        setState({.message = currentOrEnglishAppLocalizations().platformRequestFailed()});
    if (!current(generation)) co_return;
    // Reached with `restoring` still set only when neither the sync nor the failure branch
    // replaced the state; this ends the busy display. error() is copied into message because the
    // new state drops errorCode, and the text would be lost with it.
    if (state().restoring) setState({.subscription = state().subscription, .message = state().error()});
}

QCoro::Task<void> PlatformAccount::adoptSession(PlatformAuthSession session) {
    return held(&PlatformAccount::adoptSessionHeld, std::move(session));
}

QCoro::Task<void> PlatformAccount::adoptSessionHeld(PlatformAuthSession session) {
    // Each awaited task named and the condition kept out of the if: with GCC 12 the temporaries of
    // `if (co_await ...)` after another await left the sign-out resuming a frame that was gone.
    QCoro::Task<void> signedOut = logout(true);
    co_await signedOut;
    // generation_ is read after the sign-out, which raises it. A number taken earlier would
    // already be out of date, and keepSession would revoke the new session instead of keeping it.
    const bool kept = co_await keepSession(std::move(session), generation_);
    if (kept) co_await refresh();
}

QCoro::Task<bool> PlatformAccount::keepSession(PlatformAuthSession session, int generation) {
    // A session nobody can use any more is signed out on the service rather than left registered.
    if (current(generation)) {
        // The number is checked on both sides of the write. If a sign-out raises it from 5 to 6
        // meanwhile, token_ stays unset and the session is revoked below; the sign-out's own
        // removal is queued behind this write, so the token doesn't stay in the store.
        co_await store(session.authData);
        if (current(generation)) {
            token_ = session.authData;
            startHeartbeat();
            co_return true;
        }
    }
    co_await revokeToken(session.authData);
    co_return false;
}

QCoro::Task<void> PlatformAccount::logout(bool revoke) {
    return held(&PlatformAccount::logoutHeld, revoke);
}

QCoro::Task<void> PlatformAccount::logoutHeld(bool revoke) {
    const std::optional<std::string> previous = std::move(token_);
    // A moved-from optional still holds a value, so without the reset token_ would go on counting
    // as signed in.
    token_.reset();
    // The number, the request in flight, the timers and the published state are all dealt with
    // before the first await, so code that runs during the waits below already finds the account
    // signed out.
    ++generation_;
    if (cancel_) cancel_->cancel();
    cancel_.reset();
    syncInFlight_.reset();
    cancelTimers();
    setState({});
    ref().notifier(platformLinesProvider).setState(std::nullopt);
    QCoro::Task<void> clearing = clearPlatformProfiles();
    // A failure to clear the profiles is held back until the stored token has been removed, and is
    // rethrown only then.
    const Settled<void> cleared = co_await settled(std::move(clearing));
    co_await store(std::nullopt);
    if (cleared.error) std::rethrow_exception(cleared.error);
    // The service is told last, with the saved copy of the token, so the local sign-out doesn't
    // depend on the network. A failure here reaches the caller, unlike one in revokeToken.
    if (revoke && previous) co_await signOutDevice(*previous);
}

void PlatformAccount::signedOutWith(std::function<void(PlatformAccountState&)> change) {
    // Starts from an empty state, so only what `change` fills in survives. token_ and the timers
    // are not touched here.
    PlatformAccountState next;
    change(next);
    setState(std::move(next));
}

// ---- sign-in -------------------------------------------------------------------------------------

QCoro::Task<void> PlatformAccount::login(std::string email, std::string password) {
    // The credentials are captured by value because authenticate calls the request only after the
    // sign-out and the installation fields have been awaited.
    return held(&PlatformAccount::authenticate,
                Request([this, email, password](Json fields, PlatformCancelToken cancel) {
                    return requestLogin(email, password, std::move(fields), std::move(cancel));
                }));
}

QCoro::Task<void> PlatformAccount::registerAccount(std::string email, std::string password,
                                                   std::string emailCode, std::string inviteCode,
                                                   std::string inviteSource) {
    // The page checks the trimmed address; the service gets what was checked.
    email = trim(email);
    emailCode = trim(emailCode);
    return held(&PlatformAccount::authenticate,
                Request([this, email, password, emailCode, inviteCode,
                         inviteSource](Json fields, PlatformCancelToken cancel) {
                    return requestRegister(email, password, std::move(fields), emailCode, inviteCode,
                                           inviteSource, std::move(cancel));
                }));
}

QCoro::Task<void> PlatformAccount::authenticate(Request request) {
    // The sign-out below raises the number by one, so this is the number the run will own: from 4
    // it notes 5. If another sign-out or restore comes in, the number reaches 6 and this run stops
    // at its next check.
    const int noted = generation_ + 1;
    std::optional<PlatformAuthSession> session;
    // session and request are captured by reference; both live in this coroutine's frame, which
    // stays suspended until the lambda has settled.
    std::function<QCoro::Task<void>()> signingIn = [this, noted, &session, &request]() -> QCoro::Task<void> {
        co_await logout(true);
        if (!current(noted)) co_return;
        // Made after logout, which cancels and empties cancel_. A later sign-out can then cancel
        // this request through the member.
        cancel_ = PlatformCancelToken();
        const PlatformCancelToken cancel = *cancel_;
        setState({.busy = true, .step = PlatformSyncStep::signIn});
        Json fields = co_await installationFields();
        if (!current(noted)) co_return;
        session = co_await request(std::move(fields), cancel);
        const bool kept = co_await keepSession(*session, noted);
        if (kept) co_await refresh();
    };
    const Settled<void> signedIn = co_await settle(std::move(signingIn));
    if (!signedIn.error) co_return;
    const std::exception_ptr failure = signedIn.error;
    // A failure of an overtaken run is dropped, so it can't overwrite the state of the run that
    // replaced it.
    if (!current(noted)) co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformApiException& e) {
        // Reaching the device limit is published as loginLimit rather than as a message, since
        // replaceDevices needs the ticket it carries.
        if (std::optional<PlatformLoginLimit> limit = limitOf(e)) {
            setState({.loginLimit = std::move(limit)});
            co_return;
        }
        setState({.message = e.message});
    } catch (const std::exception& e) {
        setState({.message = std::string(e.what())});
    }
    // A session without token_ means the failure came before keepSession had finished, for example
    // in the write to the store, so the session is signed out on the service. If only the refresh
    // failed, token_ is set and the session stays.
    if (!token_ && session) co_await revokeToken(session->authData);
}

std::optional<PlatformLoginLimit> PlatformAccount::limitOf(const PlatformApiException& failure) const {
    // None also stands for a limit whose data is missing or can't be read; callers then treat the
    // failure as an ordinary one.
    if (failure.code != "DEVICE_LIMIT_EXCEEDED" || !failure.data || !failure.data->is_object())
        return std::nullopt;
    try {
        return PlatformLoginLimit::fromJson(*failure.data);
    } catch (const FormatException&) {
        return std::nullopt;
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

bool PlatformAccount::acceptLoginLimit(const PlatformApiException& failure) {
    std::optional<PlatformLoginLimit> limit = limitOf(failure);
    // False leaves the state as it was, so the caller still has the failure to report.
    if (!limit) return false;
    setState({.loginLimit = std::move(limit)});
    return true;
}

QCoro::Task<void> PlatformAccount::replaceDevices(std::vector<std::int64_t> deviceIds) {
    return held(&PlatformAccount::replaceDevicesHeld, std::move(deviceIds));
}

QCoro::Task<void> PlatformAccount::replaceDevicesHeld(std::vector<std::int64_t> deviceIds) {
    const std::optional<PlatformLoginLimit> limit = state().loginLimit;
    // The busy test makes a second call return while the first is waiting. No sign-out happens
    // here, so the present generation is the one to compare with.
    if (!limit || state().busy) co_return;
    const int generation = generation_;
    setState({.busy = true, .loginLimit = limit});
    cancel_ = PlatformCancelToken();
    try {
        const PlatformAuthSession session =
            co_await requestReplaceDevices(limit->loginTicket, std::move(deviceIds), *cancel_);
        // False means another run has taken over; the state is now that run's and is left alone.
        if (!co_await keepSession(session, generation)) co_return;
        setState({});
        co_await refresh();
    } catch (const PlatformApiException& e) {
        if (!current(generation)) co_return;
        // A new limit replaces the old one along with its ticket. For any other error the old
        // limit is published again beside the message, so the user can make another choice.
        if (std::optional<PlatformLoginLimit> next = limitOf(e))
            setState({.loginLimit = std::move(next)});
        else
            setState({.message = e.message, .loginLimit = limit});
    }
}

void PlatformAccount::cancelReplacement() {
    // Without a pending limit nothing is written, so the busy state of another operation isn't
    // wiped.
    if (!state().loginLimit) return;
    setState({.subscription = state().subscription});
}

QCoro::Task<void> PlatformAccount::revokeToken(std::string token) {
    try {
        co_await signOutDevice(std::move(token));
    } catch (const PlatformApiException&) {
        // the session is unusable either way
    }
}

// ---- the service, through the shared client ------------------------------------------------------

QCoro::Task<PlatformSubscription> PlatformAccount::fetchSubscription(std::string token,
                                                                     PlatformCancelToken cancel) {
    // In this and the calls below, the local pointer sits in the coroutine's frame and keeps the
    // client alive until the reply, even if the provider hands out another one meanwhile.
    const std::shared_ptr<PlatformApi> client = api();
    co_return co_await client->subscription(std::move(token), std::move(cancel));
}

QCoro::Task<PlatformLineCatalog> PlatformAccount::fetchLineCatalog(std::string token,
                                                                   PlatformCancelToken cancel) {
    const std::shared_ptr<PlatformApi> client = api();
    co_return co_await client->lineCatalog(std::move(token), std::move(cancel));
}

QCoro::Task<void> PlatformAccount::sendHeartbeat(std::string token, std::optional<std::string> fingerprint) {
    const std::shared_ptr<PlatformApi> client = api();
    co_await client->heartbeat(std::move(token), std::move(fingerprint), PlatformCancelToken());
}

QCoro::Task<void> PlatformAccount::signOutDevice(std::string token) {
    const std::shared_ptr<PlatformApi> client = api();
    // Uses a cancel token of its own: logout has just cancelled the shared one, and this call must
    // still go out.
    co_await client->logoutDevice(std::move(token), PlatformCancelToken());
}

QCoro::Task<PlatformAuthSession> PlatformAccount::requestLogin(std::string email, std::string password,
                                                               Json fields, PlatformCancelToken cancel) {
    const std::shared_ptr<PlatformApi> client = api();
    co_return co_await client->login(std::move(email), std::move(password), std::move(fields),
                                     std::move(cancel));
}

QCoro::Task<PlatformAuthSession> PlatformAccount::requestRegister(std::string email, std::string password,
                                                                  Json fields, std::string emailCode,
                                                                  std::string inviteCode,
                                                                  std::string inviteSource,
                                                                  PlatformCancelToken cancel) {
    const std::shared_ptr<PlatformApi> client = api();
    co_return co_await client->registerAccount(std::move(email), std::move(password), std::move(fields),
                                               std::move(emailCode), std::move(inviteCode),
                                               std::move(inviteSource), std::move(cancel));
}

QCoro::Task<PlatformAuthSession> PlatformAccount::requestReplaceDevices(std::string ticket,
                                                                        std::vector<std::int64_t> ids,
                                                                        PlatformCancelToken cancel) {
    const std::shared_ptr<PlatformApi> client = api();
    co_return co_await client->replaceDevices(std::move(ticket), std::move(ids), std::move(cancel));
}

QCoro::Task<PlatformInstallation> PlatformAccount::installation() {
    auto& identity = ref().notifier(platformInstallationProvider);
    co_return co_await identity.future();
}

QCoro::Task<Json> PlatformAccount::installationFields() {
    auto& fields = ref().notifier(platformInstallationFieldsProvider);
    co_return co_await fields.future();
}

const Service<PlatformAccountFactory> platformAccountFactoryService{"platformAccountFactory"};

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<PlatformAccount> platformAccountProvider{
    "platformAccountProvider", Lifetime::keepAlive, []() -> std::shared_ptr<PlatformAccount> {
        // A factory set in the service takes precedence; an empty one falls through to the plain
        // PlatformAccount.
        if (const auto& factory = platformAccountFactoryService.get()) return factory();
        return std::make_shared<PlatformAccount>();
    }};

} // namespace orbelle
