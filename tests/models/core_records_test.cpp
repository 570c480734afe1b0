/*
 * Checks the records exchanged with the core: events, logs, traffic, connections, DNS queries,
 * delays, groups and the proxy snapshot. Most tests decode a JSON literal, compare fields and then
 * look at the encoded text, a round trip or the exact error message. The rest cover logic on the
 * decoded values, namely which member of a group counts as selected, how groups are found by name
 * and how delays are ordered. Log records depend on the current time, so their test puts a fake
 * clock in place before decoding.
 */
#include "app/common/string_utils.h"
#include "app/models/core_records.h"
#include "tests/support/fake_clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace orbelle {
namespace {

// The defaults let a test name only what matters to it. Leaving out now differs from passing an
// empty string: the first means no value, the second a value that is empty.
Group makeCoreGroup(std::string name, GroupType type = GroupType::Selector, std::vector<Proxy> all = {},
                    std::optional<std::string> now = std::nullopt, std::string icon = "") {
    Group g;
    g.name = std::move(name);
    g.type = type;
    g.all = std::move(all);
    g.now = std::move(now);
    g.icon = std::move(icon);
    return g;
}

// Returns the message of the JsonReadError, so tests can compare the whole text. A decode that
// succeeds gives "<no error>", which makes the comparison fail with a readable value.
template <class T> std::string readError(const char* text) {
    try {
        fromJson<T>(Json::parse(text));
    } catch (const JsonReadError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(CoreEvent, ReadsTypeAndData) {
    CoreEvent e = fromJson<CoreEvent>(Json::parse(R"({"type": "routeChanged", "data": {"core-epoch": 2}})"));
    EXPECT_EQ(e.type, CoreEventType::routeChanged);
    // The data stays raw JSON in the event and is decoded in a second step, according to the type.
    // The missing route version reads as 0.
    EXPECT_EQ(fromJson<RouteSnapshot>(e.data), (RouteSnapshot{2, 0}));
    EXPECT_TRUE(fromJson<CoreEvent>(Json::parse(R"({"type": "loaded"})")).data.is_null());
    // The message starts with the key and lists the supported names in order, so a new event type
    // also changes this text.
    EXPECT_EQ(readError<CoreEvent>(R"({"type": "tick"})"),
              "type: \"tick\" is not one of the supported values: log, delay, request, requestTraffic, dns, "
              "loaded, "
              "crash, geoUpdate, routeChanged, dialerLoop");
    EXPECT_EQ(readError<CoreEvent>(R"({"data": 1})"), "type: required key is missing");
}

TEST(Log, StampsTheDecodeTime) {
    // Must exist before the first decode, because the log record takes its time from this clock.
    test::FakeClock clock;
    const std::string now = showFull(clock.now());
    Log log = fromJson<Log>(Json::parse(R"({"Payload": "hello", "dateTime": "1999-01-01 00:00:00"})"));
    // The dateTime in the document is ignored in favor of the current time, and a missing LogLevel
    // reads as info.
    EXPECT_EQ(log, (Log{LogLevel::info, "hello", now}));
    // The form is that of "1999-01-01 00:00:00": ten characters for the date, one space and eight
    // for the time.
    EXPECT_EQ(log.dateTime.size(), 19u);
    // A number would be the wrong type for dateTime, but the key is not looked at, so no error
    // arises.
    EXPECT_EQ(fromJson<Log>(Json::parse(R"({"LogLevel": "warning", "dateTime": 5})")).logLevel,
              LogLevel::warning);
    EXPECT_EQ(readError<Log>(R"({"LogLevel": "trace"})"),
              "LogLevel: \"trace\" is not one of the supported values: debug, info, warning, error, silent");
    EXPECT_EQ(Log::app("mine"), (Log{LogLevel::info, "mine", now}));
    // The time is written out even though reading ignores it; a log that is encoded and decoded
    // again therefore gets a new time.
    EXPECT_EQ(toJson(log).dump(), R"({"LogLevel":"info","Payload":"hello","dateTime":")" + now + "\"}");
}

TEST(Traffic, KeepsNumbersAsReceived) {
    Traffic t = fromJson<Traffic>(Json::parse(R"({"up": 1.5})"));
    EXPECT_EQ(t, (Traffic{1.5, 0}));
    // Fractions survive, and whole numbers are written without a decimal point: 0 and not 0.0.
    EXPECT_EQ(toJson(t).dump(), R"({"up":1.5,"down":0})");
    EXPECT_EQ(toJson(Traffic{2048, 3}).dump(), R"({"up":2048,"down":3})");
    // Two lines, upload first, each with its own unit and "/s".
    EXPECT_EQ((Traffic{2048, 3}).trayTitle(),
              shortTraffic(2048).show() + "/s\n" + shortTraffic(3).show() + "/s");
    EXPECT_EQ((TrafficShow{"1.5", "KB"}).show(), "1.5KB");
}

// Shared by the connection tests, which rely on the fraction in upload and on downloadSpeed being
// absent. Changing either here changes what they check.
constexpr const char* kConnection = R"({
    "id": "c1", "upload": 10.7, "download": 20, "start": "2024-03-01T10:00:00.000Z",
    "metadata": {"network": "tcp", "host": "example.org", "destinationPort": "443", "dnsMode": "fake-ip",
                 "sourceGeoIP": ["LAN"], "uid": 501, "mitm": true},
    "chains": ["Node", "Proxy"], "rule": "Match", "rulePayload": "", "uploadSpeed": 5})";

