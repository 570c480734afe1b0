/*
 * Builds queries and upserts for the domain records and converts between records and rows. A read
 * gives `Query` the database, the table names, a fetch closure and, for profiles, a completion
 * step that adds age keys from the secure store. A write turns records into companions and queues
 * them on a `Batch`, or for a single profile goes through `put`. Conversions copy equally named
 * fields through templates expanded from the column lists, then set the remaining ones by hand.
 */
#include "app/database/daos.h"

#include "app/common/secure_store.h"
#include "app/database/row_records.h"
#include "app/database/table.h"
#include "app/enum/proxy_field.h"
#include "app/models/key_set.h"

#include <QCoroTask>

#include <type_traits>

namespace orbelle::db {
namespace {

constexpr const char* kByOrderThenId = R"("%1"."order" ASC NULLS LAST, "%1"."id" ASC)";

// For `scripts` this gives `"scripts"."order" ASC NULLS LAST, "scripts"."id" ASC`. Each pass
// searches from the start again, so a table name that itself contained `%1` would keep the loop
// running forever. The name is pasted in unescaped, so pass literals.
std::string byOrderThenId(const std::string& table) {
    std::string out = kByOrderThenId;
    for (std::size_t at = out.find("%1"); at != std::string::npos; at = out.find("%1"))
        out.replace(at, 2, table);
    return out;
}

// The closure owns its condition, parameters and order, because the fetch runs after this
// function's arguments are gone. It passes them on without moving them out, so it can run more
// than once. `params` must follow the order of the `?` marks in `where`.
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

// ---- same-named fields ---------------------------------------------------------------------------
// A record's field and the column of the same name hold one value in two forms. `columnForm` gives
// the column's form of a record's value and `intoRecord` the way back (an absent value keeps the
// record's default); a pair of forms without a rule here does not compile.

template <class T> constexpr bool isOptional = false;
template <class T> constexpr bool isOptional<std::optional<T>> = true;
template <class T> constexpr bool isKeySet = false;
template <TabledEnum E> constexpr bool isKeySet<KeySet<E>> = true;

// The branches are tried in order. Equal types are copied as they stand, which also covers a
// `std::vector<std::string>` going into a `StringSet`, repeats included, as the two are one type.
// For other optional columns the value is converted to the inner type and wrapped: a key set going
// into `std::optional<StringSet>` recurses once and becomes a list of enumeration names.
template <class To, class From> To columnForm(const From& value) {
    if constexpr (std::is_same_v<To, From>) {
        return value;
    } else if constexpr (isOptional<To>) {
        return To(columnForm<typename To::value_type>(value));
    } else if constexpr (std::is_same_v<To, StringSet>) { // of texts or of enumeration values
        StringSet out;
        for (const auto& item : value) {
            if constexpr (TabledEnum<std::decay_t<decltype(item)>>)
                insertInto(out, std::string(enumName(item)));
            else
                insertInto(out, item);
        }
        return out;
    } else {
        return To(value.begin(), value.end()); // a map in the column's order
    }
}

// An absent value leaves the field alone just when the two types differ. If both sides are the
// same optional type, the first branch assigns it, so absence overwrites the default the record
// had.
template <class To, class From> void intoRecord(To& field, const From& value) {
    if constexpr (std::is_same_v<To, From>) {
        field = value;
    } else if constexpr (isOptional<From>) {
        if (value) intoRecord(field, *value);
    } else if constexpr (isKeySet<To>) {
        using E = std::decay_t<decltype(*field.begin())>;
        // Names are added to what the field already holds; it is not cleared first.
        for (const auto& name : value)
            if (auto e = enumFromName<E>(name)) field.insert(*e); // unknown names are dropped
    } else {
        field = To(value.begin(), value.end());
    }
}

// The `requires` test lets a column list name columns the record lacks: inside a template a
// missing field makes it false and the assignment drops out, whereas outside one it would not
// compile. Companion slots skipped this way stay as they were.
#define ORBELLE_SLOT_FROM_RECORD(Codec, field, ...)                                                          \
    if constexpr (requires { record.field; })                                                                \
        companion.field = columnForm<typename Codec::Type>(record.field);
#define ORBELLE_FIELD_FROM_ROW(Codec, field, ...)                                                            \
    if constexpr (requires { record.field; }) intoRecord(record.field, row.field);

// Every column whose field the record has under the same name, both ways.
#define ORBELLE_SAME_NAMED(Row, Companion, COLUMNS)                                                          \
    template <class R> void copySameNamed(const R& record, Companion& companion) {                           \
        COLUMNS(ORBELLE_SLOT_FROM_RECORD)                                                                    \
    }                                                                                                        \
    template <class R> void copySameNamed(const Row& row, R& record) {                                       \
        COLUMNS(ORBELLE_FIELD_FROM_ROW)                                                                      \
    }

// Each line makes two overloads for one table, told apart by which argument has the fixed type:
// record into companion, or row into record.
ORBELLE_SAME_NAMED(RawProfile, ProfilesCompanion, ORBELLE_PROFILES_COLUMNS)
ORBELLE_SAME_NAMED(RawClashProvider, ClashProvidersCompanion, ORBELLE_CLASH_PROVIDERS_COLUMNS)
ORBELLE_SAME_NAMED(RawMitmModule, MitmModulesCompanion, ORBELLE_MITM_MODULES_COLUMNS)
ORBELLE_SAME_NAMED(RawCustomProxy, CustomProxiesCompanion, ORBELLE_CUSTOM_PROXIES_COLUMNS)

template <class To, class From> To sameNamed(const From& from) {
    // Fields without a counterpart keep their default, so a conversion that needs more must set
    // them after this call.
    To to;
    copySameNamed(from, to);
    return to;
}

// Keys are fetched one after another, with one wait per profile; where the store has none, the key
// taken from the row stays.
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

// Profile 7 gives `orbelle.profile.7.ageSecretKey`. Reading, writing and removal all go by this
// name, so a different format would leave existing keys unreachable.
std::string ageSecretKeyEntry(std::int64_t profileId) {
    return "orbelle.profile." + std::to_string(profileId) + ".ageSecretKey";
}

// ---- conversions ---------------------------------------------------------------------------------

// The remaining columns are named apart from their fields or kept out of the row.

ProfilesCompanion toCompanion(const Profile& p) {
    auto c = sameNamed<ProfilesCompanion>(p);
    // Has to follow `sameNamed`, which copies every field that shares its column's name. Writing
    // NULL, rather than leaving the column out, makes an upsert also clear a key still held in an
    // older row.
    c.ageSecretKey = std::optional<std::string>{};                    // the key goes to the secure store
    c.autoUpdateDurationMillis = p.autoUpdateDuration.count() / 1000; // truncated toward zero
    return c;
}

Profile toProfile(const RawProfile& r) {
    auto p = sameNamed<Profile>(r);
    p.autoUpdateDuration = std::chrono::milliseconds{r.autoUpdateDurationMillis};
    return p;
}

ClashProvidersCompanion toCompanion(const ClashProvider& p) {
    auto c = sameNamed<ClashProvidersCompanion>(p);
    // `query` filters on kind `rule`, so a row written without this value would not be listed.
    c.kind = ProviderKind::rule;
    return c;
}

ClashProvider toClashProvider(const RawClashProvider& r) {
    return sameNamed<ClashProvider>(r);
}

MitmModulesCompanion toCompanion(const MitmModule& m) {
    return sameNamed<MitmModulesCompanion>(m);
}

MitmModule toMitmModule(const RawMitmModule& r) {
    return sameNamed<MitmModule>(r);
}

CustomProxiesCompanion toCompanion(const CustomProxy& p) {
    return sameNamed<CustomProxiesCompanion>(p);
}

CustomProxy toCustomProxy(const RawCustomProxy& r) {
    return sameNamed<CustomProxy>(r);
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
        // Reads the bare column without the tolerant helpers, so one unreadable id fails the whole
        // query.
        for (const auto& row : c.query("SELECT id FROM profiles WHERE type = ?", {std::string("custom")}))
            out.push_back(row.integer("id"));
        return out;
    });
}

