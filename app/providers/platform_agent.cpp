/*
 * Keeps the agent overview of the signed-in account as notifier state and sends the agent calls to
 * PlatformApi with the account's session token. A load remembers the generation_ it started under
 * and stores its answer only while that number still stands; an account change, a disposal or an
 * overview returned by another call raises the number and cancels the load. The other calls run
 * through askHeld, which takes the token, makes the request and hands a failure to passOn, so an
 * ended session is signed out before the caller receives the exception.
 */
#include "app/providers/platform_agent.h"

#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace orbelle {

namespace {

// A missing filter stays nullopt all the way to the list call; a set one becomes its enumWire
// text.
std::optional<std::string> wireOf(const auto& status) {
    if (!status) return std::nullopt;
    return std::string(enumWire(*status));
}

// The request of a page of one of the agent's lists filtered by a status (a blank filter is not sent).
template <class Item>
auto statusPageRequest(QCoro::Task<PlatformAgentPage<Item>> (PlatformApi::*list)(
                           int, std::optional<std::string>, std::string, PlatformApi::Cancel),
                       int page, std::optional<std::string> status, PlatformApi::Cancel cancel) {
    // The closure owns status and cancel because the request is made later, once askHeld has the
    // token. It moves both into the call, hence mutable, so one closure serves one request.
    return [list, page, status = std::move(status), cancel = std::move(cancel)](PlatformApi& client,
                                                                                std::string token) mutable {
        return (client.*list)(page, std::move(status), std::move(token), std::move(cancel));
    };
}

} // namespace

PlatformAgentState PlatformAgent::build() {
    Ref& r = ref();
    // Raising the generation on disposal makes a load that is still waiting find itself outdated
    // and store nothing.
    r.onDispose([this] { abandonLoad(); });
    r.listen(platformAccountProvider,
             [this](const PlatformAccountState*, const PlatformAccountState&) { accountChanged(); });
    // Recorded without clearing anything, so that accountChanged has a key to compare the first
    // notification with.
    account_ = accountKey();
    if (account_->token) scheduleRefresh();
    return {};
}

PlatformAgent::AccountKey PlatformAgent::accountKey() {
    PlatformAccount& account = ref().notifier(platformAccountProvider);
    const PlatformAccountState& state = account.state();
    return {account.token(), state.subscription ? state.subscription->email : std::string()};
}

void PlatformAgent::accountChanged() {
    if (!mounted()) return;
    AccountKey now = accountKey();
    // A notification that leaves token and e-mail as they were ends here; going on would empty the
    // overview and load it again for the same session.
    if (account_ == now) return;
    account_ = std::move(now);
    // The old load goes first and the refresh comes last: a refresh that still found the old load
    // in load_ would join it instead of asking for the new account.
    abandonLoad();
    setState({});
    if (account_->token) scheduleRefresh();
}

void PlatformAgent::abandonLoad() {
    // A load started at generation 3 finds 4 after this and drops its answer, even if the cancel
    // comes too late to stop the request. Forgetting load_ lets the next refresh start a request
    // of its own.
    ++generation_;
    if (cancel_) cancel_->cancel();
    cancel_.reset();
    load_.forget();
}

void PlatformAgent::scheduleRefresh() {
    // On the next turn, so that whoever changed the account finishes first.
    std::weak_ptr<PlatformAgent> weak = weakFrom(this);
    // The queued call holds a weak pointer only, so it does not keep the notifier alive and does
    // nothing if the notifier was disposed before the event loop reached it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (auto self = weak.lock(); self && self->mounted()) detachFor(self, self->refresh());
        },
        Qt::QueuedConnection);
}

std::shared_ptr<PlatformApi> PlatformAgent::api() {
    return ref().read(platformApiProvider);
}

// ---- the overview --------------------------------------------------------------------------------

QCoro::Task<void> PlatformAgent::refresh() {
    return held(&PlatformAgent::refreshHeld);
}

QCoro::Task<void> PlatformAgent::refreshHeld() {
    // The lambda runs only when there is no load to join. It takes the token and generation of
    // that moment; without a token it empties the state and starts nothing.
    QCoro::Task<void> loading = load_.joinOrStart([this]() -> std::optional<QCoro::Task<void>> {
        const std::optional<std::string> token = ref().notifier(platformAccountProvider).token();
        if (!token) {
            setState({});
            return std::nullopt;
        }
        return load(*token, generation_);
    });
    co_await std::move(loading);
}