TEST(TrackerInfo, ReadsAConnection) {
    TrackerInfo info = fromJson<TrackerInfo>(Json::parse(kConnection));
    EXPECT_EQ(info.id, "c1");
    // Byte counts are cut to whole numbers, so 10.7 becomes 10.
    EXPECT_EQ(info.upload, 10);
    EXPECT_EQ(info.start, parseIso8601("2024-03-01T10:00:00Z"));
    EXPECT_EQ(info.metadata.host, "example.org");
    EXPECT_EQ(info.metadata.destinationPort, "443");
    EXPECT_EQ(info.metadata.dnsMode, DnsMode::fakeIp);
    EXPECT_EQ(info.metadata.sourceGeoIP, std::vector<std::string>{"LAN"});
    EXPECT_EQ(info.metadata.uid, 501);
    EXPECT_TRUE(info.metadata.mitm);
    EXPECT_EQ(info.chains, (std::vector<std::string>{"Node", "Proxy"}));
    EXPECT_EQ(info.uploadSpeed, 5);
    EXPECT_FALSE(info.downloadSpeed.has_value()); // not 0
    // The round trip starts from the decoded record, whose upload is already 10, and must also
    // keep the missing download speed missing.
    EXPECT_EQ(fromJson<TrackerInfo>(toJson(info)), info);
}

TEST(TrackerInfo, RejectsMalformedConnections) {
    // Parses the literal anew on each call, so exactly one key is missing from an otherwise
    // complete connection.
    auto without = [](const char* key) {
        Json j = Json::parse(kConnection);
        j.erase(key);
        return j;
    };
    for (const char* key : {"id", "start", "metadata", "chains", "rule", "rulePayload"})
        EXPECT_THROW(fromJson<TrackerInfo>(without(key)), JsonReadError) << key;
    Json badStart = Json::parse(kConnection);
    badStart["start"] = "yesterday";
    EXPECT_THROW(fromJson<TrackerInfo>(badStart), JsonReadError);
    Json badChain = Json::parse(kConnection);
    badChain["chains"] = Json::parse(R"(["a", 2])");
    EXPECT_THROW(fromJson<TrackerInfo>(badChain), JsonReadError);
    Json badMode = Json::parse(kConnection);
    // The accepted spelling has a hyphen, fake-ip. An unknown mode rejects the whole connection
    // even though it sits in the nested metadata.
    badMode["metadata"]["dnsMode"] = "fakeip";
    EXPECT_THROW(fromJson<TrackerInfo>(badMode), JsonReadError);
}

