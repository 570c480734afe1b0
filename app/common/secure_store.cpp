/*
 * Keeps secrets under string keys, either in a plain map or in a backend with a cache in front.
 * The cached store answers a read from known_ when it can and otherwise asks the backend; writes
 * and removals go to the backend first and then into known_. Once the backend reports itself
 * unavailable, fallBack sets a flag that keeps later operations away from it, and known_ carries
 * on as the store.
 */
#include "app/common/secure_store.h"

#include "app/common/print.h"

#include <QCoroTask>

namespace orbelle {

QCoro::Task<std::optional<std::string>> MemorySecureStore::read(std::string key) {
    co_return peek(key);
}

QCoro::Task<void> MemorySecureStore::write(std::string key, std::string value) {
    values_[std::move(key)] = std::move(value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(std::string key) {
    values_.erase(key);
    co_return;
}

std::optional<std::string> MemorySecureStore::peek(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

SystemSecureStore::SystemSecureStore(std::unique_ptr<SecureStore> backend) : backend_(std::move(backend)) {}

SystemSecureStore::~SystemSecureStore() = default;

// Operations already waiting on the backend can each fail and arrive here, so the flag lets only
// the first one log and notify.
void SystemSecureStore::fallBack(const std::string& error) {
    if (fallenBack_) return;
    fallenBack_ = true;
    // The error names the backend's problem, never a key's value.
    commonPrint().log("Secure store unavailable, secrets are kept in memory until exit: " + error,
                      LogLevel::warning);
    if (notice_)
        notice_(error);
    else
        pendingNotice_ = error;
}

void SystemSecureStore::setUnavailableNotice(std::function<void(const std::string&)> notice) {
    notice_ = std::move(notice);
    if (notice_ && pendingNotice_) {
        // The error leaves pendingNotice_ before the call, so a notice that itself sets another
        // notice does not get it delivered twice.
        auto error = std::move(*pendingNotice_);
        pendingNotice_.reset();
        notice_(error);
    }
}

QCoro::Task<std::optional<std::string>> SystemSecureStore::read(std::string key) {
    // An entry holding nullopt counts as a hit: it records that the key is absent, after a removal
    // or a read that found nothing.
    if (auto it = known_.find(key); it != known_.end()) co_return std::optional<std::string>(it->second);
    if (!fallenBack_) {
        try {
            auto value = co_await backend_->read(key);
            known_[key] = value;
            co_return value;
        } catch (const SecureStoreUnavailable& e) {
            fallBack(e.what());
        }
    }
    co_return std::nullopt;
}

QCoro::Task<void> SystemSecureStore::write(std::string key, std::string value) {
    if (!fallenBack_) {
        try {
            co_await backend_->write(key, value);
        } catch (const SecureStoreUnavailable& e) {
            fallBack(e.what());
        }
    }
    // Reached after a success or a fallback, so a value the unavailable backend did not take is
    // still readable in this process. Any other exception leaves known_ as it was.
    known_[key] = std::move(value);
}

QCoro::Task<void> SystemSecureStore::remove(std::string key) {
    if (!fallenBack_) {
        try {
            co_await backend_->remove(key);
        } catch (const SecureStoreUnavailable& e) {
            fallBack(e.what());
        }
    }
    // Absence is stored rather than the entry erased; otherwise the next read would ask the
    // backend again.
    known_[key] = std::nullopt;
}

// A demo build keeps its items apart from the user's own (app/CMakeLists.txt).
#ifndef ORBELLE_SECURE_STORE_SERVICE
#define ORBELLE_SECURE_STORE_SERVICE "Orbelle VPN"
#endif

const Service<SystemSecureStore> systemSecureStoreService{
    "systemSecureStore",
    [] { return std::make_shared<SystemSecureStore>(makeKeychainBackend(ORBELLE_SECURE_STORE_SERVICE)); }};

const Service<SecureStore> secureStoreService{"secureStore", []() -> std::shared_ptr<SecureStore> {
                                                  // systemSecureStoreService already owns the store,
                                                  // so this second pointer must not delete it.
                                                  return keptForever<SecureStore>(
                                                      &systemSecureStoreService.get());
                                              }};

SecureStore& secureStore() {
    return secureStoreService.get();
}

void setSecureStoreNotice(std::function<void(const std::string&)> notice) {
    systemSecureStoreService.get().setUnavailableNotice(std::move(notice));
}

} // namespace orbelle
