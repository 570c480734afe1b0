// Data-access objects: the application reads and writes domain records, never rows. Queries marked
// tolerant skip (and log) rows that cannot be read; the others fail as a whole.
#pragma once

#include "app/database/database.h"
#include "app/models/content_records.h"
#include "app/models/profile.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::db {

struct RawProfile;
struct RawProxyGroup;
struct RawClashProvider;
struct RawCustomProxy;
struct RawMitmModule;
struct ProfilesCompanion;
struct ProxyGroupsCompanion;
struct ClashProvidersCompanion;
struct CustomProxiesCompanion;
struct MitmModulesCompanion;

// ---- conversions: record -> companion (every column present) and row record -> record ------------
// Scripts, rules, disabled rules, icon sets and proxy dialers are their own rows: their companions
// come from the column list (`toCompanion` in database/columns.h, with database/row_records.h). The
// others convert every column whose field the record has under the same name (database/daos.cpp).

// The age key is never in the row: the column is written NULL (the key goes to the secure store).
ProfilesCompanion toCompanion(const Profile& profile);
ClashProvidersCompanion toCompanion(const ClashProvider& provider);
MitmModulesCompanion toCompanion(const MitmModule& module);
CustomProxiesCompanion toCompanion(const CustomProxy& proxy);
// Throws std::invalid_argument for a group without a profile. `order` replaces the group's own key.
ProxyGroupsCompanion toCompanion(const ProxyGroup& group,
                                 const std::optional<std::string>& order = std::nullopt);

// The age key here is the column's (older files); ProfilesDao's queries take the secure store's.
Profile toProfile(const RawProfile& row);
ClashProvider toClashProvider(const RawClashProvider& row);
MitmModule toMitmModule(const RawMitmModule& row);
CustomProxy toCustomProxy(const RawCustomProxy& row);
// Damaged option values are dropped (logged under "proxy group options"); column values never are.
ProxyGroup toProxyGroup(const RawProxyGroup& row);

// The secure-store item of a profile's age key.
std::string ageSecretKeyEntry(std::int64_t profileId);

// ---- data-access objects -------------------------------------------------------------------------

// What each data-access object holds: the database it reads and writes.
class Dao {
public:
    explicit Dao(Database& db) : db_(db) {}

protected:
    Database& db_;
};

class ProfilesDao : public Dao {
public:
    using Dao::Dao;
    // Tolerant; "order" ascending with absent orders last, then id.
    Query<Profile> query() const;
    Query<Profile> get(std::int64_t id) const;
    Query<std::int64_t> customIds() const;
    // The order of query(), for lists held in memory.
    static int compare(const Profile& a, const Profile& b);
    // Stores the age key in the secure store (removes it when empty), then upserts the row.
    QCoro::Task<std::int64_t> put(Profile profile) const;
    // The first half of put, for writers that upsert the rows inside a transaction of their own.
    QCoro::Task<void> storeAgeKey(std::int64_t profileId, std::string ageSecretKey) const;
    void putAllWithBatch(Batch& batch, const std::vector<ProfilesCompanion>& companions) const;
};

class ScriptsDao : public Dao {
public:
    using Dao::Dao;
    Query<Script> query() const; // tolerant; order, then id
    Query<Script> get(std::int64_t id) const;
    void putAllWithBatch(Batch& batch, const std::vector<Script>& scripts) const;
};

class ClashProvidersDao : public Dao {
public:
    using Dao::Dao;
    Query<ClashProvider> query() const; // tolerant; rule providers only; order, then id
    void putAllWithBatch(Batch& batch, const std::vector<ClashProvider>& providers) const;
};

class IconSetsDao : public Dao {
public:
    using Dao::Dao;
    Query<IconSet> query() const; // tolerant; order, then id
};

class MitmModulesDao : public Dao {
public:
    using Dao::Dao;
    Query<MitmModule> query() const; // tolerant; order, then id
    void putAllWithBatch(Batch& batch, const std::vector<MitmModule>& modules) const;
};

class CustomProxiesDao : public Dao {
public:
    using Dao::Dao;
    Query<CustomProxy> query() const; // tolerant; order key, absent last
    void putAllWithBatch(Batch& batch, const std::vector<CustomProxy>& proxies) const;
};

class ProxyDialersDao : public Dao {
public:
    using Dao::Dao;
    Query<ProxyDialer> query(std::int64_t profileId) const; // tolerant
    void putAllWithBatch(Batch& batch, const std::vector<ProxyDialer>& dialers) const;
};

class RulesDao : public Dao {
public:
    using Dao::Dao;
    Query<Rule> queryProfileRules(std::int64_t profileId) const;
    Query<Rule> queryGlobalRules() const;
    // The profile's own rules, then the global rules it has not switched off; each part by order key.
    Query<Rule> queryAddedRules(std::int64_t profileId) const;
    // Renames the rule set in the RULE-SET and nested rules of those profiles (never global rules),
    // in one transaction; returns the number of rules changed.
    QCoro::Task<int> renameRuleProvider(std::vector<std::int64_t> profileIds, std::string newName,
                                        std::string oldName) const;
    // Fresh order keys in list order, then the rules, then the disabled pairs.
    void putAllWithBatch(Batch& batch, const std::vector<Rule>& rules,
                         const std::vector<DisabledRule>& disabledRules) const;

    static int renameRuleProviderIn(Connection& c, const std::vector<std::int64_t>& profileIds,
                                    const std::string& newName, const std::string& oldName);
};

class ProxyGroupsDao : public Dao {
public:
    using Dao::Dao;
    Query<ProxyGroup> query(std::int64_t profileId) const;
    // Renames the provider in the `use` lists and use positions of those profiles' groups, in one
    // transaction.
    QCoro::Task<void> renameUse(std::vector<std::int64_t> profileIds, std::string newName,
                                std::string oldName) const;
    void putAllWithBatch(Batch& batch, const std::vector<ProxyGroup>& groups) const;

    static void renameUseIn(Connection& c, const std::vector<std::int64_t>& profileIds,
                            const std::string& newName, const std::string& oldName);
};

} // namespace orbelle::db
