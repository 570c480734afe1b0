/*
 * Decodes the application settings strictly and maps what earlier layouts stored. fromJson copies
 * the section, overwrites three keys with what the read helpers find in the untouched original,
 * then lets the record reader fill the fields. The dashboard list takes its own path:
 * readDashboardWidgets renames old widgets, drops unknown ones and removes duplicates. The default
 * lists also initialise the members of AppSettingProps.
 */
#include "app/models/app_setting.h"

#include "app/common/string_utils.h"
#include "app/models/tolerant_decode.h"

#include <algorithm>
#include <set>

namespace orbelle {

// The list is built on the first call and lives until the program ends, so a default member
// initialiser can copy from the reference whenever a settings object is created.
const std::vector<DashboardWidget>& platformDefaultDashboardWidgets() {
    using W = DashboardWidget;
    static const std::vector<DashboardWidget> list{
        W::currentOutbound, W::networkSpeed,  W::outboundMode, W::vpnButton,   W::networkTakeover,
        W::intranetIp,      W::serviceStatus, W::profiles,     W::proxyGroups, W::connectionStats};
    return list;
}

namespace {

// Old names are tried before the current enum names. Several of them can lead to one widget, as
// systemProxyButton and tunButton both give networkTakeover, so the callers have to remove
// duplicates.
std::optional<DashboardWidget> lookupWidget(const std::string& name) {
    using W = DashboardWidget;
    static const std::vector<std::pair<std::string, DashboardWidget>> renamed{
        {"networkDetection", W::intranetIp},       {"outboundModeV2", W::outboundMode},
        {"systemProxyButton", W::networkTakeover}, {"tunButton", W::networkTakeover},
        {"connections", W::connectionStats},       {"requests", W::connectionStats},
        {"dnsQueries", W::connectionStats},        {"trafficUsage", W::networkSpeed}};
    for (const auto& [old, widget] : renamed)
        if (old == name) return widget;
    return enumFromName<DashboardWidget>(name);
}

void pushUnique(std::vector<DashboardWidget>& out, DashboardWidget w) {
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
}

} // namespace

std::vector<DashboardWidget> dashboardWidgetsFromJson(const Json& list) {
    if (list.is_null()) return platformDefaultDashboardWidgets();
    if (!list.is_array()) rec::typeError(list, "List");
    // Entries that are not texts name no widget.
    std::vector<std::string> names;
    for (const auto& item : list)
        names.push_back(item.is_string() ? item.get<std::string>() : std::string{});

    std::vector<DashboardWidget> out;
    // The name currentOutbound marks a list in the present layout: its order is kept and no widget
    // is added to it.
    if (std::find(names.begin(), names.end(), "currentOutbound") != names.end()) {
        for (const auto& name : names)
            if (auto w = lookupWidget(name)) pushUnique(out, *w);
        return out;
    }

    // The earlier layout had no current-outbound widget.
    std::set<std::string> members;
    // A set ignores order and repeats, and outboundModeV2 counts as outboundMode, so the earlier
    // default is recognised in whatever order it was stored and gives way to the present default.
    for (const auto& name : names)
        members.insert(name == "outboundModeV2" ? "outboundMode" : name);
    static const std::set<std::string> earlierDefault{"networkSpeed", "systemProxyButton", "tunButton",
                                                      "outboundMode", "networkDetection",  "trafficUsage",
                                                      "intranetIp"};
    if (members == earlierDefault) return platformDefaultDashboardWidgets();

    std::vector<DashboardWidget> mapped;
    for (const auto& name : names)
        if (auto w = lookupWidget(name)) mapped.push_back(*w);
    if (mapped.empty()) {
        static const std::set<std::string> retired{"runTime", "overrideDnsButton", "overrideNtpButton"};
        bool allRetired =
            std::all_of(names.begin(), names.end(), [](const std::string& n) { return retired.count(n); });
        // An empty array also ends here, because all_of holds for no elements: it gives
        // currentOutbound alone, while a list of nothing but unrecognised names gives the full
        // default.
        if (allRetired) return {DashboardWidget::currentOutbound};
        return platformDefaultDashboardWidgets();
    }
    out.push_back(DashboardWidget::currentOutbound);
    // The first occurrence decides the position: tunButton, profiles, systemProxyButton becomes
    // currentOutbound, networkTakeover, profiles.
    for (auto w : mapped)
        pushUnique(out, w);
    return out;
}

void readDashboardWidgets(const Json& json, std::vector<DashboardWidget>& v) {
    v = dashboardWidgetsFromJson(json);
}

const std::vector<std::string>& defaultUserAgents() {
    static const std::vector<std::string> agents{"clash-verge/v2.4.2", "ClashforWindows/0.19.23"};
    return agents;
}

const std::vector<Filter>& defaultFilters() {
    // The lookarounds keep short codes from matching inside longer words: "HK-01" matches the hk
    // part, "HKT" does not, and "usa?" skips the "us" in "plus". Lookbehind and the leading (?i)
    // are not part of the std::regex grammar, so these patterns need a Perl-style engine.
    static const std::vector<Filter> filters{
        {"Hong Kong", R"re((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)re"},
        {"Taiwan", R"re((?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan)re"},
        {"Japan", R"re((?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka)re"},
        {"Singapore", R"re((?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore)re"},
        {"United States",
         R"re((?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\s*states)re"},
        {"South Korea", R"re((?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul)re"},
        {"United Kingdom",
         R"re((?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\s*kingdom|britain|london)re"},
        {"Remaining Traffic", R"re((?i)剩余|剩餘|已用|流量\s*[:：]|traffic|remaining)re"},
        {"Expiry Date", R"re((?i)到期|过期|過期|有效期|expir)re"},
        {"Traffic Reset", R"re((?i)重置|reset)re"},
        {"Website & Notices",
         R"re((?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z]))re"},
    };
    return filters;
}

Json readUserAgents(const Json& section) {
    // Earlier versions kept one custom agent beside the built-in ones.
    return readRenamedKey(section, "userAgents", "customUserAgent", [](const std::string& custom) -> Json {
        std::string t = trim(custom);
        const auto& defaults = defaultUserAgents();
        // Null means there is nothing to carry over: the old agent was blank or is already built
        // in. Otherwise it goes after the defaults, so "foo" gives a list of three with "foo"
        // last.
        if (t.empty() || std::find(defaults.begin(), defaults.end(), t) != defaults.end()) return nullptr;
        Json out = Json::array();
        for (const auto& agent : defaults)
            out.push_back(agent);
        out.push_back(t);
        return out;
    });
}

Json readSidebarExpanded(const Json& section) {
    auto it = section.find("sidebarExpanded");
    // A present key wins even when its value is null. The old showLabel is handed on whatever its
    // type, which leaves the type check to the field reader.
    if (it != section.end()) return *it;
    auto legacy = section.find("showLabel");
    return legacy == section.end() ? Json(nullptr) : *legacy;
}

Json readTabAnimation(const Json& section) {
    auto it = section.find("tabAnimation");
    if (it != section.end()) return *it;
    auto legacy = section.find("isAnimateToPage");
    // Unlike showLabel, the old flag needs translating, so a value that is not a boolean is
    // treated as absent. True becomes "slide" and false "fade".
    if (legacy == section.end() || !legacy->is_boolean()) return nullptr;
    return legacy->get<bool>() ? "slide" : "fade";
}

AppSettingProps AppSettingProps::fromJson(const Json& json) {
    // This check has to come first, because the keyed writes below work only on an object.
    if (!json.is_object()) rec::typeError(json, "Map");
    Json prepared = json;
    prepared["userAgents"] = readUserAgents(json);
    prepared["sidebarExpanded"] = readSidebarExpanded(json);
    prepared["tabAnimation"] = readTabAnimation(json);
    AppSettingProps v;
    readRecordFields(prepared, v);
    return v;
}

AppSettingProps AppSettingProps::safeFromJson(const Json& json) {
    return decodeSectionSalvaging<AppSettingProps>("app settings", json);
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(AppSettingProps)
} // namespace orbelle
