/*
 * Checks the path from a Core message to its listeners: JSON is decoded into typed events, the
 * events go to the manager, and a recording listener notes each arrival as short text such as
 * loaded:a. Delivery happens later, on the event loop, so the tests wait for an expected number of
 * records before they compare them. Items that cannot be decoded or dispatched must not hold up
 * the good ones behind them.
 */
#include "app/core/core_event_manager.h"
#include "tests/core/recording_listener.h"
#include "tests/support/capture_log.h"
#include "tests/support/core_test_support.h"

#include <gtest/gtest.h>

namespace orbelle {
namespace {

using test::Json;
using test::RecordingListener;
using Registered = test::RegisteredListener;

// Sends in array order, which the order checks below rely on. Nothing has reached a listener when
// this returns.
void deliver(const Json& arguments) {
    for (auto& event : coreEventsFromData(arguments))
        coreEventManager().sendEvent(std::move(event));
}

TEST(CoreEventsTest, DecodesTheEventsOfAMessageCall) {
    test::CaptureLog log;
    auto one = coreEventsFromData(Json::parse(R"({"type":"loaded","data":"rules"})"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].type, CoreEventType::loaded);
    EXPECT_EQ(one[0].data, Json("rules"));

    // Four items give two events. The bare 7 is not an object and is dropped silently, while
    // reboot is an object of unknown type and is logged, hence one line and not two.
    auto mixed = coreEventsFromData(
        Json::parse(R"([{"type":"dns","data":{}},7,{"type":"reboot","data":1},{"type":"log","data":{}}])"));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].type, CoreEventType::dns);
    EXPECT_EQ(mixed[1].type, CoreEventType::log);
    int unparsable = 0;
    // Searching from position 0 makes rfind a prefix test, and each match adds 1 to the count.
    for (const auto& line : log.lines())
        unparsable += line.rfind("[APP] Unable to parse Core event: ", 0) == 0;
    EXPECT_EQ(unparsable, 1);

    // Forgets the reboot line, so that the empty check below speaks only for null and for arrays
    // without objects.
    log.clear();
    EXPECT_TRUE(coreEventsFromData(nullptr).empty());
    EXPECT_TRUE(coreEventsFromData(Json::parse("[1,\"x\",null]")).empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(CoreEventsTest, EveryTypeReachesItsOperationInOrder) {
    Registered r;
    deliver(Json::parse(R"([
      {"type":"log","data":{"LogLevel":"warning","Payload":"first"}},
      {"type":"delay","data":{"name":"P","url":"u","value":12}},
      {"type":"request","data":{"id":"c1","start":"2024-01-01T00:00:00Z","metadata":{},"chains":[],"rule":"","rulePayload":""}},
      {"type":"requestTraffic","data":[{"id":"a","upload":12.9,"download":3},{"id":"b","upload":1,"download":1},{"id":"a","upload":5,"download":6}]},
      {"type":"dns","data":{"domain":"example.org","type":"A","time":"2024-01-01T00:00:00Z"}},
      {"type":"loaded","data":"proxies-a"},
      {"type":"crash","data":"core done"},
      {"type":"geoUpdate","data":{"type":"GEOIP","updating":true}},
      {"type":"geoUpdate","data":{"type":"ASN","updating":false,"skipped":true,"error":"offline"}},
      {"type":"routeChanged","data":{"core-epoch":2,"route-version":5}},
      {"type":"dialerLoop","data":"chain"}])"));
    EXPECT_TRUE(r.listener.seen.empty()); // delivery waits for the event loop
    ASSERT_TRUE(test::waitUntil([&] { return r.listener.seen.size() == 11; }));
    // Traffic is written as download/upload and merged by id. The second entry for a (5 up, 6
    // down) replaces the first, giving a=6/5.
    const std::vector<std::string> expected = {"log:first",
                                               "delay:P",
                                               "request:c1",
                                               "requestTraffic:a=6/5;b=1/1;",
                                               "dns:example.org",
                                               "loaded:proxies-a",
                                               "crash:core done",
                                               "geoUpdate:GEOIP,1,0,-",
                                               "geoUpdate:ASN,0,1,offline",
                                               "routeChanged:2,5",
                                               "dialerLoop:chain"};
    EXPECT_EQ(r.listener.seen, expected);
}

TEST(CoreEventsTest, ABadPayloadCostsOnlyThatEvent) {
    test::CaptureLog log;
    Registered r;
    deliver(Json::parse(
        R"([{"type":"log","data":"text"},{"type":"requestTraffic","data":[{"id":"a","download":1}]},
                            {"type":"requestTraffic","data":[{"id":"a","upload":12.9,"download":2}]},
                            {"type":"loaded","data":"ok"}])"));
    // Only two of the four events can arrive: the log event has text as its data, and the first
    // requestTraffic entry has no upload.
    ASSERT_TRUE(test::waitUntil([&] { return r.listener.seen.size() == 2; }));
    // The fractional upload 12.9 is cut to 12, not rounded to 13.
    EXPECT_EQ(r.listener.seen[0], "requestTraffic:a=2/12;");
    EXPECT_EQ(r.listener.seen[1], "loaded:ok");
    int failures = 0;
    for (const auto& line : log.lines()) {
        failures += line.rfind("[APP] Unable to dispatch Core event log: ", 0) == 0;
        failures += line.rfind("[APP] Unable to dispatch Core event requestTraffic: ", 0) == 0;
    }
    EXPECT_EQ(failures, 2);
}

TEST(CoreEventsTest, AListenerRemovedDuringDeliveryStillReceivesThatEvent) {
    Registered first;
    Registered second;
    // Cancels the second listener while event a is being delivered. It still gets a, but not b.
    first.listener.onFirst = [&] { second.registration.cancel(); };
    deliver(Json::parse(R"([{"type":"loaded","data":"a"},{"type":"loaded","data":"b"}])"));
    // Waiting for both events at the first listener proves that b has gone out before the second
    // listener's record is read.
    ASSERT_TRUE(test::waitUntil([&] { return first.listener.seen.size() == 2; }));
    EXPECT_EQ(second.listener.seen, std::vector<std::string>{"loaded:a"});
}

} // namespace
} // namespace orbelle
