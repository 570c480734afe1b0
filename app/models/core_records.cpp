/*
 * Supplies the custom readers, lookups and orderings behind the core's records. Some readers pass
 * over values they cannot use, while others turn them into read errors, so the choice of reader
 * decides whether one odd field fails its record. GroupList keeps its groups in a shared block
 * together with a name index, which the first search builds and later searches reuse.
 */
#include "app/models/core_records.h"

#include "app/common/clock.h"
#include "app/common/string_utils.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace orbelle {

void JsonCodec<Log>::read(const Json& in, Log& v) {
    if (!in.is_object()) rec::typeError(in, "Map");
    readRecordFields(in, v);
    // Set after the fields are read, so the time of decoding replaces any dateTime the input
    // carried.
    v.dateTime = showFull(appClock().now());
}

Log Log::app(std::string payload) {
    return Log{LogLevel::info, std::move(payload), showFull(appClock().now())};
}

// Whole values are written as JSON integers: 1024.0 becomes 1024, while 0.5 stays a double. The
// bound also keeps the cast in range; NaN and infinity fail the test and stay doubles.
void writeNumberAsReceived(Json& out, const double& v) {
    // Doubles hold every byte count below 2^53 exactly.
    if (std::trunc(v) == v && std::abs(v) < 9007199254740992.0)
        out = static_cast<std::int64_t>(v);
    else
        out = v;
}

std::string Traffic::trayTitle() const {
    return shortTraffic(up).show() + "/s\n" + shortTraffic(down).show() + "/s";
}

void readDnsModeSupported(const Json& in, std::optional<DnsMode>& v) {
    // Read into a local first, so a read that throws leaves v as it was.
    DnsMode mode{};
    readSupportedValue(in, mode);
    v = mode;
}

void readInitiatorLenient(const Json& in, std::optional<DnsQueryInitiator>& v) {
    // A value that is no string, or an unknown name, clears v instead of throwing.
    v = in.is_string() ? enumFromWire<DnsQueryInitiator>(in.get_ref<const std::string&>()) : std::nullopt;
}

std::vector<TrackerInfo> trackerInfosOf(const Json& data) {
    std::vector<TrackerInfo> out;
    if (!data.is_object()) return out;
    auto connections = data.find("connections");
    if (connections == data.end() || !connections->is_array()) return out;
    out.reserve(connections->size());
    for (const auto& item : *connections) {
        // Entries that are not objects are skipped, so the reserved size is an upper bound.
        if (!item.is_object()) continue;
        out.push_back(fromJson<TrackerInfo>(item));
    }
    return out;
}

void readGroupTypeParsed(const Json& in, GroupType& v) {
    if (!in.is_string()) rec::typeError(in, "String");
    const auto& text = in.get_ref<const std::string&>();
    // The parser's invalid_argument is translated so that a bad group type surfaces as a read
    // error like the wrong JSON type above.
    try {
        v = parseGroupType(text);
    } catch (const std::invalid_argument&) {
        throw JsonReadError({}, "\"" + text + "\" is not a group type");
    }
}

std::string Group::getCurrentSelectedName(std::string_view proxyName) const {
    // A computed group's own choice wins: with now "A" and proxyName "B" the answer is "A". The
    // argument counts only while now is absent or empty.
    if (isComputedSelected(type)) return now && !now->empty() ? *now : std::string(proxyName);
    // For other types the given name wins if it is a member, and an empty member list accepts any
    // name. Otherwise the answer falls back to now.
    const bool member = all.empty() || std::any_of(all.begin(), all.end(), [&](const Proxy& proxy) {
                            return proxy.name == proxyName;
                        });
    if (!proxyName.empty() && member) return std::string(proxyName);
    return now.value_or("");
}

// ---- GroupList --------------------------------------------------------------------------------

struct GroupList::Data {
    // Must not change once indexed: the index keys point into these names and its values are
    // positions in this vector.
    std::vector<Group> groups;
    mutable std::once_flag indexed;
    mutable std::unordered_map<std::string_view, std::size_t> index; // views into `groups`
};

namespace {
const std::vector<Group>& emptyGroups() {
    // Static because items() returns a reference, which must stay valid for a list without data.
    static const std::vector<Group> empty;
    return empty;
}
} // namespace

GroupList::GroupList() = default;

GroupList::GroupList(std::vector<Group> groups) {
    // An empty list keeps data_ null and allocates nothing, so each use of data_ has to allow for
    // null.
    if (groups.empty()) return;
    auto data = std::make_shared<Data>();
    data->groups = std::move(groups);
    data_ = std::move(data);
}

const std::vector<Group>& GroupList::items() const {
    return data_ ? data_->groups : emptyGroups();
}

const Group* GroupList::find(std::string_view name) const {
    if (!data_) return nullptr;
    const Data& data = *data_;
    // Several threads may search first at the same time: one builds the index while the others
    // wait, and after that it is only read.
    std::call_once(data.indexed, [&data] {
        data.index.reserve(data.groups.size());
        // A later group of the same name replaces an earlier one.
        for (std::size_t i = 0; i < data.groups.size(); ++i)
            data.index[data.groups[i].name] = i;
    });
    auto it = data.index.find(name);
    return it == data.index.end() ? nullptr : &data.groups[it->second];
}

bool GroupList::operator==(const GroupList& other) const {
    // Lists sharing one block are equal without comparing their groups.
    return data_ == other.data_ || items() == other.items();
}

int DelayState::compareTo(const DelayState& other) const {
    // Lower ranks sort first: positive delays, then 0, then -1, then the other negatives. So 80
    // comes before 200, 200 before 0, and 0 before -1.
    auto rank = [](std::int64_t d) { return d > 0 ? 0 : d == 0 ? 1 : d == -1 ? 2 : 3; };
    const int a = rank(delay), b = rank(other.delay);
    if (a != b) return a < b ? -1 : 1;
    if (delay != other.delay) return delay < other.delay ? -1 : 1;
    // At equal delays, the state with group set comes first.
    if (group == other.group) return 0;
    return group ? -1 : 1;
}

} // namespace orbelle

namespace orbelle {
ORBELLE_RECORD_CODEC(CoreEvent)
ORBELLE_RECORD_CODEC(Log)
ORBELLE_RECORD_CODEC(Traffic)
ORBELLE_RECORD_CODEC(Metadata)
ORBELLE_RECORD_CODEC(TrackerInfo)
ORBELLE_RECORD_CODEC(DnsQuery)
ORBELLE_RECORD_CODEC(Group)
ORBELLE_RECORD_CODEC(Delay)
ORBELLE_RECORD_CODEC(DelayState)
ORBELLE_RECORD_CODEC(RouteSnapshot)
ORBELLE_RECORD_CODEC(ProxiesData)
} // namespace orbelle
