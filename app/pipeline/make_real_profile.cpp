/*
 * Turns the raw profile map and the user's settings into YAML text, its MD5 and a few list
 * lengths. One Json object takes over the profile's values and then passes by reference through
 * the apply functions, which rewrite its sections in place. Their order matters, since a later
 * step overwrites or reads what an earlier one wrote. The MITM modules' rules travel beside that
 * object until the rule step joins them to the rest. makeRealProfile does the work on the calling
 * thread, and makeRealProfileTask runs the same function on a worker.
 */
#include "app/pipeline/make_real_profile.h"

#include "app/common/async_utils.h"
#include "app/common/string_utils.h"
#include "app/common/yaml.h"
#include "app/models/override_select.h"
#include "app/pipeline/core_config_support.h"
#include "app/pipeline/provider_files.h"
#include "app/pipeline/rule_assembly.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace orbelle {
namespace {

// Room for every key the steps may add. Growing an ordered map copies all its values, since its
// entries' keys are const and the entries cannot be moved; the profile's proxies and rules would be
// copied each time.
constexpr std::size_t kAddedKeys = 64;

// Both sides must be objects, or get_ref throws. Keys are copied and values moved, so the source
// keeps its keys with null values and must not be read for profile data afterwards. A profile with
// 20 keys reserves 84 slots.
Json takeEntries(Json& raw) {
    Json config = Json::object();
    auto& entries = config.get_ref<Json::object_t&>();
    auto& source = raw.get_ref<Json::object_t&>();
    entries.reserve(source.size() + kAddedKeys);
    for (auto& [key, value] : source)
        entries.emplace_back(key, std::move(value));
    return config;
}

// Shallow: a nested map is replaced whole, not merged. Putting {b: {y: 2}} into {a: 1, b: {x: 1}}
// gives {a: 1, b: {y: 2}}. A key that exists keeps its place in the order; a new one goes to the
// end.
void putAll(Json& target, const Json& entries) {
    for (const auto& [key, value] : entries.items())
        target[key] = value;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The map under `key` when it is one, else an empty map: such sections are replaced, not errors.
Json mapOrEmpty(const Json& config, const char* key) {
    // The result is a copy, so an edit reaches the configuration only when the caller stores it
    // back.
    auto it = config.find(key);
    return it != config.end() && it->is_object() ? *it : Json::object();
}

// The map under `key`, created when absent or null; any other kind is a shape error.
Json& requireMap(Json& config, const char* key) {
    // Indexing inserts null for a missing key, which brings absent and null to the same branch.
    // The returned reference points into the map's vector storage and may dangle once config gains
    // another key.
    Json& value = config[key];
    if (value.is_null()) value = Json::object();
    if (!value.is_object()) configShapeError(key, value, "Map");
    return value;
}

void applyListenerSettings(Json& config, const MakeRealProfileState& state) {
    const PatchClashConfig& patch = state.realPatchConfig;
    // A controller is never exposed without a secret, and never in safe mode.
    const bool exposeController = !state.safeMode && !patch.secret.empty();
    config["external-controller"] = exposeController
                                        ? std::string(externalControllerStatusValue(patch.externalController))
                                        : std::string();
    config["secret"] = patch.secret;
    // Written as empty texts instead of being skipped, so that values the profile brings for these
    // keys do not survive.
    config["external-controller-tls"] = "";
    config["external-controller-unix"] = "";
    config["external-controller-pipe"] = "";
    // On Linux the core's iptables section rewrites the machine's firewall: never switched on.
    config["iptables"] = Json{{"enable", false}};
    config["external-ui"] = "";
    // follow writes nothing, which leaves the profile's own value, or its absence, as it was; the
    // other two modes overwrite it.
    switch (patch.interfaceNameMode) {
    case InterfaceNameMode::clear:
        config["interface-name"] = "";
        break;
    case InterfaceNameMode::follow:
        break;
    case InterfaceNameMode::custom:
        config["interface-name"] = patch.interfaceName;
        break;
    }
    config["external-ui-url"] = "";
    // Position decides precedence: this map replaces equal keys written above, and the assignments
    // below replace equal keys from this map.
    putAll(config, patch.generalOverrideJson());
    config["log-level"] = std::string(enumName(patch.logLevel));
    // Placeholders that fix the order of these keys; their values follow below.
    config["port"] = 0;
    config["socks-port"] = 0;
    config["keep-alive-interval"] = patch.keepAliveInterval;
    config["keep-alive-idle"] = patch.keepAliveIdle;
    config["disable-keep-alive"] = patch.disableKeepAlive;
    config["routing-mark"] = patch.routingMark;
    config["mixed-port"] = patch.mixedPort;
    config["port"] = patch.port;
    config["socks-port"] = patch.socksPort;
    config["redir-port"] = patch.redirPort;
    config["tproxy-port"] = patch.tproxyPort;
    config["find-process-mode"] = std::string(enumName(patch.findProcessMode));
    config["allow-lan"] = patch.allowLan;
    config["authentication"] = state.authentication;
    config["skip-auth-prefixes"] = Json::array();
    config["mode"] = std::string(enumName(patch.mode));
}

void applyTun(Json& config, const MakeRealProfileState& state) {
    // Built up from weakest to strongest: the profile's section, the fixed hijack entry, the
    // overrides, the application's settings, then interface detection. A section that is not a map
    // is dropped without an error.
    Json tun = mapOrEmpty(config, "tun");
    tun["dns-hijack"] = Json::array({"any:53"});
    // The application's own TUN settings win over the profile's overrides.
    putAll(tun, state.overrides.tun.overrideJson(state.overrides.tunOverrideKeys));
    putAll(tun, state.realPatchConfig.tun.coreJson());
    tun["auto-detect-interface"] = true;
    // Runs after the layers above, so it extends whichever exclusion list won. A value that is not
    // a list counts as empty, and a range already listed appears twice.
    if (state.bypassPrivateRoute) {
        Json excluded = Json::array();
        if (auto it = tun.find("route-exclude-address"); it != tun.end() && it->is_array()) excluded = *it;
        for (const auto& range : privateRouteRanges())
            excluded.push_back(range);
        tun["route-exclude-address"] = std::move(excluded);
    }
    config["tun"] = std::move(tun);
}

void applySniffer(Json& config, const MakeRealProfileState& state) {
    const Json override = snifferOverrideJson(state.overrides.sniffer, state.overrides.snifferOverrideKeys);
    auto sniffer = config.find("sniffer");
    // Checked before the override is merged, because mapOrEmpty would quietly turn a wrong kind
    // into an empty map and hide the shape error.
    if (sniffer != config.end() && !sniffer->is_null() && !sniffer->is_object())
        configShapeError("sniffer", *sniffer, "Map");
    if (!override.empty()) {
        config["sniffer"] = mergeSnifferOverride(mapOrEmpty(config, "sniffer"), override);
        // Looked up again because the assignment may have inserted the key and reallocated the
        // map's storage, which invalidates the earlier iterator.
        sniffer = config.find("sniffer");
    }
    if (sniffer == config.end() || sniffer->is_null()) return;
    auto sniff = sniffer->find("sniff");
    if (sniff == sniffer->end() || sniff->is_null()) return;
    if (!sniff->is_object()) configShapeError("sniffer.sniff", *sniff, "Map");
    // The core wants the sniffed ports as texts.
    for (auto& [protocol, entry] : sniff->items()) {
        if (!entry.is_object()) configShapeError("sniffer.sniff." + protocol, entry, "Map");
        auto ports = entry.find("ports");
        // An entry without a port list keeps what it has; only lists are converted.
        if (ports == entry.end() || !ports->is_array()) continue;
        std::vector<std::string> texts;
        readSnifferPorts(*ports, texts);
        *ports = std::move(texts);
    }
}

// Returns the modules' routing rules, which go in front of the rule list.
std::vector<std::string> applyMitm(Json& config, const MakeRealProfileState& state) {
    // Gathered in module order, which fixes the order of the merged lists and of the rules handed
    // back.
    std::vector<MitmModuleContent> contents;
    contents.reserve(state.mitmModules.size());
    for (const auto& module : state.mitmModules)
        contents.push_back(module.content);
    MergedMitm merged = mergeMitmModules(state.realPatchConfig.mitm.hostname, contents);
    config["mitm"] = mitmCoreJson(state.realPatchConfig.mitm, merged.mitm);
    // The explicit move matters: a member of a local object is not moved implicitly on return and
    // would be copied.
    return std::move(merged.rules);
}

void applyProviders(Json& config, ProviderFiles& files, const MakeRealProfileState& state) {
    auto profile = config.find("profile");
    // Only absent or null is handled here; another wrong kind gets past this line and is rejected
    // by requireMap at the end of the function.
    if (profile == config.end() || profile->is_null()) config["profile"] = Json::object();
    // Confining comes before injecting. In the other order the injected definitions would be in
    // the section already and have their paths rewritten like the profile's.
    files.confineProviders(config, "proxy-providers", "proxies");
    files.confineProviders(config, "rule-providers", "rules");
    ProviderFiles::injectUnconfinedProviders(config, "proxy-providers", state.injectedProxyProviders);
    ProviderFiles::injectUnconfinedProviders(config, "rule-providers", state.injectedRuleProviders);
    // The application remembers group selections itself.
    requireMap(config, "profile")["store-selected"] = false;
}

void applyHosts(Json& config, const PatchClashConfig& patch) {
    auto hosts = config.find("hosts");
    // With no hosts in the settings, a value of the wrong kind is left alone; with hosts present,
    // requireMap below reports it.
    if (hosts == config.end() || hosts->is_null()) config["hosts"] = Json::object();
    if (patch.hosts.empty()) return;
    putAll(requireMap(config, "hosts"), splitPolicyServers(patch.hosts));
}

// Built on first use and then shared read-only. Initialisation of a function-local static is
// thread-safe, which matters because builds may run on worker threads.
const Json& defaultDnsSwitchedOn() {
    static const Json map = [] {
        Dns dns;
        dns.enable = true;
        return dnsOverrideJson(
            dns, {DnsOverrideKey::enable, DnsOverrideKey::enhancedMode, DnsOverrideKey::nameserver});
    }();
    return map;
}

void applyDns(Json& config, const MakeRealProfileState& state) {
    Json base = mapOrEmpty(config, "dns");
    // Anything but the boolean true counts as off, including a missing key, the number 1 or the
    // text "true". The defaults go in before the user's overrides, so the overrides are merged
    // onto their result.
    if (auto enable = base.find("enable"); enable == base.end() || *enable != true)
        base = mergeDnsOverride(base, defaultDnsSwitchedOn());
    const ProfileOverrides& ov = state.overrides;
    config["dns"] =
        mergeDnsOverride(base, dnsOverrideJson(ov.dns, ov.dnsOverrideKeys, state.keepEmptyDnsOverrides));

    const Json ntpOverride = ntpOverrideJson(ov.ntp, ov.ntpOverrideKeys);
    // Without overrides the profile's section stays exactly as it is; with them, a section that is
    // not a map is replaced.
    if (!ntpOverride.empty()) {
        Json ntp = mapOrEmpty(config, "ntp");
        putAll(ntp, ntpOverride);
        config["ntp"] = std::move(ntp);
    }

    if (state.appendSystemDns) {
        Json& dns = config["dns"];
        Json nameserver = Json::array();
        if (auto it = dns.find("nameserver"); it != dns.end() && !it->is_null()) {
            if (!it->is_array()) configShapeError("dns.nameserver", *it, "List");
            nameserver = *it;
        }
        bool present = false;
        for (std::size_t i = 0; i < nameserver.size(); ++i) {
            if (!nameserver[i].is_string())
                configShapeError("dns.nameserver[" + std::to_string(i) + "]", nameserver[i], "String");
            present = present || nameserver[i] == "system://";
        }
        if (!present) {
            nameserver.push_back("system://");
            dns["nameserver"] = std::move(nameserver);
        }
    }
}

// No controller, listeners, tunnels or inbound servers.
void applySafeMode(Json& config) {
    config["listeners"] = Json::array();
    config["tunnels"] = Json::array();
    config["ss-config"] = "";
    config["vmess-config"] = "";
    config["tuic-server"] = Json{{"enable", false}};
    config["iptables"] = Json{{"enable", false}};
    // Needs the section applyDns has just written. Blanked any earlier, the listen address could
    // be set again by a DNS override.
    config["dns"]["listen"] = "";
    // Changed only where the section exists. It too may come from applyDns, which is another
    // reason to run after it.
    if (auto ntp = config.find("ntp"); ntp != config.end() && ntp->is_object())
        (*ntp)["write-to-system"] = false;
}

void applyRules(Json& config, const MakeRealProfileState& state, std::vector<std::string> mitmRules) {
    // Sees the profile's own groups, as they are replaced only afterwards.
    std::vector<std::string> lines =
        assembleRuleLines(config, state.rules, state.addedRules, state.matchTarget);
    // An empty list keeps the profile's groups. The replacement is done before withGeoRouting, so
    // that call receives the final groups.
    if (!state.proxyGroups.empty()) {
        Json groups = Json::array();
        for (const auto& group : state.proxyGroups)
            groups.push_back(group.definition());
        config["proxy-groups"] = std::move(groups);
    }
    lines = withGeoRouting(config, std::move(lines), state.fallbackTarget, state.hasProfileGroups);
    Json all = Json::array();
    // The core takes the first rule that matches, so order is meaning here: with 3 module rules
    // and 200 lines, the modules hold positions 0 to 2 of 203.
    all.get_ref<Json::array_t&>().reserve(mitmRules.size() + lines.size());
    for (auto& line : mitmRules)
        all.push_back(std::move(line));
    for (auto& line : lines)
        all.push_back(std::move(line));
    config["rules"] = std::move(all);
}

std::int64_t listLength(const Json& config, const char* key) {
    auto it = config.find(key);
    return it != config.end() && it->is_array() ? static_cast<std::int64_t>(it->size()) : 0;
}

QFuture<MakeRealProfileResult> runMakeRealProfile(MakeRealProfileState state) {
    // The lambda is mutable because a const capture would be copied instead of moved. The state is
    // gone after one call, so it must not run twice.
    return runOnWorker<MakeRealProfileResult>(
        [state = std::move(state)]() mutable { return makeRealProfile(std::move(state)); });
}

} // namespace

MergedMitm mergeMitmModules(const std::vector<std::string>& hostname,
                            const std::vector<MitmModuleContent>& contents) {
    MergedMitm merged;
    merged.mitm.hostname = hostname;
    for (const auto& content : contents)
        append(merged.mitm.hostname, content.hostname);
    // A second pass keeps implied names behind all the declared ones. With s from the settings, a1
    // and b1 declared, a2 and b2 implied, the list is s, a1, b1, a2, b2. Duplicates stay.
    for (const auto& content : contents)
        append(merged.mitm.hostname, content.impliedHostname);
    for (const auto& content : contents) {
        append(merged.mitm.urlRewrite, content.urlRewrite);
        append(merged.mitm.headerRewrite, content.headerRewrite);
        append(merged.mitm.bodyRewrite, content.bodyRewrite);
        append(merged.mitm.mapLocal, content.mapLocal);
        append(merged.mitm.script, content.script);
        append(merged.rules, content.rules);
    }
    return merged;
}

ConfigCounts configCountsOf(const Json& config) {
    return ConfigCounts{listLength(config, "proxy-groups"), listLength(config, "proxies"),
                        listLength(config, "rules")};
}

MakeRealProfileResult makeRealProfile(MakeRealProfileState state) {
    // The record is ours: its map becomes the configuration without a copy.
    if (state.rawConfig.is_null()) state.rawConfig = Json::object();
    // A null profile has become an empty map by now, so this rejects lists and scalars only.
    if (!state.rawConfig.is_object()) configShapeError("config", state.rawConfig, "Map");
    Json config = takeEntries(state.rawConfig);
    ProviderFiles files(state.profilesPath, state.profileId);

    applyListenerSettings(config, state);
    applyTun(config, state);
    config["geo-auto-update"] = state.realPatchConfig.geoAutoUpdate;
    config["geo-update-interval"] = state.realPatchConfig.geoUpdateInterval;
    applySniffer(config, state);
    std::vector<std::string> mitmRules = applyMitm(config, state);
    applyProviders(config, files, state);
    config["geox-url"] = geoUrlRaw(state.realPatchConfig.geoXUrl);
    // The default applies only when no value is set; a value that is set but empty is kept.
    config["global-ua"] = state.realPatchConfig.globalUa.value_or(state.defaultUA);
    applyHosts(config, state.realPatchConfig);
    applyDns(config, state);
    if (state.safeMode) applySafeMode(config);
    applyRules(config, state, std::move(mitmRules));
    // Comes after the rules, so it works on the final groups and rule list.
    applySocks5Chain(config, state.socks5Chain, state.socks5ChainAllowed);

    MakeRealProfileResult result;
    result.yaml = yaml().writeYaml(config);
    // Digest of the exact text, so a change in key order alone gives another value.
    result.md5 = toMd5(result.yaml);
    // Counted from the finished configuration: the rules include those of the modules and any line
    // the rule step added.
    result.counts = configCountsOf(config);
    // Only a configuration that was built moves older provider files into place.
    files.applyPendingMoves();
    return result;
}

// Taken by value, so the state lives in the coroutine's frame and does not depend on the caller's
// object.
QCoro::Task<MakeRealProfileResult> makeRealProfileTask(MakeRealProfileState state) {
    co_return co_await runMakeRealProfile(std::move(state));
}

} // namespace orbelle
