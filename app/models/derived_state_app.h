// Derived-state records that bundle settings records with the core's reports: the tray menu's input
// and the runtime state the application starts with.
#pragma once

#include "app/common/fixed_list.h"
#include "app/common/number_text.h"
#include "app/enum/state_enum.h"
#include "app/models/content_records.h"
#include "app/models/derived_state.h"
#include "app/models/rpc_params.h"

#include "vessa_ui/values/theme_mode.h"
#include <QSizeF>

#include <map>

namespace orbelle {

// Input of the tray menu.
struct TrayState {
    Mode mode = Mode::rule;
    std::int64_t port = 0;
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    bool suspended = false;
    GroupList groups;
    // Holds stored choices only; for a group without an entry here, Group::getCurrentSelectedName
    // has to work out the member to show.
    SelectedMap selectedMap;
    bool showTrayTitle = false;
    bool monochromeTrayIcon = false;
    bool safeMode = false;
    // An ordered map, so the order in which hot keys were added does not affect equality.
    std::map<HotAction, HotKeyAction> hotKeys;
    bool operator==(const TrayState&) const = default;
};
// A new field must be added to this list by hand: the defaulted comparison above picks it up by
// itself, this list does not.
ORBELLE_RECORD(TrayState, ORBELLE_FIELD(mode), ORBELLE_FIELD(port), ORBELLE_FIELD(autoLaunch),
               ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(tunEnable), ORBELLE_FIELD(isStart),
               ORBELLE_FIELD(suspended), ORBELLE_FIELD(groups), ORBELLE_FIELD(selectedMap),
               ORBELLE_FIELD(showTrayTitle), ORBELLE_FIELD(monochromeTrayIcon), ORBELLE_FIELD(safeMode),
               ORBELLE_FIELD(hotKeys))

// Text forms of the runtime state's own types.
template <class T> struct JsonCodec<FixedList<T>> {
    // Only the text form is defined, so this codec neither writes a FixedList to JSON nor reads
    // one back. The elements print exactly as a vector of them would, with nothing to mark the
    // container.
    static void text(std::string& out, const FixedList<T>& v) {
        JsonCodec<std::vector<T>>::text(out, *v.list());
    }
};
// These specializations must be declared before the first code that instantiates JsonCodec for
// their types; one declared later makes the program ill-formed.
template <> struct JsonCodec<QSizeF> {
    static void text(std::string& out, const QSizeF& v) {
        out += "Size(";
        appendRecordDouble(out, v.width());
        out += ", ";
        appendRecordDouble(out, v.height());
        out += ')';
    }
};
template <> struct JsonCodec<vessa::Brightness> {
    static void text(std::string& out, vessa::Brightness v) {
        // A value other than dark prints as light.
        out += v == vessa::Brightness::dark ? "Brightness.dark" : "Brightness.light";
    }
};
template <> struct JsonCodec<Package> {
    // The text is the same for every package, so package lists of equal length print alike
    // whatever they hold. Neither the text form nor recordHash can tell such states apart.
    static void text(std::string& out, const Package&) { out += "Package()"; }
};

// The start value of every runtime state the state container seeds.
struct AppState {
    bool isInit = false;
    PageLabel pageLabel = PageLabel::dashboard;
    std::vector<Package> packages;
    std::int64_t sortNum = 0;
    // Zeroed explicitly because a default-constructed QSizeF is -1 by -1, Qt's invalid size.
    QSizeF viewSize{0, 0};
    double sideWidth = 0;
    DelayMap delayMap;
    GroupList groups;
    vessa::Brightness brightness = vessa::Brightness::light;
    // Empty is distinct from 0, and the comparison below keeps the two apart.
    std::optional<std::int64_t> runTime;
    std::vector<ExternalProvider> providers;
    std::optional<std::string> localIp;
    FixedList<TrackerInfo> requests{2000};
    std::int64_t version = 0; // the operating system's major version
    FixedList<Log> logs{5000};
    FixedList<Traffic> traffics{30};
    Traffic totalTraffic;
    TunAuthorizationState authorizedTunEnable = TunAuthorizationState::none;
    std::string systemUiOverlayStyle;
    CoreStatus coreStatus = CoreStatus::connecting;
    bool operator==(const AppState&) const = default;
};
ORBELLE_RECORD(AppState, ORBELLE_FIELD(isInit), ORBELLE_FIELD(pageLabel), ORBELLE_FIELD(packages),
               ORBELLE_FIELD(sortNum), ORBELLE_FIELD(viewSize), ORBELLE_FIELD(sideWidth),
               ORBELLE_FIELD(delayMap), ORBELLE_FIELD(groups), ORBELLE_FIELD(brightness),
               ORBELLE_FIELD(runTime), ORBELLE_FIELD(providers), ORBELLE_FIELD(localIp),
               ORBELLE_FIELD(requests), ORBELLE_FIELD(version), ORBELLE_FIELD(logs), ORBELLE_FIELD(traffics),
               ORBELLE_FIELD(totalTraffic), ORBELLE_FIELD(authorizedTunEnable),
               ORBELLE_FIELD(systemUiOverlayStyle), ORBELLE_FIELD(coreStatus))

} // namespace orbelle
