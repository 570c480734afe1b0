// The column list of every table, and from it the table's row record (what a read of one row yields)
// and the companion of every table the application writes (one optional slot per column). Field names
// are the columns' names in lower camel case; converter columns hold the decoded value. Where the
// domain record would equal the row record (scripts, rules, disabled rules, icon sets, proxy
// dialers), the domain record is the row. A new column is one entry in its table's list (and its
// step in `upgradeSchema`).
#pragma once

#include "app/database/columns.h"
#include "app/database/converters.h"
#include "app/enum/enum.h"
#include "app/enum/rule_action.h"
#include "app/models/content_records.h"
#include "app/models/ip_quality.h"
#include "app/models/profile.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/models/subscription_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbelle::db {

// Codecs whose names hold a comma, so that they fit a list entry.
using OptInt = Nullable<IntCol>;
using OptText = Nullable<TextCol>;
using OptDate = Nullable<DateCol>;
using MapCol = JsonCol<StringMapConverter, StringMap>;
using ListCol = Nullable<JsonCol<StringListConverter, std::vector<std::string>>>;
using SetCol = JsonCol<StringSetConverter, StringSet>;
using OptSetCol = Nullable<SetCol>;
using SubscriptionInfoCol = OptionalJsonCol<SubscriptionInfoConverter, SubscriptionInfo>;
using OverridesCol = OptionalJsonCol<ProfileOverridesConverter, ProfileOverrides>;
using IconsCol = JsonCol<IconSetIconsConverter, std::vector<IconSetIcon>>;
using DefinitionCol = JsonCol<JsonMapConverter, Json>;
using IpQualityCol = JsonCol<IpQualityConverter, IpQuality>;

// ---- column lists --------------------------------------------------------------------------------
// In schema order: codec (the SQL type and nullability), field, column name, [the row record's
// initial value,] then what the column's declaration adds: primary key, default, the table whose
// rows it belongs to, masked in the text forms.

// The age key column is only filled in files from before the secure store.
#define ORBELLE_PROFILES_COLUMNS(COLUMN)                                                                     \
    COLUMN(IntCol, id, "id", 0, .primaryKey())                                                               \
    COLUMN(EnumCol<ProfileType>, type, "type", ProfileType::file)                                            \
    COLUMN(TextCol, label, "label", {})                                                                      \
    COLUMN(OptText, currentGroupName, "current_group_name", {})                                              \
    COLUMN(TextCol, url, "url", {})                                                                          \
    COLUMN(OptText, ageSecretKey, "age_secret_key", {}, .masked())                                           \
    COLUMN(OptDate, lastUpdateDate, "last_update_date", {})                                                  \
    COLUMN(EnumCol<ExtendType>, extendType, "extend_type", ExtendType::standard)                             \
    COLUMN(OptInt, scriptId, "script_id", {})                                                                \
    COLUMN(OptText, matchTarget, "match_target", {})                                                         \
    COLUMN(IntCol, autoUpdateDurationMillis, "auto_update_duration_millis", 0)                               \
    COLUMN(SubscriptionInfoCol, subscriptionInfo, "subscription_info", {})                                   \
    COLUMN(BoolCol, autoUpdate, "auto_update", false)                                                        \
    COLUMN(MapCol, selectedMap, "selected_map", {})                                                          \
    COLUMN(SetCol, unfoldSet, "unfold_set", {})                                                              \
    COLUMN(OptInt, order, "order", {})                                                                       \
    COLUMN(OverridesCol, overrides, "overrides", {})

// The entries have no initial value because Script, a domain record, serves as the row. The order
// here is an integer, unlike the text keys of rules and proxy groups, so the two kinds cannot
// share ordering code.
#define ORBELLE_SCRIPTS_COLUMNS(COLUMN)                                                                      \
    COLUMN(IntCol, id, "id", .primaryKey())                                                                  \
    COLUMN(TextCol, label, "label")                                                                          \
    COLUMN(DateCol, lastUpdateTime, "last_update_time")                                                      \
    COLUMN(OptText, url, "url")                                                                              \
    COLUMN(OptInt, order, "order")

