/*
 * Loads the service's public settings for the screens, on first use, on request and once ahead of
 * time. The first load watches the API client, so a new client runs it again and outdates a
 * refresh still running for the old one. A refresh reads the client without watching it, and its
 * outcome reaches the state only if its generation number is still the latest when the answer
 * arrives. The about channels make their own request, and the preload touches only the
 * registration options, turning failures into log lines.
 */
#include "app/providers/platform_public_config.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/settled_task.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/platform_api.h"
#include "app/providers/platform_account.h"

namespace orbelle {

namespace {

// Takes the client by value, so the coroutine itself keeps it alive while the request runs.
QCoro::Task<Json> optionsOf(std::shared_ptr<PlatformApi> api) {
    if (!api) throw MessageException(currentAppLocalizations().platformNotConfigured());
    co_return co_await api->registrationOptions(PlatformCancelToken());
}

} // namespace

// ---- registration options ------------------------------------------------------------------------

QCoro::Task<Json> PlatformPublicConfig::load() {
    // A new client loads its own options; a refresh of the old one no longer counts.
    const std::shared_ptr<PlatformApi> api = ref().watch(platformApiProvider);
    // A refresh that started as number 4 finds 5 here after its wait and leaves the new client's
    // state alone. Forgetting the joined load lets the next refresh start its own request instead
    // of sharing the old client's.
    ++refreshGeneration_;
    refresh_.forget();
    co_return co_await optionsOf(api);
}

QCoro::Task<Json> PlatformPublicConfig::fetch() {
    return optionsOf(ref().read(platformApiProvider));
}

QCoro::Task<Json> PlatformPublicConfig::refresh() {
    return held(&PlatformPublicConfig::refreshHeld);
}

QCoro::Task<Json> PlatformPublicConfig::refreshHeld() {
    if (state().isLoading()) co_return co_await future();
    // The static coroutine receives a shared pointer, so the notifier outlives the request even if
    // its other owners let go meanwhile.
    QCoro::Task<Json> refreshing = refresh_.joinOrStart([this] { return runRefresh(weakFrom(this).lock()); });
    co_return co_await std::move(refreshing);
}

QCoro::Task<Json> PlatformPublicConfig::runRefresh(std::shared_ptr<PlatformPublicConfig> self) {
    // Read before the wait, as this decides whether a failure may replace what the state shows.
    const bool hadData = self->state().hasValue();
    const std::uint64_t generation = ++self->refreshGeneration_;
    Settled<Json> loaded = co_await settled(self->fetch());
    const bool current = self->mounted() && self->refreshGeneration_ == generation;
    // An outdated run must skip the forget as well, or it would drop a newer refresh that callers
    // could still join.
    if (current) {
        self->refresh_.forget();
        if (loaded.value)
            self->setValue(*loaded.value);
        else if (!hadData)
            self->setState(AsyncValue<Json>::error(loaded.error));
    }
    // Callers get the failure here even when the state keeps its old data, which is why the value
    // is copied into the state above rather than moved.
    co_return loaded.take();
}

// ---- about channels ------------------------------------------------------------------------------

QCoro::Task<std::vector<PlatformAboutChannel>> PlatformAboutChannels::load() {
    const std::shared_ptr<PlatformApi> api = ref().watch(platformApiProvider);
    if (!api || !api->configured()) co_return std::vector<PlatformAboutChannel>{};
    PlatformCancelToken cancel;
    ref().onDispose([cancel]() mutable { cancel.cancel(); });
    const Json options = co_await api->registrationOptions(cancel);
    // An answer that is not an object, or lacks the key, hands a null value to the parser.
    const Json channels =
        options.is_object() && options.contains("about_channels") ? options["about_channels"] : Json();
    co_return PlatformAboutChannel::parseList(channels);
}

// ---- preloading ----------------------------------------------------------------------------------

QCoro::Task<void> preloadPlatformData(ProviderContainer& container) {
    // Reading inside a coroutine turns a throw from the provider into a settled error, so it
    // cannot escape the preload.
    std::function<QCoro::Task<bool>()> reading = [&container]() -> QCoro::Task<bool> {
        co_return container.read(platformConfiguredProvider);
    };
    const Settled<bool> configured = co_await settle(std::move(reading));
    if (configured.error) {
        commonPrint().log("platform preload: " + compactError(configured.error), LogLevel::info);
        co_return;
    }
    if (!*configured.value) co_return;
    // The store's plans join here once the store exists; a failure only means the screens load again.
    Settled<Json> options = co_await settled(container.notifier(platformPublicConfigProvider).future());
    if (options.error) commonPrint().log("platform preload: " + compactError(options.error), LogLevel::info);
}

const NotifierProvider<PlatformPublicConfig> platformPublicConfigProvider{"platformPublicConfigProvider",
                                                                          Lifetime::keepAlive};
const NotifierProvider<PlatformAboutChannels> platformAboutChannelsProvider{"platformAboutChannelsProvider",
                                                                            Lifetime::keepAlive};

} // namespace orbelle