TEST(TrackerInfo, ConnectionListResult) {
    // A result that is a list, null, or an object without a usable connections list counts as
    // having no connections and does not throw.
    EXPECT_TRUE(trackerInfosOf(Json::parse(R"([1, 2])")).empty());
    EXPECT_TRUE(trackerInfosOf(Json()).empty());
    EXPECT_TRUE(trackerInfosOf(Json::parse(R"({"total": 3})")).empty());
    EXPECT_TRUE(trackerInfosOf(Json::parse(R"({"connections": null})")).empty());
    Json data = Json::object();
    // Elements that are not objects, like the 1 here, are skipped.
    data["connections"] = Json::array({1, Json::parse(kConnection)});
    auto infos = trackerInfosOf(data);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].id, "c1");
    // An object with missing keys is not skipped: it makes the whole call throw, and the good
    // connection before it is lost too.
    data["connections"].push_back(Json::parse(R"({"id": "broken"})"));
    EXPECT_THROW(trackerInfosOf(data), JsonReadError);
}

TEST(DnsQuery, ReadsAQuery) {
    DnsQuery q = fromJson<DnsQuery>(Json::parse(
        R"({"domain": "a.org", "type": "AAAA", "initiator": "kernel", "answers": ["::1"], "delay": 3.2,
            "time": "2024-03-01T10:00:00Z"})"));
    EXPECT_EQ(q.domain, "a.org");
    // The unknown initiator "kernel" reads as no value instead of failing, unlike the unknown
    // event type or log level above.
    EXPECT_FALSE(q.initiator.has_value());
    EXPECT_EQ(q.answers, std::vector<std::string>{"::1"});
    // The delay is cut to a whole number, 3.2 to 3.
    EXPECT_EQ(q.delay, 3);
    EXPECT_FALSE(q.cached);
    EXPECT_EQ(fromJson<DnsQuery>(Json::parse(R"({"domain": "a", "type": "A", "initiator": "rule",
                                                 "time": "2024-03-01T10:00:00Z"})"))
                  .initiator,
              DnsQueryInitiator::rule);
    EXPECT_EQ(readError<DnsQuery>(R"({"domain": "a", "type": "A"})"), "time: required key is missing");
    EXPECT_EQ(readError<DnsQuery>(R"({"domain": "a", "type": "A", "time": "soon"})"),
              "time: invalid date-time \"soon\"");
    EXPECT_EQ(fromJson<DnsQuery>(toJson(q)), q);
}

TEST(Delay, ReadsAMeasurement) {
    EXPECT_EQ(fromJson<Delay>(Json::parse(R"({"name": "N", "url": "u", "value": 120.9})")),
              (Delay{"N", "u", 120}));
    // A missing value stays absent, which keeps "not measured" apart from a delay of 0.
    EXPECT_FALSE(fromJson<Delay>(Json::parse(R"({"name": "N", "url": "u"})")).value.has_value());
    EXPECT_THROW(fromJson<Delay>(Json::parse(R"({"name": "N"})")), JsonReadError);
}

TEST(Group, ReadsTheCoreForm) {
    Group g = fromJson<Group>(Json::parse(
        R"({"name": "Auto", "type": "URLTEST", "now": "a", "all": [{"name": "a", "type": "Shadowsocks"}],
            "testUrl": "http://t"})"));
    // The type is matched without regard to case, so URLTEST is accepted. Writing uses the form
    // url-test, and the round trip below shows that this form is read as well.
    EXPECT_EQ(g.type, GroupType::URLTest);
    EXPECT_EQ(g.all, (std::vector<Proxy>{{"a", "Shadowsocks", std::nullopt, std::nullopt}}));
    EXPECT_EQ(g.icon, "");
    EXPECT_FALSE(g.hidden.has_value());
    EXPECT_EQ(toJson(g)["type"], "url-test");
    EXPECT_EQ(fromJson<Group>(toJson(g)), g);
    EXPECT_THROW(fromJson<Group>(Json::parse(R"({"name": "S", "type": "smart"})")), JsonReadError);
    EXPECT_THROW(fromJson<Group>(Json::parse(R"({"type": "select"})")), JsonReadError);
    // A single member without a type rejects the whole group.
    EXPECT_THROW(fromJson<Group>(Json::parse(R"({"name": "S", "type": "select", "all": [{"name": "x"}]})")),
                 JsonReadError);
}

