// The secrets of the settings document that live in the secure store instead of the document: the
// password of the local proxy listener. Join them after every read of the document and store them
// before every save of it, so that a save never drops a password.
//
//   Config config = co_await joinConfigSecrets(Config::realFromJson(map), secureStore());
//   co_await storeConfigSecrets(config, secureStore());  // then save config.toJson()
#pragma once

#include "models/config.h"

#include <qcoro/qcorofwd.h>

#include <string>

namespace orbelle {

class SecureStore;

// The secure-store entry of the listener password.
inline constexpr const char* kProxyPasswordEntry = "orbelle.settings.authentication.password";

// A password still carried by an older document wins (it moves to the store at the next save);
// otherwise the stored one, or none.
QCoro::Task<Config> joinConfigSecrets(Config config, SecureStore& store);
// Writes the password to the store, or removes the entry when the password is empty.
QCoro::Task<void> storeConfigSecrets(Config config, SecureStore& store);

} // namespace orbelle
