// The user's own SOCKS5 exit, kept per account in the secure store, and whether and how it applies
// to the current profile. The stored text carries the password, so it lives only in the secure
// store and never reaches a log line or a text form.
//
//   co_await container.notifier(socks5ChainProvider).save(settings); // before re-applying the profile
//   Socks5ChainPatch patch = container.read(socks5ChainPatchProvider);
#pragma once

#include "app/common/serial_scheduler.h"
#include "app/models/socks5_chain.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <memory>
#include <optional>
#include <string>

namespace orbelle {

namespace detail {
// The secure-store key of the signed-in account's settings; none without a session or an e-mail.
extern const Provider<std::optional<std::string>> socks5StorageKeyProvider;
} // namespace detail

// The account's settings: the defaults without an account or a stored item; an error "Invalid
// saved SOCKS5 chain settings" when the stored text does not decode.
class Socks5Chain final : public AsyncNotifier<Socks5ChainConfig> {
public:
    // Writes the settings after every earlier save; fails with "SOCKS5 chain is unavailable"
    // without an account, or for enabled settings the plan does not allow or that have an issue.
    QCoro::Task<void> save(Socks5ChainConfig settings);
    // Reads the stored settings again (the retry after a failed read), loading meanwhile.
    QCoro::Task<void> reload();

protected:
    QCoro::Task<Socks5ChainConfig> load() override;

private:
    QCoro::Task<void> saveHeld(Socks5ChainConfig settings); // save's body, run held
    QCoro::Task<void> reloadHeld();
    static QCoro::Task<void> writeSettings(std::weak_ptr<Socks5Chain> weak, std::string key,
                                           Socks5ChainConfig settings);

    SerialTaskScheduler writeChain_;
};

extern const NotifierProvider<Socks5Chain> socks5ChainProvider;

// Whether the account's plan includes the chain: a session and an active subscription whose plan
// carries the flag.
extern const Provider<bool> socks5ChainAllowedProvider;

// The chain as it applies to the current profile: only the service's own profile takes it.
struct Socks5ChainPatch {
    bool allowed = false;
    std::optional<Socks5ChainConfig> config;
    bool operator==(const Socks5ChainPatch&) const = default;
};
extern const Provider<Socks5ChainPatch> socks5ChainPatchProvider;

// The stored text read back; throws FormatException("Invalid saved SOCKS5 chain settings").
Socks5ChainConfig decodeSocks5ChainSettings(const std::string& text);

} // namespace orbelle
