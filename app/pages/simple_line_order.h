// The order of one section of the Locations list: lines gathered by a key (the country), answered
// lines first and fastest first inside a key, and the keys ordered by the quality of their best line.
// Generic over the item; the three readers may be called several times for one item.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orbelle {

namespace line_order_detail {

// 0 answered, 1 not tested, 2 failed or timed out, 3 locked.
template <class T, class DelayOf, class IsLocked>
int bucket(const T& item, const DelayOf& delayOf, const IsLocked& isLocked) {
    if (isLocked(item)) return 3;
    const std::optional<int> delay = delayOf(item);
    if (!delay) return 1;
    return *delay > 0 ? 0 : 2;
}

} // namespace line_order_detail

template <class T, class Lines, class GroupOf, class DelayOf, class IsLocked>
std::vector<T> orderSimpleLines(const Lines& lines, const GroupOf& groupOf, const DelayOf& delayOf,
                                const IsLocked& isLocked) {
    using line_order_detail::bucket;
    std::vector<std::vector<T>> groups;
    std::unordered_map<std::string, std::size_t> indexOf;
    for (const auto& item : lines) {
        const std::string key = groupOf(item);
        auto [it, added] = indexOf.try_emplace(key, groups.size());
        if (added) groups.emplace_back();
        groups[it->second].push_back(item);
    }
    // Buckets are recomputed on every comparison, nothing cached: the readers are cheap and the
    // caller may hand in items whose delays it reads live.
    const auto less = [&](const T& a, const T& b) {
        const int ba = bucket(a, delayOf, isLocked);
        const int bb = bucket(b, delayOf, isLocked);
        if (ba != bb) return ba < bb;
        if (ba == 0) return *delayOf(a) < *delayOf(b);
        return false;
    };
    for (auto& group : groups)
        std::stable_sort(group.begin(), group.end(), less);

    struct Ranked {
        std::size_t index;
        int rank;
        std::optional<int> fastest;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const int b = bucket(groups[i].front(), delayOf, isLocked);
        // Not tested and failed share a rank: a group whose best line failed does not sink below an
        // untested one.
        const int rank = b == 0 ? 0 : b == 3 ? 2 : 1;
        ranked.push_back({i, rank, b == 0 ? delayOf(groups[i].front()) : std::nullopt});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.fastest && b.fastest && *a.fastest != *b.fastest) return *a.fastest < *b.fastest;
        return a.index < b.index;
    });
    std::vector<T> out;
    for (const Ranked& r : ranked)
        for (T& item : groups[r.index])
            out.push_back(std::move(item));
    return out;
}

} // namespace orbelle
