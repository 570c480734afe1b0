// The agent (reseller) programme of the signed-in account: the overview the agent screens show, and
// the only way they reach the agent calls of the service.
//
//   auto& agent = container.notifier(platformAgentProvider);
//   co_await agent.refresh();                 // concurrent callers share one request
//   container.read(platformAgentProvider).overview;
//   co_await agent.apply(note, contact, slug); // the returned overview replaces the state
//
// Every operation but `refresh` fails with PlatformApiException("Sign in first") without a session
// and sends nothing; a failure that ended the session signs out here (the device is not revoked)
// and still reaches the caller.
#pragma once

#include "app/common/async_utils.h"
#include "app/models/platform_agent.h"
#include "app/platform/platform_http.h"
#include "app/providers/provider.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace orbelle {

class PlatformApi;

struct PlatformAgentState {
    std::optional<PlatformAgentOverview> overview;
    bool loading = false;
    std::optional<std::string> error; // the last failed load's text
    bool operator==(const PlatformAgentState&) const = default;
};

class PlatformAgent final : public Notifier<PlatformAgentState> {
public:
    using Cancel = std::optional<PlatformCancelToken>;

    PlatformAgentState build() override;

    // Loads the overview; a failure lands in the state, never here.
    QCoro::Task<void> refresh();
    QCoro::Task<PlatformAgentSlugCheck> checkSlug(std::string slug, Cancel cancel = {});
    QCoro::Task<void> apply(std::string channelNote, std::string contact, std::string slug);
    QCoro::Task<void> changeDomain(std::string slug);
    QCoro::Task<PlatformAgentPage<PlatformAgentCommission>>
    commissions(int page, std::optional<PlatformAgentCommissionStatus> status, Cancel cancel = {});
    QCoro::Task<PlatformAgentPage<PlatformAgentInvitee>>
    invitees(int page, std::optional<PlatformAgentInviteeStatus> status, Cancel cancel = {});
    QCoro::Task<PlatformAgentPage<PlatformAgentWithdrawal>> withdrawals(int page, Cancel cancel = {});
    // Then reloads the overview.
    QCoro::Task<PlatformAgentWithdrawal> withdraw(std::string address, std::int64_t amount);

private:
    // Who the state belongs to: the session token and the subscription's e-mail (either may be
    // missing), compared on every change of the account.
    struct AccountKey {
        std::optional<std::string> token;
        std::string email;
        bool operator==(const AccountKey&) const = default;
    };
    AccountKey accountKey();
    void accountChanged();
    void scheduleRefresh();
    void abandonLoad();

    QCoro::Task<void> refreshHeld();
    QCoro::Task<void> load(std::string token, int generation);
    QCoro::Task<void> applyHeld(std::string channelNote, std::string contact, std::string slug);
    QCoro::Task<void> changeDomainHeld(std::string slug);
    QCoro::Task<PlatformAgentWithdrawal> withdrawHeld(std::string address, std::int64_t amount);

    // The token, or PlatformApiException(agentLoginRequired).
    std::string requireToken();
    // Signs out after a failure that ended the session; true when it was one.
    QCoro::Task<bool> endSessionAfter(std::exception_ptr failure);
    // Passes a failure on after the ended-session rule.
    QCoro::Task<void> passOn(std::exception_ptr failure);
    // The call's answer; its failure is passed on.
    template <class T> QCoro::Task<T> answerOf(QCoro::Task<T> call);
    // The answer to `request(client, token)`, made with the session's token; askHeld runs inside a
    // held operation, ask holds the notifier itself.
    template <class T, class Request> QCoro::Task<T> askHeld(Request request);
    template <class T, class Request> QCoro::Task<T> ask(Request request);
    void replaceOverview(PlatformAgentOverview overview);
    std::shared_ptr<PlatformApi> api();

    bool current(int generation) const { return mounted() && generation == generation_; }

    int generation_ = 0;
    std::optional<PlatformCancelToken> cancel_;
    JoinedLoad<> load_;
    std::optional<AccountKey> account_;
};

extern const NotifierProvider<PlatformAgent> platformAgentProvider;

} // namespace orbelle
