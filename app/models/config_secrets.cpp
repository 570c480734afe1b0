#include "models/config_secrets.h"

#include "common/secure_store.h"

#include <QCoroTask>

namespace orbelle {

QCoro::Task<Config> joinConfigSecrets(Config config, SecureStore& store) {
    std::string& password = config.networkProps.authentication.password;
    if (password.empty()) password = (co_await store.read(kProxyPasswordEntry)).value_or("");
    co_return config;
}

QCoro::Task<void> storeConfigSecrets(Config config, SecureStore& store) {
    const std::string& password = config.networkProps.authentication.password;
    if (password.empty())
        co_await store.remove(kProxyPasswordEntry);
    else
        co_await store.write(kProxyPasswordEntry, password);
}

} // namespace orbelle
