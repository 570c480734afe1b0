// The shared service objects: the client with its endpoint discovery, the secure store, the
// installation identity, the line catalogue and the line keys.
#include "app/common/app_path.h"
#include "app/common/secure_store.h"
#include "app/models/profile.h"
#include "app/platform/platform_api.h"
#include "app/platform/platform_config.h"
#include "app/platform/platform_discovery.h"
#include "app/platform/platform_endpoints.h"
#include "app/platform/run_platform_config.h"
#include "app/providers/platform_account.h"

namespace orbelle {

namespace {

// The discovery of one client, made on first need and closed with the client.
struct LazyDiscovery {
    explicit LazyDiscovery(PlatformConfig c) : config(std::move(c)) {}
    // A client that never asked for discovery has none to close.
    ~LazyDiscovery() {
        if (discovery) discovery->close();
    }
    // Returns the same object on each call after the first. This struct keeps ownership, so the
    // pointer must not be used once the struct is gone.
    QCoro::Task<PlatformDiscovery*> get() {
        if (!discovery) {
            // Finding the home directory can suspend, so two first callers may both get past the
            // outer check. The check after the await stops the later one from replacing, and so
            // freeing, the object the earlier one already uses.
            const std::string home = co_await appPath().homeDirPath();
            if (!discovery)
                discovery = std::make_unique<PlatformDiscovery>(home + "/platform-discovery", config);
        }
        co_return discovery.get();
    }
    // A missing snapshot stays missing, so the endpoints can tell "nothing found" from a snapshot
    // with an empty origin list.
    static std::optional<PlatformEndpointSnapshot>
    snapshotOf(const std::optional<PlatformDiscoverySnapshot>& s) {
        if (!s) return std::nullopt;
        return PlatformEndpointSnapshot{s->origins, s->expiresAt};
    }

