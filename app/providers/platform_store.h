// The store's state: the service's plan list, the one road of every order operation to the service
// with the signed-in session, and the plan another screen asks the Store tab to show.
//
//   const AsyncValue<std::vector<PlatformPlan>>& plans = container.read(platformPlansProvider);
//   co_await container.notifier(platformPlansProvider).reload();   // shares a reload in flight
//   auto& purchase = container.notifier(platformPurchaseProvider);
//   PlatformOrderQuote quote = co_await purchase.preview(plan.id, period, std::nullopt);
//   std::string tradeNo = co_await purchase.create(plan.id, period, std::nullopt, quote);
//   container.notifier(storePlanRequestProvider).setState(planId);  // the Store tab selects it
//
// Both holders follow the signed-in account: its subscription's e-mail and its session token. A
// change of either loads the plans again and forgets the cached payment methods and the last order.
#pragma once

#include "app/common/async_utils.h"
#include "app/common/clock.h"
#include "app/models/platform_store.h"
#include "app/platform/platform_http.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle {

class PlatformApi;

// The account as the store follows it: a change of either field is a change of account.
struct PlatformStoreAccount {
    std::optional<std::string> email; // of the signed-in account's subscription
    std::optional<std::string> token;
    bool operator==(const PlatformStoreAccount&) const = default;
};
extern const Provider<PlatformStoreAccount> platformStoreAccountProvider;

// The plan list: the public list while signed out, the account's own list when signed in. Loaded
// on first use and again on every change of account; never retried by itself.
class PlatformPlans final : public AsyncNotifier<std::vector<PlatformPlan>> {
public:
    // Loads the list again. While the first load (or a rebuild) runs it waits for that one; calls
    // during a reload share it. A failed reload keeps a shown list and shows no error. Never fails.
    QCoro::Task<void> reload();

    std::uint64_t loadGeneration() const { return loadGeneration_; }

protected:
    QCoro::Task<std::vector<PlatformPlan>> load() override;

private:
    QCoro::Task<void> reloadHeld();
    QCoro::Task<void> runReload();
    QCoro::Task<std::vector<PlatformPlan>> fetch();

    std::uint64_t loadGeneration_ = 0;
    JoinedLoad<> reload_;
};
extern const NotifierProvider<PlatformPlans> platformPlansProvider;

// Every order operation of the signed-in account. Without a session each fails with
// PlatformApiException (platformLoginRequired) before any service call; service failures come back
// unchanged, and one that ends the session also signs the account out.
class PlatformPurchase : public Notifier<std::monostate> {
public:
    static constexpr std::chrono::minutes kMethodCacheLifetime{5};

    ~PlatformPurchase() override;
    std::monostate build() override;

    QCoro::Task<PlatformOrderQuote> preview(std::int64_t planId, PlatformPlanPeriod period,
                                            std::optional<std::string> couponCode);
    QCoro::Task<std::vector<PlatformOrder>> orders();
    QCoro::Task<PlatformOrder> detail(std::string tradeNo);
    QCoro::Task<std::int64_t> status(std::string tradeNo, std::optional<PlatformCancelToken> cancel);
    QCoro::Task<void> cancel(std::string tradeNo);
    QCoro::Task<PlatformCheckout> resume(std::string tradeNo, std::int64_t methodId);
    // The new order's trade number. Fails with MessageException (storeUnfinishedOrder) while an order
    // of the account is unpaid or activating, and with platformSessionInvalid when the account
    // changed during that check; neither sends a creation request.
    QCoro::Task<std::string> create(std::int64_t planId, PlatformPlanPeriod period,
                                    std::optional<std::string> couponCode, PlatformOrderQuote quote);
    // From a cache of 5 minutes bound to the session; an empty list is never cached.
    QCoro::Task<std::vector<PlatformPaymentMethod>> paymentMethods();
    // Always asks the service.
    QCoro::Task<std::vector<PlatformPaymentMethod>> reloadPaymentMethods();

    // The order this holder created last for the current session.
    const std::optional<std::string>& lastCreatedTradeNo() const { return lastCreatedTradeNo_; }

protected:
    std::shared_ptr<PlatformApi> api();
    // The session token, or PlatformApiException(platformLoginRequired).
    std::string requireToken();

private:
    struct MethodCache {
        std::string token;
        Clock::SteadyTime expiresAt;
        std::vector<PlatformPaymentMethod> methods;
    };

    // The answer to `request(api, token)`, made with the session's token and watched; askHeld runs
    // inside a held operation, ask holds the notifier itself.
    template <class T, class Request> QCoro::Task<T> askHeld(Request request);
    template <class T, class Request> QCoro::Task<T> ask(Request request);
    QCoro::Task<std::vector<PlatformOrder>> ordersHeld();
    QCoro::Task<void> cancelHeld(std::string tradeNo);
    QCoro::Task<std::string> createHeld(std::int64_t planId, PlatformPlanPeriod period,
                                        std::optional<std::string> couponCode, PlatformOrderQuote quote);
    QCoro::Task<std::vector<PlatformPaymentMethod>> paymentMethodsHeld();
    QCoro::Task<std::vector<PlatformPaymentMethod>> reloadPaymentMethodsHeld();

    // The call's failure as it is, after signing out when it ended this session.
    template <class T> QCoro::Task<T> watched(std::string token, QCoro::Task<T> request);
    std::optional<std::string> currentToken();
    // A failure that ended the session signs the account out, when it is still the same session.
    void noticeSessionEnd(const std::exception_ptr& error, const std::string& token);
    void clearMethods();

    std::optional<MethodCache> methodCache_;
    std::optional<Clock::TimerId> methodCacheTimer_;
    std::uint64_t methodsGeneration_ = 0;
    std::optional<std::string> lastCreatedTradeNo_;
};
extern const NotifierProvider<PlatformPurchase> platformPurchaseProvider;

// The id of a plan the Store tab is asked to show selected: the Locations screen writes the plan
// that unlocks a locked line, the Store tab writes none once it has used it.
class StorePlanRequest final : public Notifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build() override { return std::nullopt; }
};
extern const NotifierProvider<StorePlanRequest> storePlanRequestProvider;

} // namespace orbelle
