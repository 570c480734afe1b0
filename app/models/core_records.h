// What the proxy core reports while it runs: pushed events, log lines, traffic, connections, DNS
// queries, delays, routing changes and the proxy list, plus the groups shown from that list.
// The JSON keys are the core's own; readers accept exactly them.
#pragma once

#include "app/enum/app_enum.h"
#include "app/enum/enum.h"
#include "app/models/proxy_group.h"
#include "app/models/record.h"
#include "app/models/traffic_show.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// Reads a wire name and rejects any other text with the list of supported values.
template <TabledEnum E> void readSupportedValue(const Json& in, E& v) {
    if (!in.is_string()) rec::typeError(in, "String");
    const auto& text = in.get_ref<const std::string&>();
    if (auto found = enumFromWire<E>(text)) {
        v = *found;
        return;
    }
    std::string values;
    for (const auto& e : enumEntries<E>()) {
        if (!values.empty()) values += ", ";
        values += e.wireOrName();
    }
    throw JsonReadError({}, "\"" + text + "\" is not one of the supported values: " + values);
}

struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    Json data; // shape depends on the type
    bool operator==(const CoreEvent&) const = default;
};
ORBELLE_RECORD(CoreEvent, ORBELLE_FIELD(type).required().readWith(readSupportedValue<CoreEventType>),
               ORBELLE_FIELD(data))

struct Log {
    LogLevel logLevel = LogLevel::info;
    std::string payload;
    std::string dateTime; // local time of decoding, "YYYY-MM-DD HH:MM:SS"
    bool operator==(const Log&) const = default;

    // A line of the application's own, stamped now.
    static Log app(std::string payload);
};
ORBELLE_RECORD(Log, ORBELLE_FIELD(logLevel).key("LogLevel").readWith(readSupportedValue<LogLevel>),
               ORBELLE_FIELD(payload).key("Payload"),
               ORBELLE_FIELD(dateTime).readWith([](const Json&, std::string&) {}))

// The incoming "dateTime" is ignored: a line is stamped when it is decoded.
template <> struct JsonCodec<Log> {
    static void write(Json& out, const Log& v) { orbelleRecordWrite(out, v); }
    static void read(const Json& in, Log& v);
    static void text(std::string& out, const Log& v) { orbelleRecordText(out, v); }
};

// Integral amounts stay integers on the way out, fractions stay fractions.
void writeNumberAsReceived(Json& out, const double& v);

struct Traffic {
    double up = 0;
    double down = 0;
    bool operator==(const Traffic&) const = default;

    // "<up>/s\n<down>/s" for the tray's title.
    std::string trayTitle() const;
};
ORBELLE_RECORD(Traffic, ORBELLE_FIELD(up).writeWith(writeNumberAsReceived),
               ORBELLE_FIELD(down).writeWith(writeNumberAsReceived))

struct Metadata {
    std::int64_t uid = 0;
    std::string network;
    std::string sourceIP;
    std::string sourcePort;
    std::string destinationIP;
    std::string destinationPort;
    std::string host;
    std::optional<DnsMode> dnsMode;
    std::string process;
    std::string processPath;
    std::string remoteDestination;
    std::vector<std::string> sourceGeoIP;
    std::vector<std::string> destinationGeoIP;
    std::string destinationIPASN;
    std::string sourceIPASN;
    std::string specialRules;
    std::string specialProxy;
    bool mitm = false;
    bool mitmRefused = false;
    bool operator==(const Metadata&) const = default;
};
void readDnsModeSupported(const Json& in, std::optional<DnsMode>& v);
ORBELLE_RECORD(Metadata, ORBELLE_FIELD(uid), ORBELLE_FIELD(network), ORBELLE_FIELD(sourceIP),
               ORBELLE_FIELD(sourcePort), ORBELLE_FIELD(destinationIP), ORBELLE_FIELD(destinationPort),
               ORBELLE_FIELD(host), ORBELLE_FIELD(dnsMode).readWith(readDnsModeSupported),
               ORBELLE_FIELD(process), ORBELLE_FIELD(processPath), ORBELLE_FIELD(remoteDestination),
               ORBELLE_FIELD(sourceGeoIP), ORBELLE_FIELD(destinationGeoIP), ORBELLE_FIELD(destinationIPASN),
               ORBELLE_FIELD(sourceIPASN), ORBELLE_FIELD(specialRules), ORBELLE_FIELD(specialProxy),
               ORBELLE_FIELD(mitm), ORBELLE_FIELD(mitmRefused))

// One live connection.
struct TrackerInfo {
    std::string id;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    DateTime start{};
    Metadata metadata;
    std::vector<std::string> chains;
    std::string rule;
    std::string rulePayload;
    std::optional<std::int64_t> downloadSpeed;
    std::optional<std::int64_t> uploadSpeed;
    bool operator==(const TrackerInfo&) const = default;
};
ORBELLE_RECORD(TrackerInfo, ORBELLE_FIELD(id).required(), ORBELLE_FIELD(upload), ORBELLE_FIELD(download),
               ORBELLE_FIELD(start).required(), ORBELLE_FIELD(metadata).required(),
               ORBELLE_FIELD(chains).required(), ORBELLE_FIELD(rule).required(),
               ORBELLE_FIELD(rulePayload).required(), ORBELLE_FIELD(downloadSpeed),
               ORBELLE_FIELD(uploadSpeed))

