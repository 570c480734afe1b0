/*
 * Loads, saves and reloads one SOCKS5 configuration per account and derives the patch for the
 * current profile. The storage key ties the steps together: load watches it, while saving and
 * reloading note it first and compare it again after their awaits, publishing nothing if it has
 * changed. Writes go through writeChain_, and the state follows only once the store has taken the
 * write.
 */
#include "app/providers/socks5_chain.h"

#include "app/common/errors.h"
#include "app/common/secure_store.h"
#include "app/common/settled_task.h"
#include "app/database/data_migration.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_credentials.h"
#include "app/providers/config.h"
#include "app/providers/platform_account.h"

namespace orbelle {

namespace {

std::optional<std::string> socks5AccountEmail(const PlatformAccountState& state) {
    // An empty e-mail counts as no account, so no key is ever built from the origin alone.
    if (!state.subscription || state.subscription->email.empty()) return std::nullopt;
    return state.subscription->email;
}

} // namespace

const Provider<std::optional<std::string>> detail::socks5StorageKeyProvider{
    "_storageKeyProvider", Lifetime::keepAlive, [](Ref& ref) -> std::optional<std::string> {
        const std::optional<std::string> email =
            ref.watch(select(platformAccountProvider, &socks5AccountEmail));
        if (!email || !ref.notifier(platformAccountProvider).token()) return std::nullopt;
        const std::shared_ptr<PlatformApi> api = ref.watch(platformApiProvider);
        const std::string origin = api ? api->apiOrigin().value_or(std::string()) : std::string();
        // The origin is part of the key's input, so one e-mail used on two origins is told apart.
        return platformCredentialKey("socks5-chain", origin + "|" + *email);
    }};

Socks5ChainConfig decodeSocks5ChainSettings(const std::string& text) {
    try {
        const Json json = parseBoundedJson(text);
        // Valid JSON that is not an object, such as [1], drops to the throw below. The message
        // leaves out the text because that carries the password.
        if (json.is_object()) return fromJson<Socks5ChainConfig>(json);
    } catch (const Json::exception&) {
        // falls through: the same error as text that is no JSON map
    } catch (const JsonReadError&) {
    }
    throw FormatException("Invalid saved SOCKS5 chain settings");
}

QCoro::Task<Socks5ChainConfig> Socks5Chain::load() {
    // During a build this makes the key a dependency; outside one, the same call just reads it.
    const std::optional<std::string> key = ref().watch(detail::socks5StorageKeyProvider);
    if (!key) co_return Socks5ChainConfig{};
    const std::optional<std::string> text = co_await secureStore().read(*key);
    if (!text) co_return Socks5ChainConfig{};
    co_return decodeSocks5ChainSettings(*text);
}

QCoro::Task<void> Socks5Chain::save(Socks5ChainConfig settings) {
    return held(&Socks5Chain::saveHeld, std::move(settings));
}

QCoro::Task<void> Socks5Chain::saveHeld(Socks5ChainConfig settings) {
    const std::optional<std::string> key = ref().read(detail::socks5StorageKeyProvider);
    if (!key) throw StateError("SOCKS5 chain is unavailable");
    // Disabled settings skip both checks, so the chain can still be switched off after the plan
    // stops allowing it.
    if (settings.enabled && (!ref().read(socks5ChainAllowedProvider) || settings.issue()))
        throw StateError("SOCKS5 chain is unavailable");
    std::weak_ptr<Socks5Chain> weak = weakFrom(this);
    // The key is fixed here, so a write that waits in the queue still goes to the account that
    // asked for it. The static coroutine takes its arguments by value and does not rely on the
    // lambda's captures staying alive.
    auto write = [weak, key = *key, settings] { return writeSettings(weak, key, settings); };
    co_await writeChain_.run<void>(std::move(write));
}

QCoro::Task<void> Socks5Chain::writeSettings(std::weak_ptr<Socks5Chain> weak, std::string key,
                                             Socks5ChainConfig settings) {
    // If the store fails, the exception leaves here and the state keeps the earlier settings.
    co_await secureStore().write(key, toJson(settings).dump());
    auto self = weak.lock();
    if (!self || !self->mounted()) co_return;
    // Written after the account changed: the new account's state is not this one's.
    if (self->ref().read(detail::socks5StorageKeyProvider) != key) co_return;
    self->setValue(std::move(settings));
}

QCoro::Task<void> Socks5Chain::reload() {
    return held(&Socks5Chain::reloadHeld);
}

QCoro::Task<void> Socks5Chain::reloadHeld() {
    const std::optional<std::string> key = ref().read(detail::socks5StorageKeyProvider);
    setState(AsyncValue<Socks5ChainConfig>::loading());
    // A failed load comes back as loaded.error instead of throwing, so the check below guards
    // failures as well as values. Two absent keys compare equal, and load's defaults are then
    // published.
    Settled<Socks5ChainConfig> loaded = co_await settled(load());
    // Another account's settings are that account's own build's to publish.
    if (!mounted() || ref().read(detail::socks5StorageKeyProvider) != key) co_return;
    if (loaded.error)
        setState(AsyncValue<Socks5ChainConfig>::error(loaded.error));
    else
        setValue(std::move(*loaded.value));
}

const Provider<bool> socks5ChainAllowedProvider{
    "socks5ChainAllowedProvider", Lifetime::keepAlive, [](Ref& ref) {
        const PlatformAccountState state = ref.watch(platformAccountProvider);
        if (!ref.notifier(platformAccountProvider).token() || !state.subscription) return false;
        return state.subscription->active() && state.subscription->socks5ChainEnabled;
    }};

const Provider<Socks5ChainPatch> socks5ChainPatchProvider{
    "socks5ChainPatchProvider", Lifetime::keepAlive, [](Ref& ref) {
        const std::optional<std::int64_t> current = ref.watch(currentProfileIdProvider);
        const std::optional<std::int64_t> serviceProfile =
            ref.watch(select(platformAccountProvider, &PlatformAccountState::profileId));
        // A missing current profile is tested first, since two empty optionals would compare
        // equal. Current 7 with service profile 7 goes on; 7 with 9 gives the empty patch.
        if (!current || current != serviceProfile) return Socks5ChainPatch{};
        const AsyncValue<Socks5ChainConfig> settings = ref.watch(socks5ChainProvider);
        // An error hides any value still held beside it, so a failed read never applies old
        // settings.
        const Socks5ChainConfig* config = settings.hasError() ? nullptr : settings.valueOrNull();
        if (!config || !config->enabled) return Socks5ChainPatch{};
        // An enabled configuration the plan does not allow is still returned, with allowed false,
        // so a reader must check both fields.
        return Socks5ChainPatch{ref.watch(socks5ChainAllowedProvider), *config};
    }};

} // namespace orbelle

// The providers are defined here, not inline in the header: an inline definition made every file
// that includes the header compile the providers' elements again.
namespace orbelle {

const NotifierProvider<Socks5Chain> socks5ChainProvider{"socks5ChainProvider", Lifetime::keepAlive};

} // namespace orbelle
