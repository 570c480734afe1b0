// The service's public data: the registration options the sign-in and registration pages read, and
// the official channels of the About page. Both come from the one public settings call.
//
//   auto& options = container.notifier(platformPublicConfigProvider);
//   Json now = co_await options.future();   // the first load
//   Json again = co_await options.refresh(); // joins a refresh in flight
//   auto channels = co_await container.notifier(platformAboutChannelsProvider).future();
#pragma once

#include "app/common/async_utils.h"
#include "app/common/json.h"
#include "app/models/platform_about.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orbelle {

// The registration options (a JSON map) of the current client, loaded on first watch. A failed
// refresh keeps the data already shown: the error state appears only while nothing was ever loaded.
class PlatformPublicConfig final : public AsyncNotifier<Json> {
public:
    // Loads the options again; calls while one runs share it, and while the first load runs they
    // wait for that one.
    QCoro::Task<Json> refresh();

protected:
    QCoro::Task<Json> load() override;

private:
    QCoro::Task<Json> refreshHeld();
    static QCoro::Task<Json> runRefresh(std::shared_ptr<PlatformPublicConfig> self);
    QCoro::Task<Json> fetch();

    std::uint64_t refreshGeneration_ = 0;
    JoinedLoad<Json> refresh_;
};
extern const NotifierProvider<PlatformPublicConfig> platformPublicConfigProvider;

// The enabled official channels: none without a configured client (and no request), else the
// "about_channels" of the public options. A dropped provider cancels its request.
class PlatformAboutChannels final : public AsyncNotifier<std::vector<PlatformAboutChannel>> {
protected:
    QCoro::Task<std::vector<PlatformAboutChannel>> load() override;
};
extern const NotifierProvider<PlatformAboutChannels> platformAboutChannelsProvider;

// The public data screens load anyway, fetched once after the first frame when the client is
// configured; never fails.
QCoro::Task<void> preloadPlatformData(ProviderContainer& container);

} // namespace orbelle