// Mirrors `kByOrderThenId`, and the two must change together. Two different orders decide by
// themselves; a set order comes before an absent one, so 5 against none gives -1; equal or both
// absent orders fall through to the id. `cmp` compares instead of subtracting, so large values
// cannot overflow.
int ProfilesDao::compare(const Profile& a, const Profile& b) {
    auto cmp = [](std::int64_t x, std::int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (a.order && b.order && *a.order != *b.order) return cmp(*a.order, *b.order);
    if (a.order && !b.order) return -1;
    if (!a.order && b.order) return 1;
    return cmp(a.id, b.id);
}

QCoro::Task<std::int64_t> ProfilesDao::put(Profile profile) const {
    // The key goes first: if the secure store throws, the row is left untouched. `toCompanion`
    // then blanks the key, so without this step it would be lost. `profile.id` must already be
    // final, as the entry's name is built from it.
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

// Companions made by `toCompanion` carry no age key, so the caller has to run `storeAgeKey` for
// each profile itself.
void ProfilesDao::putAllWithBatch(Batch& batch, const std::vector<ProfilesCompanion>& companions) const {
    batch.insertAllOnConflictUpdate(companions);
}

Query<Script> ScriptsDao::query() const {
    return Query<Script>(db_, {"scripts"}, tolerantRows<Script>({}, {}, byOrderThenId("scripts")));
}

Query<Script> ScriptsDao::get(std::int64_t id) const {
    return Query<Script>(db_, {"scripts"}, tolerantRows<Script>(R"("scripts"."id" = ?)", {id}));
}

// An upsert only: existing scripts missing from the list are left in the table.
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

// Sorted by the order key alone, with no id to break ties, so rows with equal or absent keys have
// no fixed order among themselves.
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
