// Core events: the arguments of the core's "message" calls become CoreEvent records, queued in one
// process-wide stream and handed, decoded, to each registered listener, one event at a time in order.
#pragma once

#include "app/common/service.h"
#include "app/common/subscription.h"
#include "app/models/core_records.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelle {

// Connection id -> (download, upload).
using RequestTrafficMap = std::map<std::string, std::pair<std::int64_t, std::int64_t>>;

// One operation per CoreEventType. The core manager is the only implementation in the application.
class CoreEventListener {
public:
    virtual ~CoreEventListener() = default;
    virtual void onLog(const Log& log) = 0;
    virtual void onDelay(const Delay& delay) = 0;
    virtual void onRequest(const TrackerInfo& connection) = 0;
    virtual void onRequestTraffic(const RequestTrafficMap& traffic) = 0;
    virtual void onDns(const DnsQuery& query) = 0;
    virtual void onLoaded(const std::string& providerName) = 0;
    virtual void onCrash(const std::string& message) = 0;
    virtual void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                             const std::optional<std::string>& error) = 0;
    virtual void onRouteChanged(const RouteSnapshot& snapshot) = 0;
    virtual void onDialerLoop(const std::string& dialerName) = 0;
};

// The events inside one "message" call's arguments (an object or an array of them); elements that are
// not objects are skipped, undecodable ones are logged and skipped.
std::vector<CoreEvent> coreEventsFromData(const Json& data);

// Decodes the event's payload and calls the listener's operation for its type. Throws on a payload of
// the wrong shape.
void dispatchCoreEvent(const CoreEvent& event, CoreEventListener& listener);

class CoreEventManager {
public:
    static const Service<CoreEventManager> service;
    static CoreEventManager& instance();

    // Queues the event and returns at once; delivery happens on a later turn of the event loop.
    void sendEvent(CoreEvent event);
    // The listener hears every event delivered until the subscription ends; one that ends while an
    // event is being delivered still hears that event.
    [[nodiscard]] Subscription addListener(CoreEventListener* listener);

private:
    CoreEventManager() = default;
    void deliverQueued();
    void removeListener(CoreEventListener* listener);

    std::deque<CoreEvent> queue_;
    std::vector<CoreEventListener*> listeners_;
    bool scheduled_ = false;
};

inline CoreEventManager& coreEventManager() {
    return CoreEventManager::instance();
}

} // namespace orbelle
