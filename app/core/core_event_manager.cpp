/*
 * Turns the core's JSON events into typed listener calls in two stages. coreEventsFromData only
 * splits the arguments into CoreEvent records whose payload is still JSON; dispatchCoreEvent
 * checks and decodes that payload just before it calls the listener. Between the two, sendEvent
 * queues events and deliverQueued drains them from the event loop. The queue, the listener list
 * and scheduled_ have no lock, so the manager must be used on the application object's thread.
 */
#include "app/core/core_event_manager.h"

#include "app/common/print.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace orbelle {
namespace {

const Json& requireObject(const Json& data, const char* type) {
    if (!data.is_object()) throw JsonReadError("data", std::string("a ") + type + " event needs an object");
    return data;
}

std::string requireText(const Json& data, const char* type) {
    if (!data.is_string()) throw JsonReadError("data", std::string("a ") + type + " event needs a text");
    return data.get<std::string>();
}

// The index serves only the error path: element 3 without an upload is reported as
// "data[3].upload". Fractional numbers pass the check too, and JsonCodec does the conversion.
std::int64_t truncatedNumber(const Json& element, const char* key, std::size_t index) {
    auto it = element.find(key);
    if (it == element.end() || !it->is_number())
        throw JsonReadError("data[" + std::to_string(index) + "]." + key, "expected a number");
    std::int64_t value = 0;
    JsonCodec<std::int64_t>::read(*it, value);
    return value;
}

// One bad element throws away the whole event, so a listener never sees a partial map. An empty
// array gives an empty map, and of two elements with the same id the later one wins.
RequestTrafficMap requestTrafficOf(const Json& data) {
    if (!data.is_array()) throw JsonReadError("data", "a requestTraffic event needs an array");
    RequestTrafficMap traffic;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const Json& element = data[i];
        if (!element.is_object())
            throw JsonReadError("data[" + std::to_string(i) + "]", "expected an object");
        auto id = element.find("id");
        if (id == element.end() || !id->is_string())
            throw JsonReadError("data[" + std::to_string(i) + "].id", "expected a text");
        traffic[id->get<std::string>()] = {truncatedNumber(element, "download", i),
                                           truncatedNumber(element, "upload", i)};
    }
    return traffic;
}

} // namespace

std::vector<CoreEvent> coreEventsFromData(const Json& data) {
    std::vector<CoreEvent> events;
    // Errors are caught per element, so one bad record does not cost its neighbours: two good
    // objects, the number 7 and an undecodable object give two events and one log line.
    auto take = [&events](const Json& element) {
        if (!element.is_object()) return;
        try {
            events.push_back(fromJson<CoreEvent>(element));
        } catch (const std::exception& e) {
            commonPrint().log(std::string("Unable to parse Core event: ") + e.what(), LogLevel::error);
        }
    };
    if (data.is_array()) {
        for (const Json& element : data)
            take(element);
    } else {
        take(data);
    }
    return events;
}

void dispatchCoreEvent(const CoreEvent& event, CoreEventListener& listener) {
    const Json& data = event.data;
    switch (event.type) {
    case CoreEventType::log:
        return listener.onLog(fromJson<Log>(requireObject(data, "log")));
    case CoreEventType::delay:
        return listener.onDelay(fromJson<Delay>(requireObject(data, "delay")));
    case CoreEventType::request:
        return listener.onRequest(fromJson<TrackerInfo>(requireObject(data, "request")));
    case CoreEventType::requestTraffic:
        return listener.onRequestTraffic(requestTrafficOf(data));
    case CoreEventType::dns:
        return listener.onDns(fromJson<DnsQuery>(requireObject(data, "dns")));
    case CoreEventType::loaded:
        return listener.onLoaded(requireText(data, "loaded"));
    case CoreEventType::crash:
        return listener.onCrash(requireText(data, "crash"));
    case CoreEventType::geoUpdate: {
        const Json& geo = requireObject(data, "geoUpdate");
        auto type = geo.find("type");
        auto updating = geo.find("updating");
        if (type == geo.end() || !type->is_string()) throw JsonReadError("data.type", "expected a text");
        if (updating == geo.end() || !updating->is_boolean())
            throw JsonReadError("data.updating", "expected a boolean");
        bool skipped = false;
        // "skipped" and "error" may be absent or null, which reads as false and none; a value of
        // another type still throws.
        if (auto it = geo.find("skipped"); it != geo.end() && !it->is_null()) {
            if (!it->is_boolean()) throw JsonReadError("data.skipped", "expected a boolean");
            skipped = it->get<bool>();
        }
        std::optional<std::string> error;
        if (auto it = geo.find("error"); it != geo.end() && !it->is_null()) {
            if (!it->is_string()) throw JsonReadError("data.error", "expected a text");
            error = it->get<std::string>();
        }
        return listener.onGeoUpdate(type->get<std::string>(), updating->get<bool>(), skipped, error);
    }
    case CoreEventType::routeChanged:
        return listener.onRouteChanged(fromJson<RouteSnapshot>(requireObject(data, "routeChanged")));
    case CoreEventType::dialerLoop:
        return listener.onDialerLoop(requireText(data, "dialerLoop"));
    }
}

// The constructor is private, which std::make_shared cannot reach, hence the plain new inside this
// member's initializer.
const Service<CoreEventManager> CoreEventManager::service{
    "coreEventManager", [] { return std::shared_ptr<CoreEventManager>(new CoreEventManager); }};

CoreEventManager& CoreEventManager::instance() {
    return service.get();
}

void CoreEventManager::sendEvent(CoreEvent event) {
    queue_.push_back(std::move(event));
    // One posted call serves the whole queue: three events sent in the same turn post a single
    // deliverQueued.
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [this] { deliverQueued(); }, Qt::QueuedConnection);
}

void CoreEventManager::deliverQueued() {
    // Cleared before the loop, so an event sent by a listener posts another run. This loop
    // normally takes that event itself, and the extra run then finds an empty queue.
    scheduled_ = false;
    // Events a listener sends meanwhile join the end of this same run.
    while (!queue_.empty()) {
        CoreEvent event = std::move(queue_.front());
        queue_.pop_front();
        // Iterates over a copy, because a listener may add or remove listeners during its call and
        // so change listeners_. A listener removed meanwhile is still called for this event and
        // must stay alive until then.
        const auto listeners = listeners_;
        for (CoreEventListener* listener : listeners) {
            // Caught per listener, so the others still get the event. Decoding is repeated for
            // each one, so a malformed payload is logged once per listener.
            try {
                dispatchCoreEvent(event, *listener);
            } catch (const std::exception& e) {
                commonPrint().log("Unable to dispatch Core event " + std::string(enumName(event.type)) +
                                      ": " + e.what(),
                                  LogLevel::error);
            }
        }
    }
}

// The pointer is not owned: end the subscription before destroying the listener. Null registers
// nothing and returns an empty subscription.
Subscription CoreEventManager::addListener(CoreEventListener* listener) {
    if (!listener) return {};
    listeners_.push_back(listener);
    return Subscription([this, listener] { removeListener(listener); });
}

void CoreEventManager::removeListener(CoreEventListener* listener) {
    std::erase(listeners_, listener);
}

} // namespace orbelle
