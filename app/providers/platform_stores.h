// The platform stores the account screens and the link handling share, each made for the platform
// client's configuration and current origin.
//
//   auto store = container.read(platformInviteStoreProvider);
//   Json fields = co_await container.notifier(platformInstallationFieldsProvider).future();
#pragma once

#include "app/common/json.h"
#include "app/platform/platform_installation.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <memory>

namespace orbelle {

class PlatformInviteStore;
class PlatformLoginStore;

// The invitation store of the current API origin (the empty base without one).
extern const Provider<std::shared_ptr<PlatformInviteStore>> platformInviteStoreProvider;

// The remembered sign-ins of the configured platform, on the shared secure store.
extern const Provider<std::shared_ptr<PlatformLoginStore>> platformLoginStoreProvider;

// This installation's identity, loaded (and made, the first time) once for the run.
class PlatformInstallationNotifier final : public AsyncNotifier<PlatformInstallation> {
protected:
    QCoro::Task<PlatformInstallation> load() override;
};
extern const NotifierProvider<PlatformInstallationNotifier> platformInstallationProvider;

// The installation's request fields with the device profile of this machine.
class PlatformInstallationFieldsNotifier final : public AsyncNotifier<Json> {
protected:
    QCoro::Task<Json> load() override;
};
extern const NotifierProvider<PlatformInstallationFieldsNotifier> platformInstallationFieldsProvider;

} // namespace orbelle
