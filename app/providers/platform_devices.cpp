/*
 * Holds the device summary of the signed-in account and removes single devices through
 * PlatformApi. Loads are shared through load_ and remember the generation_ they started under; an
 * account change raises it, cancels the load and empties the state, so late answers for the former
 * account are dropped. A removal checks the same number, marks its device in removingId and starts
 * a reload once the device is gone. Both paths sign the account out when the service reports the
 * session as over.
 */
#include "app/providers/platform_devices.h"

#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/error_messages.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"

namespace orbelle {

const NotifierProvider<PlatformDevices> platformDevicesProvider{"platformDevicesProvider",
                                                                Lifetime::keepAlive};

PlatformDevicesState PlatformDevices::build() {
    Ref& r = ref();
    r.onDispose([this] {
        ++generation_;
        if (cancel_) cancel_->cancel();
    });
    PlatformAccount& account = r.notifier(platformAccountProvider);
    seenToken_ = account.token();
    const PlatformAccountState& state = r.read(platformAccountProvider);
    // No subscription gives nullopt, which differs from a subscription with an empty e-mail, so
    // moving from one to the other counts as a change.
    seenEmail_ = state.subscription ? std::optional(state.subscription->email) : std::nullopt;
    // The token is compared too: a subscription carries no e-mail for some accounts, and two of
    // those in a row must not share one list.
    r.listen(platformAccountProvider,
             [this](const PlatformAccountState*, const PlatformAccountState&) { accountChanged(); });
    if (seenToken_) scheduleRefresh();
    return {};
}

void PlatformDevices::accountChanged() {
    PlatformAccount& account = ref().notifier(platformAccountProvider);
    const PlatformAccountState& state = account.state();
    std::optional<std::string> email =
        state.subscription ? std::optional(state.subscription->email) : std::nullopt;
    // Other changes of the account stop here and keep the loaded list.
    if (account.token() == seenToken_ && email == seenEmail_) return;
    seenToken_ = account.token();
    seenEmail_ = std::move(email);
    // Must come before the refresh is scheduled: reset also forgets the running load, which the
    // refresh would otherwise join.
    reset();
    if (seenToken_) scheduleRefresh();
}

void PlatformDevices::scheduleRefresh() {
    // On the next turn, not inside the account's own notification or this build.
    auto next = [](PlatformDevices* self) -> QCoro::Task<void> {
        co_await delay(std::chrono::milliseconds(0));
        if (self->mounted()) co_await self->refresh();
    };
    detachFor(taskGuard(), next(this));
}

void PlatformDevices::reset() {
    ++generation_;
    if (cancel_) cancel_->cancel();
    cancel_.reset();
    load_.forget();
    setState({});
}

std::optional<std::string> PlatformDevices::token() {
    return ref().notifier(platformAccountProvider).token();
}

QCoro::Task<void> PlatformDevices::refresh() {
    return held(&PlatformDevices::refreshHeld);
}

QCoro::Task<void> PlatformDevices::refreshHeld() {
    QCoro::Task<void> loading = load_.joinOrStart([this]() -> std::optional<QCoro::Task<void>> {
        // load dereferences the token without a check of its own and depends on this one.
        if (!token()) {
            setState({});
            return std::nullopt;
        }
        return load(generation_);
    });
    co_await std::move(loading);
}

QCoro::Task<void> PlatformDevices::load(int generation) {
    const PlatformDevicesState before = state();
    setState({before.summary, true, std::nullopt, before.removingId});
    PlatformCancelToken cancel;
    cancel_ = cancel;
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    const std::string session = *token();
    QCoro::Task<PlatformDeviceSummary> loading = api->devices(session, cancel);
    Settled<PlatformDeviceSummary> loaded = co_await settled(std::move(loading));
    const std::exception_ptr failure = loaded.error;
    std::optional<PlatformDeviceSummary> summary = std::move(loaded.value);
    // An outdated load returns before touching load_, which may already hold the load of the next
    // account.
    if (!current(generation)) co_return;
    if (summary) {
        setState({std::move(summary), false, std::nullopt, std::nullopt});
    } else if (errorIs<PlatformApiException>(failure,
                                             [](const auto& e) { return platformSessionEnded(e); })) {
        co_await endSession();
    } else {
        // Read again after the wait: a removal may have changed the summary or removingId
        // meanwhile, and writing the earlier copy back would undo that.
        const PlatformDevicesState now = state();
        setState(
            {now.summary, false, userFacingErrorMessage(failure, currentAppLocalizations()), now.removingId});
    }
    // Later callers join this load until its outcome is stored. If the sign-out changed the
    // account, reset has already raised the number and forgotten the load, and this is skipped.
    if (current(generation)) load_.forget();
}

QCoro::Task<void> PlatformDevices::endSession() {
    // Shared ownership keeps the account notifier alive until the logout is done.
    std::shared_ptr<PlatformAccount> account = ref().container().notifierPtr(platformAccountProvider);
    co_await account->logout(false);
    if (mounted()) setState({});
}

QCoro::Task<PlatformDeviceRemoval> PlatformDevices::revoke(std::int64_t deviceId) {
    return held(&PlatformDevices::revokeHeld, deviceId);
}

QCoro::Task<PlatformDeviceRemoval> PlatformDevices::revokeHeld(std::int64_t deviceId) {
    const std::optional<std::string> session = token();
    // A set removingId turns a second call away. The mark is written before the first co_await, so
    // no other call gets between this test and the mark.
    if (!session || state().removingId) co_return PlatformDeviceRemoval::failed;
    const int generation = generation_;
    setState({state().summary, false, std::nullopt, deviceId});
    std::shared_ptr<PlatformApi> api = ref().read(platformApiProvider);
    // This cancel token is not stored, so reset and disposal cancel a load but let a removal run
    // on.
    QCoro::Task<void> revoking = api->revokeDevice(deviceId, *session, PlatformCancelToken());
    const Settled<void> revoked = co_await settled(std::move(revoking));
    const std::exception_ptr failure = revoked.error;
    // The list now belongs to another account or is disposed, so it is left untouched whatever the
    // service answered.
    if (!current(generation)) co_return PlatformDeviceRemoval::failed;
    if (!failure) {
        std::optional<PlatformDeviceSummary> summary = state().summary;
        // The shortened summary is stored at once, ahead of the answer to the reload.
        if (summary) summary = summary->without(deviceId);
        setState({std::move(summary), false, std::nullopt, std::nullopt});
        detachFor(taskGuard(), refresh());
        co_return PlatformDeviceRemoval::removed;
    }
    if (errorIs<PlatformApiException>(failure, [](const auto& e) { return platformSessionEnded(e); })) {
        co_await endSession();
        co_return PlatformDeviceRemoval::failed;
    }
    if (errorIs<PlatformApiException>(failure, [](const auto& e) { return e.code == "DEVICE_NOT_FOUND"; })) {
        // The device was already signed out, so no error is shown; the kept summary stays until
        // the reload replaces it.
        setState({state().summary, false, std::nullopt, std::nullopt});
        detachFor(taskGuard(), refresh());
        co_return PlatformDeviceRemoval::gone;
    }
    // removingId is cleared on failure as well; left set, it would refuse the next removal.
    setState(
        {state().summary, false, userFacingErrorMessage(failure, currentAppLocalizations()), std::nullopt});
    co_return PlatformDeviceRemoval::failed;
}

} // namespace orbelle