// A NULL profile_id marks a global rule, which is how queryGlobalRules finds it. The order is text
// because it holds the keys made by generateNKeysBetween. The action is stored as text such as
// 'RULE_SET', and the rename queries compare against those literals, so a changed spelling must be
// changed there too.
#define ORBELLE_RULES_COLUMNS(COLUMN)                                                                        \
    COLUMN(IntCol, id, "id", .primaryKey())                                                                  \
    COLUMN(OptInt, profileId, "profile_id", .referencing("profiles"))                                        \
    COLUMN(EnumCol<RuleAction>, ruleAction, "rule_action")                                                   \
    COLUMN(OptText, content, "content")                                                                      \
    COLUMN(OptText, ruleTarget, "rule_target")                                                               \
    COLUMN(OptText, ruleProvider, "rule_provider")                                                           \
    COLUMN(OptText, subRule, "sub_rule")                                                                     \
    COLUMN(BoolCol, noResolve, "no_resolve", .defaults("0"))                                                 \
    COLUMN(BoolCol, src, "src", .defaults("0"))                                                              \
    COLUMN(OptText, order, "order")

// The presence of a row is the whole information: this rule is off for this profile. Both columns
// form the key, so a pair exists at most once. With the pair (1, 7), global rule 7 is missing from
// queryAddedRules for profile 1 but still listed for profile 2.
#define ORBELLE_DISABLED_RULES_COLUMNS(COLUMN)                                                               \
    COLUMN(IntCol, profileId, "profile_id", .primaryKey().referencing("profiles"))                           \
    COLUMN(IntCol, ruleId, "rule_id", .primaryKey().referencing("rules"))

// The definition is plain text here, not DefinitionCol, so reading a row does not parse it;
// toProxyGroup does that and supplies a fallback. It holds the group's options that have no
// column. groupColumnKeys is derived from this list, so a column added here leaves the options by
// itself, provided its lower camel name equals the group's JSON key. The inner quotes in the
// default belong to the SQL literal.
#define ORBELLE_PROXY_GROUPS_COLUMNS(COLUMN)                                                                 \
    COLUMN(IntCol, id, "id", 0, .primaryKey())                                                               \
    COLUMN(IntCol, profileId, "profile_id", 0, .referencing("profiles"))                                     \
    COLUMN(TextCol, name, "name", {})                                                                        \
    COLUMN(TextCol, type, "type", {})                                                                        \
    COLUMN(ListCol, proxies, "proxies", {})                                                                  \
    COLUMN(ListCol, use, "use", {})                                                                          \
    COLUMN(TextCol, definition, "definition", "{}", .defaults("'{}'"))                                       \
    COLUMN(OptText, order, "order", {})

// The url is the key, so an address has one row at most. The access time is an IntCol: readers get
// the stored number itself, not a decoded date.
#define ORBELLE_ICON_RECORDS_COLUMNS(COLUMN)                                                                 \
    COLUMN(TextCol, url, "url", {}, .primaryKey())                                                           \
    COLUMN(IntCol, lastAccessed, "last_accessed", 0)

// The icons of a set sit together in one JSON column, so changing a single icon means writing the
// whole list again. The update time may be NULL here, while scripts require one.
#define ORBELLE_ICON_SETS_COLUMNS(COLUMN)                                                                    \
    COLUMN(IntCol, id, "id", .primaryKey())                                                                  \
    COLUMN(TextCol, name, "name")                                                                            \
    COLUMN(TextCol, url, "url")                                                                              \
    COLUMN(IconsCol, icons, "icons")                                                                         \
    COLUMN(OptDate, lastUpdateTime, "last_update_time")                                                      \
    COLUMN(OptInt, order, "order")

