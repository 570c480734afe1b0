// Assembling a profile's configuration input: what the pipeline needs, gathered from the profile,
// the core's reading of its file, its script, the app's own content and the SOCKS5 chain.
#include "app/common/app_path.h"
#include "app/common/string_utils.h"
#include "app/core/core_controller.h"
#include "app/models/derived_state_setup.h"
#include "app/models/rule_references.h"
#include "app/pipeline/make_real_profile.h"
#include "app/pipeline/rule_assembly.h"
#include "app/plugins/kelp_api/script_eval.h"
#include "app/providers/actions/clash_providers_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/setup_build_result.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/core_handler_provider.h"
#include "app/providers/global_state.h"
#include "app/providers/platform_account.h"
#include "app/providers/socks5_chain.h"
#include "app/providers/state/custom_profile_state.h"

#include <set>

namespace orbelle {

namespace {

// Joins the default rules with newlines, none leading or trailing: rules A and B give "A\nB", no
// rules give an empty string. The text feeds the digest in getProfile, so a change in the default
// rules changes that digest too.
std::string joinedOverlayRules() {
    std::string out;
    for (const std::string& rule : setupDefaultRules()) {
        if (!out.empty()) out += '\n';
        out += rule;
    }
    return out;
}

// An absent text, an empty one and one of nothing but spaces, tabs and line ends all count as
// blank.
bool isBlankText(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

// The raw configuration comes from one of three sources: the app's own proxies for a custom
// profile, the core's base reading when no script or chain is involved, or the full file read by
// the core. The pipeline then works on it the same way in all three cases. With a base, the YAML
// that results is an overlay; otherwise it is the whole configuration.
QCoro::Task<SetupBuildResult> SetupAction::getProfile(PatchClashConfig patch, SetupState state) {
    // Without a profile the result has no base, an empty digest and an empty YAML. setupConfig
    // treats that as a successful build, not as a failure.
    if (!state.profileId) co_return SetupBuildResult{};
    const std::int64_t profileId = *state.profileId;

    const std::string defaultUA = packageUserAgent(globalState().packageInfo());
    const NetworkProps network = ref().read(networkSettingProvider);
    const bool isCustom = state.profileType == ProfileType::custom;

    std::string scriptText;
    // A custom profile ignores its script. A script whose content is missing or empty counts as no
    // script, so such a profile can still take the base path below.
    if (!isCustom && state.extendType == ExtendType::script && state.script) {
        const std::optional<std::string> content = co_await state.script->content();
        scriptText = content.value_or(std::string());
    }
    const bool hasScript = !scriptText.empty();

    // The chain only ever applies to the service's own subscription profile.
    Socks5ChainConfig chain;
    PlatformAccount& account = ref().notifier(platformAccountProvider);
    // Unless the account's profile is this one and a token is present, the chain keeps its default
    // value and is not loaded at all.
    if (account.state().profileId == state.profileId && account.token())
        chain = co_await ref().notifier(socks5ChainProvider).future();

    CoreController* core = ref().read(coreHandlerProvider);
    std::optional<std::pair<ProfileBase, std::string>> base;
    // A script needs the full configuration as its input, and an enabled chain takes the same
    // route, so both rule out the base reading. A custom profile has no use for it, since its
    // configuration comes from the app's state.
    if (!isCustom && !hasScript && !chain.enabled) {
        std::pair<ProfileBase, std::string> read = co_await core->getProfileBase(profileId);
        base = std::move(read);
    }

    std::optional<std::string> fallbackTarget;
    // From here on a base implies a fallback target, which the dereferences at the end rely on.
    // The profile's own target wins, then the target of its last match rule, then "PROXY".
    if (base) {
        if (!base->first.fallbackTarget.empty())
            fallbackTarget = base->first.fallbackTarget;
        else
            fallbackTarget = lastMatchTarget(base->first.matchRules).value_or("PROXY");
    }

    Json rawConfig;
    if (isCustom) {
        Json proxies = Json::array();
        for (Json& proxy : appProxiesPayload(state.appProxies, state.proxyDialers, state.proxyGroups))
            proxies.push_back(std::move(proxy));
        rawConfig = Json::object({{"proxies", std::move(proxies)}});
    } else if (base) {
        rawConfig = base->first.config;
    } else {
        Json read = co_await core->readConfig(profileId);
        rawConfig = std::move(read);
    }

    // For other profiles both lists stay empty. No provider names are then collected from them,
    // and resolveInjectedProviders returns early with nothing to inject.
    std::vector<ProxyGroup> groups = isCustom ? state.proxyGroups : std::vector<ProxyGroup>{};
    std::vector<Rule> rules = isCustom ? state.rules : std::vector<Rule>{};

    // The script gets the configuration as the core read it, before the pipeline adds settings,
    // overrides or rules, so it does not see those. What it returns replaces the raw configuration
    // entirely.
    if (hasScript) {
        Json evaluated = co_await handleEvaluate(scriptText, rawConfig);
        rawConfig = std::move(evaluated);
    }

    const std::string profilesPath = co_await appPath().profilesPath();
    // The groups and rules are passed as copies because they are still needed here: they are moved
    // into the pipeline input further down.
    SetupInjectedProviders injected = co_await resolveInjectedProviders(state, groups, rules);

    std::optional<std::string> matchTarget = state.matchTarget;
    // A blank match target is taken from the profile's last match rule. Unlike the fallback target
    // it gets no "PROXY" default, so it can still be absent afterwards.
    if (base && isBlankText(state.matchTarget)) matchTarget = lastMatchTarget(base->first.matchRules);

    MakeRealProfileState input;
    input.profilesPath = profilesPath;
    input.profileId = profileId;
    input.rawConfig = std::move(rawConfig);
    input.realPatchConfig = std::move(patch);
    input.overrides = state.overrides;
    input.bypassPrivateRoute = network.bypassPrivateRoute;
    input.appendSystemDns = network.appendSystemDns;
    input.keepEmptyDnsOverrides = !isCustom;
    input.proxyGroups = std::move(groups);
    input.rules = std::move(rules);
    input.addedRules = state.addedRules;
    input.defaultUA = defaultUA;
    input.authentication = network.authentication.credentials();
    input.injectedProxyProviders = std::move(injected.proxies);
    input.injectedRuleProviders = std::move(injected.rules);
    input.matchTarget = matchTarget;
    input.geoRouting = true;
    input.fallbackTarget = fallbackTarget;
    input.hasProfileGroups = base && base->first.proxyGroups > 0;
    input.safeMode = ref().read(safeModeProvider);
    input.mitmModules = state.mitmModules;
    input.socks5Chain = chain;
    input.socks5ChainAllowed = ref().read(socks5ChainAllowedProvider);

    MakeRealProfileResult made = co_await makeRealProfileTask(std::move(input));

    SetupBuildResult result;
    // Without a base the YAML is the complete configuration, so the pipeline's own digest already
    // covers it.
    if (!base) {
        result.md5 = std::move(made.md5);
        result.yaml = std::move(made.yaml);
        co_return result;
    }
    // With a base the YAML holds just the overlay, so its digest would miss an edit to the profile
    // file. The core's digest of that file, the fallback target and the default rules are
    // therefore mixed in; a change to one of them makes setupConfig send the setup again.
    result.md5 = toMd5(made.md5 + base->first.digest + *fallbackTarget + joinedOverlayRules());
    SetupBase setupBase;
    setupBase.path = base->second;
    // Copied here, because the same text is moved into the result a few lines below; that move has
    // to stay last.
    setupBase.overlay = made.yaml;
    setupBase.fallbackTarget = *fallbackTarget;
    setupBase.defaultRules = setupDefaultRules();
    result.base = std::move(setupBase);
    result.yaml = std::move(made.yaml);
    co_return result;
}

QCoro::Task<SetupInjectedProviders> SetupAction::resolveInjectedProviders(SetupState state,
                                                                          std::vector<ProxyGroup> groups,
                                                                          std::vector<Rule> rules) {
    // Collects the names that are in use first, so that the loops below prepare just the providers
    // some group, rule or override refers to.
    std::set<std::string> proxyNames;
    for (const ProxyGroup& group : groups)
        if (group.use) proxyNames.insert(group.use->begin(), group.use->end());
    std::set<std::string> ruleSetNames;
    for (const Rule& rule : rules)
        for (std::string& name : ruleSets(rule))
            ruleSetNames.insert(std::move(name));
    // Rule sets named by the overrides count for a custom profile alone.
    if (state.profileType == ProfileType::custom)
        for (std::string& name : ruleSets(state.overrides))
            ruleSetNames.insert(std::move(name));

    SetupInjectedProviders out;
    if (proxyNames.empty() && ruleSetNames.empty()) co_return out;

    // Another profile serves as a file provider of proxies.
    for (const auto& [name, id] : state.profileProviders) {
        if (!proxyNames.contains(name)) continue;
        std::string idText = std::to_string(id);
        const std::string path = co_await appPath().getProfilePath(std::move(idText));
        // The entry starts as a plain file provider. The options the overrides hold under the same
        // name are laid over it afterwards, so an option called "path" would replace the path set
        // here.
        Json entry = Json::object();
        entry["type"] = "file";
        entry["path"] = path;
        for (const auto& [optionName, options] : state.overrides.proxyProviders) {
            if (optionName != name) continue;
            for (auto& [key, value] : options.definition().items())
                entry[key] = value;
        }
        out.proxies[name] = std::move(entry);
    }

    ClashProvidersAction& providers = ref().notifier(clashProvidersActionProvider);
    for (const ClashProvider& provider : state.clashProviders) {
        if (!ruleSetNames.contains(provider.label)) continue;
        // The path and the definition are taken from the prepared provider, not from the one in
        // the state, so preparing has to come first.
        const ClashProvider prepared = co_await providers.prepare(provider);
        const std::string corePath = co_await prepared.corePath();
        out.rules[prepared.label] = prepared.definition(corePath);
    }
    co_return out;
}

} // namespace orbelle
