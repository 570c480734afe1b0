// The sign-ins the sign-in screens remember, per platform, newest first: the address as typed and,
// only when the user asked for it, the password. Kept in the secure store under the platform's
// "logins" key; an earlier per-origin layout is moved there once.
//
//   PlatformLoginStore logins(secureStore(), legacyOrigins, currentOrigin, platformId);
//   co_await logins.record("me@example.com", password, /*rememberPassword=*/true);
#pragma once

#include "app/common/serial_scheduler.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle {

class SecureStore;

struct SavedPlatformLogin {
    std::string email;
    std::optional<std::string> password;
    bool operator==(const SavedPlatformLogin&) const = default;
};
// The password is a secret: written "***".
std::string toString(const SavedPlatformLogin& login);

class PlatformLoginStore {
public:
    static constexpr std::size_t kMaxEntries = 10;

    // `legacyOrigins` are the configuration's earlier API origins; `platformId` none (or empty)
    // keys the list by the current origin instead, with nothing to migrate.
    PlatformLoginStore(SecureStore& storage, std::vector<std::string> legacyOrigins,
                       std::string currentOrigin, std::optional<std::string> platformId);

    const std::string& storageKey() const { return key_; }

    // Each operation waits for the ones called before it; a failed one does not stop the next.
    // Errors of the store reach the caller.
    QCoro::Task<std::vector<SavedPlatformLogin>> load();
    QCoro::Task<void> record(std::string email, std::optional<std::string> password, bool rememberPassword);
    QCoro::Task<void> forgetPassword(std::string email);

private:
    QCoro::Task<std::vector<SavedPlatformLogin>> read();
    QCoro::Task<void> write(const std::vector<SavedPlatformLogin>& logins);

    SecureStore& storage_;
    std::string key_;
    std::vector<std::string> legacyKeys_;
    SerialTaskScheduler queue_;
};

// The remembered list in a stored text: anything unreadable is an empty list; entries without a
// usable address, and later entries of an address already seen, are skipped; at most 10.
std::vector<SavedPlatformLogin> decodeSavedPlatformLogins(std::string_view text);

} // namespace orbelle