    PlatformConfig config;
    std::unique_ptr<PlatformDiscovery> discovery;
};

// Discovery is wired in only when the configuration names a source or a verification key;
// otherwise options.endpoints stays unset. Nothing is opened here: the closures create the
// discovery when the endpoints first call one of them.
std::shared_ptr<PlatformApi> buildPlatformApi() {
    const std::shared_ptr<const PlatformConfig> config = runPlatformConfig();
    PlatformApiOptions options;
    options.config = config;
    std::shared_ptr<LazyDiscovery> lazy;
    if (config && (!config->discoverySources.empty() || !config->discoveryVerificationKeys.empty())) {
        lazy = std::make_shared<LazyDiscovery>(*config);
        PlatformEndpoints::Options endpointOptions;
        endpointOptions.discover = [lazy]() -> QCoro::Task<std::optional<PlatformEndpointSnapshot>> {
            PlatformDiscovery* discovery = co_await lazy->get();
            co_return LazyDiscovery::snapshotOf(co_await discovery->refresh());
        };
        // Shares one LazyDiscovery with the refresh closure, so whichever runs first creates the
        // discovery that both use.
        endpointOptions.loadCached = [lazy]() -> QCoro::Task<std::optional<PlatformEndpointSnapshot>> {
            PlatformDiscovery* discovery = co_await lazy->get();
            co_return LazyDiscovery::snapshotOf(co_await discovery->loadCached());
        };
        options.endpoints =
            std::make_shared<PlatformEndpoints>(config->apiOrigins, std::move(endpointOptions));
    }
    // The discovery lives as long as the client: the deleter closes the client, then drops it.
    PlatformApi* api = new PlatformApi(std::move(options));
    // The deleter's own copy keeps the discovery alive through close() and delete, whatever the
    // closures do with theirs. It is mutable because reset() changes the captured pointer.
    return std::shared_ptr<PlatformApi>(api, [lazy](PlatformApi* client) mutable {
        client->close();
        delete client;
        lazy.reset();
    });
}

} // namespace

const Provider<std::shared_ptr<PlatformApi>> platformApiProvider{"platformApiProvider", Lifetime::keepAlive,
                                                                 [](Ref&) { return buildPlatformApi(); }};

// The container holds a bare pointer and does not own the store.
const Provider<SecureStore*> platformStorageProvider{"platformStorageProvider", Lifetime::keepAlive,
                                                     [](Ref&) { return &secureStore(); }};

const Provider<bool> platformConfiguredProvider{"platformConfiguredProvider", Lifetime::keepAlive,
                                                [](Ref& ref) {
                                                    const auto api = ref.watch(platformApiProvider);
                                                    return api && api->configured();
                                                }};

// ---- line keys -----------------------------------------------------------------------------------

const Service<PlatformLineKeysFactory> platformLineKeysFactoryService{"platformLineKeysFactory"};

// A registered factory decides which object is made; without one it is a plain PlatformLineKeys.
std::shared_ptr<PlatformLineKeys> makePlatformLineKeys() {
    if (const auto& factory = platformLineKeysFactoryService.get()) return factory();
    return std::make_shared<PlatformLineKeys>();
}

// Null once this notifier is unmounted or while there is no catalogue. The mounted() check comes
// first because ref() throws after disposal. The pointer leads into the other notifier's state, so
// don't keep it past a change of that state.
const PlatformLineCatalog* PlatformLineKeys::catalog() const {
    if (!mounted()) return nullptr;
    const std::optional<PlatformLineCatalog>& lines =
        const_cast<PlatformLineKeys*>(this)->ref().notifier(platformLinesProvider).state();
    return lines ? &*lines : nullptr;
}

// Sets a group's key, or removes the group when the key is null. An empty key is ignored rather
// than treated as a removal, and an unchanged key returns before anything is copied. Removing the
// last group leaves an empty map for the profile, which encodePlatformLineKeys() skips.
void PlatformLineKeys::put(std::int64_t profileId, const std::string& groupName,
                           std::optional<std::string> key) {
    const PlatformLineKeyMap& all = state();
    std::map<std::string, std::string> groups;
    if (auto it = all.find(profileId); it != all.end()) groups = it->second;
    if (key && key->empty()) return;
    const auto found = groups.find(groupName);
    if (key && found != groups.end() && found->second == *key) return;
    if (key)
        groups[groupName] = *key;
    else
        groups.erase(groupName);
    // The edit goes into a copy because `all` refers to the stored state; setState() has to
    // compare the new map with the untouched old one.
    PlatformLineKeyMap next = all;
    next[profileId] = std::move(groups);
    setState(std::move(next));
}

// A name the catalogue doesn't know removes the group's key, so a choice outside the catalogue
// can't leave the previous line's key behind. Without a catalogue nothing can be judged, and the
// stored keys stay.
void PlatformLineKeys::record(std::int64_t profileId, const std::string& groupName,
                              const std::string& proxyName) {
    const PlatformLineCatalog* lines = catalog();
    if (!lines) return;
    const PlatformLine* line = lines->lineNamed(proxyName);
    put(profileId, groupName, line ? std::optional<std::string>(line->key) : std::nullopt);
}

// Goes from the stored key to the line's present name, so a choice survives a renaming: if key
// "k7" was recorded as "North 1" and the catalogue now calls it "North 2", the result is "North
// 2". Each missing link in the chain gives null.
std::optional<std::string> PlatformLineKeys::lineName(std::int64_t profileId,
                                                      const std::string& groupName) const {
    const PlatformLineCatalog* lines = catalog();
    if (!lines) return std::nullopt;
    const PlatformLineKeyMap& all = state();
    const auto profile = all.find(profileId);
    if (profile == all.end()) return std::nullopt;
    const auto group = profile->second.find(groupName);
    if (group == profile->second.end()) return std::nullopt;
    const PlatformLine* line = lines->lineKeyed(group->second);
    if (!line) return std::nullopt;
    return line->name;
}

// Unlike record(), a selection with an unknown name is passed over and its stored key kept. Each
// changed group is stored separately, so listeners may hear several changes from one call.
void PlatformLineKeys::sync(const Profile& profile) {
    const PlatformLineCatalog* lines = catalog();
    if (!lines) return;
    for (const auto& [group, proxy] : profile.selectedMap)
        if (const PlatformLine* line = lines->lineNamed(proxy)) put(profile.id, group, line->key);
}

// Ids become strings because JSON object keys must be. For example, {7: {"Main": "k1"}, 8: {}}
// becomes {"7":{"Main":"k1"}}, and a map holding just empty profiles gives null.
std::optional<std::string> encodePlatformLineKeys(const PlatformLineKeyMap& keys) {
    Json out = Json::object();
    for (const auto& [id, groups] : keys) {
        if (groups.empty()) continue;
        Json map = Json::object();
        for (const auto& [group, key] : groups)
            map[group] = key;
        out[std::to_string(id)] = std::move(map);
    }
    if (out.empty()) return std::nullopt;
    return out.dump();
}

// Reads back what encodePlatformLineKeys() writes and drops entries of the wrong shape one by one,
// so a bad profile or key doesn't cost the others.
PlatformLineKeyMap decodePlatformLineKeys(const std::string& text) {
    const Json decoded = Json::parse(text);
    PlatformLineKeyMap out;
    if (!decoded.is_object()) return out;
    for (const auto& [name, value] : decoded.items()) {
        if (!value.is_object()) continue;
        std::int64_t id = 0;
        std::size_t used = 0;
        try {
            // stoll throws both for text without a number and for one too large for the type;
            // either way just this entry is skipped.
            id = std::stoll(name, &used);
        } catch (const std::exception&) {
            continue;
        }
        // stoll stops at the first character that is not a digit: "12x" gives 12 with used at 2,
        // but the size is 3, so the entry is refused.
        if (used != name.size()) continue;
        std::map<std::string, std::string>& groups = out[id];
        for (const auto& [group, key] : value.items())
            if (key.is_string()) groups[group] = key.get<std::string>();
    }
    return out;
}

} // namespace orbelle

namespace orbelle {

// The factory runs when a container first needs the notifier, so a line keys factory set before
// then takes effect.
const NotifierProvider<PlatformLineKeys> platformLineKeysProvider{
    "platformLineKeysProvider", Lifetime::keepAlive, [] { return makePlatformLineKeys(); }};

} // namespace orbelle
