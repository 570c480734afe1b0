/*
 * Keeps the remembered sign-ins as one JSON array under a single secure-store key. A load, record
 * or forgetPassword call runs as a task on queue_, so its read, change and write finish before the
 * next task starts and two overlapping calls cannot lose each other's change. Stored text is
 * turned into records by decodeSavedPlatformLogins, which also drops unusable and repeated
 * entries; the next write then makes that cleaning permanent.
 */
#include "app/platform/platform_login_store.h"

#include "app/common/json.h"
#include "app/common/secure_store.h"
#include "app/common/string_utils.h"
#include "app/platform/platform_credentials.h"

#include <algorithm>

namespace orbelle {

namespace {

constexpr std::string_view kLoginsScope = "logins";

// Addresses are one account whatever their case or surrounding spaces.
std::string loginIdentity(std::string_view email) {
    return toLowerUnicode(trim(email));
}

} // namespace

std::string toString(const SavedPlatformLogin& login) {
    // An empty but present password also prints "***"; "null" means that none was saved. The
    // address is printed in full.
    return "SavedPlatformLogin(email: " + login.email + ", password: " + (login.password ? "***" : "null") +
           ")";
}

std::vector<SavedPlatformLogin> decodeSavedPlatformLogins(std::string_view text) {
    Json list;
    try {
        list = parseBoundedJson(text);
    } catch (const Json::exception&) {
        // The caller sees the same result as for a list never written, so the next record replaces
        // the malformed text.
        return {};
    }
    std::vector<SavedPlatformLogin> logins;
    std::vector<std::string> seen;
    if (!list.is_array()) return logins;
    for (const Json& entry : list) {
        if (logins.size() == PlatformLoginStore::kMaxEntries) break;
        if (!entry.is_object()) continue;
        const auto email = entry.find("email");
        if (email == entry.end() || !email->is_string()) continue;
        const std::string address = trim(email->get_ref<const std::string&>());
        const std::string identity = loginIdentity(address);
        // The list is newest first, so keeping the first entry of an address keeps its latest
        // sign-in.
        if (identity.empty() || std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(identity);
        SavedPlatformLogin login{address, std::nullopt};
        const auto password = entry.find("password");
        // A password that is missing or not a string still leaves a usable entry, with the address
        // alone.
        if (password != entry.end() && password->is_string()) login.password = password->get<std::string>();
        logins.push_back(std::move(login));
    }
    return logins;
}

PlatformLoginStore::PlatformLoginStore(SecureStore& storage, std::vector<std::string> legacyOrigins,
                                       std::string currentOrigin, std::optional<std::string> platformId)
    : storage_(storage) {
    if (!platformId || platformId->empty()) {
        // Built with the same scope and version argument as the legacy keys below; legacyKeys_
        // stays empty, which makes read skip the migration.
        key_ = platformCredentialKey(kLoginsScope, currentOrigin, 1);
        return;
    }
    key_ = platformCredentialKey(kLoginsScope, *platformId);
    for (const std::string& origin : legacyOrigins)
        legacyKeys_.push_back(platformCredentialKey(kLoginsScope, platformOriginText(origin), 1));
}

QCoro::Task<std::vector<SavedPlatformLogin>> PlatformLoginStore::load() {
    return queue_.run<std::vector<SavedPlatformLogin>>([this] { return read(); });
}

QCoro::Task<void> PlatformLoginStore::record(std::string email, std::optional<std::string> password,
                                             bool rememberPassword) {
    auto body = [this, email = std::move(email), password = std::move(password),
                 rememberPassword]() -> QCoro::Task<void> {
        const std::vector<SavedPlatformLogin> earlier = co_await read();
        const std::string identity = loginIdentity(email);
        // The new entry goes first and the older one of the same address is not copied, so signing
        // in with rememberPassword false also drops a password saved before.
        std::vector<SavedPlatformLogin> logins{
            {trim(email), rememberPassword ? password : std::optional<std::string>()}};
        // With ten saved logins, a new address keeps the first nine and loses the tenth; a known
        // address replaces its own entry and loses none.
        for (const SavedPlatformLogin& login : earlier)
            if (logins.size() < kMaxEntries && loginIdentity(login.email) != identity)
                logins.push_back(login);
        co_await write(logins);
    };
    return queue_.run<void>(std::move(body));
}

QCoro::Task<void> PlatformLoginStore::forgetPassword(std::string email) {
    auto body = [this, email = std::move(email)]() -> QCoro::Task<void> {
        std::vector<SavedPlatformLogin> logins = co_await read();
        const std::string identity = loginIdentity(email);
        for (SavedPlatformLogin& login : logins)
            if (loginIdentity(login.email) == identity) login.password.reset();
        co_await write(logins);
    };
    return queue_.run<void>(std::move(body));
}

QCoro::Task<std::vector<SavedPlatformLogin>> PlatformLoginStore::read() {
    // Has to come before the read of key_, so that moved entries are part of the list that record
    // and forgetPassword write back.
    if (!legacyKeys_.empty()) co_await migratePlatformCredential(storage_, key_, legacyKeys_);
    const std::optional<std::string> text = co_await storage_.read(key_);
    if (!text) co_return std::vector<SavedPlatformLogin>{};
    co_return decodeSavedPlatformLogins(*text);
}

QCoro::Task<void> PlatformLoginStore::write(const std::vector<SavedPlatformLogin>& logins) {
    Json list = Json::array();
    for (const SavedPlatformLogin& login : logins) {
        Json entry = {{"email", login.email}};
        if (login.password) entry["password"] = *login.password;
        list.push_back(std::move(entry));
    }
    co_await storage_.write(key_, list.dump());
}

} // namespace orbelle
