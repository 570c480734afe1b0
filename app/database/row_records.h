// The row record of every table (what a read of one row yields), with its column list, and the
// companion of every table the application writes (one optional slot per column). Field names are
// the columns' names in lower camel case; converter columns hold the decoded value. Where the domain
// record would equal the row record (scripts, rules, disabled rules, icon sets, proxy dialers), the
// domain record is the row.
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

struct RawProfile {
    std::int64_t id = 0;
    ProfileType type = ProfileType::file;
    std::string label;
    std::optional<std::string> currentGroupName;
    std::string url;
    std::optional<std::string> ageSecretKey; // only files from before the secure store hold one
    std::optional<DateTime> lastUpdateDate;
    ExtendType extendType = ExtendType::standard;
    std::optional<std::int64_t> scriptId;
    std::optional<std::string> matchTarget;
    std::int64_t autoUpdateDurationMillis = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = false;
    StringMap selectedMap;
    StringSet unfoldSet;
    std::optional<std::int64_t> order;
    std::optional<ProfileOverrides> overrides;
    bool operator==(const RawProfile&) const = default;
};

struct ProfilesCompanion {
    using Row = RawProfile;
    Slot<std::int64_t> id;
    Slot<ProfileType> type;
    Slot<std::string> label;
    Slot<std::optional<std::string>> currentGroupName;
    Slot<std::string> url;
    Slot<std::optional<std::string>> ageSecretKey;
    Slot<std::optional<DateTime>> lastUpdateDate;
    Slot<ExtendType> extendType;
    Slot<std::optional<std::int64_t>> scriptId;
    Slot<std::optional<std::string>> matchTarget;
    Slot<std::int64_t> autoUpdateDurationMillis;
    Slot<std::optional<SubscriptionInfo>> subscriptionInfo;
    Slot<bool> autoUpdate;
    Slot<StringMap> selectedMap;
    Slot<StringSet> unfoldSet;
    Slot<std::optional<std::int64_t>> order;
    Slot<std::optional<ProfileOverrides>> overrides;
    bool operator==(const ProfilesCompanion&) const = default;

    static ProfilesCompanion insert(ProfileType type, std::string label, std::string url,
                                    ExtendType extendType, std::int64_t autoUpdateDurationMillis,
                                    bool autoUpdate, StringMap selectedMap, StringSet unfoldSet);
};

struct ScriptsCompanion {
    using Row = Script;
    Slot<std::int64_t> id;
    Slot<std::string> label;
    Slot<DateTime> lastUpdateTime;
    Slot<std::optional<std::string>> url;
    Slot<std::optional<std::int64_t>> order;
    bool operator==(const ScriptsCompanion&) const = default;

    static ScriptsCompanion insert(std::string label, DateTime lastUpdateTime);
};

struct RulesCompanion {
    using Row = Rule;
    Slot<std::int64_t> id;
    Slot<std::optional<std::int64_t>> profileId;
    Slot<RuleAction> ruleAction;
    Slot<std::optional<std::string>> content;
    Slot<std::optional<std::string>> ruleTarget;
    Slot<std::optional<std::string>> ruleProvider;
    Slot<std::optional<std::string>> subRule;
    Slot<bool> noResolve;
    Slot<bool> src;
    Slot<std::optional<std::string>> order;
    bool operator==(const RulesCompanion&) const = default;

    static RulesCompanion insert(RuleAction ruleAction);
};

struct DisabledRulesCompanion {
    using Row = DisabledRule;
    Slot<std::int64_t> profileId;
    Slot<std::int64_t> ruleId;
    Slot<std::int64_t> rowid;
    bool operator==(const DisabledRulesCompanion&) const = default;

    static DisabledRulesCompanion insert(std::int64_t profileId, std::int64_t ruleId);
};

struct RawProxyGroup {
    std::int64_t id = 0;
    std::int64_t profileId = 0;
    std::string name;
    std::string type;
    std::optional<std::vector<std::string>> proxies;
    std::optional<std::vector<std::string>> use;
    std::string definition = "{}";
    std::optional<std::string> order;
    bool operator==(const RawProxyGroup&) const = default;
};

struct ProxyGroupsCompanion {
    using Row = RawProxyGroup;
    Slot<std::int64_t> id;
    Slot<std::int64_t> profileId;
    Slot<std::string> name;
    Slot<std::string> type;
    Slot<std::optional<std::vector<std::string>>> proxies;
    Slot<std::optional<std::vector<std::string>>> use;
    Slot<std::string> definition;
    Slot<std::optional<std::string>> order;
    bool operator==(const ProxyGroupsCompanion&) const = default;