// The nullable enum codecs can be spelled out in place because they contain no comma. The
// preprocessor splits macro arguments at commas even inside angle brackets, which is why codecs
// with two template arguments need an alias above.
#define ORBELLE_CLASH_PROVIDERS_COLUMNS(COLUMN)                                                              \
    COLUMN(IntCol, id, "id", 0, .primaryKey())                                                               \
    COLUMN(EnumCol<ProviderKind>, kind, "kind", ProviderKind::rule)                                          \
    COLUMN(TextCol, label, "label", {})                                                                      \
    COLUMN(TextCol, url, "url", {})                                                                          \
    COLUMN(Nullable<EnumCol<RuleProviderBehavior>>, behavior, "behavior", {})                                \
    COLUMN(Nullable<EnumCol<RuleProviderFormat>>, format, "format", {})                                      \
    COLUMN(OptInt, order, "order", {})

// The definition carries passwords and keys: masked in the text forms.
#define ORBELLE_CUSTOM_PROXIES_COLUMNS(COLUMN)                                                               \
    COLUMN(IntCol, id, "id", 0, .primaryKey())                                                               \
    COLUMN(DefinitionCol, definition, "definition", Json::object(), .masked())                               \
    COLUMN(OptText, order, "order", {})                                                                      \
    COLUMN(OptSetCol, emptyOptions, "empty_options", {})

// The key is profile and proxy together, so a proxy has at most one target in a profile but may
// have different targets in different profiles.
#define ORBELLE_PROXY_DIALERS_COLUMNS(COLUMN)                                                                \
    COLUMN(IntCol, profileId, "profile_id", .primaryKey().referencing("profiles"))                           \
    COLUMN(IntCol, proxyId, "proxy_id", .primaryKey().referencing("custom_proxies"))                         \
    COLUMN(TextCol, target, "target")

// Keyed by the address: there is one stored result for each, and a newer check has to replace the
// older row rather than stand beside it. The time of the check is required.
#define ORBELLE_IP_QUALITIES_COLUMNS(COLUMN)                                                                 \
    COLUMN(TextCol, ip, "ip", {}, .primaryKey())                                                             \
    COLUMN(IpQualityCol, quality, "quality", {})                                                             \
    COLUMN(DateCol, checkedAt, "checked_at", {})

// Several defaults are written twice: the initial value fills a record made in C++, the SQL
// literal fills a column left out of an INSERT. Change them together, as with true and "1" for
// enabled. The maps default to '{}' so that the stored text is an empty JSON object. The scripts
// column is a number, not a list.
#define ORBELLE_MITM_MODULES_COLUMNS(COLUMN)                                                                 \
    COLUMN(IntCol, id, "id", 0, .primaryKey())                                                               \
    COLUMN(TextCol, name, "name", {})                                                                        \
    COLUMN(TextCol, description, "description", {}, .defaults("''"))                                         \
    COLUMN(OptText, url, "url", {})                                                                          \
    COLUMN(BoolCol, enabled, "enabled", true, .defaults("1"))                                                \
    COLUMN(OptInt, order, "order", {})                                                                       \
    COLUMN(MapCol, arguments, "arguments", {}, .defaults("'{}'"))                                            \
    COLUMN(MapCol, resources, "resources", {}, .defaults("'{}'"))                                            \
    COLUMN(OptText, system, "system", {})                                                                    \
    COLUMN(IntCol, scripts, "scripts", 0, .defaults("0"))                                                    \
    COLUMN(DateCol, lastUpdateTime, "last_update_time", {})

// ---- row records and companions ------------------------------------------------------------------

ORBELLE_ROW_RECORD(RawProfile, ORBELLE_PROFILES_COLUMNS);

// insert() asks for the columns that are neither nullable nor defaulted, apart from the id. The
// remaining slots can be filled on the returned value. A new required column therefore also needs
// a parameter here, or inserts built this way will lack it.
struct ProfilesCompanion {
    // The last argument must fit the shape of the list: ORBELLE_ROW_SLOT for entries that carry an
    // initial value, ORBELLE_RECORD_SLOT for entries that go straight from the column name to the
    // declaration options.
    ORBELLE_COMPANION_SLOTS(ProfilesCompanion, RawProfile, ORBELLE_PROFILES_COLUMNS, ORBELLE_ROW_SLOT)

