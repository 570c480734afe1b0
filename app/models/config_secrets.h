// The secrets of the settings document that live in the secure store instead of the document: the
// password of the local proxy listener and the core controller's secret. Join them after every read of the
// document and store them before every save of it, so that a save never drops a password.
//
//   Config config = co_await joinConfigSecrets(Config::realFromJson(map), secureStore());
//   co_await storeConfigSecrets(config, secureStore());  // then save config.toJson()
#pragma once

#include "app/models/config.h"

#include <qcoro/qcorofwd.h>

#include <string>

namespace orbelle {

class SecureStore;

// The secure-store entries of the listener password and the controller secret.
inline constexpr const char* kProxyPasswordEntry = "orbelle.settings.authentication.password";
inline constexpr const char* kControllerSecretEntry = "orbelle.settings.patchClashConfig.secret";

// A secret still carried by an older document wins (it moves to the store at the next save);
// otherwise the stored one, or none.
QCoro::Task<Config> joinConfigSecrets(Config config, SecureStore& store);
// Writes each secret to the store, or removes its entry when it is empty.
QCoro::Task<void> storeConfigSecrets(Config config, SecureStore& store);

} // namespace orbelle