    static ProxyGroupsCompanion insert(std::int64_t profileId, std::string name, std::string type);
};

struct IconRecord {
    std::string url;
    std::int64_t lastAccessed = 0;
    bool operator==(const IconRecord&) const = default;
};

struct IconSetsCompanion {
    using Row = IconSet;
    Slot<std::int64_t> id;
    Slot<std::string> name;
    Slot<std::string> url;
    Slot<std::vector<IconSetIcon>> icons;
    Slot<std::optional<DateTime>> lastUpdateTime;
    Slot<std::optional<std::int64_t>> order;
    bool operator==(const IconSetsCompanion&) const = default;

    static IconSetsCompanion insert(std::string name, std::string url, std::vector<IconSetIcon> icons);
};

struct RawClashProvider {
    std::int64_t id = 0;
    ProviderKind kind = ProviderKind::rule;
    std::string label;
    std::string url;
    std::optional<RuleProviderBehavior> behavior;
    std::optional<RuleProviderFormat> format;
    std::optional<std::int64_t> order;
    bool operator==(const RawClashProvider&) const = default;
};

struct ClashProvidersCompanion {
    using Row = RawClashProvider;
    Slot<std::int64_t> id;
    Slot<ProviderKind> kind;
    Slot<std::string> label;
    Slot<std::string> url;
    Slot<std::optional<RuleProviderBehavior>> behavior;
    Slot<std::optional<RuleProviderFormat>> format;
    Slot<std::optional<std::int64_t>> order;
    bool operator==(const ClashProvidersCompanion&) const = default;

    // The kind is always "rule".
    static ClashProvidersCompanion insert(std::string label, std::string url);
};

struct RawCustomProxy {
    std::int64_t id = 0;
    Json definition = Json::object();
    std::optional<std::string> order;
    std::optional<StringSet> emptyOptions;
    bool operator==(const RawCustomProxy&) const = default;
};

// No insert form: `definition` must be given for an insert to succeed.
struct CustomProxiesCompanion {
    using Row = RawCustomProxy;
    Slot<std::int64_t> id;
    Slot<Json> definition;
    Slot<std::optional<std::string>> order;
    Slot<std::optional<StringSet>> emptyOptions;
    bool operator==(const CustomProxiesCompanion&) const = default;
};

struct ProxyDialersCompanion {
    using Row = ProxyDialer;
    Slot<std::int64_t> profileId;
    Slot<std::int64_t> proxyId;
    Slot<std::string> target;
    Slot<std::int64_t> rowid;
    bool operator==(const ProxyDialersCompanion&) const = default;

    static ProxyDialersCompanion insert(std::int64_t profileId, std::int64_t proxyId, std::string target);
};

struct IpQualityRecord {
    std::string ip;
    IpQuality quality;
    DateTime checkedAt{};
    bool operator==(const IpQualityRecord&) const = default;
};

struct RawMitmModule {
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::optional<std::string> url;
    bool enabled = true;
    std::optional<std::int64_t> order;
    StringMap arguments;
    StringMap resources;
    std::optional<std::string> system;
    std::int64_t scripts = 0;
    DateTime lastUpdateTime{};
    bool operator==(const RawMitmModule&) const = default;
};

struct MitmModulesCompanion {
    using Row = RawMitmModule;
    Slot<std::int64_t> id;
    Slot<std::string> name;
    Slot<std::string> description;
    Slot<std::optional<std::string>> url;
    Slot<bool> enabled;
    Slot<std::optional<std::int64_t>> order;
    Slot<StringMap> arguments;
    Slot<StringMap> resources;
    Slot<std::optional<std::string>> system;
    Slot<std::int64_t> scripts;
    Slot<DateTime> lastUpdateTime;
    bool operator==(const MitmModulesCompanion&) const = default;

    static MitmModulesCompanion insert(std::string name, DateTime lastUpdateTime);
};

// ---- column lists --------------------------------------------------------------------------------
// In schema order. Each column once: its name, field, slot and codec (the SQL type and nullability),
// then what its declaration adds: primary key, default, the table whose rows it belongs to.

using OptInt = Nullable<IntCol>;
using OptText = Nullable<TextCol>;
using OptDate = Nullable<DateCol>;
using MapCol = JsonCol<StringMapConverter, StringMap>;
using ListCol = Nullable<JsonCol<StringListConverter, std::vector<std::string>>>;