QCoro::Task<void> PlatformAgent::load(std::string token, int generation) {
    // A loaded overview stays on screen while it is renewed.
    setState({state().overview, true, std::nullopt});
    // One copy goes to the request, the other into cancel_, where abandonLoad finds it.
    PlatformCancelToken cancel;
    cancel_ = cancel;
    std::shared_ptr<PlatformApi> client = api();
    QCoro::Task<PlatformAgentOverview> request = client->agentOverview(std::move(token), cancel);
    Settled<PlatformAgentOverview> answer = co_await settled(std::move(request));
    // An outdated load must leave load_ and cancel_ alone, as they may already belong to its
    // successor.
    if (!current(generation)) co_return;
    // Forgotten before the state is set and before a sign-out, so a refresh caused by either
    // starts a new request rather than joining this finished one.
    load_.forget();
    cancel_.reset();
    if (answer.value) {
        setState({std::move(*answer.value), false, std::nullopt});
        co_return;
    }
    QCoro::Task<bool> ending = endSessionAfter(answer.error);
    const bool ended = co_await std::move(ending);
    // After an ended session the state has been emptied, and no error text is put over it.
    if (ended || !current(generation)) co_return;
    // A service failure's own text is its message.
    setState({state().overview, false, errorText(answer.error)});
}

// ---- the guarded calls ---------------------------------------------------------------------------

std::string PlatformAgent::requireToken() {
    const std::optional<std::string> token = ref().notifier(platformAccountProvider).token();
    if (!token) throw PlatformApiException(currentAppLocalizations().agentLoginRequired());
    return *token;
}

QCoro::Task<bool> PlatformAgent::endSessionAfter(std::exception_ptr failure) {
    const bool ended = errorIs<PlatformApiException>(
        failure, [](const PlatformApiException& e) { return e.sessionInvalid; });
    // Without a mounted notifier the sign-out is skipped, yet the answer still tells whether the
    // session had ended.
    if (!ended || !mounted()) co_return ended;
    QCoro::Task<void> signOut = ref().notifier(platformAccountProvider).logout(false);
    // settled keeps a failed sign-out from throwing, so the state is still emptied and passOn
    // still throws the original failure.
    co_await settled(std::move(signOut));
    if (mounted()) setState({});
    co_return true;
}

QCoro::Task<void> PlatformAgent::passOn(std::exception_ptr failure) {
    QCoro::Task<bool> ending = endSessionAfter(failure);
    co_await std::move(ending);
    // This method never returns normally, whichever way endSessionAfter answered; answerOf relies
    // on that.
    std::rethrow_exception(failure);
}

template <class T> QCoro::Task<T> PlatformAgent::answerOf(QCoro::Task<T> call) {
    Settled<T> answer = co_await settled(std::move(call));
    if (answer.error) {
        QCoro::Task<void> failed = passOn(answer.error);
        co_await std::move(failed);
    }
    // Reached only without a failure, so the value is there to be moved out.
    co_return std::move(*answer.value);
}

void PlatformAgent::replaceOverview(PlatformAgentOverview overview) {
    if (!mounted()) return;
    // A running load may carry an older overview, and its late answer would overwrite this one. As
    // an abandoned load no longer resets the loading flag, the state below does.
    abandonLoad();
    setState({std::move(overview), false, std::nullopt});
}

template <class T, class Request> QCoro::Task<T> PlatformAgent::askHeld(Request request) {
    const std::string token = requireToken();
    // The request gets the client by reference, so this pointer keeps it alive in the coroutine's
    // frame until the answer is in.
    std::shared_ptr<PlatformApi> client = api();
    QCoro::Task<T> call = request(*client, token);
    QCoro::Task<T> answering = answerOf(std::move(call));
    co_return co_await std::move(answering);
}

template <class T, class Request> QCoro::Task<T> PlatformAgent::ask(Request request) {
    // The request moves into the held coroutine and may outlive the caller's scope, so lambdas
    // given to ask must own what they capture.
    return held(&PlatformAgent::askHeld<T, Request>, std::move(request));
}

