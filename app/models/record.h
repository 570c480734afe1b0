// The records toolkit: one field list per record gives its text form and its JSON reader and writer.
//
//   struct Traffic {
//       std::int64_t up = 0;          // defaults are the record's defaults
//       std::int64_t down = 0;
//       bool operator==(const Traffic&) const = default;
//   };
//   ORBELLE_RECORD(Traffic, ORBELLE_FIELD(up), ORBELLE_FIELD(down).key("Down").required())
//
//   toJson(t)           -> {"up": 0, "Down": 0}       (every key, declaration order)
//   fromJson<Traffic>(j) -> throws JsonReadError when a required key is missing or a type is wrong;
//                          optional keys missing or null keep the default; integers take any number's
//                          integer part; DateTime travels as ISO-8601 text
//   toString(t)         -> "Traffic(up: 0, down: 0)"; fields marked .secret() print "***"
//   ORBELLE_RECORD_CODEC(Traffic) in the record's .cpp compiles those three once for every user
//   .readWith(fn) / .writeWith(fn) give one field its own rule (fn: a captureless lambda); .omitNull()
//   leaves a null optional out of the written JSON
//
// The macro goes in the record's own namespace (it is found by argument-dependent lookup).
// A type with its own JSON shape specialises orbelle::JsonCodec<T> (read, write, text).
#pragma once

#include "app/common/date_time.h"
#include "app/common/json.h"
#include "app/common/number_text.h"
#include "app/enum/enum_table.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace orbelle {

using Json = nlohmann::ordered_json;