template <> struct TableOf<RawProfile> {
    static constexpr std::string_view name = "profiles";
    static constexpr std::string_view recordName = "RawProfile";
    static constexpr std::string_view companionName = "ProfilesCompanion";
    using C = ProfilesCompanion;
    using R = RawProfile;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(), col<EnumCol<ProfileType>>("type", &R::type, &C::type),
        col<TextCol>("label", &R::label, &C::label),
        col<OptText>("current_group_name", &R::currentGroupName, &C::currentGroupName),
        col<TextCol>("url", &R::url, &C::url),
        col<OptText>("age_secret_key", &R::ageSecretKey, &C::ageSecretKey).masked(),
        col<OptDate>("last_update_date", &R::lastUpdateDate, &C::lastUpdateDate),
        col<EnumCol<ExtendType>>("extend_type", &R::extendType, &C::extendType),
        col<OptInt>("script_id", &R::scriptId, &C::scriptId),
        col<OptText>("match_target", &R::matchTarget, &C::matchTarget),
        col<IntCol>("auto_update_duration_millis", &R::autoUpdateDurationMillis,
                    &C::autoUpdateDurationMillis),
        col<OptionalJsonCol<SubscriptionInfoConverter, SubscriptionInfo>>(
            "subscription_info", &R::subscriptionInfo, &C::subscriptionInfo),
        col<BoolCol>("auto_update", &R::autoUpdate, &C::autoUpdate),
        col<MapCol>("selected_map", &R::selectedMap, &C::selectedMap),
        col<JsonCol<StringSetConverter, StringSet>>("unfold_set", &R::unfoldSet, &C::unfoldSet),
        col<OptInt>("order", &R::order, &C::order),
        col<OptionalJsonCol<ProfileOverridesConverter, ProfileOverrides>>("overrides", &R::overrides,
                                                                          &C::overrides));
};

template <> struct TableOf<Script> {
    static constexpr std::string_view name = "scripts";
    static constexpr std::string_view companionName = "ScriptsCompanion";
    using C = ScriptsCompanion;
    using R = Script;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(), col<TextCol>("label", &R::label, &C::label),
        col<DateCol>("last_update_time", &R::lastUpdateTime, &C::lastUpdateTime),
        col<OptText>("url", &R::url, &C::url), col<OptInt>("order", &R::order, &C::order));
};

template <> struct TableOf<Rule> {
    static constexpr std::string_view name = "rules";
    static constexpr std::string_view companionName = "RulesCompanion";
    using C = RulesCompanion;
    using R = Rule;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(),
        col<OptInt>("profile_id", &R::profileId, &C::profileId).referencing("profiles"),
        col<EnumCol<RuleAction>>("rule_action", &R::ruleAction, &C::ruleAction),
        col<OptText>("content", &R::content, &C::content),
        col<OptText>("rule_target", &R::ruleTarget, &C::ruleTarget),
        col<OptText>("rule_provider", &R::ruleProvider, &C::ruleProvider),
        col<OptText>("sub_rule", &R::subRule, &C::subRule),
        col<BoolCol>("no_resolve", &R::noResolve, &C::noResolve).defaults("0"),
        col<BoolCol>("src", &R::src, &C::src).defaults("0"), col<OptText>("order", &R::order, &C::order));
};

template <> struct TableOf<DisabledRule> {
    static constexpr std::string_view name = "disabled_rules";
    static constexpr std::string_view companionName = "DisabledRulesCompanion";
    using C = DisabledRulesCompanion;
    using R = DisabledRule;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("profile_id", &R::profileId, &C::profileId).primaryKey().referencing("profiles"),
        col<IntCol>("rule_id", &R::ruleId, &C::ruleId).primaryKey().referencing("rules"));
};

template <> struct TableOf<RawProxyGroup> {
    static constexpr std::string_view name = "proxy_groups";
    static constexpr std::string_view recordName = "RawProxyGroup";
    static constexpr std::string_view companionName = "ProxyGroupsCompanion";
    using C = ProxyGroupsCompanion;
    using R = RawProxyGroup;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(),
        col<IntCol>("profile_id", &R::profileId, &C::profileId).referencing("profiles"),
        col<TextCol>("name", &R::name, &C::name), col<TextCol>("type", &R::type, &C::type),
        col<ListCol>("proxies", &R::proxies, &C::proxies), col<ListCol>("use", &R::use, &C::use),
        col<TextCol>("definition", &R::definition, &C::definition).defaults("'{}'"),
        col<OptText>("order", &R::order, &C::order));
};

template <> struct TableOf<IconRecord> {
    static constexpr std::string_view name = "icon_records";
    static constexpr std::string_view recordName = "IconRecord";
    using R = IconRecord;
    static constexpr auto columns = std::make_tuple(col<TextCol>("url", &R::url).primaryKey(),
                                                    col<IntCol>("last_accessed", &R::lastAccessed));
};