// The connection-list result: elements of "connections" that are objects; a malformed one throws.
std::vector<TrackerInfo> trackerInfosOf(const Json& data);

struct DnsQuery {
    std::string domain;
    std::string type;
    std::optional<DnsQueryInitiator> initiator; // an unknown name reads as none
    std::string upstream;
    bool cached = false;
    std::vector<std::string> answers;
    std::string rcode;
    std::string error;
    std::int64_t delay = 0;
    DateTime time{};
    bool operator==(const DnsQuery&) const = default;
};
void readInitiatorLenient(const Json& in, std::optional<DnsQueryInitiator>& v);
ORBELLE_RECORD(DnsQuery, ORBELLE_FIELD(domain).required(), ORBELLE_FIELD(type).required(),
               ORBELLE_FIELD(initiator).readWith(readInitiatorLenient), ORBELLE_FIELD(upstream),
               ORBELLE_FIELD(cached), ORBELLE_FIELD(answers), ORBELLE_FIELD(rcode), ORBELLE_FIELD(error),
               ORBELLE_FIELD(delay), ORBELLE_FIELD(time).required())

// One proxy group as the application shows it.
struct Group {
    GroupType type = GroupType::Selector;
    std::vector<Proxy> all;
    std::optional<std::string> now;
    std::optional<bool> hidden;
    std::optional<std::string> testUrl;
    std::string icon;
    std::string name;
    bool operator==(const Group&) const = default;

    // The member to show as selected, given the selection the user stored for this group.
    std::string getCurrentSelectedName(std::string_view proxyName) const;
};
// Both "url-test" and the core's "URLTest", any case.
void readGroupTypeParsed(const Json& in, GroupType& v);
ORBELLE_RECORD(Group, ORBELLE_FIELD(type).required().readWith(readGroupTypeParsed), ORBELLE_FIELD(all),
               ORBELLE_FIELD(now), ORBELLE_FIELD(hidden), ORBELLE_FIELD(testUrl), ORBELLE_FIELD(icon),
               ORBELLE_FIELD(name).required())

// An immutable list of groups, cheap to copy. Lookups by name use an index built on the first
// lookup; the index belongs to the list and is released with it.
class GroupList {
public:
    GroupList();
    GroupList(std::vector<Group> groups);
    GroupList(std::initializer_list<Group> groups) : GroupList(std::vector<Group>(groups)) {}

    const std::vector<Group>& items() const;
    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const Group& operator[](std::size_t i) const { return items()[i]; }
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }

    // The last group named `name`, or null; valid while this list (or a copy of it) lives.
    const Group* find(std::string_view name) const;

    bool operator==(const GroupList& other) const;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

inline const Group* getGroup(const GroupList& groups, std::string_view name) {
    return groups.find(name);
}

template <> struct JsonCodec<GroupList> {
    static void write(Json& out, const GroupList& v) { JsonCodec<std::vector<Group>>::write(out, v.items()); }
    static void read(const Json& in, GroupList& v) { v = GroupList(fromJson<std::vector<Group>>(in)); }
    static void text(std::string& out, const GroupList& v) {
        JsonCodec<std::vector<Group>>::text(out, v.items());
    }
};

struct Delay {
    std::string name;
    std::string url;
    std::optional<std::int64_t> value; // milliseconds
    bool operator==(const Delay&) const = default;
};
ORBELLE_RECORD(Delay, ORBELLE_FIELD(name).required(), ORBELLE_FIELD(url).required(), ORBELLE_FIELD(value))

// Sort key of a shown delay: positive delays first (smallest first), then untested (0), then -1,
// then other values; on equal delays a group comes first.
struct DelayState {
    std::int64_t delay = 0;
    bool group = false;
    bool operator==(const DelayState&) const = default;

    int compareTo(const DelayState& other) const;
    bool operator<(const DelayState& other) const { return compareTo(other) < 0; }
};
ORBELLE_RECORD(DelayState, ORBELLE_FIELD(delay), ORBELLE_FIELD(group))

struct RouteSnapshot {
    std::int64_t coreEpoch = 0;
    std::int64_t routeVersion = 0;
    bool operator==(const RouteSnapshot&) const = default;
};
ORBELLE_RECORD(RouteSnapshot, ORBELLE_FIELD(coreEpoch).key("core-epoch"),
               ORBELLE_FIELD(routeVersion).key("route-version"))

// The proxy-list result: every proxy and group by name, as raw objects, and the names in order.
struct ProxiesData {
    std::map<std::string, Json> proxies;
    std::vector<std::string> all;
    bool operator==(const ProxiesData&) const = default;
};
ORBELLE_RECORD(ProxiesData, ORBELLE_FIELD(proxies).required(), ORBELLE_FIELD(all).required())

} // namespace orbelle