// A JSON document that does not have the shape a record needs. `path` names the key ("a.b[2]").
class JsonReadError : public std::runtime_error {
public:
    JsonReadError(std::string path, const std::string& problem)
        : std::runtime_error(path.empty() ? problem : path + ": " + problem), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

namespace rec {

enum FieldFlag : unsigned { kRequired = 1u, kSecret = 2u, kOmitNull = 4u };

template <class C, class M> struct Field {
    using Class = C;
    using Member = M;
    using ReadFn = void (*)(const Json&, M&);
    using WriteFn = void (*)(Json&, const M&);
    std::string_view name; // the member's name, used in the text form
    std::string_view jsonKey;
    M C::*ptr;
    unsigned flags = 0;
    ReadFn readFn = nullptr;   // replaces JsonCodec<M>::read for this field (a present, non-null value)
    WriteFn writeFn = nullptr; // replaces JsonCodec<M>::write for this field

    constexpr Field withFlag(unsigned flag) const {
        Field f = *this;
        f.flags |= flag;
        return f;
    }
    constexpr Field key(std::string_view k) const {
        Field f = *this;
        f.jsonKey = k;
        return f;
    }
    constexpr Field required() const { return withFlag(kRequired); }
    constexpr Field secret() const { return withFlag(kSecret); }
    // A field-specific reading rule, e.g. a clamp: .readWith([](const Json& j, int& v) { ... }).
    constexpr Field readWith(ReadFn fn) const {
        Field f = *this;
        f.readFn = fn;
        return f;
    }
    constexpr Field writeWith(WriteFn fn) const {
        Field f = *this;
        f.writeFn = fn;
        return f;
    }
    // Leave the key out of the written JSON when the value is null (std::nullopt).
    constexpr Field omitNull() const { return withFlag(kOmitNull); }
};

template <class C, class M> constexpr Field<C, M> field(std::string_view name, M C::*ptr) {
    return Field<C, M>{name, name, ptr, 0, nullptr, nullptr};
}

template <class Tuple> struct RecordDesc {
    std::string_view name;
    Tuple fields;
};
template <class Tuple> RecordDesc(std::string_view, Tuple) -> RecordDesc<Tuple>;

} // namespace rec

// Asks for the declaration ORBELLE_RECORD gives every record, never for its field list: a user of
// a record does not instantiate the list.
template <class T>
concept Record = requires(std::string& out, const T& v) {
    orbelleRecordText(out, v);
};

template <class T> struct JsonCodec; // specialised below and by records with their own shape

namespace rec {
// Whether a value of type M has a JSON writer or reader (containers pass on their element's).
template <class M>
concept FieldWritable = requires(Json& j, const M& m) {
    JsonCodec<M>::write(j, m);
};
template <class M>
concept FieldReadable = requires(const Json& j, M& m) {
    JsonCodec<M>::read(j, m);
};

const char* jsonTypeName(const Json& j);
[[noreturn]] void typeError(const Json& j, const char* expected);
// The same error naming the key that held the value ("price: type 'String' is not ...").
[[noreturn]] void typeError(std::string_view key, const Json& j, const char* expected);
// A value nested past the bound of documents from outside (kJsonMaxDepth) is damage: refused with
// a JsonReadError before anything copies or walks it recursively.
void requireBoundedDepth(const Json& j);
// A field that must be a map, read by its record's own reader (which keeps what it can):
// ORBELLE_FIELD(dns).readWith(rec::readMapWith<&Dns::safeDnsFromJson>).
template <auto decode, class T> void readMapWith(const Json& json, T& v) {
    if (!json.is_object()) typeError(json, "Map");
    v = decode(json);
}
} // namespace rec

// A JSON number truncated toward zero; none for any other value and for a number past 64 bits.
std::optional<std::int64_t> jsonTruncatedInt(const Json& v);

// ---- scalar codecs ----------------------------------------------------------------------------

template <> struct JsonCodec<bool> {
    static void write(Json& out, bool v) { out = v; }
    static void read(const Json& in, bool& v) {
        if (!in.is_boolean()) rec::typeError(in, "bool");
        v = in.get<bool>();
    }
    static void text(std::string& out, bool v) { out += v ? "true" : "false"; }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct JsonCodec<I> {
    static void write(Json& out, I v) { out = v; }
    static void read(const Json& in, I& v) {
        if (in.is_number_integer() || in.is_number_unsigned()) {
            v = in.is_number_unsigned() ? static_cast<I>(in.get<std::uint64_t>())
                                        : static_cast<I>(in.get<std::int64_t>());
        } else if (in.is_number_float()) {
            const long double d = std::trunc(static_cast<long double>(in.get<double>()));
            // Out of range is damage, not a value: the cast would be undefined.
            if (!std::isfinite(d) || d < static_cast<long double>(std::numeric_limits<I>::min()) ||
                d > static_cast<long double>(std::numeric_limits<I>::max()))
                rec::typeError(in, "int");
            v = static_cast<I>(d);
        } else {
            rec::typeError(in, "int");
        }
    }
    static void text(std::string& out, I v) { out += std::to_string(v); }
};

template <class F>
requires std::is_floating_point_v<F>
struct JsonCodec<F> {
    static void write(Json& out, F v) { out = static_cast<double>(v); }
    static void read(const Json& in, F& v) {
        if (!in.is_number()) rec::typeError(in, "double");
        v = static_cast<F>(in.get<double>());
    }
    static void text(std::string& out, F v) { appendRecordDouble(out, static_cast<double>(v)); }
};

template <> struct JsonCodec<std::string> {
    static void write(Json& out, const std::string& v) { out = v; }
    static void read(const Json& in, std::string& v) {
        if (!in.is_string()) rec::typeError(in, "String");
        v = in.get_ref<const std::string&>();
    }
    static void text(std::string& out, const std::string& v) { out += v; }
};

template <> struct JsonCodec<Json> {
    static void write(Json& out, const Json& v) { out = v; }
    static void read(const Json& in, Json& v) { v = in; }
    static void text(std::string& out, const Json& v) { out += v.dump(); }
};

template <> struct JsonCodec<DateTime> {
    static void write(Json& out, DateTime v) { out = toIso8601(v); }
    static void read(const Json& in, DateTime& v) {
        if (!in.is_string()) rec::typeError(in, "DateTime");
        auto parsed = parseIso8601(in.get_ref<const std::string&>());
        if (!parsed) throw JsonReadError({}, "invalid date-time \"" + in.get<std::string>() + "\"");
        v = *parsed;
    }
    static void text(std::string& out, DateTime v) { out += toDisplayText(v); }
};

template <TabledEnum E> struct JsonCodec<E> {
    static void write(Json& out, E v) { out = std::string(enumJsonByWire<E>() ? enumWire(v) : enumName(v)); }
    static void read(const Json& in, E& v) {
        if (!in.is_string()) rec::typeError(in, "String");
        const auto& s = in.get_ref<const std::string&>();
        // Only the declared JSON form is accepted: a name where a wire value is expected is damage.
        auto found = enumJsonByWire<E>() ? enumFromWire<E>(s) : enumFromName<E>(s);
        if (!found)
            throw JsonReadError({}, "\"" + s + "\" is not a value of " + std::string(enumTypeName<E>()));
        v = *found;
    }
    static void text(std::string& out, E v) {
        out += enumTypeName<E>();
        out += '.';
        out += enumName(v);
    }
};

// ---- containers -------------------------------------------------------------------------------

template <class T> struct JsonCodec<std::optional<T>> {
    static void write(Json& out, const std::optional<T>& v) requires rec::FieldWritable<T> {
        if (v)
            JsonCodec<T>::write(out, *v);
        else
            out = nullptr;
    }
    static void read(const Json& in, std::optional<T>& v) requires rec::FieldReadable<T> {
        if (in.is_null()) {
            v.reset();
            return;
        }
        T value{};
        JsonCodec<T>::read(in, value);
        v = std::move(value);
    }
    static void text(std::string& out, const std::optional<T>& v) {
        if (v)
            JsonCodec<T>::text(out, *v);
        else
            out += "null";
    }
};

namespace rec {
// The items of a list or a set as a JSON array, each by its own codec.
template <class T, class Range> void writeItems(Json& out, const Range& items) {
    out = Json::array();
    for (const auto& item : items) {
        Json j;
        JsonCodec<T>::write(j, item);
        out.push_back(std::move(j));
    }
}
// One item of a list or a map; a failure names the item's place first ("[2].name", "key.name").
template <class T> T readItem(const Json& item, const std::string& place) {
    T value{};
    try {
        JsonCodec<T>::read(item, value);
    } catch (const JsonReadError& e) {
        throw JsonReadError(place + (e.path().empty() ? "" : "." + e.path()),
                            e.path().empty() ? e.what() : std::string(e.what()).substr(e.path().size() + 2));
    }
    return value;
}
// "<open>a, b<close>", each item written by `one(out, item)`.
template <class Range, class F>
void textItems(std::string& out, const Range& items, char open, char close, F one) {
    out += open;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        one(out, item);
    }
    out += close;
}
// "{k: v, ...}" of a map: text keys as they are, other keys by their codec.
template <class Map> void textEntries(std::string& out, const Map& entries) {
    textItems(out, entries, '{', '}', [](std::string& o, const auto& entry) {
        using Key = std::decay_t<decltype(entry.first)>;
        if constexpr (std::is_same_v<Key, std::string>)
            o += entry.first;
        else
            JsonCodec<Key>::text(o, entry.first);
        o += ": ";
        JsonCodec<std::decay_t<decltype(entry.second)>>::text(o, entry.second);
    });
}
} // namespace rec

template <class T> struct JsonCodec<std::vector<T>> {
    static void write(Json& out, const std::vector<T>& v) requires rec::FieldWritable<T> {
        rec::writeItems<T>(out, v);
    }
    static void read(const Json& in, std::vector<T>& v) requires rec::FieldReadable<T> {
        if (!in.is_array()) rec::typeError(in, "List");
        v.clear();
        v.reserve(in.size());
        std::size_t i = 0;
        for (const auto& item : in)
            v.push_back(rec::readItem<T>(item, "[" + std::to_string(i++) + "]"));
    }
    static void text(std::string& out, const std::vector<T>& v) {
        rec::textItems(out, v, '[', ']', [](std::string& o, const T& item) { JsonCodec<T>::text(o, item); });
    }
};

// An insertion-ordered string-keyed map: a JSON object whose key order matters (YAML output order).
template <class T> using OrderedMap = std::vector<std::pair<std::string, T>>;

template <class T> struct JsonCodec<std::vector<std::pair<std::string, T>>> {
    static void write(Json& out, const OrderedMap<T>& v) requires rec::FieldWritable<T> {
        out = Json::object();
        for (const auto& [k, item] : v)
            JsonCodec<T>::write(out[k], item);
    }
    static void read(const Json& in, OrderedMap<T>& v) requires rec::FieldReadable<T> {
        if (!in.is_object()) rec::typeError(in, "Map");
        v.clear();
        for (const auto& [k, item] : in.items())
            v.emplace_back(k, rec::readItem<T>(item, k));
    }
    static void text(std::string& out, const OrderedMap<T>& v) { rec::textEntries(out, v); }
};

template <class T> struct JsonCodec<std::set<T>> {
    static void write(Json& out, const std::set<T>& v) requires rec::FieldWritable<T> {
        rec::writeItems<T>(out, v);
    }
    static void read(const Json& in, std::set<T>& v) requires rec::FieldReadable<T> {
        if (!in.is_array()) rec::typeError(in, "Set");
        v.clear();
        for (const auto& item : in) {
            T value{};
            JsonCodec<T>::read(item, value);
            v.insert(std::move(value));
        }
    }
    static void text(std::string& out, const std::set<T>& v) {
        rec::textItems(out, v, '{', '}', [](std::string& o, const T& item) { JsonCodec<T>::text(o, item); });
    }
};

template <class T> struct JsonCodec<std::map<std::string, T>> {
    static void write(Json& out, const std::map<std::string, T>& v) requires rec::FieldWritable<T> {
        out = Json::object();
        for (const auto& [k, item] : v)
            JsonCodec<T>::write(out[k], item);
    }
    static void read(const Json& in, std::map<std::string, T>& v) requires rec::FieldReadable<T> {
        if (!in.is_object()) rec::typeError(in, "Map");
        v.clear();
        for (const auto& [k, item] : in.items()) {
            T value{};
            JsonCodec<T>::read(item, value);
            v.emplace(k, std::move(value));
        }
    }
    static void text(std::string& out, const std::map<std::string, T>& v) { rec::textEntries(out, v); }
};

// Maps keyed by an enumeration or a number: JSON objects under the keys' wire names or decimal texts.
template <class K, class T>
requires(TabledEnum<K> ||
         (std::is_integral_v<K> && !std::is_same_v<K, bool>)) struct JsonCodec<std::map<K, T>> {
    static std::string keyText(K k) {
        if constexpr (TabledEnum<K>)
            return std::string(enumWire(k));
        else
            return std::to_string(k);
    }
    static void write(Json& out, const std::map<K, T>& v) {
        out = Json::object();
        for (const auto& [k, item] : v)
            JsonCodec<T>::write(out[keyText(k)], item);
    }
    static void text(std::string& out, const std::map<K, T>& v) { rec::textEntries(out, v); }
};

template <class T> struct JsonCodec<std::shared_ptr<const T>> {
    static void write(Json& out, const std::shared_ptr<const T>& v) requires rec::FieldWritable<T> {
        if (v)
            JsonCodec<T>::write(out, *v);
        else
            out = nullptr;
    }
    static void read(const Json& in, std::shared_ptr<const T>& v) requires rec::FieldReadable<T> {
        if (in.is_null()) {
            v.reset();
            return;
        }
        T value{};
        JsonCodec<T>::read(in, value);
        v = std::make_shared<const T>(std::move(value));
    }
    static void text(std::string& out, const std::shared_ptr<const T>& v) {
        if (v)
            JsonCodec<T>::text(out, *v);
        else
            out += "null";
    }
};

// ---- records ----------------------------------------------------------------------------------

template <Record T> constexpr auto recordDesc() {
    return orbelleRecordInfo(static_cast<const T*>(nullptr));
}

namespace rec {

// The field machinery is type-erased: each member type gets one set of functions, shared by every
// field of that type, and the loops over a record's fields are compiled once, in record.cpp.
// (A fold over per-field lambdas compiled a few kilobytes of code for every single field.)
struct FieldOps {
    void (*write)(Json& out, const void* member) = nullptr; // null: no JSON writer
    void (*read)(const Json& in, void* member) = nullptr;   // null: no JSON reader
    void (*text)(std::string& out, const void* member) = nullptr;
    bool (*absent)(const void* member) = nullptr; // an empty optional (omitNull); null for other types
    void (*readWith)(void (*fn)(), const Json& in, void* member) = nullptr;
    void (*writeWith)(void (*fn)(), Json& out, const void* member) = nullptr;
};

template <class M> const FieldOps& fieldOps() {
    static const FieldOps ops = [] {
        FieldOps o;
        if constexpr (FieldWritable<M>) {
            o.write = [](Json& out, const void* m) { JsonCodec<M>::write(out, *static_cast<const M*>(m)); };
        }
        if constexpr (FieldReadable<M>) {
            o.read = [](const Json& in, void* m) { JsonCodec<M>::read(in, *static_cast<M*>(m)); };
        }
        o.text = [](std::string& out, const void* m) { JsonCodec<M>::text(out, *static_cast<const M*>(m)); };
        if constexpr (requires(const M& m) { m.has_value(); }) {
            o.absent = [](const void* m) { return !static_cast<const M*>(m)->has_value(); };
        }
        o.readWith = [](void (*fn)(), const Json& in, void* m) {
            reinterpret_cast<void (*)(const Json&, M&)>(fn)(in, *static_cast<M*>(m));
        };
        o.writeWith = [](void (*fn)(), Json& out, const void* m) {
            reinterpret_cast<void (*)(Json&, const M&)>(fn)(out, *static_cast<const M*>(m));
        };
        return o;
    }();
    return ops;
}

struct ErasedField {
    std::string_view name;
    std::string_view jsonKey;
    unsigned flags = 0;
    std::ptrdiff_t offset = 0; // of the member inside the record
    const FieldOps* ops = nullptr;
    void (*readFn)() = nullptr;  // the field's own reading rule, as its typed pointer was
    void (*writeFn)() = nullptr; // the field's own writing rule
};

struct ErasedRecord {
    std::string_view name;
    std::vector<ErasedField> fields;
};

void writeErased(Json& out, const void* record, const ErasedRecord& desc);
void readErased(const Json& in, void* record, const ErasedRecord& desc);
void textErased(std::string& out, const void* record, const ErasedRecord& desc);

// Built once per record type from its field list; member offsets are measured on one default
// value of the record.
template <Record T> const ErasedRecord& erasedRecord() {
    static const ErasedRecord desc = [] {
        static const T probe{};
        const auto base = reinterpret_cast<const char*>(&probe);
        constexpr auto info = orbelleRecordInfo(static_cast<const T*>(nullptr));
        ErasedRecord r;
        r.name = info.name;
        std::apply(
            [&](const auto&... f) {
                (r.fields.push_back(ErasedField{
                     f.name, f.jsonKey, f.flags, reinterpret_cast<const char*>(&(probe.*(f.ptr))) - base,
                     &fieldOps<typename std::decay_t<decltype(f)>::Member>(),
                     reinterpret_cast<void (*)()>(f.readFn), reinterpret_cast<void (*)()>(f.writeFn)}),
                 ...);
            },
            info.fields);
        return r;
    }();
    return desc;
}

} // namespace rec

template <Record T> void writeRecordFields(Json& out, const T& v) {
    rec::writeErased(out, &v, rec::erasedRecord<T>());
}

template <Record T> void readRecordFields(const Json& in, T& v) {
    rec::readErased(in, &v, rec::erasedRecord<T>());
}

template <Record T> void appendRecordText(std::string& out, const T& v) {
    rec::textErased(out, &v, rec::erasedRecord<T>());
}

namespace rec {

template <Record T> constexpr bool hasJsonWriter() {
    return std::apply(
        [](const auto&... f) { return (FieldWritable<typename std::decay_t<decltype(f)>::Member> && ...); },
        recordDesc<T>().fields);
}
template <Record T> constexpr bool hasJsonReader() {
    return std::apply(
        [](const auto&... f) { return (FieldReadable<typename std::decay_t<decltype(f)>::Member> && ...); },
        recordDesc<T>().fields);
}
[[noreturn]] void noJsonForm(std::string_view record, const char* direction);

// The bodies behind ORBELLE_RECORD_CODEC: instantiated once, in the record's own source file. A
// record holding values without a JSON form (widgets, sizes) only has its text form.
template <Record T> void writeRecord(Json& out, const T& v) {
    if constexpr (hasJsonWriter<T>()) {
        out = Json::object();
        writeRecordFields(out, v);
    } else {
        noJsonForm(recordDesc<T>().name, "written");
    }
}
template <Record T> void readRecord(const Json& in, T& v) {
    if constexpr (hasJsonReader<T>()) {
        if (!in.is_object()) typeError(in, "Map");
        readRecordFields(in, v);
    } else {
        noJsonForm(recordDesc<T>().name, "read");
    }
}
} // namespace rec

// A record's codec calls the three functions ORBELLE_RECORD declares (found by argument-dependent
// lookup), so users of a record never instantiate its field machinery.
template <Record T> struct JsonCodec<T> {
    static void write(Json& out, const T& v) { orbelleRecordWrite(out, v); }
    static void read(const Json& in, T& v) { orbelleRecordRead(in, v); }
    static void text(std::string& out, const T& v) { orbelleRecordText(out, v); }
};

// The codec of a record that reads through its own function (earlier keys, tolerant steps, the
// reading rules of a service's answers) but writes and prints its fields as usual:
//   template <> struct JsonCodec<T> : OwnReaderCodec<T, &T::fromJson> {};
template <class T, T (*Read)(const Json&)> struct OwnReaderCodec {
    static void write(Json& out, const T& v) { orbelleRecordWrite(out, v); }
    static void read(const Json& in, T& v) { v = Read(in); }
    static void text(std::string& out, const T& v) { orbelleRecordText(out, v); }
};

// ---- entry points -----------------------------------------------------------------------------

template <class T> Json toJson(const T& v) {
    Json out;
    JsonCodec<T>::write(out, v);
    return out;
}

// Reads by the shared rule; throws JsonReadError.
template <class T> T fromJson(const Json& in) {
    T v{};
    JsonCodec<T>::read(in, v);
    return v;
}

template <class T> std::string toString(const T& v) {
    std::string out;
    JsonCodec<T>::text(out, v);
    return out;
}

} // namespace orbelle

