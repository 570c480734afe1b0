// The secure key-value store for secrets (sessions, sign-ins, installation identity, profile keys).
// The process-wide store keeps its items in the desktop's secret service (QtKeychain). Without a
// secret service the items stay in memory until the program exits and the user is told once; they
// are never written to a plain-text file.
//
//   co_await secureStore().write("key", "value");
//   std::optional<std::string> v = co_await secureStore().read("key");
#pragma once

#include "app/common/service.h"

#include <qcoro/qcorofwd.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace orbelle {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // None when there is no item under the key.
    virtual QCoro::Task<std::optional<std::string>> read(std::string key) = 0;
    virtual QCoro::Task<void> write(std::string key, std::string value) = 0;
    // Removing a missing item is not an error.
    virtual QCoro::Task<void> remove(std::string key) = 0;
};

// Items in this process's memory only: the tests' store, and the fallback of the system store.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<void> write(std::string key, std::string value) override;
    QCoro::Task<void> remove(std::string key) override;

    std::optional<std::string> peek(const std::string& key) const;
    std::size_t size() const { return values_.size(); }

private:
    std::map<std::string, std::string> values_;
};

// Thrown by a backend that cannot reach its secret service.
class SecureStoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A backend (the secret service) behind a memory cache. The first SecureStoreUnavailable moves the
// store to memory for the rest of the process, logs it and calls the notice once.
class SystemSecureStore : public SecureStore {
public:
    explicit SystemSecureStore(std::unique_ptr<SecureStore> backend);
    ~SystemSecureStore() override;

    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<void> write(std::string key, std::string value) override;
    QCoro::Task<void> remove(std::string key) override;

    bool inMemoryOnly() const { return fallenBack_; }
    // Told once, with the backend's error, when the store falls back to memory; a notice set after
    // the fallback is called at once.
    void setUnavailableNotice(std::function<void(const std::string& error)> notice);

private:
    void fallBack(const std::string& error);

    std::unique_ptr<SecureStore> backend_;
    std::map<std::string, std::optional<std::string>> known_; // read or written in this process
    bool fallenBack_ = false;
    std::optional<std::string> pendingNotice_;
    std::function<void(const std::string&)> notice_;
};

// QtKeychain items under the given service name, never with its plain-text fallback.
std::unique_ptr<SecureStore> makeKeychainBackend(std::string service);

// The system's store: the keychain under "Orbelle VPN".
extern const Service<SystemSecureStore> systemSecureStoreService;
// The store everything uses: the system's, unless a test overrides secureStoreService.
extern const Service<SecureStore> secureStoreService;
SecureStore& secureStore();
// The notice of the system store (the UI shows the user that secrets are not kept).
void setSecureStoreNotice(std::function<void(const std::string& error)> notice);

} // namespace orbelle
