#include "app/database/daos.h"

#include "app/common/secure_store.h"
#include "app/database/row_records.h"
#include "app/database/table.h"
#include "app/enum/proxy_field.h"

#include <QCoroTask>

namespace orbelle::db {
namespace {

constexpr const char* kByOrderThenId = R"("%1"."order" ASC NULLS LAST, "%1"."id" ASC)";

std::string byOrderThenId(const std::string& table) {
    std::string out = kByOrderThenId;
    for (std::size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1"))
        out.replace(at, 2, table);
    return out;
}

template <RowRecord Raw, class T>
typename Query<T>::Fetch tolerant(T (*convert)(const Raw&), std::string where = {}, Params params = {},
                                  std::string orderBy = {}) {
    return [convert, where = std::move(where), params = std::move(params),
            orderBy = std::move(orderBy)](Connection& c) {
        return readable<Raw, T>(c, std::function<T(const Raw&)>(convert), where, params, orderBy);
    };
}

// The records' own rows are read as they are.
template <RowRecord Raw>
typename Query<Raw>::Fetch tolerantRows(std::string where = {}, Params params = {},
                                        std::string orderBy = {}) {
    return [where = std::move(where), params = std::move(params), orderBy = std::move(orderBy)](
               Connection& c) { return readableRows<Raw>(c, where, params, orderBy); };
}

template <class Comp, class R> std::vector<Comp> companionsOf(const std::vector<R>& records) {
    std::vector<Comp> out;
    out.reserve(records.size());
    for (const auto& r : records)
        out.push_back(toCompanion(r));
    return out;
}

QCoro::Task<std::vector<Profile>> withAgeKeys(SecureStore* store, std::vector<Profile> profiles) {
    for (auto& profile : profiles) {
        auto key = co_await store->read(ageSecretKeyEntry(profile.id));
        if (key) profile.ageSecretKey = *key;
    }
    co_return profiles;
}

Query<Profile>::Complete ageKeysFrom(SecureStore* store) {
    return [store](std::vector<Profile> profiles) { return withAgeKeys(store, std::move(profiles)); };
}

} // namespace

std::string ageSecretKeyEntry(std::int64_t profileId) {
    return "orbelle.profile." + std::to_string(profileId) + ".ageSecretKey";
}

// ---- conversions ---------------------------------------------------------------------------------

ProfilesCompanion toCompanion(const Profile& p) {
    StringMap selected(p.selectedMap.begin(), p.selectedMap.end());
    StringSet unfold(p.unfoldSet.begin(), p.unfoldSet.end());
    const std::int64_t millis = p.autoUpdateDuration.count() / 1000; // truncated toward zero
    ProfilesCompanion c = ProfilesCompanion::insert(p.type, p.label, p.url, p.extendType, millis,
                                                    p.autoUpdate, selected, unfold);
    c.id = p.id;
    c.currentGroupName = p.currentGroupName;
    c.ageSecretKey = std::optional<std::string>{};
    c.lastUpdateDate = p.lastUpdateDate;
    c.scriptId = p.scriptId;
    c.matchTarget = p.matchTarget;
    c.subscriptionInfo = p.subscriptionInfo;
    c.order = p.order;
    c.overrides = std::optional<ProfileOverrides>(p.overrides);
    return c;
}

Profile toProfile(const RawProfile& r) {
    Profile p;
    p.id = r.id;
    p.type = r.type;
    p.label = r.label;
    p.currentGroupName = r.currentGroupName;
    p.url = r.url;
    p.ageSecretKey = r.ageSecretKey.value_or(std::string{});
    p.lastUpdateDate = r.lastUpdateDate;
    p.autoUpdateDuration = std::chrono::milliseconds{r.autoUpdateDurationMillis};
    p.subscriptionInfo = r.subscriptionInfo;
    p.autoUpdate = r.autoUpdate;
    p.selectedMap = std::map<std::string, std::string>(r.selectedMap.begin(), r.selectedMap.end());
    p.unfoldSet = std::set<std::string>(r.unfoldSet.begin(), r.unfoldSet.end());
    p.extendType = r.extendType;
    p.scriptId = r.scriptId;
    p.matchTarget = r.matchTarget;
    p.order = r.order;
    p.overrides = r.overrides.value_or(ProfileOverrides{});
    return p;
}

ClashProvidersCompanion toCompanion(const ClashProvider& p) {
    ClashProvidersCompanion c = ClashProvidersCompanion::insert(p.label, p.url);
    c.id = p.id;
    c.behavior = std::optional<RuleProviderBehavior>(p.behavior);
    c.format = std::optional<RuleProviderFormat>(p.format);
    c.order = p.order;
    return c;
}

ClashProvider toClashProvider(const RawClashProvider& r) {
    ClashProvider p;
    p.id = r.id;
    p.label = r.label;
    p.url = r.url;
    p.behavior = r.behavior.value_or(RuleProviderBehavior::classical);
    p.format = r.format.value_or(RuleProviderFormat::yaml);
    p.order = r.order;
    return p;
}

MitmModulesCompanion toCompanion(const MitmModule& m) {
    MitmModulesCompanion c = MitmModulesCompanion::insert(m.name, m.lastUpdateTime);
    c.id = m.id;
    c.description = m.description;
    c.url = m.url;
    c.enabled = m.enabled;
    c.order = m.order;
    c.arguments = m.arguments;
    c.resources = m.resources;
    c.system = m.system;
    c.scripts = m.scripts;
    return c;
}

MitmModule toMitmModule(const RawMitmModule& r) {
    return MitmModule{r.id,        r.name,      r.description, r.url,     r.enabled,       r.order,
                      r.arguments, r.resources, r.system,      r.scripts, r.lastUpdateTime};
}

CustomProxiesCompanion toCompanion(const CustomProxy& p) {
    CustomProxiesCompanion c;
    c.id = p.id;
    c.definition = p.definition;
    c.order = p.order;
    StringSet names;
    for (ProxyField field : p.emptyOptions)
        insertInto(names, std::string(enumName(field)));
    c.emptyOptions = std::optional<StringSet>(std::move(names));
    return c;
}

CustomProxy toCustomProxy(const RawCustomProxy& r) {
    CustomProxy p;
    p.id = r.id;
    p.definition = r.definition;
    p.order = r.order;
    if (r.emptyOptions)
        for (const auto& name : *r.emptyOptions)
            if (auto field = enumFromName<ProxyField>(name)) p.emptyOptions.insert(*field);
    return p;
}

// ---- Database-bound objects ----------------------------------------------------------------------

Query<Profile> ProfilesDao::query() const {
    return Query<Profile>(db_, {"profiles"},
                          tolerant<RawProfile, Profile>(&toProfile, {}, {}, byOrderThenId("profiles")),
                          ageKeysFrom(&db_.secrets()));
}

Query<Profile> ProfilesDao::get(std::int64_t id) const {
    return Query<Profile>(db_, {"profiles"},
                          tolerant<RawProfile, Profile>(&toProfile, R"("profiles"."id" = ?)", {id}),
                          ageKeysFrom(&db_.secrets()));
}

Query<std::int64_t> ProfilesDao::customIds() const {
    return Query<std::int64_t>(db_, {"profiles"}, [](Connection& c) {
        std::vector<std::int64_t> out;
        for (const auto& row : c.query("SELECT id FROM profiles WHERE type = ?", {std::string("custom")}))
            out.push_back(row.integer("id"));
        return out;
    });
}

int ProfilesDao::compare(const Profile& a, const Profile& b) {
    auto cmp = [](std::int64_t x, std::int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (a.order && b.order && *a.order != *b.order) return cmp(*a.order, *b.order);
    if (a.order && !b.order) return -1;
    if (!a.order && b.order) return 1;
    return cmp(a.id, b.id);
}

QCoro::Task<std::int64_t> ProfilesDao::put(Profile profile) const {
    co_await storeAgeKey(profile.id, profile.ageSecretKey);
    co_return co_await db_.put(toCompanion(profile));
}

QCoro::Task<void> ProfilesDao::storeAgeKey(std::int64_t profileId, std::string ageSecretKey) const {
    SecureStore& secrets = db_.secrets();
    const std::string entry = ageSecretKeyEntry(profileId);
    if (ageSecretKey.empty())
        co_await secrets.remove(entry);
    else
        co_await secrets.write(entry, std::move(ageSecretKey));
}

void ProfilesDao::putAllWithBatch(Batch& batch, const std::vector<ProfilesCompanion>& companions) const {
    batch.insertAllOnConflictUpdate(companions);
}

Query<Script> ScriptsDao::query() const {
    return Query<Script>(db_, {"scripts"}, tolerantRows<Script>({}, {}, byOrderThenId("scripts")));
}

Query<Script> ScriptsDao::get(std::int64_t id) const {
    return Query<Script>(db_, {"scripts"}, tolerantRows<Script>(R"("scripts"."id" = ?)", {id}));
}

void ScriptsDao::putAllWithBatch(Batch& batch, const std::vector<Script>& scripts) const {
    batch.insertAllOnConflictUpdate(companionsOf<ScriptsCompanion>(scripts));
}

Query<ClashProvider> ClashProvidersDao::query() const {
    // Only rule providers: rows of another kind are never listed.
    return Query<ClashProvider>(
        db_, {"clash_providers"},
        tolerant<RawClashProvider, ClashProvider>(&toClashProvider, R"("clash_providers"."kind" = ?)",
                                                  {std::string("rule")}, byOrderThenId("clash_providers")));
}

void ClashProvidersDao::putAllWithBatch(Batch& batch, const std::vector<ClashProvider>& providers) const {
    batch.insertAllOnConflictUpdate(companionsOf<ClashProvidersCompanion>(providers));
}

Query<IconSet> IconSetsDao::query() const {
    return Query<IconSet>(db_, {"icon_sets"}, tolerantRows<IconSet>({}, {}, byOrderThenId("icon_sets")));
}

Query<MitmModule> MitmModulesDao::query() const {
    return Query<MitmModule>(
        db_, {"mitm_modules"},
        tolerant<RawMitmModule, MitmModule>(&toMitmModule, {}, {}, byOrderThenId("mitm_modules")));
}

void MitmModulesDao::putAllWithBatch(Batch& batch, const std::vector<MitmModule>& modules) const {
    batch.insertAllOnConflictUpdate(companionsOf<MitmModulesCompanion>(modules));
}

Query<CustomProxy> CustomProxiesDao::query() const {
    return Query<CustomProxy>(db_, {"custom_proxies"},
                              tolerant<RawCustomProxy, CustomProxy>(
                                  &toCustomProxy, {}, {}, R"("custom_proxies"."order" ASC NULLS LAST)"));
}

void CustomProxiesDao::putAllWithBatch(Batch& batch, const std::vector<CustomProxy>& proxies) const {
    batch.insertAllOnConflictUpdate(companionsOf<CustomProxiesCompanion>(proxies));
}

Query<ProxyDialer> ProxyDialersDao::query(std::int64_t profileId) const {
    return Query<ProxyDialer>(db_, {"proxy_dialers"},
                              tolerantRows<ProxyDialer>(R"("proxy_dialers"."profile_id" = ?)", {profileId}));
}

void ProxyDialersDao::putAllWithBatch(Batch& batch, const std::vector<ProxyDialer>& dialers) const {
    batch.insertAllOnConflictUpdate(companionsOf<ProxyDialersCompanion>(dialers));
}

} // namespace orbelle::db
