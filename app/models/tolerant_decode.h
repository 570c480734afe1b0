// Tolerant reading of stored documents: a damaged value never stops the application from starting.
#pragma once

#include "app/models/record.h"

#include <functional>
#include <string>
#include <string_view>

namespace orbelle {

namespace detail {
// Probe depth of this thread: while above 0 the discard warnings are silent, so only the outermost
// salvage of a nested document reports.
struct ProbeScope {
    ProbeScope();
    ~ProbeScope();
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;
};
void logDiscarded(const std::string& message);
std::string compactErrorOf(const std::exception_ptr& error);

using Accepts = std::function<bool(const Json&)>;
// Keeps every entry of `object` that `accepts` still takes; appends the dropped paths to `discarded`.
Json salvageEntries(const Json& object, const Accepts& accepts, std::vector<std::string>& discarded,
                    const std::string& prefix);
} // namespace detail

// Decodes `json` with `decode`; when that throws, keeps what the decoder still accepts, logs
// "Discarded damaged <what> values <paths>: <error>" and decodes the salvaged object. Rethrows
// when even that is rejected.
template <class T, class Decode> T decodeSalvaging(std::string_view what, const Json& json, Decode&& decode) {
    try {
        // Readers copy the document they prepare; one nested too deep is only ever read through its
        // salvage, which leaves the deep values out unread.
        rec::requireBoundedDepth(json);
        return decode(json);
    } catch (...) {
        std::exception_ptr first = std::current_exception();
        detail::Accepts accepts = [&decode](const Json& candidate) {
            if (!candidate.is_object()) return false;
            try {
                (void)decode(candidate);
                return true;
            } catch (...) {
                return false;
            }
        };
        std::vector<std::string> discarded;
        Json salvaged;
        {
            detail::ProbeScope probing;
            salvaged =
                json.is_object() ? detail::salvageEntries(json, accepts, discarded, {}) : Json::object();
        }
        std::string joined;
        for (std::size_t i = 0; i < discarded.size(); ++i) {
            if (i) joined += ", ";
            joined += discarded[i];
        }
        detail::logDiscarded("Discarded damaged " + std::string(what) + " values " + joined + ": " +
                             detail::compactErrorOf(first));
        detail::ProbeScope probing;
        return decode(salvaged);
    }
}

// The record's own reader, salvaging.
template <class T> T decodeSalvaging(std::string_view what, const Json& json) {
    return decodeSalvaging<T>(what, json, [](const Json& j) { return fromJson<T>(j); });
}

// A settings section: null is its defaults, anything else goes through its own T::fromJson,
// salvaging.
template <class T> T decodeSectionSalvaging(std::string_view what, const Json& json) {
    if (json.is_null()) return T{};
    return decodeSalvaging<T>(what, json, [](const Json& j) { return T::fromJson(j); });
}

// Runs `decode`; on any error logs "Discarded damaged <what> and restored defaults: <error>" and
// returns `fallback()`. Errors of the fallback propagate.
template <class Decode, class Fallback>
auto decodeOrRestoreDefault(std::string_view what, Decode&& decode, Fallback&& fallback)
    -> decltype(decode()) {
    try {
        return decode();
    } catch (...) {
        detail::logDiscarded("Discarded damaged " + std::string(what) +
                             " and restored defaults: " + detail::compactErrorOf(std::current_exception()));
        return fallback();
    }
}

// A section's value at `key`; without one, what `convert` makes of the text an earlier version kept at
// `legacyKey` (null when there is no such text).
template <class Convert>
Json readRenamedKey(const Json& section, const char* key, const char* legacyKey, Convert&& convert) {
    auto it = section.find(key);
    if (it != section.end()) return *it;
    auto legacy = section.find(legacyKey);
    if (legacy == section.end() || !legacy->is_string()) return nullptr;
    return convert(legacy->get_ref<const std::string&>());
}

} // namespace orbelle