template <> struct TableOf<IconSet> {
    static constexpr std::string_view name = "icon_sets";
    static constexpr std::string_view companionName = "IconSetsCompanion";
    using C = IconSetsCompanion;
    using R = IconSet;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(), col<TextCol>("name", &R::name, &C::name),
        col<TextCol>("url", &R::url, &C::url),
        col<JsonCol<IconSetIconsConverter, std::vector<IconSetIcon>>>("icons", &R::icons, &C::icons),
        col<OptDate>("last_update_time", &R::lastUpdateTime, &C::lastUpdateTime),
        col<OptInt>("order", &R::order, &C::order));
};

template <> struct TableOf<RawClashProvider> {
    static constexpr std::string_view name = "clash_providers";
    static constexpr std::string_view recordName = "RawClashProvider";
    static constexpr std::string_view companionName = "ClashProvidersCompanion";
    using C = ClashProvidersCompanion;
    using R = RawClashProvider;
    static constexpr auto columns =
        std::make_tuple(col<IntCol>("id", &R::id, &C::id).primaryKey(),
                        col<EnumCol<ProviderKind>>("kind", &R::kind, &C::kind),
                        col<TextCol>("label", &R::label, &C::label), col<TextCol>("url", &R::url, &C::url),
                        col<Nullable<EnumCol<RuleProviderBehavior>>>("behavior", &R::behavior, &C::behavior),
                        col<Nullable<EnumCol<RuleProviderFormat>>>("format", &R::format, &C::format),
                        col<OptInt>("order", &R::order, &C::order));
};

template <> struct TableOf<RawCustomProxy> {
    static constexpr std::string_view name = "custom_proxies";
    static constexpr std::string_view recordName = "RawCustomProxy";
    static constexpr std::string_view companionName = "CustomProxiesCompanion";
    using C = CustomProxiesCompanion;
    using R = RawCustomProxy;
    // The definition carries passwords and keys: masked in the text forms.
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(),
        col<JsonCol<JsonMapConverter, Json>>("definition", &R::definition, &C::definition).masked(),
        col<OptText>("order", &R::order, &C::order),
        col<Nullable<JsonCol<StringSetConverter, StringSet>>>("empty_options", &R::emptyOptions,
                                                              &C::emptyOptions));
};

template <> struct TableOf<ProxyDialer> {
    static constexpr std::string_view name = "proxy_dialers";
    static constexpr std::string_view companionName = "ProxyDialersCompanion";
    using C = ProxyDialersCompanion;
    using R = ProxyDialer;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("profile_id", &R::profileId, &C::profileId).primaryKey().referencing("profiles"),
        col<IntCol>("proxy_id", &R::proxyId, &C::proxyId).primaryKey().referencing("custom_proxies"),
        col<TextCol>("target", &R::target, &C::target));
};

template <> struct TableOf<IpQualityRecord> {
    static constexpr std::string_view name = "ip_qualities";
    static constexpr std::string_view recordName = "IpQualityRecord";
    using R = IpQualityRecord;
    static constexpr auto columns =
        std::make_tuple(col<TextCol>("ip", &R::ip).primaryKey(),
                        col<JsonCol<IpQualityConverter, IpQuality>>("quality", &R::quality),
                        col<DateCol>("checked_at", &R::checkedAt));
};

template <> struct TableOf<RawMitmModule> {
    static constexpr std::string_view name = "mitm_modules";
    static constexpr std::string_view recordName = "RawMitmModule";
    static constexpr std::string_view companionName = "MitmModulesCompanion";
    using C = MitmModulesCompanion;
    using R = RawMitmModule;
    static constexpr auto columns = std::make_tuple(
        col<IntCol>("id", &R::id, &C::id).primaryKey(), col<TextCol>("name", &R::name, &C::name),
        col<TextCol>("description", &R::description, &C::description).defaults("''"),
        col<OptText>("url", &R::url, &C::url),
        col<BoolCol>("enabled", &R::enabled, &C::enabled).defaults("1"),
        col<OptInt>("order", &R::order, &C::order),
        col<MapCol>("arguments", &R::arguments, &C::arguments).defaults("'{}'"),
        col<MapCol>("resources", &R::resources, &C::resources).defaults("'{}'"),
        col<OptText>("system", &R::system, &C::system),
        col<IntCol>("scripts", &R::scripts, &C::scripts).defaults("0"),
        col<DateCol>("last_update_time", &R::lastUpdateTime, &C::lastUpdateTime));
};

} // namespace orbelle::db