TEST(Group, CurrentSelectedName) {
    auto member = [](const char* name) { return Proxy{name, "Direct", std::nullopt, std::nullopt}; };
    Group fallback = makeCoreGroup("F", GroupType::Fallback, {member("A"), member("B")}, "");
    // For a fallback group, an empty now gives way to the name passed in; once now is set, it wins
    // over that name.
    EXPECT_EQ(fallback.getCurrentSelectedName("B"), "B");
    fallback.now = "A";
    EXPECT_EQ(fallback.getCurrentSelectedName("B"), "A");

    Group emptySelect = makeCoreGroup("S", GroupType::Selector, {}, "X");
    // A selector without members cannot check the name, so it accepts whatever is passed. Only an
    // empty name falls back to now.
    EXPECT_EQ(emptySelect.getCurrentSelectedName("anything"), "anything");
    EXPECT_EQ(emptySelect.getCurrentSelectedName(""), "X");

    Group select = makeCoreGroup("S", GroupType::Selector, {member("A"), member("C")}, "C");
    // With members present, the passed name counts only if it is one of them: B is not, so now
    // gives C, while A is and wins over now.
    EXPECT_EQ(select.getCurrentSelectedName("B"), "C");
    EXPECT_EQ(select.getCurrentSelectedName("A"), "A");
    select.now.reset();
    // B is not a member and there is no now to fall back on, so the result is empty.
    EXPECT_EQ(select.getCurrentSelectedName("B"), "");
}

TEST(GroupList, LooksUpByNameLaterWins) {
    GroupList groups{makeCoreGroup("G", GroupType::Selector, {}, {}, "first"), makeCoreGroup("H"),
                     makeCoreGroup("G", GroupType::Selector, {}, {}, "second")};
    ASSERT_NE(getGroup(groups, "G"), nullptr);
    EXPECT_EQ(getGroup(groups, "G")->icon, "second");
    // Compares addresses: the result points into the list's own storage and is not a copy. It must
    // not be used after the last list sharing that storage is gone.
    EXPECT_EQ(getGroup(groups, "H"), &groups[1]);
    EXPECT_EQ(getGroup(groups, "missing"), nullptr);
    EXPECT_EQ(getGroup(GroupList{}, "G"), nullptr);

    // Copies share the list and its index; equality is element-wise.
    GroupList copy = groups;
    EXPECT_EQ(getGroup(copy, "H"), getGroup(groups, "H"));
    EXPECT_EQ(GroupList(groups.items()), groups);
    EXPECT_NE(GroupList({makeCoreGroup("G")}), groups);
}

TEST(DelayState, Ordering) {
    std::vector<DelayState> states = {{0, false},  {120, false}, {-1, false}, {80, false},
                                      {-2, false}, {0, true},    {80, true}};
    std::stable_sort(states.begin(), states.end());
    // Measured delays come first in ascending order, then 0, then the negative values. At the same
    // delay the state with true goes ahead, as 80 and 0 show.
    EXPECT_EQ(states,
              (std::vector<DelayState>{
                  {80, true}, {80, false}, {120, false}, {0, true}, {0, false}, {-1, false}, {-2, false}}));
    EXPECT_EQ((DelayState{5, true}).compareTo({5, true}), 0);
    // By number alone -1 would come after -7, but it is placed before it. The pair -9 and -7 below
    // keeps its numeric order.
    EXPECT_LT((DelayState{-1, false}).compareTo({-7, false}), 0);
    EXPECT_LT((DelayState{-9, false}).compareTo({-7, false}), 0);
}

TEST(ProxiesData, RequiresBothKeys) {
    ProxiesData d =
        fromJson<ProxiesData>(Json::parse(R"({"proxies": {"a": {"type": "Direct"}}, "all": ["a"]})"));
    EXPECT_EQ(d.all, std::vector<std::string>{"a"});
    // The proxies stay raw JSON under their names; they are not decoded into records at this
    // stage.
    EXPECT_EQ(d.proxies.at("a")["type"], "Direct");
    EXPECT_THROW(fromJson<ProxiesData>(Json::parse(R"({"all": []})")), JsonReadError);
    // An object in place of the list is refused, even though it is empty.
    EXPECT_THROW(fromJson<ProxiesData>(Json::parse(R"({"proxies": {}, "all": {}})")), JsonReadError);
    EXPECT_EQ(toJson(RouteSnapshot{3, 4}).dump(), R"({"core-epoch":3,"route-version":4})");
}

} // namespace
} // namespace orbelle
