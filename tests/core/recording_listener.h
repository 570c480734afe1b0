// A core event listener that records every call as "<operation>:<detail>", registered while alive.
#pragma once

#include "app/core/core_event_manager.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle::test {

struct RecordingListener : CoreEventListener {
    std::vector<std::string> seen;
    // Runs once, right after the first entry is recorded, so a test can act in the middle of an
    // event's delivery.
    std::function<void()> onFirst;

    void note(std::string entry) {
        seen.push_back(std::move(entry));
        // Emptied before the call, so an event raised from within fn does not run it again, and fn
        // may set a new onFirst for a later entry.
        if (auto fn = std::exchange(onFirst, {})) fn();
    }
    void onLog(const Log& log) override { note("log:" + log.payload); }
    void onDelay(const Delay& delay) override { note("delay:" + delay.name); }
    void onRequest(const TrackerInfo& info) override { note("request:" + info.id); }
    // One call makes one entry, in the map's own order: id a with 1 and 2 gives
    // "requestTraffic:a=1/2;".
    void onRequestTraffic(const RequestTrafficMap& traffic) override {
        std::string text = "requestTraffic:";
        for (const auto& [id, pair] : traffic)
            text += id + "=" + std::to_string(pair.first) + "/" + std::to_string(pair.second) + ";";
        note(text);
    }
    void onDns(const DnsQuery& query) override { note("dns:" + query.domain); }
    void onLoaded(const std::string& name) override { note("loaded:" + name); }
    void onCrash(const std::string& message) override { note("crash:" + message); }
    void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                     const std::optional<std::string>& error) override {
        // Flags are written as 0 or 1 and a missing error as "-".
        note("geoUpdate:" + type + "," + std::to_string(updating) + "," + std::to_string(skipped) + "," +
             error.value_or("-"));
    }
    void onRouteChanged(const RouteSnapshot& s) override {
        note("routeChanged:" + std::to_string(s.coreEpoch) + "," + std::to_string(s.routeVersion));
    }
    void onDialerLoop(const std::string& name) override { note("dialerLoop:" + name); }
};

// The manager is given the listener's address, so this object must stay in place. Declared last,
// the registration is destroyed before the listener it refers to.
struct RegisteredListener {
    RecordingListener listener;
    Subscription registration = coreEventManager().addListener(&listener);
};

} // namespace orbelle::test
