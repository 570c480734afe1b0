// The arguments of the core's "message" calls: the events they hold, and each event handed to a
// listener. A payload of the wrong shape is refused with the records' own errors, and every record
// a listener receives reads back from its own JSON unchanged.
#include "app/common/json.h"
#include "app/core/core_event_manager.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orbelle::fuzz::quietLogs();
    return 0;
}

namespace {

using namespace orbelle;

template <class T> void readsBack(const T& record, const char* what) {
    const Json json = toJson(record);
    T again{};
    try {
        again = fromJson<T>(json);
    } catch (const std::exception& e) {
        fuzz::expect(false, what,
                     std::string(e.what()) + "\n" +
                         json.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    fuzz::expect(again == record, what, json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

struct CheckingListener final : CoreEventListener {
    void onLog(const Log& log) override {
        // A line is stamped when it is read, so only its level and text come back.
        const Log again = fromJson<Log>(toJson(log));
        fuzz::expect(again.logLevel == log.logLevel && again.payload == log.payload,
                     "a log line reads back unchanged", log.payload);
    }
    void onDelay(const Delay& delay) override { readsBack(delay, "a delay reads back unchanged"); }
    void onRequest(const TrackerInfo& connection) override {
        readsBack(connection, "a connection reads back unchanged");
    }
    void onRequestTraffic(const RequestTrafficMap&) override {}
    void onDns(const DnsQuery& query) override { readsBack(query, "a DNS query reads back unchanged"); }
    void onLoaded(const std::string&) override {}
    void onCrash(const std::string&) override {}
    void onGeoUpdate(const std::string&, bool, bool, const std::optional<std::string>&) override {}
    void onRouteChanged(const RouteSnapshot& snapshot) override {
        readsBack(snapshot, "a route snapshot reads back unchanged");
    }
    void onDialerLoop(const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The transport refuses documents nested deeper than this before any event is read.
    if (jsonTextTooDeepAt(fuzz::textOf(data, size), kJsonMaxDepth)) return 0;
    const Json json = fuzz::jsonOf(data, size);
    if (json.is_discarded()) return 0;
    CheckingListener listener;
    for (const CoreEvent& event : coreEventsFromData(json))
        fuzz::readOrRefuse([&] { dispatchCoreEvent(event, listener); });
    return 0;
}
