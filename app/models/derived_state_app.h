// Derived-state records that bundle settings records with the core's reports: the tray menu's input.
#pragma once

#include "models/content_records.h"
#include "models/derived_state.h"

#include <map>

namespace orbelle {

// Maps keyed by an enumeration: JSON objects under the keys' wire names.
template <TabledEnum E, class T>
struct JsonCodec<std::map<E, T>> {
    static void write(Json& out, const std::map<E, T>& v) {
        out = Json::object();
        for (const auto& [k, item] : v) JsonCodec<T>::write(out[std::string(enumWire(k))], item);
    }
    static void text(std::string& out, const std::map<E, T>& v) {
        out += '{';
        bool first = true;
        for (const auto& [k, item] : v) {
            if (!first) out += ", ";
            first = false;
            JsonCodec<E>::text(out, k);
            out += ": ";
            JsonCodec<T>::text(out, item);
        }
        out += '}';
    }
};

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
    SelectedMap selectedMap;
    bool showTrayTitle = false;
    bool monochromeTrayIcon = false;
    bool safeMode = false;
    std::map<HotAction, HotKeyAction> hotKeys;
    bool operator==(const TrayState&) const = default;
};
ORBELLE_RECORD(TrayState, ORBELLE_FIELD(mode), ORBELLE_FIELD(port), ORBELLE_FIELD(autoLaunch),
               ORBELLE_FIELD(systemProxy), ORBELLE_FIELD(tunEnable), ORBELLE_FIELD(isStart), ORBELLE_FIELD(suspended),
               ORBELLE_FIELD(groups), ORBELLE_FIELD(selectedMap), ORBELLE_FIELD(showTrayTitle),
               ORBELLE_FIELD(monochromeTrayIcon), ORBELLE_FIELD(safeMode), ORBELLE_FIELD(hotKeys))

} // namespace orbelle
