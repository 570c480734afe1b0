/*
 * Derives what the application needs to know about profiles from the profile list, the current id,
 * the settings and the database. The small providers narrow the profile list to one profile or to
 * a map of labels, and SetupStateNotifier combines them with the settings into one SetupState. Its
 * load first watches all of its inputs, then fills in what they give, and only then waits for the
 * database. Which tables it reads depends on whether the profile is custom and on its extend type.
 */
#include "app/providers/state/profile_state.h"

#include "app/common/string_utils.h"
#include "app/database/daos.h"
#include "app/providers/config.h"
#include "app/providers/database.h"

#include <chrono>

namespace orbelle {

namespace {

std::optional<Profile> profileWithId(const std::vector<Profile>& profiles, std::optional<std::int64_t> id) {
    return id ? getProfile(profiles, id) : std::nullopt;
}

// The part of the core settings a profile's setup input takes (custom profiles: the TUN override only).
struct SetupSettingsPart {
    Dns dns;
    KeySet<DnsOverrideKey> dnsOverrideKeys;
    ProfileTun tunOverride;
    KeySet<TunOverrideKey> tunOverrideKeys;
    // Lets select compare the old and the new part, so a settings change outside these fields does
    // not rebuild the setup state.
    bool operator==(const SetupSettingsPart&) const = default;
};

// The DNS override keys a profile that is not custom takes from the application's settings.
const KeySet<DnsOverrideKey>& setupDnsKeys() {
    static const KeySet<DnsOverrideKey> keys{
        DnsOverrideKey::listen,
        DnsOverrideKey::ipv6,
        DnsOverrideKey::preferH3,
        DnsOverrideKey::enhancedMode,
        DnsOverrideKey::fakeIpFilter,
        DnsOverrideKey::fakeIpFilterMode,
        DnsOverrideKey::defaultNameserver,
        DnsOverrideKey::nameserver,
        DnsOverrideKey::fallback,
        DnsOverrideKey::proxyServerNameserver,
        DnsOverrideKey::directNameserver,
    };
    return keys;
}

SetupSettingsPart setupSettingsPart(const orbelle::PatchClashConfig& patch, bool custom) {
    SetupSettingsPart part;
    part.tunOverride = patch.tunOverride;
    part.tunOverrideKeys = patch.tunOverrideKeys;
    // A custom profile returns with the DNS fields at their defaults. Edits of the application's
    // DNS settings then give an equal part and do not rebuild its state.
    if (custom) return part;
    part.dns = patch.dns;
    // Keys outside setupDnsKeys are left out here, while part.dns is copied whole; the key set
    // tells which of its fields are overridden.
    for (DnsOverrideKey key : patch.dnsOverrideKeys)
        if (setupDnsKeys().contains(key)) part.dnsOverrideKeys.insert(key);
    return part;
}

std::optional<std::int64_t> epochMillis(const std::optional<DateTime>& time) {
    if (!time) return std::nullopt;
    using std::chrono::milliseconds;
    // Rounds toward the earlier millisecond on both sides of the epoch: 1500.7 ms becomes 1500 and
    // -1.5 ms becomes -2, where a plain cast would give -1.
    return std::chrono::floor<milliseconds>(time->time_since_epoch()).count();
}

} // namespace

const Provider<std::optional<Profile>> currentProfileProvider{
    "currentProfileProvider", Lifetime::autoDispose, [](Ref& ref) {
        const std::optional<std::int64_t> id = ref.watch(currentProfileIdProvider);
        return ref.watch(select(profilesProvider, [id](const std::vector<Profile>& profiles) {
            return profileWithId(profiles, id);
        }));
    }};

const ProviderFamily<std::optional<Profile>, std::int64_t> profileProvider{
    "profileProvider", Lifetime::autoDispose, [](Ref& ref, const std::int64_t& id) {
        return ref.watch(select(profilesProvider, [id](const std::vector<Profile>& profiles) {
            return getProfile(profiles, id);
        }));
    }};

const Provider<std::map<std::string, std::int64_t>> profileProvidersProvider{
    "profileProvidersProvider", Lifetime::autoDispose, [](Ref& ref) {
        std::map<std::string, std::int64_t> out;
        for (const Profile& p : ref.watch(profilesProvider)) {
            // Custom profiles are skipped because this map offers the other profiles as proxy
            // providers to a custom one.
            if (p.type == ProfileType::custom) continue;
            // Assigning instead of inserting is what lets a later profile take over an equal
            // label. The map itself is sorted by label, not by list position.
            out[takeFirstValid(p.label, {p.defaultLabel()})] = p.id;
        }
        return out;
    }};

const NotifierFamily<SetupStateNotifier, std::optional<std::int64_t>> setupStateProvider{
    "setupStateProvider", Lifetime::autoDispose};

QCoro::Task<SetupState> SetupStateNotifier::load() {
    // Every input is watched before the first wait: only these rebuild the state.
    const std::optional<Profile> profile =
        profileId_ ? ref().watch(profileProvider(*profileId_)) : std::optional<Profile>();
    const bool custom = profile && profile->type == ProfileType::custom;
    const SetupSettingsPart settings =
        ref().watch(select(patchClashConfigProvider, [custom](const orbelle::PatchClashConfig& p) {
            return setupSettingsPart(p, custom);
        }));
    // Watched for every kind of profile although only custom ones use it below, since a watch
    // placed after a wait would come too late.
    const std::map<std::string, std::int64_t> profileProviders = ref().watch(profileProvidersProvider);

    SetupState state;
    state.profileId = profileId_;
    if (profile) {
        state.profileLastUpdateDate = epochMillis(profile->lastUpdateDate);
        state.profileType = profile->type;
        state.extendType = profile->extendType;
    }
    if (custom) {
        // A custom profile brings its own overrides and lays them over the application's TUN
        // settings; in the other branch the overrides come from the application's settings alone.
        state.overrides = profile->overrides.overAppTun(settings.tunOverride, settings.tunOverrideKeys);
    } else {
        state.overrides.dns = settings.dns;
        state.overrides.dnsOverrideKeys = settings.dnsOverrideKeys;
        state.overrides.tun = settings.tunOverride;
        state.overrides.tunOverrideKeys = settings.tunOverrideKeys;
    }
    // Without a profile id the state holds just the settings' overrides, and the database is not
    // opened.
    if (!profileId_) co_return state;

    db::Database& database = db::database();
    const std::int64_t id = *profileId_;
    if (custom) {
        state.rules = co_await database.rulesDao().queryProfileRules(id).get();
        state.proxyGroups = co_await database.proxyGroupsDao().query(id).get();
        state.clashProviders = co_await database.clashProvidersDao().query().get();
        state.appProxies = co_await database.customProxiesDao().query().get();
        // Collects the rows into a map from proxy id to dialer target; if a proxy appeared twice,
        // the later row would win.
        for (const ProxyDialer& dialer : co_await database.proxyDialersDao().query(id).get())
            state.proxyDialers[dialer.proxyId] = dialer.target;
        state.profileProviders = profileProviders;
    } else if (state.extendType == ExtendType::standard) {
        // The extend type picks one source: standard takes the added rules, and otherwise a script
        // is read when the profile names one. A script id kept on a standard profile is therefore
        // not looked up.
        state.addedRules = co_await database.rulesDao().queryAddedRules(id).get();
    } else if (profile && profile->scriptId) {
        // A script id without a matching row leaves the script empty instead of failing the load.
        state.script = co_await database.scriptsDao().get(*profile->scriptId).getSingleOrNull();
    }
    if (profile && !custom && profile->extendType == ExtendType::standard)
        state.matchTarget = profile->matchTarget;
    co_return state;
}

} // namespace orbelle
