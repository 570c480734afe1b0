/*
 * Keeps the plan list and carries order calls to the service with the session token of the
 * signed-in account. Plans and purchases follow one account key: a change of it loads the plans
 * again and clears what the purchase holder remembers. An order call takes the token, sends its
 * request and passes the outcome through one check that signs out when the failure ended the
 * session. The account can change during a wait, so results are stored only after a token or
 * generation number is compared again. Public operations hold the notifier, while their Held
 * counterparts call each other inside that hold.
 */
#include "app/providers/platform_store.h"

#include "app/common/errors.h"
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"

#include <algorithm>
#include <stdexcept>

namespace orbelle {
namespace {

// An order in either status makes createHeld refuse a new one; other statuses do not block it.
bool orderIsOpen(const PlatformOrder& order) {
    return order.status == platform_order_status::awaitingPayment ||
           order.status == platform_order_status::activating;
}

} // namespace

const Provider<PlatformStoreAccount> platformStoreAccountProvider{
    "platformStoreAccountProvider", Lifetime::keepAlive, [](Ref& ref) {
        // The token is no part of the account's state: it is read again on every change of that
        // state, so that two accounts without an e-mail still differ.
        const PlatformAccountState account = ref.watch(platformAccountProvider);
        PlatformStoreAccount key;
        if (account.subscription) key.email = account.subscription->email;
        key.token = ref.notifier(platformAccountProvider).token();
        return key;
    }};

// ---- plans ---------------------------------------------------------------------------------------

QCoro::Task<std::vector<PlatformPlan>> PlatformPlans::load() {
    // The value is not used: watching it is what runs this load again when the e-mail or token
    // changes. fetch() reads the token itself.
    ref().watch(platformStoreAccountProvider);
    // Outdates a reload begun for the previous account: if it took number 3, it finds 4 after its
    // wait and drops its list.
    ++loadGeneration_;
    reload_.forget();
    return fetch();
}

QCoro::Task<std::vector<PlatformPlan>> PlatformPlans::fetch() {
    // The local pointer keeps this client alive during the request, even if the provider moves on
    // to another one.
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    std::optional<std::string> token = ref().notifier(platformAccountProvider).token();
    co_return co_await api->plans(std::move(token));
}

QCoro::Task<void> PlatformPlans::reload() {
    return held(&PlatformPlans::reloadHeld);
}

QCoro::Task<void> PlatformPlans::reloadHeld() {
    if (!mounted()) co_return;
    if (state().isLoading()) {
        QCoro::Task<std::vector<PlatformPlan>> current = future();
        co_await settled(std::move(current)); // its outcome is the state's
        co_return;
    }
    QCoro::Task<void> reloading =
        reload_.joinOrStart([this]() -> std::optional<QCoro::Task<void>> { return runReload(); });
    co_await std::move(reloading);
}

QCoro::Task<void> PlatformPlans::runReload() {
    // Copied before the request: whether a list was already held decides if a failure may become
    // the state's error.
    const AsyncValue<std::vector<PlatformPlan>> previous = state();
    const std::uint64_t generation = ++loadGeneration_;
    QCoro::Task<std::vector<PlatformPlan>> request = fetch();
    Settled<std::vector<PlatformPlan>> loaded = co_await settled(std::move(request));
    // Stands before the forget, so that a run overtaken by load() cannot drop a newer reload or
    // write another account's plans.
    if (!mounted() || generation != loadGeneration_) co_return;
    reload_.forget();
    if (loaded.value) {
        setValue(std::move(*loaded.value));
    } else if (!previous.hasValue()) {
        setState(AsyncValue<std::vector<PlatformPlan>>::error(loaded.error));
    }
}

const NotifierProvider<PlatformPlans> platformPlansProvider{"platformPlansProvider", Lifetime::keepAlive};

// ---- purchase ------------------------------------------------------------------------------------

PlatformPurchase::~PlatformPurchase() {
    cancelAppTimer(methodCacheTimer_);
}

// The published state is empty; the cache and the last trade number are plain fields, so changing
// them notifies no listener.
std::monostate PlatformPurchase::build() {
    Ref& r = ref();
    r.onDispose([this] { clearMethods(); });
    // Listens instead of watching, so an account change clears the fields without rebuilding the
    // notifier. Both belong to the previous account and must not be seen by the next.
    r.listen(platformStoreAccountProvider, [this](const PlatformStoreAccount*, const PlatformStoreAccount&) {
        clearMethods();
        lastCreatedTradeNo_.reset();
    });
    return {};
}

std::shared_ptr<PlatformApi> PlatformPurchase::api() {
    return ref().read(platformApiProvider);
}

// Gives none once the notifier is unmounted. Comparisons with a request's token then fail, so late
// answers are neither stored nor able to sign anyone out.
std::optional<std::string> PlatformPurchase::currentToken() {
    if (!mounted()) return std::nullopt;
    return ref().notifier(platformAccountProvider).token();
}

std::string PlatformPurchase::requireToken() {
    std::optional<std::string> token = currentToken();
    if (token) return *token;
    // Not a session failure: nothing here says the service ended a session, and signing out on it
    // would end a sign-in that is under way.
    throw PlatformApiException(currentOrEnglishAppLocalizations().platformLoginRequired());
}

// Acts only on a service exception flagged as session-ending. If a request sent with token A fails
// after a sign-in with token B, the two differ and B's session stays. The logout runs detached, so
// the failed call does not wait for it.
void PlatformPurchase::noticeSessionEnd(const std::exception_ptr& error, const std::string& token) {
    if (!errorIs<PlatformApiException>(error, [](const auto& e) { return e.sessionInvalid; })) return;
    if (currentToken() != token) return; // a later sign-in is not this session's to end
    detachFor(taskGuard(), ref().notifier(platformAccountProvider).logout(false));
}

// Raising the generation also stops a request already under way from filling the cache when it
// returns.
void PlatformPurchase::clearMethods() {
    ++methodsGeneration_;
    methodCache_.reset();
    cancelAppTimer(methodCacheTimer_);
}

// Settling the request turns its failure into a value, so the sign-out can start before take()
// passes that same failure to the caller. After unmounting, the failure is passed on without that
// check.
template <class T> QCoro::Task<T> PlatformPurchase::watched(std::string token, QCoro::Task<T> request) {
    Settled<T> outcome = co_await settled(std::move(request));
    if (outcome.error && mounted()) noticeSessionEnd(outcome.error, token);
    co_return outcome.take();
}

// A plain function, not a coroutine: the token check and the making of the request are done before
// it returns, and the waiting is left to watched().
template <class T, class Request> QCoro::Task<T> PlatformPurchase::askHeld(Request request) {
    std::string token = requireToken();
    return watched(token, request(*api(), token));
}

template <class T, class Request> QCoro::Task<T> PlatformPurchase::ask(Request request) {
    return held(&PlatformPurchase::askHeld<T, Request>, std::move(request));
}

QCoro::Task<PlatformOrderQuote> PlatformPurchase::preview(std::int64_t planId, PlatformPlanPeriod period,
                                                          std::optional<std::string> couponCode) {
    // The lambda is mutable because it moves the captured coupon code out, so it is good for one
    // call; askHeld makes exactly one. The trade number lambdas below work the same way.
    return ask<PlatformOrderQuote>([planId, period, couponCode = std::move(couponCode)](
                                       PlatformApi& api, const std::string& token) mutable {
        return api.previewOrder(planId, period, std::move(couponCode), token);
    });
}

QCoro::Task<std::vector<PlatformOrder>> PlatformPurchase::orders() {
    return held(&PlatformPurchase::ordersHeld);
}
// Kept apart from orders() so that createHeld can list the orders inside the hold it already has.
QCoro::Task<std::vector<PlatformOrder>> PlatformPurchase::ordersHeld() {
    return askHeld<std::vector<PlatformOrder>>(
        [](PlatformApi& api, const std::string& token) { return api.orders(token); });
}

QCoro::Task<PlatformOrder> PlatformPurchase::detail(std::string tradeNo) {
    return ask<PlatformOrder>(
        [tradeNo = std::move(tradeNo)](PlatformApi& api, const std::string& token) mutable {
            return api.orderDetail(std::move(tradeNo), token);
        });
}

QCoro::Task<std::int64_t> PlatformPurchase::status(std::string tradeNo,
                                                   std::optional<PlatformCancelToken> cancel) {
    return ask<std::int64_t>([tradeNo = std::move(tradeNo), cancel = std::move(cancel)](
                                 PlatformApi& api, const std::string& token) mutable {
        return api.orderStatus(std::move(tradeNo), token, std::move(cancel));
    });
}

QCoro::Task<void> PlatformPurchase::cancel(std::string tradeNo) {
    return held(&PlatformPurchase::cancelHeld, std::move(tradeNo));
}
// Does not go through ask() because there is work to do after success, and that work still needs
// the trade number.
QCoro::Task<void> PlatformPurchase::cancelHeld(std::string tradeNo) {
    const std::string token = requireToken();
    QCoro::Task<void> request = watched(token, api()->cancelOrder(tradeNo, token));
    co_await request;
    // A failed cancellation throws at the wait above and leaves the number remembered. Cancelling
    // order A while B was the last one created also leaves B in place.
    if (mounted() && lastCreatedTradeNo_ == tradeNo) lastCreatedTradeNo_.reset();
}

QCoro::Task<PlatformCheckout> PlatformPurchase::resume(std::string tradeNo, std::int64_t methodId) {
    return ask<PlatformCheckout>(
        [tradeNo = std::move(tradeNo), methodId](PlatformApi& api, const std::string& token) mutable {
            return api.checkout(std::move(tradeNo), methodId, token);
        });
}

QCoro::Task<std::string> PlatformPurchase::create(std::int64_t planId, PlatformPlanPeriod period,
                                                  std::optional<std::string> couponCode,
                                                  PlatformOrderQuote quote) {
    return held(&PlatformPurchase::createHeld, planId, period, std::move(couponCode), std::move(quote));
}
// The order of steps matters: take the token, list that account's orders, confirm the account is
// unchanged, refuse if one is open, and only then create. A failed listing ends the operation, so
// no order is created unchecked.
QCoro::Task<std::string> PlatformPurchase::createHeld(std::int64_t planId, PlatformPlanPeriod period,
                                                      std::optional<std::string> couponCode,
                                                      PlatformOrderQuote quote) {
    const std::string token = requireToken();
    QCoro::Task<std::vector<PlatformOrder>> listing = ordersHeld();
    const std::vector<PlatformOrder> existing = co_await listing;
    // Another account now: its orders were not checked. Not flagged as a session failure, as that
    // would sign out the account that just signed in.
    if (currentToken() != token)
        throw PlatformApiException(currentOrEnglishAppLocalizations().platformSessionInvalid());
    // An account without orders passes, since any_of is false for an empty list.
    if (std::any_of(existing.begin(), existing.end(), orderIsOpen))
        throw MessageException(currentOrEnglishAppLocalizations().storeUnfinishedOrder());
    QCoro::Task<std::string> request =
        watched(token, api()->createOrder(planId, period, quote, couponCode, token));
    std::string tradeNo = co_await request;
    // If the account changed while the order was being created, the caller still gets the trade
    // number, but it is not remembered for the new session.
    if (currentToken() == token) lastCreatedTradeNo_ = tradeNo;
    co_return tradeNo;
}

QCoro::Task<std::vector<PlatformPaymentMethod>> PlatformPurchase::paymentMethods() {
    return held(&PlatformPurchase::paymentMethodsHeld);
}
QCoro::Task<std::vector<PlatformPaymentMethod>> PlatformPurchase::paymentMethodsHeld() {
    const std::string token = requireToken();
    // The deadline is compared here as well, so a late timer cannot prolong the cache. A list
    // stored at minute 0 is served just before minute 5, but not at minute 5 itself. The caller
    // gets a copy and the cache keeps its own.
    if (methodCache_ && methodCache_->token == token && appClock().steadyNow() < methodCache_->expiresAt)
        co_return std::vector<PlatformPaymentMethod>(methodCache_->methods);
    // Must come before the generation is read: clearing raises it, say from 7 to 8, and this
    // request has to carry 8 or its answer would never be cached.
    clearMethods();
    const std::uint64_t generation = methodsGeneration_;
    QCoro::Task<std::vector<PlatformPaymentMethod>> request =
        watched(token, api()->paymentMethods(token, PlatformCancelToken()));
    std::vector<PlatformPaymentMethod> methods = co_await request;
    // The answer is stored only if no clearing happened during the wait and the same session is
    // still signed in. Otherwise the caller still receives the list, uncached.
    if (mounted() && generation == methodsGeneration_ && currentToken() == token && !methods.empty()) {
        methodCache_ = MethodCache{token, appClock().steadyNow() + kMethodCacheLifetime, methods};
        // The timer holds a weak pointer, so a pending expiry does not keep the notifier alive.
        std::weak_ptr<PlatformPurchase> weak = weakFrom(this);
        methodCacheTimer_ = appClock().startTimer(kMethodCacheLifetime, [weak] {
            if (auto self = weak.lock()) {
                // This timer has already fired, so its id is dropped first and clearMethods() has
                // no timer left to cancel.
                self->methodCacheTimer_.reset();
                self->clearMethods();
            }
        });
    }
    co_return methods;
}

QCoro::Task<std::vector<PlatformPaymentMethod>> PlatformPurchase::reloadPaymentMethods() {
    return held(&PlatformPurchase::reloadPaymentMethodsHeld);
}
QCoro::Task<std::vector<PlatformPaymentMethod>> PlatformPurchase::reloadPaymentMethodsHeld() {
    // With the cache emptied, the call below cannot answer from it. The old list stays gone even
    // if the new request fails.
    clearMethods();
    co_return co_await paymentMethodsHeld();
}

const NotifierProvider<PlatformPurchase> platformPurchaseProvider{"platformPurchaseProvider",
                                                                  Lifetime::keepAlive};
const NotifierProvider<StorePlanRequest> storePlanRequestProvider{"storePlanRequestProvider",
                                                                  Lifetime::keepAlive};

} // namespace orbelle