    static ProfilesCompanion insert(ProfileType type, std::string label, std::string url,
                                    ExtendType extendType, std::int64_t autoUpdateDurationMillis,
                                    bool autoUpdate, StringMap selectedMap, StringSet unfoldSet);
};

// Only label and update time are required; url and order may stay unset because their columns are
// nullable.
struct ScriptsCompanion {
    ORBELLE_COMPANION_SLOTS(ScriptsCompanion, Script, ORBELLE_SCRIPTS_COLUMNS, ORBELLE_RECORD_SLOT)

    static ScriptsCompanion insert(std::string label, DateTime lastUpdateTime);
};

// The action is the one required column: the id is exempt, the two flags have SQL defaults and the
// others accept NULL. An insert without a profile id thus stores a global rule.
struct RulesCompanion {
    ORBELLE_COMPANION_SLOTS(RulesCompanion, Rule, ORBELLE_RULES_COLUMNS, ORBELLE_RECORD_SLOT)

    static RulesCompanion insert(RuleAction ruleAction);
};

// The table has no id column, so the companion adds a slot for SQLite's own rowid. It stands
// outside the column list, which keeps it out of the record, and validateColumns lets that name
// through without a schema lookup.
struct DisabledRulesCompanion {
    ORBELLE_COMPANION_SLOTS(DisabledRulesCompanion, DisabledRule, ORBELLE_DISABLED_RULES_COLUMNS,
                            ORBELLE_RECORD_SLOT)
    Slot<std::int64_t> rowid{};

    // Both halves of the key are required, since SQLite fills in neither.
    static DisabledRulesCompanion insert(std::int64_t profileId, std::int64_t ruleId);
};

// The stored form of a group, with its options still as JSON text. ProxyGroup is the decoded form;
// toProxyGroup and toCompanion in rule_daos.cpp convert between the two.
ORBELLE_ROW_RECORD(RawProxyGroup, ORBELLE_PROXY_GROUPS_COLUMNS);

// insert() leaves out the definition, which then falls back to the column's '{}'. toCompanion
// starts from insert() and sets id, lists, options and order afterwards.
struct ProxyGroupsCompanion {
    ORBELLE_COMPANION_SLOTS(ProxyGroupsCompanion, RawProxyGroup, ORBELLE_PROXY_GROUPS_COLUMNS,
                            ORBELLE_ROW_SLOT)

    static ProxyGroupsCompanion insert(std::int64_t profileId, std::string name, std::string type);
};

ORBELLE_ROW_RECORD(IconRecord, ORBELLE_ICON_RECORDS_COLUMNS);

// The icons are a required argument because their column has no default and is not nullable; an
// empty list is a valid value.
struct IconSetsCompanion {
    ORBELLE_COMPANION_SLOTS(IconSetsCompanion, IconSet, ORBELLE_ICON_SETS_COLUMNS, ORBELLE_RECORD_SLOT)

    static IconSetsCompanion insert(std::string name, std::string url, std::vector<IconSetIcon> icons);
};

ORBELLE_ROW_RECORD(RawClashProvider, ORBELLE_CLASH_PROVIDERS_COLUMNS);

// Behavior, format and order start unset and may remain so, as their columns accept NULL.
struct ClashProvidersCompanion {
    ORBELLE_COMPANION_SLOTS(ClashProvidersCompanion, RawClashProvider, ORBELLE_CLASH_PROVIDERS_COLUMNS,
                            ORBELLE_ROW_SLOT)

    // The kind is always "rule".
    static ClashProvidersCompanion insert(std::string label, std::string url);
};

// The definition starts as an empty object because a default-constructed Json is null, not an
// object. For the empty options, NULL and an empty set are two different stored states.
ORBELLE_ROW_RECORD(RawCustomProxy, ORBELLE_CUSTOM_PROXIES_COLUMNS);

