// The dialer loops of a custom profile's proxies: which links survive, which proxies are written.
#include "app/providers/state/custom_profile_state.h"
#include "tests/support/capture_log.h"

#include <gtest/gtest.h>

#include <optional>

namespace orbelle {
namespace {

// Runs small dialer graphs through appProxiesPayload and checks which proxies come out, with which
// dialer, and which of them caused a warning. Each case names its proxies, and payloadOf turns
// those names into numbered proxies, a dialer map and groups before making the call. A dialer may
// name a proxy or a group, and a group leads on to its members, so a loop can pass through both.
// The last two tests call the graph numbering, componentsOf, directly.
struct PayloadGroup {
    std::string name;
    std::vector<std::string> proxies;
    bool includeAll = false;
    std::optional<std::string> filter = std::nullopt;
};

struct PayloadCase {
    std::string title;
    std::vector<std::string> proxies;                         // names, ids 1, 2, ... in this order
    std::vector<std::pair<std::string, std::string>> dialers; // proxy name -> target
    std::vector<PayloadGroup> groups;
    std::vector<std::pair<std::string, std::string>> expected; // written name -> dialer ("" none)
    std::vector<std::string> dropped;                          // names whose dialer was dropped
};

// Ids follow the position in the list, so the first name gets id 1. The log is cleared just before
// the call, so that the warnings read afterwards belong to this case alone.
std::vector<std::pair<std::string, std::string>> payloadOf(const PayloadCase& c, test::CaptureLog& log) {
    std::vector<CustomProxy> proxies;
    std::map<std::int64_t, std::string> dialers;
    for (std::size_t i = 0; i < c.proxies.size(); ++i) {
        CustomProxy p;
        p.id = static_cast<std::int64_t>(i + 1);
        // Every definition already carries a dialer named "stale". No case expects it back, so the
        // payload must replace or remove it, even for a proxy without an entry in the dialer map.
        p.definition = {{"name", c.proxies[i]}, {"type", "socks5"}, {"dialer-proxy", "stale"}};
        for (const auto& [name, target] : c.dialers)
            if (name == c.proxies[i]) dialers[p.id] = target;
        proxies.push_back(p);
    }
    std::vector<ProxyGroup> groups;
    for (const auto& g : c.groups) {
        ProxyGroup group;
        group.profileId = 1;
        group.name = g.name;
        group.proxies = g.proxies;
        group.includeAllProxies = g.includeAll;
        group.filter = g.filter;
        groups.push_back(group);
    }
    log.clear();
    std::vector<std::pair<std::string, std::string>> out;
    for (const Json& d : appProxiesPayload(proxies, dialers, groups)) {
        EXPECT_EQ(d.at("type"), "socks5");
        // A missing dialer-proxy key is read as an empty string, which is how the cases write "no
        // dialer".
        out.emplace_back(d.at("name").get<std::string>(), d.value("dialer-proxy", std::string()));
    }
    return out;
}

TEST(AppProxiesPayload, DropsExactlyTheDialersOnLoops) {
    // In the include-all case A dials All, and All takes in A because G lists it, so A's dialer is
    // dropped. No group lists B by name, so B is neither written nor warned about. In the sibling
    // case A loops through G, but X leads nowhere, so B keeps its dialer.
    const std::vector<PayloadCase> cases = {
        {"self dialer", {"A"}, {{"A", "A"}}, {{"G", {"A"}}}, {{"A", ""}}, {"A"}},
        {"through a group that lists it; a sibling keeps its outside dialer",
         {"A", "B", "X"},
         {{"A", "G"}, {"B", "X"}},
         {{"G", {"A", "B"}}, {"H", {"X"}}},
         {{"A", ""}, {"B", "X"}, {"X", ""}},
         {"A"}},
        {"include-all group takes in every linked proxy",
         {"A", "B"},
         {{"A", "All"}, {"B", "A"}},
         {{"G", {"A"}}, {"All", {}, true}},
         {{"A", ""}},
         {"A"}},
        {"include-all with a filter lists only its own members",
         {"A"},
         {{"A", "F"}},
         {{"G", {"A"}}, {"F", {}, true, std::string("HK")}},
         {{"A", "F"}},
         {}},
        {"two proxies dialing each other",
         {"A", "B"},
         {{"A", "B"}, {"B", "A"}},
         {{"G", {"A", "B"}}},
         {{"A", ""}, {"B", ""}},
         {"A", "B"}},
        {"a chain without a way back",
         {"A", "B", "C"},
         {{"A", "B"}, {"B", "C"}},
         {{"G", {"A", "B", "C"}}},
         {{"A", "B"}, {"B", "C"}, {"C", ""}},
         {}},
        {"an unlisted proxy is not written, with or without a dialer",
         {"A", "U", "V"},
         {{"V", "A"}},
         {{"G", {"A"}}},
         {{"A", ""}},
         {}},
        {"no groups: nothing", {"A"}, {{"A", "B"}}, {}, {}, {}},
        {"a dialer to an unknown name stays",
         {"A"},
         {{"A", "Elsewhere"}},
         {{"G", {"A"}}},
         {{"A", "Elsewhere"}},
         {}},
    };
    test::CaptureLog log;
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(payloadOf(c, log), c.expected);
        std::vector<std::string> warned;
        for (const auto& line : test::warnings(log))
            warned.push_back(line);
        // An ASSERT, because the loop below indexes warned by the positions of dropped. The
        // warnings must also come in that order.
        ASSERT_EQ(warned.size(), c.dropped.size());
        for (std::size_t i = 0; i < c.dropped.size(); ++i)
            EXPECT_NE(warned[i].find("Dropped the dialer of " + c.dropped[i] + ": "), std::string::npos)
                << warned[i];
    }
}

TEST(AppProxiesPayload, ComponentsAreNumberedAfterEverythingTheyReach) {
    // 0 -> 1 -> 2 -> 1, 3 alone: {1, 2} completes before 0; 3 last.
    const std::vector<int> c = detail::componentsOf({{1}, {2}, {1}, {}});
    EXPECT_EQ(c[1], c[2]);
    EXPECT_LT(c[1], c[0]);
    EXPECT_EQ(c[3], 2);
}

// A recursive walk would go 200,000 calls deep here and could exhaust the stack. The modulo sends
// the last node, 199,999, back to 0, so all nodes form one component, and its number is 0 at both
// ends.
TEST(AppProxiesPayload, ALongDialerChainNeedsNoDeepStack) {
    // 200,000 proxies each dialing the next, and the last one back to the first: one loop.
    const int n = 200000;
    std::vector<std::vector<int>> chain(n);
    for (int i = 0; i < n; ++i)
        chain[i] = {(i + 1) % n};
    const std::vector<int> c = detail::componentsOf(chain);
    EXPECT_EQ(c.front(), 0);
    EXPECT_EQ(c.back(), 0);
}

} // namespace
} // namespace orbelle
