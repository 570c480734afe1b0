/*
 * Loads the invite-reward overview and the paged invite records through a
 * PlatformInviteRewardSource, whose API-backed form adds the account's token to each request.
 * PlatformInvite shares one load among its callers and starts over when the token or e-mail
 * changes, while PlatformInviteRecords appends page after page and begins again at page 1 on
 * refresh. Both remember generation_ at the start of a load and compare it after waiting, so an
 * outdated answer is dropped. A failure goes through endsSession first, which signs the account
 * out if the session is over, and only other failures become error text.
 */
#include "app/providers/platform_invite.h"

#include "app/common/clock.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"

namespace orbelle {

using namespace std::chrono_literals;

namespace {

// Holds a function that yields the token rather than the token itself, so one source serves
// successive sessions: each request uses the token of its moment.
class ApiInviteRewardSource final : public PlatformInviteRewardSource {
public:
    ApiInviteRewardSource(std::shared_ptr<PlatformApi> api, std::function<std::optional<std::string>()> token)
        : api_(std::move(api)), token_(std::move(token)) {}

    QCoro::Task<PlatformInviteOverview> overview() override {
        const std::string token = sessionToken();
        // The local copy keeps the client alive until the answer is in, even if this source is
        // released during the wait.
        std::shared_ptr<PlatformApi> api = api_;
        QCoro::Task<PlatformInviteOverview> request = api->inviteRewardOverview(token, PlatformCancelToken());
        co_return co_await std::move(request);
    }

    QCoro::Task<PlatformInviteRecordPage> records(int page, int) override {
        // The service's pages are always 20 long.
        const std::string token = sessionToken();
        std::shared_ptr<PlatformApi> api = api_;
        QCoro::Task<PlatformInviteRecordPage> request = api->inviteRewardRecords(page, token);
        co_return co_await std::move(request);
    }

private:
    std::string sessionToken() const {
        // No token function, no token and no client all end in the same exception, thrown before a
        // request is made. The callers are coroutines, so it reaches whoever awaits their task.
        std::optional<std::string> token = token_ ? token_() : std::nullopt;
        if (!token || !api_) throw PlatformApiException();
        return *token;
    }

