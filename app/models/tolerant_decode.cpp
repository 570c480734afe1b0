#include "models/tolerant_decode.h"

#include "common/errors.h"
#include "common/print.h"

#include <optional>

namespace orbelle::detail {
namespace {

thread_local int probeDepth = 0;

Json salvageItems(const Json& list, const Accepts& accept, std::vector<std::string>& discarded,
                  const std::string& path);

// nullopt is the drop marker.
std::optional<Json> salvage(const Json& value, const Accepts& accept, std::vector<std::string>& discarded,
                            const std::string& path) {
    if (accept(value)) return value;
    std::vector<std::string> nested;
    std::optional<Json> candidate;
    if (value.is_object())
        candidate = salvageEntries(value, accept, nested, path);
    else if (value.is_array())
        candidate = salvageItems(value, accept, nested, path);
    if (candidate && !candidate->empty() && accept(*candidate)) {
        discarded.insert(discarded.end(), nested.begin(), nested.end());
        return candidate;
    }
    discarded.push_back(path);
    return std::nullopt;
}

Json salvageItems(const Json& list, const Accepts& accept, std::vector<std::string>& discarded,
                  const std::string& path) {
    Json kept = Json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string itemPath = path + "[" + std::to_string(i) + "]";
        Accepts probe = [&](const Json& v) {
            Json candidate = kept;
            candidate.push_back(v);
            return accept(candidate);
        };
        if (auto s = salvage(list[i], probe, discarded, itemPath)) kept.push_back(std::move(*s));
    }
    return kept;
}

} // namespace

ProbeScope::ProbeScope() {
    ++probeDepth;
}
ProbeScope::~ProbeScope() {
    --probeDepth;
}

void logDiscarded(const std::string& message) {
    if (probeDepth > 0) return;
    commonPrint().log(message, LogLevel::warning);
}

std::string compactErrorOf(const std::exception_ptr& error) {
    return compactError(error);
}

Json salvageEntries(const Json& object, const Accepts& accept, std::vector<std::string>& discarded,
                    const std::string& prefix) {
    Json kept = Json::object();
    for (const auto& [key, value] : object.items()) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        Accepts probe = [&](const Json& v) {
            Json candidate = kept;
            candidate[key] = v;
            return accept(candidate);
        };
        if (auto s = salvage(value, probe, discarded, path)) kept[key] = std::move(*s);
    }
    return kept;
}

} // namespace orbelle::detail
