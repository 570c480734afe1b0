#include "app/models/tolerant_decode.h"

#include "app/common/errors.h"
#include "app/common/print.h"

#include <optional>

namespace orbelle::detail {
namespace {

thread_local int probeDepth = 0;

// Deeper than any stored section nests; a deeper value is damage (and copying or walking it
// recursively could exhaust the stack).
constexpr int kMaxSalvageDepth = 64;

bool nestedDeeperThan(const Json& value, int limit) {
    if (!value.is_structured()) return false;
    if (limit <= 0) return true;
    for (const auto& child : value)
        if (nestedDeeperThan(child, limit - 1)) return true;
    return false;
}

// Rebuilds the document in one working copy: every value is tried in its place among what was
// kept so far, so a probe decodes the document once and copies nothing (probing through copies of
// every ancestor grew with the cube of the depth).
class Salvager {
public:
    Salvager(Json& root, const Accepts& accept, std::vector<std::string>& discarded)
        : root_(root), accept_(accept), discarded_(discarded) {}

    // Fills `slot` (already in place in the working document) from `value`; false when nothing of
    // it is kept, and the caller takes the slot out again.
    bool fill(Json& slot, const Json& value, const std::string& path, int depth) {
        // Checked once at the top: every part of an accepted value nests less deep than it.
        if (depth == 1 && nestedDeeperThan(value, kMaxSalvageDepth)) {
            discarded_.push_back(path);
            return false;
        }
        slot = value;
        if (accept_(root_)) return true;
        if (!value.is_structured()) {
            discarded_.push_back(path);
            return false;
        }
        std::vector<std::string> nested;
        std::swap(nested, discarded_);
        if (value.is_object()) {
            slot = Json::object();
            for (const auto& [key, child] : value.items()) {
                if (!fill(slot[key], child, path.empty() ? key : path + "." + key, depth + 1))
                    slot.erase(key);
            }
        } else {
            slot = Json::array();
            for (std::size_t i = 0; i < value.size(); ++i) {
                slot.push_back(nullptr);
                if (!fill(slot.back(), value[i], path + "[" + std::to_string(i) + "]", depth + 1))
                    slot.erase(slot.size() - 1);
            }
        }
        std::swap(nested, discarded_);
        if (!slot.empty() && accept_(root_)) {
            discarded_.insert(discarded_.end(), nested.begin(), nested.end());
            return true;
        }
        discarded_.push_back(path);
        return false;
    }

private:
    Json& root_;
    const Accepts& accept_;
    std::vector<std::string>& discarded_;
};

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
    Salvager salvager(kept, accept, discarded);
    for (const auto& [key, value] : object.items()) {
        if (!salvager.fill(kept[key], value, prefix.empty() ? key : prefix + "." + key, 1)) kept.erase(key);
    }
    return kept;
}

} // namespace orbelle::detail
