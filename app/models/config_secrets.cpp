/*
 * Fills the two secret fields of a settings document from the secure store and writes them back,
 * awaiting one store access at a time.
 */
#include "app/models/config_secrets.h"

#include "app/common/secure_store.h"

#include <QCoroTask>

namespace orbelle {

namespace {

QCoro::Task<void> joinConfigSecret(std::string& value, const char* entry, SecureStore& store) {
    // A value already in the document is kept without asking the store; a missing entry leaves the
    // field empty.
    if (value.empty()) value = (co_await store.read(entry)).value_or("");
}

QCoro::Task<void> storeConfigSecret(std::string value, const char* entry, SecureStore& store) {
    // Removing the entry matters: were it left in place, the next join would bring a cleared
    // password back.
    if (value.empty())
        co_await store.remove(entry);
    else
        co_await store.write(entry, std::move(value));
}

} // namespace

QCoro::Task<Config> joinConfigSecrets(Config config, SecureStore& store) {
    co_await joinConfigSecret(config.networkProps.authentication.password, kProxyPasswordEntry, store);
    co_await joinConfigSecret(config.patchClashConfig.secret, kControllerSecretEntry, store);
    co_return config;
}

QCoro::Task<void> storeConfigSecrets(Config config, SecureStore& store) {
    co_await storeConfigSecret(config.networkProps.authentication.password, kProxyPasswordEntry, store);
    co_await storeConfigSecret(config.patchClashConfig.secret, kControllerSecretEntry, store);
}

} // namespace orbelle