    std::shared_ptr<PlatformApi> api_;
    std::function<std::optional<std::string>()> token_;
};

std::optional<std::string> accountToken(ProviderContainer& container) {
    return container.notifier(platformAccountProvider).token();
}

// A failure that ended the session signs out here (the service already forgot the session) and
// shows no error of its own.
QCoro::Task<bool> endsSession(std::shared_ptr<PlatformAccount> account, std::exception_ptr error) {
    const bool ended = errorIs<PlatformApiException>(
        error, [](const PlatformApiException& e) { return platformSessionEnded(e); });
    // Other failures are left to the caller, which shows their text.
    if (!ended) co_return false;
    // Signed out here even when clearing up after the session fails.
    QCoro::Task<void> logout = account->logout(false);
    QCoro::Task<Settled<void>> settling = settled(std::move(logout));
    const Settled<void> done = co_await std::move(settling);
    // A failed clean-up is only logged; the answer stays true, so the caller still shows no error.
    if (done.error) commonPrint().log("invite sign-out: " + compactError(done.error), LogLevel::warning);
    co_return true;
}

} // namespace

std::string platformInviteErrorText(const std::exception_ptr& error) {
    return errorText(error); // a service failure's own text is its message
}

std::shared_ptr<PlatformInviteRewardSource>
makeApiInviteRewardSource(std::shared_ptr<PlatformApi> api,
                          std::function<std::optional<std::string>()> token) {
    return std::make_shared<ApiInviteRewardSource>(std::move(api), std::move(token));
}

const Provider<std::shared_ptr<PlatformInviteRewardSource>> platformInviteRewardSourceProvider{
    "platformInviteRewardSourceProvider", Lifetime::keepAlive, [](Ref& ref) {
        std::shared_ptr<PlatformApi> api = ref.watch(platformApiProvider);
        // Held weakly, so the source does not keep the account notifier alive. Once that notifier
        // is gone or unmounted the function yields no token, and a request then fails in
        // sessionToken.
        std::weak_ptr<PlatformAccount> account = ref.container().notifierPtr(platformAccountProvider);
        return makeApiInviteRewardSource(std::move(api), [account]() -> std::optional<std::string> {
            const std::shared_ptr<PlatformAccount> held = account.lock();
            if (!held || !held->mounted()) return std::nullopt;
            return held->token();
        });
    }};

// ---- overview -----------------------------------------------------------------------------------

PlatformInviteState PlatformInvite::build() {
    ref().onDispose([this] { ++generation_; });
    ProviderContainer& container = ref().container();
    // The listener below keeps a copy of this lambda, and the container is captured by reference,
    // so the container must outlive the listener. The e-mail comes from the state passed in, the
    // token from the notifier.
    auto sessionOf = [&container](const PlatformAccountState& state) {
        std::optional<std::string> email;
        if (state.subscription) email = state.subscription->email;
        return std::make_pair(accountToken(container), email);
    };
    session_ = sessionOf(container.read(platformAccountProvider));
    // The e-mail alone misses accounts without one and a switch between two of them: the token
    // tells sessions apart, checked on every change of the account.
    ref().listen(platformAccountProvider,
                 [this, sessionOf](const PlatformAccountState*, const PlatformAccountState& next) {
                     auto session = sessionOf(next);
                     // Two accounts without an e-mail compare as (t1, none) and (t2, none) and so
                     // count as different sessions; a notification with the same pair keeps the
                     // loaded overview.
                     if (session == session_) return;
                     session_ = std::move(session);
                     // The running request is not cancelled here; raising the number makes its
                     // answer outdated. The load is forgotten before the state is emptied, so that
                     // a refresh following from that starts anew instead of joining it.
                     ++generation_;
                     load_.forget();
                     setState({});
                     if (session_.first) scheduleRefresh();
                 });
    if (session_.first) scheduleRefresh();
    return {};
}

void PlatformInvite::scheduleRefresh() {
    std::weak_ptr<PlatformInvite> weak = weakFrom(this);
    // The zero-length timer moves the refresh out of the build or the account's notification. The
    // weak pointer lets the notifier go in the meantime, in which case nothing is loaded.
    appClock().startTimer(0ms, [weak] {
        const std::shared_ptr<PlatformInvite> self = weak.lock();
        if (self && self->mounted()) detachFor(self->taskGuard(), self->refresh());
    });
}

QCoro::Task<void> PlatformInvite::refresh() {
    return held(&PlatformInvite::refreshHeld);
}

QCoro::Task<void> PlatformInvite::refreshHeld() {
    QCoro::Task<void> loading = load_.joinOrStart([this]() -> std::optional<QCoro::Task<void>> {
        if (!accountToken(ref().container())) {
            setState({});
            return std::nullopt;
        }
        // Several callers may be waiting for this load, so it is held in its own right and not
        // just through the caller that started it.
        return held(&PlatformInvite::load, generation_);
    });
    co_await std::move(loading);
}

QCoro::Task<void> PlatformInvite::load(int generation) {
    const std::optional<PlatformInviteOverview> before = state().overview;
    // The earlier overview stays on screen while it is renewed, but an earlier error goes.
    setState({before, std::nullopt});
    const std::shared_ptr<PlatformInviteRewardSource> source = ref().read(platformInviteRewardSourceProvider);
    // Fetched before the wait, so that the failure path does not need ref() after it.
    std::shared_ptr<PlatformAccount> account = ref().container().notifierPtr(platformAccountProvider);
    QCoro::Task<PlatformInviteOverview> request = source->overview();
    QCoro::Task<Settled<PlatformInviteOverview>> settling = settled(std::move(request));
    Settled<PlatformInviteOverview> fetched = co_await std::move(settling);
    if (current(generation)) {
        if (fetched.value) {
            setState({std::move(*fetched.value), std::nullopt});
        } else {
            QCoro::Task<bool> check = endsSession(account, fetched.error);
            const bool ended = co_await std::move(check);
            // Checked again because the number can move on while endsSession runs. The earlier
            // overview is stored beside the error, so a failed renewal does not blank the screen.
            if (!ended && current(generation)) setState({before, platformInviteErrorText(fetched.error)});
        }
    }
    // If the session changed during the load, load_ may already hold the newer load and must not
    // be forgotten here.
    if (current(generation)) load_.forget();
}

const NotifierProvider<PlatformInvite> platformInviteProvider{"platformInviteProvider", Lifetime::keepAlive};

// ---- records ------------------------------------------------------------------------------------

bool matches(PlatformInviteRecordFilter filter, const PlatformInviteRecord& record) {
    switch (filter) {
    case PlatformInviteRecordFilter::all:
        return true;
    case PlatformInviteRecordFilter::rewarded:
        return record.status == PlatformInviteRecordStatus::rewarded;
    case PlatformInviteRecordFilter::registered:
        return record.status == PlatformInviteRecordStatus::registered;
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new filter is not handled.
    return false;
}

PlatformInviteRecordsState PlatformInviteRecords::build() {
    ref().onDispose([this] { ++generation_; });
    // Page 1 starts right after the build, so that its outcome is never stored inside it.
    std::weak_ptr<PlatformInviteRecords> weak = weakFrom(this);
    // A refresh made before the timer fires takes over: with 0 remembered here, it raises
    // generation_ to 1, the timer's check fails, and page 1 is not requested twice.
    const int generation = generation_;
    appClock().startTimer(0ms, [weak, generation] {
        const std::shared_ptr<PlatformInviteRecords> self = weak.lock();
        if (self && self->current(generation))
            detachFor(self->taskGuard(), self->held(&PlatformInviteRecords::loadNext, generation));
    });
    return {};
}

QCoro::Task<void> PlatformInviteRecords::refresh() {
    return held(&PlatformInviteRecords::refreshHeld);
}

QCoro::Task<void> PlatformInviteRecords::refreshHeld() {
    // Raising the number drops the answer of a page still under way, which would otherwise be
    // appended to the new list. The count must be back at 0 before loadNext works out its page
    // number.
    const int generation = ++generation_;
    pagesLoaded_ = 0;
    setState({});
    QCoro::Task<void> loading = loadNext(generation);
    co_await std::move(loading);
}

QCoro::Task<void> PlatformInviteRecords::loadMore() {
    return held(&PlatformInviteRecords::loadMoreHeld);
}

QCoro::Task<void> PlatformInviteRecords::loadMoreHeld() {
    // Two page loads of one generation would both ask for pagesLoaded_ + 1 and append the same
    // records twice. The loading flag is therefore set before the first wait and turns a second
    // call away.
    if (state().loading || !state().hasMore()) co_return;
    PlatformInviteRecordsState next = state();
    next.loading = true;
    next.error.reset();
    setState(std::move(next));
    // The generation is passed on without being raised, as this page extends the present list
    // rather than replacing it.
    QCoro::Task<void> loading = loadNext(generation_);
    co_await std::move(loading);
}

QCoro::Task<void> PlatformInviteRecords::loadNext(int generation) {
    // Only pages that arrived are counted: with 2 loaded this asks for page 3, and if that fails
    // the count stays 2, so the next attempt asks for page 3 again.
    const int page = pagesLoaded_ + 1;
    const std::shared_ptr<PlatformInviteRewardSource> source = ref().read(platformInviteRewardSourceProvider);
    std::shared_ptr<PlatformAccount> account = ref().container().notifierPtr(platformAccountProvider);
    QCoro::Task<PlatformInviteRecordPage> request = source->records(page, kPageSize);
    QCoro::Task<Settled<PlatformInviteRecordPage>> settling = settled(std::move(request));
    Settled<PlatformInviteRecordPage> fetched = co_await std::move(settling);
    if (!current(generation)) co_return;
    PlatformInviteRecordsState next = state();
    next.loading = false;
    next.error.reset();
    if (fetched.value) {
        ++pagesLoaded_;
        // Taken before the records are moved out. If 40 records are loaded, the service claims 45
        // and the next page is empty, the total becomes 40.
        const bool empty = fetched.value->items.empty();
        for (PlatformInviteRecord& record : fetched.value->items)
            next.records.push_back(std::move(record));
        // An empty page ends the paging whatever the total claims.
        next.total = empty ? std::int64_t(next.records.size()) : fetched.value->total;
        setState(std::move(next));
        co_return;
    }
    QCoro::Task<bool> check = endsSession(account, fetched.error);
    const bool ended = co_await std::move(check);
    // A refresh during the sign-out has started a new list, which this failure must not touch.
    if (!current(generation)) co_return;
    // A session that ended shows no error, but the spinner stops.
    if (!ended) next.error = platformInviteErrorText(fetched.error);
    // next was copied before the wait in endsSession, so the records and total are taken again
    // from the current state; the older copy could overwrite what was stored meanwhile.
    next.records = state().records;
    next.total = state().total;
    setState(std::move(next));
}

const NotifierProvider<PlatformInviteRecords> platformInviteRecordsProvider{"platformInviteRecordsProvider",
                                                                            Lifetime::autoDispose};

} // namespace orbelle