QCoro::Task<PlatformAgentSlugCheck> PlatformAgent::checkSlug(std::string slug, Cancel cancel) {
    return ask<PlatformAgentSlugCheck>(
        [slug = std::move(slug), cancel = std::move(cancel)](PlatformApi& client, std::string token) mutable {
            return client.agentSlugCheck(std::move(slug), std::move(token), std::move(cancel));
        });
}

QCoro::Task<void> PlatformAgent::apply(std::string channelNote, std::string contact, std::string slug) {
    return held(&PlatformAgent::applyHeld, std::move(channelNote), std::move(contact), std::move(slug));
}

QCoro::Task<void> PlatformAgent::applyHeld(std::string channelNote, std::string contact, std::string slug) {
    // This lambda may capture by reference, because the parameters live in this coroutine's frame
    // until the answer is in.
    QCoro::Task<PlatformAgentOverview> asking =
        askHeld<PlatformAgentOverview>([&](PlatformApi& client, std::string token) {
            // The order is the reverse of apply's: (note, contact, slug) goes out as (slug,
            // contact, note). All are strings, so the compiler would not notice a swap.
            return client.agentApply(std::move(slug), std::move(contact), std::move(channelNote),
                                     std::move(token));
        });
    PlatformAgentOverview answer = co_await std::move(asking);
    replaceOverview(std::move(answer));
}

QCoro::Task<void> PlatformAgent::changeDomain(std::string slug) {
    return held(&PlatformAgent::changeDomainHeld, std::move(slug));
}

QCoro::Task<void> PlatformAgent::changeDomainHeld(std::string slug) {
    QCoro::Task<PlatformAgentOverview> asking =
        askHeld<PlatformAgentOverview>([&](PlatformApi& client, std::string token) {
            return client.agentChangeDomain(std::move(slug), std::move(token));
        });
    PlatformAgentOverview answer = co_await std::move(asking);
    // A failure leaves through the await above, so only a successful change replaces the overview.
    replaceOverview(std::move(answer));
}

QCoro::Task<PlatformAgentPage<PlatformAgentCommission>>
PlatformAgent::commissions(int page, std::optional<PlatformAgentCommissionStatus> status, Cancel cancel) {
    return ask<PlatformAgentPage<PlatformAgentCommission>>(
        statusPageRequest(&PlatformApi::agentCommissions, page, wireOf(status), std::move(cancel)));
}

QCoro::Task<PlatformAgentPage<PlatformAgentInvitee>>
PlatformAgent::invitees(int page, std::optional<PlatformAgentInviteeStatus> status, Cancel cancel) {
    return ask<PlatformAgentPage<PlatformAgentInvitee>>(
        statusPageRequest(&PlatformApi::agentInvitees, page, wireOf(status), std::move(cancel)));
}

QCoro::Task<PlatformAgentPage<PlatformAgentWithdrawal>> PlatformAgent::withdrawals(int page, Cancel cancel) {
    return ask<PlatformAgentPage<PlatformAgentWithdrawal>>(
        [page, cancel = std::move(cancel)](PlatformApi& client, std::string token) mutable {
            return client.agentWithdrawals(page, std::move(token), std::move(cancel));
        });
}

QCoro::Task<PlatformAgentWithdrawal> PlatformAgent::withdraw(std::string address, std::int64_t amount) {
    return held(&PlatformAgent::withdrawHeld, std::move(address), amount);
}

QCoro::Task<PlatformAgentWithdrawal> PlatformAgent::withdrawHeld(std::string address, std::int64_t amount) {
    QCoro::Task<PlatformAgentWithdrawal> asking =
        askHeld<PlatformAgentWithdrawal>([&](PlatformApi& client, std::string token) {
            return client.agentWithdraw(amount, std::move(address), std::move(token));
        });
    PlatformAgentWithdrawal answer = co_await std::move(asking);
    // The reload runs detached: the caller gets the withdrawal without waiting for it, and a
    // failed reload shows up in the state instead of failing the withdrawal.
    if (mounted()) detachFor(taskGuard(), refresh());
    co_return answer;
}

const NotifierProvider<PlatformAgent> platformAgentProvider{"platformAgentProvider", Lifetime::keepAlive};

} // namespace orbelle
