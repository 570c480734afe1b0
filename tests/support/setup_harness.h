// The setup action's surroundings for tests: an account that may connect with the current profile,
// and a core handler whose answers the test scripts or holds back.
#pragma once

#include "app/common/async_utils.h"
#include "app/core/core_handler.h"
#include "app/models/platform_subscription.h"
#include "app/models/profile.h"
#include "app/providers/platform_account.h"
#include "app/providers/provider.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orbelle::test {

// Signs the account in with an active plan whose profile is `profile`, as the account code would.
inline void allowConnecting(ProviderContainer& container, const Profile& profile) {
    struct Access : PlatformAccount {
        static void setToken(PlatformAccount& account, std::string token) {
            account.*(&Access::token_) = std::move(token);
        }
    };
    PlatformAccount& account = container.notifier(platformAccountProvider);
    Access::setToken(account, "session-token");
    PlatformSubscription subscription;
    subscription.planId = 1;
    subscription.planName = "Pro";
    subscription.transferEnable = 1000;
    subscription.subscribeUrl = profile.url;
    PlatformAccountState state;
    state.subscription = subscription;
    state.profileId = profile.id;
    account.setState(state);
}

// Records every call by its wire name, with its arguments; each method answers from its queue of plans, else
// null (an empty list for the provider list). A plan may throw, or wait for a gate the test opens.
class PlannedCoreHandler final : public CoreHandlerInterface {
public:
    using Plan = std::function<QCoro::Task<Json>()>;
    std::vector<std::string> calls;
    std::vector<Json> arguments;
    std::map<CoreMethod, std::deque<Plan>> plans;
    int trafficPolls = 0;

    void answerNext(CoreMethod method, Json answer) {
        plans[method].push_back([answer]() { return answerWith(answer); });
    }
    template <class E> void failNext(CoreMethod method, E error) {
        plans[method].push_back([error]() -> QCoro::Task<Json> { return failWith(error); });
    }
    // The next call of the method waits until the returned completer completes, then answers.
    Completer<void> holdNext(CoreMethod method, Json answer = nullptr) {
        Completer<void> gate;
        plans[method].push_back([gate, answer]() { return waitFor(gate, answer); });
        return gate;
    }
    std::size_t count(const std::string& wire) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), wire));
    }

    QCoro::Task<Json> invokeMethod(CoreMethod method, Json sent,
                                   std::optional<std::chrono::milliseconds>) override {
        // The running ticker's traffic poll: counted apart and unanswered, so `calls` and the traffic
        // state show only the setup's own work.
        if (method == CoreMethod::trafficCurrent || method == CoreMethod::trafficTotal) {
            ++trafficPolls;
            throw CoreMethodException("core_unavailable", "traffic is not part of these plans");
        }
        calls.emplace_back(wireName(method));
        arguments.push_back(std::move(sent));
        auto it = plans.find(method);
        if (it != plans.end() && !it->second.empty()) {
            Plan plan = std::move(it->second.front());
            it->second.pop_front();
            Json answer = co_await plan();
            co_return answer;
        }
        if (method == CoreMethod::providerList) co_return Json::array();
        co_return Json(nullptr);
    }

private:
    static QCoro::Task<Json> answerWith(Json answer) { co_return answer; }
    template <class E> static QCoro::Task<Json> failWith(E error) {
        throw error;
        co_return Json(nullptr);
    }
    static QCoro::Task<Json> waitFor(Completer<void> gate, Json answer) {
        SharedFuture<void> open = gate.future();
        co_await open;
        co_return answer;
    }
};

} // namespace orbelle::test