// No insert form: `definition` must be given for an insert to succeed.
struct CustomProxiesCompanion {
    ORBELLE_COMPANION_SLOTS(CustomProxiesCompanion, RawCustomProxy, ORBELLE_CUSTOM_PROXIES_COLUMNS,
                            ORBELLE_ROW_SLOT)
};

// As with disabled rules, the two-column key leaves no id to stand for the rowid, so a separate
// slot holds it.
struct ProxyDialersCompanion {
    ORBELLE_COMPANION_SLOTS(ProxyDialersCompanion, ProxyDialer, ORBELLE_PROXY_DIALERS_COLUMNS,
                            ORBELLE_RECORD_SLOT)
    Slot<std::int64_t> rowid{};

    static ProxyDialersCompanion insert(std::int64_t profileId, std::int64_t proxyId, std::string target);
};

// Has no companion, just like IconRecord, so both are registered below with the form that takes a
// record alone.
ORBELLE_ROW_RECORD(IpQualityRecord, ORBELLE_IP_QUALITIES_COLUMNS);

ORBELLE_ROW_RECORD(RawMitmModule, ORBELLE_MITM_MODULES_COLUMNS);

// Name and update time suffice for an insert; every other column is nullable, has a default or is
// the id.
struct MitmModulesCompanion {
    ORBELLE_COMPANION_SLOTS(MitmModulesCompanion, RawMitmModule, ORBELLE_MITM_MODULES_COLUMNS,
                            ORBELLE_ROW_SLOT)

    static MitmModulesCompanion insert(std::string name, DateTime lastUpdateTime);
};

// ---- tables --------------------------------------------------------------------------------------

ORBELLE_ROW_TABLE(RawProfile, ProfilesCompanion, "profiles", ORBELLE_PROFILES_COLUMNS);
// The column list must be the one the companion was built from. The macro has to match it too:
// ORBELLE_RECORD_TABLE for lists without initial values, ORBELLE_ROW_TABLE for lists with them.
ORBELLE_RECORD_TABLE(Script, ScriptsCompanion, "scripts", ORBELLE_SCRIPTS_COLUMNS);
// The table name is repeated as plain text in the SQL and in the watched table sets of
// rule_daos.cpp, so renaming a table means changing those as well.
ORBELLE_RECORD_TABLE(Rule, RulesCompanion, "rules", ORBELLE_RULES_COLUMNS);
ORBELLE_RECORD_TABLE(DisabledRule, DisabledRulesCompanion, "disabled_rules", ORBELLE_DISABLED_RULES_COLUMNS);
ORBELLE_ROW_TABLE(RawProxyGroup, ProxyGroupsCompanion, "proxy_groups", ORBELLE_PROXY_GROUPS_COLUMNS);
// This form takes no companion argument; giving the table a companion later means switching to
// ORBELLE_ROW_TABLE.
ORBELLE_ROW_TABLE_ALONE(IconRecord, "icon_records", ORBELLE_ICON_RECORDS_COLUMNS);
ORBELLE_RECORD_TABLE(IconSet, IconSetsCompanion, "icon_sets", ORBELLE_ICON_SETS_COLUMNS);
ORBELLE_ROW_TABLE(RawClashProvider, ClashProvidersCompanion, "clash_providers",
                  ORBELLE_CLASH_PROVIDERS_COLUMNS);
ORBELLE_ROW_TABLE(RawCustomProxy, CustomProxiesCompanion, "custom_proxies", ORBELLE_CUSTOM_PROXIES_COLUMNS);
ORBELLE_RECORD_TABLE(ProxyDialer, ProxyDialersCompanion, "proxy_dialers", ORBELLE_PROXY_DIALERS_COLUMNS);
ORBELLE_ROW_TABLE_ALONE(IpQualityRecord, "ip_qualities", ORBELLE_IP_QUALITIES_COLUMNS);
ORBELLE_ROW_TABLE(RawMitmModule, MitmModulesCompanion, "mitm_modules", ORBELLE_MITM_MODULES_COLUMNS);

} // namespace orbelle::db
