// The application's behaviour settings ("appSettingProps"): start-up and tray, dashboard, delay tests,
// updates, editor and tables, subscription user agents and the node-name filter presets.
#pragma once

#include "app/enum/app_enum.h"
#include "app/models/settings_sections.h"

#include <optional>
#include <string>
#include <vector>

namespace orbelle {

const std::vector<DashboardWidget>& platformDefaultDashboardWidgets();
// Earlier widget names are mapped, unknown ones dropped; an earlier-layout list gains currentOutbound.
std::vector<DashboardWidget> dashboardWidgetsFromJson(const Json& list);

const std::vector<std::string>& defaultUserAgents();
const std::vector<Filter>& defaultFilters();

struct AppSettingProps {
    std::optional<std::string> locale;
    std::vector<DashboardWidget> dashboardWidgets = platformDefaultDashboardWidgets();
    bool onlyStatisticsProxy = false;
    bool showNotificationStopAction = true;
    bool showSystemNotifications = false;
    bool autoLaunch = false;
    bool silentLaunch = false;
    bool autoRun = false;
    bool openLogs = false;
    bool closeConnections = true;
    RequestFeed requestFeed = RequestFeed::live;
    std::int64_t delayTestTimeout = 8000; // milliseconds
    TabAnimation tabAnimation = TabAnimation::fade;
    bool floatingNavigationBar = true;
    bool autoCheckUpdate = true;
    bool sidebarExpanded = true;
    std::int64_t acceptedDisclaimerVersion = 0;
    bool minimizeOnExit = true;
    bool hidden = false;
    bool developerMode = false;
    RestoreStrategy restoreStrategy = RestoreStrategy::compatible;
    bool showTrayTitle = true;
    bool monochromeTrayIcon = true;
    bool checkCertificate = true;
    std::vector<std::string> userAgents = defaultUserAgents();
    std::vector<Filter> filters = defaultFilters();
    bool hideIp = false;
    bool editorLineWrap = false;
    EditorFontSize editorFontSize = EditorFontSize::standard;
    std::vector<std::string> serviceOrder;
    std::vector<std::string> disabledServices;
    OrderedMap<OrderedMap<double>> tableColumnWidths;
    OrderedMap<std::string> recordGroupings;
    bool inviteBannerDismissed = false;
    bool operator==(const AppSettingProps&) const = default;

    // Strict, with the earlier keys mapped; a wrong type or an unknown name throws.
    static AppSettingProps fromJson(const Json& json);
    // Null gives the defaults; damaged values are dropped under the label "app settings".
    static AppSettingProps safeFromJson(const Json& json);
};

void readDashboardWidgets(const Json& json, std::vector<DashboardWidget>& v);

ORBELLE_RECORD(AppSettingProps, ORBELLE_FIELD(locale),
               ORBELLE_FIELD(dashboardWidgets).readWith(readDashboardWidgets),
               ORBELLE_FIELD(onlyStatisticsProxy), ORBELLE_FIELD(showNotificationStopAction),
               ORBELLE_FIELD(showSystemNotifications), ORBELLE_FIELD(autoLaunch), ORBELLE_FIELD(silentLaunch),
               ORBELLE_FIELD(autoRun), ORBELLE_FIELD(openLogs), ORBELLE_FIELD(closeConnections),
               ORBELLE_FIELD(requestFeed), ORBELLE_FIELD(delayTestTimeout), ORBELLE_FIELD(tabAnimation),
               ORBELLE_FIELD(floatingNavigationBar), ORBELLE_FIELD(autoCheckUpdate),
               ORBELLE_FIELD(sidebarExpanded), ORBELLE_FIELD(acceptedDisclaimerVersion),
               ORBELLE_FIELD(minimizeOnExit), ORBELLE_FIELD(hidden), ORBELLE_FIELD(developerMode),
               ORBELLE_FIELD(restoreStrategy), ORBELLE_FIELD(showTrayTitle),
               ORBELLE_FIELD(monochromeTrayIcon), ORBELLE_FIELD(checkCertificate), ORBELLE_FIELD(userAgents),
               ORBELLE_FIELD(filters), ORBELLE_FIELD(hideIp), ORBELLE_FIELD(editorLineWrap),
               ORBELLE_FIELD(editorFontSize), ORBELLE_FIELD(serviceOrder), ORBELLE_FIELD(disabledServices),
               ORBELLE_FIELD(tableColumnWidths), ORBELLE_FIELD(recordGroupings),
               ORBELLE_FIELD(inviteBannerDismissed))

template <>
struct JsonCodec<AppSettingProps> : OwnReaderCodec<AppSettingProps, &AppSettingProps::fromJson> {};

// The raw values the key decoders then read, with the earlier layouts mapped.
Json readUserAgents(const Json& section);
Json readSidebarExpanded(const Json& section);
Json readTabAnimation(const Json& section);

} // namespace orbelle