#define ORBELLE_FIELD(member) ::orbelle::rec::field(#member, &Self::member)

// Declares the field list of record T; place it after T in T's namespace. The record's source
// file (same namespace) compiles its reader, writer and text form once with ORBELLE_RECORD_CODEC(T).
// The list is a template, so only the codec instantiates its tuple of fields: every file that
// includes the record's header used to build that tuple's constructors again.
#define ORBELLE_RECORD(T, ...)                                                                               \
    template <class Self = T> [[maybe_unused]] constexpr auto orbelleRecordInfo(const T*) {                  \
        return ::orbelle::rec::RecordDesc{#T, std::make_tuple(__VA_ARGS__)};                                 \
    }                                                                                                        \
    void orbelleRecordWrite(::orbelle::Json& out, const T& v);                                               \
    void orbelleRecordRead(const ::orbelle::Json& in, T& v);                                                 \
    void orbelleRecordText(std::string& out, const T& v);

// A record declared in an anonymous namespace (tests) may not use all three.
#define ORBELLE_RECORD_CODEC(T)                                                                              \
    [[maybe_unused]] void orbelleRecordWrite(::orbelle::Json& out, const T& v) {                             \
        ::orbelle::rec::writeRecord(out, v);                                                                 \
    }                                                                                                        \
    [[maybe_unused]] void orbelleRecordRead(const ::orbelle::Json& in, T& v) {                               \
        ::orbelle::rec::readRecord(in, v);                                                                   \
    }                                                                                                        \
    [[maybe_unused]] void orbelleRecordText(std::string& out, const T& v) {                                  \
        ::orbelle::appendRecordText(out, v);                                                                 \
    }
