/*
 * Builds the JSON definitions of the proxies that groups list by name, and drops dialer links that
 * would close a circle. appProxiesPayload first gathers the listed names, then the links between
 * them and their dialers. dialLoopsOf turns links and groups into a directed graph, has
 * componentsOf split it into strongly connected components, and tests for each link whether the
 * dialer can get back to the proxy. The payload is written last, because a link can only be judged
 * once all links are known.
 */
#include "app/providers/state/custom_profile_state.h"

#include "app/common/print.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orbelle {

namespace {

std::string dialerProxyNameOf(const Json& definition) {
    if (!definition.is_object()) return {};
    auto it = definition.find("name");
    if (it == definition.end() || it->is_null()) return {};
    // A name that is not a string is compared by its JSON text, so the number 123 matches a group
    // member "123".
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A map that keeps the order in which keys first arrived; assigning an existing key keeps its place.
template <class V> class DialerOrderedMap {
public:
    // The reference points into the vector, so it holds only until the next new key is added.
    V& operator[](const std::string& key) {
        // The size before the append is the position the new entry gets; for a known key
        // try_emplace leaves the stored position alone.
        auto [it, fresh] = index_.try_emplace(key, entries_.size());
        if (fresh) entries_.emplace_back(key, V{});
        return entries_[it->second].second;
    }
    const V* find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    const std::vector<std::pair<std::string, V>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, V>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

bool takesInEveryProxy(const ProxyGroup& group) {
    auto blank = [](const std::optional<std::string>& s) { return !s || s->empty(); };
    return group.includeAllProxies.value_or(false) && blank(group.filter) && blank(group.excludeFilter) &&
           blank(group.excludeType);
}

// The proxies whose dialer link lies on a loop of the dialer graph.
std::unordered_set<std::string> dialLoopsOf(const std::vector<ProxyGroup>& groups,
                                            const DialerOrderedMap<std::string>& links) {
    std::unordered_set<std::string> loops;
    if (links.empty()) return loops;

    // The graph: a linked proxy leads to its dialer, a group to its members.
    DialerOrderedMap<std::vector<std::string>> adjacency;
    for (const auto& [proxy, target] : links.entries())
        adjacency[proxy] = {target};
    for (const ProxyGroup& group : groups) {
        std::vector<std::string> successors = group.proxies.value_or(std::vector<std::string>{});
        // Only linked proxies are added as successors: a proxy without a dialer leads nowhere, so
        // it cannot be part of a loop.
        if (takesInEveryProxy(group))
            for (const auto& link : links.entries())
                successors.push_back(link.first);
        adjacency[group.name] = std::move(successors);
    }

    std::unordered_map<std::string, int> indexOf;
    std::vector<std::string> names;
    // Gives each name the next free number on first sight and the same number afterwards, so names
    // and node numbers match one to one.
    auto number = [&](const std::string& name) {
        auto [it, fresh] = indexOf.try_emplace(name, static_cast<int>(names.size()));
        if (fresh) names.push_back(name);
        return it->second;
    };
    // Successors are numbered too, since a target may be neither a linked proxy nor a group; such
    // a node simply gets no outgoing edges.
    for (const auto& [name, successors] : adjacency.entries()) {
        number(name);
        for (const auto& s : successors)
            number(s);
    }
    std::vector<std::vector<int>> edges(names.size());
    for (const auto& [name, successors] : adjacency.entries()) {
        auto& out = edges[indexOf.at(name)];
        for (const auto& s : successors)
            out.push_back(indexOf.at(s));
    }

    const std::vector<int> component = detail::componentsOf(edges);
    int componentCount = 0;
    for (int c : component)
        componentCount = std::max(componentCount, c + 1);
    std::vector<std::vector<int>> members(componentCount);
    for (std::size_t node = 0; node < component.size(); ++node)
        members[component[node]].push_back(static_cast<int>(node));

    // Per component, the candidate edges whose proxy can be reached from it (32 edges per word).
    const std::size_t edgeCount = links.entries().size();
    // Rounds up to whole words: 32 links need (32 + 31) / 32 = 1 word, 33 links need 2.
    const std::size_t words = (edgeCount + 31) / 32;
    std::vector<std::uint32_t> reach(static_cast<std::size_t>(componentCount) * words, 0);
    auto setOf = [&](int c) { return reach.data() + static_cast<std::size_t>(c) * words; };
    // Link k starts out in the set of its own proxy's component. For k = 37 that is word 1, bit 5.
    for (std::size_t k = 0; k < edgeCount; ++k) {
        const int c = component[indexOf.at(links.entries()[k].first)];
        setOf(c)[k / 32] |= std::uint32_t{1} << (k % 32);
    }
    // Goes upward because componentsOf gives a component a higher number than those it leads to.
    // Each successor's set is therefore finished when it is merged, and one pass is enough;
    // another order would lose links reached over several steps.
    for (int c = 0; c < componentCount; ++c) {
        std::uint32_t* own = setOf(c);
        for (int node : members[c])
            for (int successor : edges[node]) {
                const int other = component[successor];
                if (other == c) continue;
                const std::uint32_t* theirs = setOf(other); // complete: other < c
                for (std::size_t w = 0; w < words; ++w)
                    own[w] |= theirs[w];
            }
    }

    for (std::size_t k = 0; k < edgeCount; ++k) {
        const auto& [proxy, target] = links.entries()[k];
        bool onLoop = proxy == target;
        // The link runs from proxy to target, so it lies on a loop exactly when the target's
        // component reaches the proxy, which is bit k of that component's set. With A to group G
        // and G listing A, both share a component and the bit is set.
        if (!onLoop) {
            auto it = indexOf.find(target);
            onLoop = it != indexOf.end() && (setOf(component[it->second])[k / 32] >> (k % 32) & 1u);
        }
        if (onLoop) loops.insert(proxy);
    }
    return loops;
}

} // namespace

namespace detail {

std::vector<int> componentsOf(const std::vector<std::vector<int>>& adjacency) {
    const std::size_t n = adjacency.size();
    // An index of -1 means not visited yet; a component of -1 on a visited node means it is still
    // on the stack, so its component is open.
    std::vector<int> index(n, -1), low(n, 0), component(n, -1);
    std::vector<int> stack;
    struct Frame {
        int node;
        std::size_t next; // the next successor to look at
    };
    // Stands in for the call stack, so a long chain of dialers cannot exhaust the real one.
    std::vector<Frame> calls;
    int counter = 0;
    int components = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] != -1) continue;
        auto enter = [&](int v) {
            index[v] = low[v] = counter++;
            stack.push_back(v);
            calls.push_back(Frame{v, 0});
        };
        enter(static_cast<int>(root));
        while (!calls.empty()) {
            Frame& frame = calls.back();
            const int v = frame.node;
            if (frame.next < adjacency[v].size()) {
                // The position advances before a child is entered, so the node resumes at its next
                // successor when the child is done.
                const int w = adjacency[v][frame.next++];
                if (index[w] == -1)
                    enter(w); // `frame` is not used after this: the vector may have grown
                else if (component[w] == -1)
                    low[v] = std::min(low[v], index[w]);
                continue;
            }
            // No node below v leads to an earlier open node, so v is the root of its component and
            // everything above it on the stack belongs to it. For 0 to 1, 1 to 0 and 1 to 2, node
            // 2 closes first as component 0, then 1 and 0 together as component 1.
            if (low[v] == index[v]) {
                int w = -1;
                do {
                    w = stack.back();
                    stack.pop_back();
                    component[w] = components;
                } while (w != v);
                ++components;
            }
            calls.pop_back();
            if (!calls.empty()) {
                // Hands the result to the caller's frame, as a recursive version would on return.
                // After a component closes, low[v] equals index[v], which is above the parent's
                // low, so nothing changes.
                const int parent = calls.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return component;
}

} // namespace detail

std::vector<Json> appProxiesPayload(const std::vector<CustomProxy>& appProxies,
                                    const std::map<std::int64_t, std::string>& proxyDialers,
                                    const std::vector<ProxyGroup>& proxyGroups) {
    std::unordered_set<std::string> members;
    for (const ProxyGroup& group : proxyGroups)
        if (group.proxies)
            for (const auto& name : *group.proxies)
                members.insert(name);

    DialerOrderedMap<std::string> links;
    for (const CustomProxy& proxy : appProxies) {
        const std::string name = dialerProxyNameOf(proxy.definition);
        auto dialer = proxyDialers.find(proxy.id);
        // Of several proxies with the same name, the last one with a dialer decides the target,
        // and the output loop applies it to all of them.
        if (dialer != proxyDialers.end() && members.count(name)) links[name] = dialer->second;
    }
    const std::unordered_set<std::string> loops = dialLoopsOf(proxyGroups, links);

    std::vector<Json> out;
    for (const CustomProxy& proxy : appProxies) {
        const std::string name = dialerProxyNameOf(proxy.definition);
        if (!members.count(name)) continue;
        Json definition = proxy.definition.is_object() ? proxy.definition : Json::object();
        const std::string* target = links.find(name);
        if (target && !loops.count(name)) {
            definition["dialer-proxy"] = *target;
        } else {
            // Removes a dialer the stored definition may carry itself, so that the field comes
            // only from proxyDialers.
            definition.erase("dialer-proxy");
            if (target)
                commonPrint().log("Dropped the dialer of " + name + ": " + *target + " leads back to it",
                                  LogLevel::warning);
        }
        out.push_back(std::move(definition));
    }
    return out;
}

} // namespace orbelle
